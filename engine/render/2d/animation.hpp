#pragma once
// Tick-driven sprite animation: looping clips, states with frame events and trigger
// transitions, and a small state machine. Never wall-clock time, so replays show the same cell.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_render {

struct Clip {
    std::vector<std::uint32_t> cells;
    std::uint32_t ticks_per_frame = 1;

    static engine_core::Result<Clip> new_(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame);
    std::size_t frame_at(std::uint64_t elapsed) const {
        return static_cast<std::size_t>((elapsed / ticks_per_frame) % cells.size());
    }
};

struct AnimState {
    Clip clip;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;     // (frame, event id), sorted by frame
    std::vector<std::pair<std::uint32_t, std::size_t>> transitions;  // (trigger, target), sorted by trigger

    AnimState on_trigger(std::uint32_t trigger, std::size_t target) &&;
    AnimState on_frame(std::uint32_t frame, std::uint32_t event_id) &&;
    // Events fire on the first tick of their frame, on every pass through the clip.
    std::optional<std::uint32_t> event_at(std::uint64_t elapsed) const;
};

class Animator {
public:
    static engine_core::Result<Animator> new_(std::vector<AnimState> states, std::size_t start,
                                              std::uint64_t start_tick);

    std::uint32_t cell(std::uint64_t tick) const;
    // Follows the current state's transition for the trigger and restarts its clip at `tick`.
    std::optional<std::size_t> trigger(std::uint32_t trigger, std::uint64_t tick);
    std::optional<std::uint32_t> event_at(std::uint64_t tick) const;

    std::size_t current() const { return current_; }
    std::uint64_t since() const { return since_; }

private:
    std::uint64_t elapsed(std::uint64_t tick) const { return tick >= since_ ? tick - since_ : 0; }

    std::vector<AnimState> states_;
    std::size_t current_ = 0;
    std::uint64_t since_ = 0;
};

}  // namespace engine_render
