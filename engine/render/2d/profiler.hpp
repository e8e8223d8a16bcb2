#pragma once
// Where a frame's time goes: named CPU phases timed on a monotonic clock, and a self-contained
// probe of the GPU path that renders one fixed two-pass frame in a context of its own and
// fingerprints the picture.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_render {

struct CpuSection {
    const char* name = "";
    double milliseconds = 0.0;
};

struct GpuPass {
    const char* name = "";
    std::optional<double> milliseconds;
};

// Whole seconds plus nanoseconds, in milliseconds.
double to_milliseconds(std::chrono::nanoseconds span);

class PhaseTimer {
public:
    // Runs the work and records its phase whatever it returns, errors included.
    template <class Work>
    decltype(auto) measure(const char* name, Work&& work) {
        auto start = std::chrono::steady_clock::now();
        struct Record {
            PhaseTimer& timer;
            const char* name;
            std::chrono::steady_clock::time_point start;
            ~Record() { timer.record(name, to_milliseconds(std::chrono::steady_clock::now() - start)); }
        } record{*this, name, start};
        return std::forward<Work>(work)();
    }
    void record(const char* name, double milliseconds) { sections_.push_back({name, milliseconds}); }
    const std::vector<CpuSection>& sections() const { return sections_; }

private:
    std::vector<CpuSection> sections_;
};

struct FrameProfile {
    std::uint32_t width = 0, height = 0;
    std::string adapter;
    bool timestamps_available = false;
    std::optional<std::string> timestamp_note;
    std::vector<GpuPass> gpu_passes;
    std::vector<CpuSection> cpu_sections;
    std::uint64_t checksum = 0;
};

inline constexpr const char* TIMESTAMP_NOTE =
    "the device offers no timestamp queries (the TIMESTAMP_QUERY feature), so GPU pass times are not "
    "available; the CPU times are correct";

// 64-bit FNV-1a over the bytes in order.
std::uint64_t image_checksum(std::span<const std::uint8_t> bytes);

// Opens its own headless context (so it waits for the process-wide GPU lock). A width or height
// of 0, or above the device's largest texture side, is INVALID_DIMENSIONS.
engine_core::Result<FrameProfile> profile_probe(std::uint32_t width, std::uint32_t height, bool timestamps);

// Pass milliseconds from begin and end ticks: 0 when the end lies before the begin.
double pass_milliseconds(std::uint64_t begin, std::uint64_t end, double period_ns);

}  // namespace engine_render
