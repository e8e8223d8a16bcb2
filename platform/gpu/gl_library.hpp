#pragma once
// The GL and EGL functions of the layer, loaded once per process (gl_library.cpp).

#include <expected>

#include "platform/gpu/types.hpp"

namespace platform_gpu::detail {

// Opens epoxy's library and takes its function pointers; later calls answer the first one's
// result. Every GL and EGL call of the layer comes after one that succeeded.
std::expected<void, GpuError> load_gl();

}  // namespace platform_gpu::detail
