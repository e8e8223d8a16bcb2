/*
 * Reads, sets and describes the calling thread's floating-point control state, held in two
 * registers: MXCSR for SSE and the control word for x87. A mode is captured as a pair of raw
 * register values, with the SSE exception flags cleared, and can later be loaded back. The
 * describing functions work only on such captured values and never touch the registers, so they
 * can compare modes taken at different times.
 */
#include "engine/core/float_mode.hpp"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#if !defined(__x86_64__)
#error "the floating-point mode is read and set for x86-64 only"
#endif

namespace engine_core {

namespace {

constexpr std::uint32_t SSE_FLAGS = 0x3F;
constexpr std::uint32_t SSE_DAZ = 0x40;
constexpr std::uint32_t SSE_MASKS = 0x1F80;
constexpr std::uint32_t SSE_ROUNDING = 0x6000;
constexpr int SSE_ROUNDING_SHIFT = 13;
constexpr std::uint32_t SSE_FTZ = 0x8000;
constexpr std::uint16_t X87_MASKS = 0x3F;
constexpr std::uint16_t X87_PRECISION = 0x300;
constexpr int X87_PRECISION_SHIFT = 8;
constexpr std::uint16_t X87_ROUNDING = 0xC00;
constexpr int X87_ROUNDING_SHIFT = 10;

// Both units encode the direction alike: 0 nearest, 1 down, 2 up, 3 toward zero.
constexpr std::string_view ROUNDING_NAMES[] = {"to nearest", "downward", "upward", "toward zero"};
// The x87 precision field: 1 is reserved.
constexpr std::string_view PRECISION_NAMES[] = {"24 bits", "reserved", "53 bits", "64 bits"};

std::string hex(std::uint32_t value) {
    // The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04" PRIx32, value);
    return text;
}

void add(std::string& to, std::string_view part) {
    if (!to.empty()) to += ", ";
    to += part;
}

std::string on_off(bool on) {
    return on ? "on" : "off";
}

}  // namespace

FloatMode current_float_mode() {
    std::uint32_t sse = 0;
    std::uint16_t x87 = 0;
    asm volatile("stmxcsr %0" : "=m"(sse));
    asm volatile("fnstcw %0" : "=m"(x87));
    // With the flags masked out, two captures compare equal even if arithmetic between them raised
    // an exception flag.
    return {sse & ~SSE_FLAGS, x87};
}

void set_float_mode(const FloatMode& mode) {
    // The sticky flags are the caller's, not part of the mode.
    std::uint32_t sse = 0;
    asm volatile("stmxcsr %0" : "=m"(sse));
    // Bits 0 to 5 come from the live register and the rest from `mode`. Reserved MXCSR bits pass
    // through unchecked, and ldmxcsr faults if one is set, so `mode` should come from a capture.
    sse = (sse & SSE_FLAGS) | (mode.sse & ~SSE_FLAGS);
    const std::uint16_t x87 = mode.x87;
    asm volatile("ldmxcsr %0" : : "m"(sse));
    asm volatile("fldcw %0" : : "m"(x87));
}

bool flushes_subnormals(const FloatMode& mode) {
    return (mode.sse & (SSE_FTZ | SSE_DAZ)) != 0;
}

// Only flushing and rounding count as problems; x87 precision and the exception masks show up just
// in the raw values at the end. An SSE value of 0x9f80 gives "flush-to-zero on (MXCSR 0x9f80,
// ...".
std::optional<std::string> float_mode_problem(const FloatMode& mode) {
    std::string found;
    if ((mode.sse & SSE_FTZ) != 0 && (mode.sse & SSE_DAZ) != 0)
        found = "flush-to-zero and denormals-are-zero on";
    else if ((mode.sse & SSE_FTZ) != 0)
        found = "flush-to-zero on";
    else if ((mode.sse & SSE_DAZ) != 0)
        found = "denormals-are-zero on";
    // The two-bit field can only index the four names: 0x3f80 & 0x6000 is 0x2000, shifted to 1,
    // "downward".
    if (const auto sse = (mode.sse & SSE_ROUNDING) >> SSE_ROUNDING_SHIFT; sse != 0)
        add(found, "SSE rounding " + std::string(ROUNDING_NAMES[sse]));
    if (const auto x87 = (mode.x87 & X87_ROUNDING) >> X87_ROUNDING_SHIFT; x87 != 0)
        add(found, "x87 rounding " + std::string(ROUNDING_NAMES[x87]));
    if (found.empty()) return std::nullopt;
    return found + " (MXCSR " + hex(mode.sse) + ", x87 control word " + hex(mode.x87) + ")";
}

// Names the new value of each field that differs, and returns an empty string only for equal
// modes.
std::string float_mode_change(const FloatMode& before, const FloatMode& after) {
    std::string change;
    const auto changed = [&](auto mask) { return ((before.sse ^ after.sse) & mask) != 0; };
    if (changed(SSE_FTZ)) add(change, "flush-to-zero " + on_off((after.sse & SSE_FTZ) != 0));
    if (changed(SSE_DAZ)) add(change, "denormals-are-zero " + on_off((after.sse & SSE_DAZ) != 0));
    if (changed(SSE_ROUNDING))
        add(change,
            "SSE rounding " + std::string(ROUNDING_NAMES[(after.sse & SSE_ROUNDING) >> SSE_ROUNDING_SHIFT]));
    if (changed(SSE_MASKS)) add(change, "SSE exception masks " + hex(after.sse & SSE_MASKS));
    // Differing bits are 1 here: 0x37f to 0x27f leaves 0x100, inside the precision field, and the
    // new field value 2 reads "53 bits".
    const std::uint16_t x87 = before.x87 ^ after.x87;
    if ((x87 & X87_PRECISION) != 0)
        add(change, "x87 precision " +
                        std::string(PRECISION_NAMES[(after.x87 & X87_PRECISION) >> X87_PRECISION_SHIFT]));
    if ((x87 & X87_ROUNDING) != 0)
        add(change,
            "x87 rounding " + std::string(ROUNDING_NAMES[(after.x87 & X87_ROUNDING) >> X87_ROUNDING_SHIFT]));
    if ((x87 & X87_MASKS) != 0) add(change, "x87 exception masks " + hex(after.x87 & X87_MASKS));
    // Bits no field above covers (the x87 infinity control, reserved bits) still count.
    if (change.empty() && before != after)
        add(change, "MXCSR " + hex(after.sse) + ", x87 control word " + hex(after.x87));
    return change;
}

}  // namespace engine_core
