/*
 * Moves an animator between states and turns its stored times into a pose. `new_` checks the start
 * state and each transition target once, so `trigger` and `pose` can index the states without
 * range checks. `trigger` only records what is being left and when; `pose` is const and derives
 * the fade from those times on each call, sampling one state or mixing two.
 */
#include "engine/render/3d/skeletal_anim.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine_render {
namespace {

using engine_core::ErrorCode;
using engine_core::fail;

// Gives the first transition whose trigger is not below the id. That may be a larger trigger or
// the end, so the caller must test for both. The search relies on the ascending order that
// `on_trigger` keeps.
auto find(const std::vector<Transition>& list, std::uint32_t trigger) {
    return std::lower_bound(list.begin(), list.end(), trigger,
                            [](const Transition& t, std::uint32_t id) { return t.trigger < id; });
}

}  // namespace

SkeletalState SkeletalState::on_trigger(std::uint32_t trigger, std::size_t target, float blend) && {
    // Comparisons with NaN are false, so the negated form catches NaN as well as negative values.
    if (!(blend >= 0.0f)) blend = 0.0f;
    const auto at = std::lower_bound(transitions.begin(), transitions.end(), trigger,
                                     [](const Transition& t, std::uint32_t id) { return t.trigger < id; });
    if (at != transitions.end() && at->trigger == trigger) {
        at->target = target;
        at->blend = blend;
    } else {
        // `at` is the first larger trigger or the end, so inserting there keeps the order: 5 added
        // to {2, 7} lands between them.
        transitions.insert(at, Transition{target, trigger, blend});
    }
    return std::move(*this);
}

engine_core::Result<SkeletalAnimator> SkeletalAnimator::new_(std::vector<SkeletalState> states,
                                                             std::size_t start, float now) {
    if (states.empty())
        return fail(ErrorCode::INVALID_ARGUMENT, "a skeletal animator needs at least one state");
    if (start >= states.size()) return fail(ErrorCode::INVALID_ARGUMENT, "the start state is out of range");
    for (const SkeletalState& s : states)
        for (const Transition& t : s.transitions)
            if (t.target >= states.size())
                return fail(ErrorCode::INVALID_ARGUMENT,
                            "a transition points at a state that does not exist");
    SkeletalAnimator a;
    a.states_ = std::move(states);
    a.current_ = start;
    a.entered_at_ = now;
    return a;
}

bool SkeletalAnimator::trigger(std::uint32_t trigger, float now) {
    const auto& list = states_[current_].transitions;
    const auto at = find(list, trigger);
    if (at == list.end() || at->trigger != trigger) return false;
    // The old state and its entry time must be saved before the next two lines overwrite them. A
    // fade still running is replaced, so the new one starts from the state being left at full
    // weight.
    blend_ = SkeletalBlend{current_, entered_at_, now, at->blend};
    current_ = at->target;
    entered_at_ = now;
    return true;
}

float skeletal_local_time(const SkeletalState& state, float entered, float now) {
    float t = std::max(now - entered, 0.0f);
    // A length of 0 skips the wrap, because fmod by zero gives NaN.
    if (state.looping && state.length > 0.0f) {
        t = std::fmod(t, state.length);
        if (t >= state.length) t = 0.0f;
    }
    return t;
}

LocalPose SkeletalAnimator::state_pose(std::size_t state, float entered, const engine_assets::SkinData& skin,
                                       std::span<const engine_assets::AnimationData> clips, float now) const {
    const SkeletalState& s = states_[state];
    if (s.clip >= clips.size()) return rest_pose(skin);
    return sample_pose(skin, clips[s.clip], skeletal_local_time(s, entered, now));
}

LocalPose SkeletalAnimator::pose(const engine_assets::SkinData& skin,
                                 std::span<const engine_assets::AnimationData> clips, float now) const {
    LocalPose current = state_pose(current_, entered_at_, skin, clips, now);
    // A zero duration leaves here, before the division below. The end is exclusive: at `started_at
    // + duration` the new state already stands alone.
    if (!blend_ || !(blend_->duration > 0.0f) || !(now < blend_->started_at + blend_->duration))
        return current;
    LocalPose previous = state_pose(blend_->from, blend_->from_entered_at, skin, clips, now);
    // A 0.4 s fade begun at 1.0 gives w = 0.5 at 1.2. A `now` before the start clamps to 0 and
    // shows the old state.
    const float w = std::clamp((now - blend_->started_at) / blend_->duration, 0.0f, 1.0f);
    if (w <= 0.0f) return previous;
    const std::array<std::pair<const LocalPose*, float>, 2> pair{{{&previous, 1.0f - w}, {&current, w}}};
    return blend_poses(pair);
}

}  // namespace engine_render
