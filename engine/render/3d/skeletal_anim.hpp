#pragma once
// A state machine over the clips of one skinned model: each state plays a clip once or looping,
// numbered triggers move along declared transitions and every transition cross-fades from the
// old state's pose over its own duration. It keeps only indices and times; the skin and the clips
// come with every `pose` call, and times are the caller's clock in seconds.
//
//     std::vector<SkeletalState> states(2);
//     states[0].clip = 0; states[0].length = 1.2f; states[0].looping = true;
//     states[0] = std::move(states[0]).on_trigger(WALK, 1, 0.25f);
//     SkeletalAnimator a = ENGINE_TRY(SkeletalAnimator::new_(std::move(states), 0, now));
//     a.trigger(WALK, now);
//     const LocalPose pose = a.pose(skin, clips, now);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/render/3d/model_skinned.hpp"

namespace engine_render {

struct Transition {
    std::size_t target = 0;
    std::uint32_t trigger = 0;
    float blend = 0.0f;  // seconds, never negative
    bool operator==(const Transition&) const = default;
};

struct SkeletalState {
    std::vector<Transition> transitions;  // ascending trigger, one per trigger id
    std::size_t clip = 0;
    float length = 0.0f;
    bool looping = false;

    // Adds or replaces the transition for `trigger`; a negative or NaN blend becomes 0.
    SkeletalState on_trigger(std::uint32_t trigger, std::size_t target, float blend) &&;
    bool operator==(const SkeletalState&) const = default;
};

struct SkeletalBlend {
    std::size_t from = 0;
    float from_entered_at = 0.0f;
    float started_at = 0.0f;
    float duration = 0.0f;
    bool operator==(const SkeletalBlend&) const = default;
};

class SkeletalAnimator {
public:
    // INVALID_ARGUMENT for no states, a start out of range or a transition to no state.
    static engine_core::Result<SkeletalAnimator> new_(std::vector<SkeletalState> states, std::size_t start,
                                                      float now);

    // Fires the playing state's transition for the trigger; false when it has none.
    bool trigger(std::uint32_t trigger, float now);
    // The pose at `now`; a clip index past `clips` shows the rest pose.
    LocalPose pose(const engine_assets::SkinData& skin, std::span<const engine_assets::AnimationData> clips,
                   float now) const;

    std::size_t current() const { return current_; }
    float entered_at() const { return entered_at_; }
    const std::optional<SkeletalBlend>& blend() const { return blend_; }
    const std::vector<SkeletalState>& states() const { return states_; }

private:
    LocalPose state_pose(std::size_t state, float entered, const engine_assets::SkinData& skin,
                         std::span<const engine_assets::AnimationData> clips, float now) const;

    std::vector<SkeletalState> states_;
    std::size_t current_ = 0;
    float entered_at_ = 0.0f;
    std::optional<SkeletalBlend> blend_;
};

// The time into a state entered at `entered`, wrapped by its length when it loops.
float skeletal_local_time(const SkeletalState& state, float entered, float now);

}  // namespace engine_render
