#pragma once
// The floating-point mode of the calling thread: the SSE control and status register (MXCSR)
// without its sticky flags (flush-to-zero, denormals-are-zero, rounding, exception masks) and the
// x87 control word (precision, rounding, masks). The engine's mode is the C library's start mode:
// no flushing, rounding to nearest. The mode is per thread, and a new thread starts with its
// creator's. Reading or setting it costs a few cycles.

#include <cstdint>
#include <optional>
#include <string>

namespace engine_core {

struct FloatMode {
    std::uint32_t sse = 0;
    std::uint16_t x87 = 0;
    bool operator==(const FloatMode&) const = default;
};

FloatMode current_float_mode();
void set_float_mode(const FloatMode& mode);

// Flush-to-zero or denormals-are-zero on: subnormal results or operands become zero.
bool flushes_subnormals(const FloatMode& mode);

// What keeps `mode` from giving the engine's floats ("flush-to-zero and denormals-are-zero on
// (MXCSR 0x9fc0, x87 control word 0x037f)"), or nothing when it gives them. Exception masks
// change no result and the x87 precision only long double's, so neither is looked at.
std::optional<std::string> float_mode_problem(const FloatMode& mode);

// Every field that differs from `before` to `after`, named: "flush-to-zero on, x87 precision
// 64 bits"; empty when the two are equal.
std::string float_mode_change(const FloatMode& before, const FloatMode& after);

}  // namespace engine_core
