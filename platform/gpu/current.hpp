#pragma once
// Handing a device from one thread to another. A GL context is current on one thread at a time,
// so a device that several threads take turns with (the editor's request workers) is let go by
// each before the next takes it up; any later call on the device makes it current again there.

#include "platform/gpu/gpu.hpp"

namespace platform_gpu {

// Leaves the device's context current on no thread when it is current on this one.
void release_current(const Device& device);

}  // namespace platform_gpu
