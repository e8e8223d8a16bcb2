#pragma once
// Connections to a service a test started on 127.0.0.1.

#include <cstdint>

namespace engine_test_support {

// A connected TCP socket (close-on-exec) to 127.0.0.1:`port`, or -1 when nothing accepts there.
int connect_loopback(std::uint16_t port);

}  // namespace engine_test_support
