/*
 * Builds clips and animators that have been checked, and answers for a given tick which cell shows
 * and which event fires. Events and transitions sit in vectors sorted by key, so the builders
 * insert and the queries look up by binary search. An animator's changing state is just the
 * current index and the tick at which that state was entered; cell and event_at derive the rest
 * from the tick they receive and change nothing. Construction does the validation because the
 * queries divide and index without checks.
 */
#include "engine/render/2d/animation.hpp"

#include <algorithm>

namespace engine_render {
namespace {

// The lower bound is both the place of an equal key and the insertion point that keeps the order,
// so no later sort is needed. A repeated key overwrites its value, which leaves one entry per key.
template <class V>
void put_sorted(std::vector<std::pair<std::uint32_t, V>>& list, std::uint32_t key, V value) {
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const auto& p, std::uint32_t k) { return p.first < k; });
    if (it != list.end() && it->first == key)
        it->second = value;
    else
        list.insert(it, {key, value});
}

template <class V>
const V* find_sorted(const std::vector<std::pair<std::uint32_t, V>>& list, std::uint32_t key) {
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const auto& p, std::uint32_t k) { return p.first < k; });
    return it != list.end() && it->first == key ? &it->second : nullptr;
}

// What the queries divide by: a cell count and the ticks a frame is shown.
engine_core::Result<void> check_clip(const std::vector<std::uint32_t>& cells, std::uint32_t ticks_per_frame) {
    using engine_core::ErrorCode;
    if (cells.empty())
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT, "a clip needs at least one cell");
    if (ticks_per_frame == 0)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT, "a clip frame is shown for at least one tick");
    return {};
}

}  // namespace

engine_core::Result<Clip> Clip::new_(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame) {
    ENGINE_TRY(check_clip(cells, ticks_per_frame));
    return Clip{std::move(cells), ticks_per_frame};
}

// Callable only on an rvalue, so calls chain on a temporary; a named state has to be copied or
// moved first.
AnimState AnimState::on_trigger(std::uint32_t trigger, std::size_t target) && {
    put_sorted(transitions, trigger, target);
    return std::move(*this);
}

AnimState AnimState::on_frame(std::uint32_t frame, std::uint32_t event_id) && {
    put_sorted(events, frame, event_id);
    return std::move(*this);
}

std::optional<std::uint32_t> AnimState::event_at(std::uint64_t elapsed) const {
    // With 4 ticks per frame and three cells, elapsed 4 looks up frame 1, 5 to 7 report nothing,
    // and 16 wraps round to frame 1 again.
    if (elapsed % clip.ticks_per_frame != 0) return std::nullopt;
    const std::uint32_t* id = find_sorted(events, static_cast<std::uint32_t>(clip.frame_at(elapsed)));
    return id ? std::optional(*id) : std::nullopt;
}

engine_core::Result<Animator> Animator::new_(std::vector<AnimState> states, std::size_t start,
                                             std::uint64_t start_tick) {
    using engine_core::ErrorCode;
    if (states.empty())
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT, "an animator needs at least one state");
    if (start >= states.size())
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT, "the start state is out of range");
    // trigger() stores a target in current_ unchecked and the queries index states_ with it, so a
    // bad target has to be refused here.
    for (const AnimState& s : states)
        for (const auto& [trigger, target] : s.transitions)
            if (target >= states.size())
                return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                         "a transition points at a state that does not exist");
    // A state's clip may have been put together without `Clip::new_`.
    for (const AnimState& s : states) ENGINE_TRY(check_clip(s.clip.cells, s.clip.ticks_per_frame));
    Animator a;
    a.states_ = std::move(states);
    a.current_ = start;
    a.since_ = start_tick;
    return a;
}

std::uint32_t Animator::cell(std::uint64_t tick) const {
    const Clip& clip = states_[current_].clip;
    return clip.cells[clip.frame_at(elapsed(tick))];
}

std::optional<std::size_t> Animator::trigger(std::uint32_t trigger, std::uint64_t tick) {
    const std::size_t* target = find_sorted(states_[current_].transitions, trigger);
    // An unknown trigger leaves the state and its start tick as they were.
    if (!target) return std::nullopt;
    current_ = *target;
    since_ = tick;
    return current_;
}

std::optional<std::uint32_t> Animator::event_at(std::uint64_t tick) const {
    return states_[current_].event_at(elapsed(tick));
}

}  // namespace engine_render
