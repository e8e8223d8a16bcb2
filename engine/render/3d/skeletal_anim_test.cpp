#include "engine/render/3d/skeletal_anim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_render {
namespace {

using engine_assets::AnimationData;
using engine_assets::Channel;
using engine_assets::SkinData;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;

// One joint whose x translation equals the clip time plus the clip's offset (keys 0 s and 100 s),
// so a pose tells which clip played at which local time.
AnimationData ramp_animation(float offset) {
    Channel c;
    c.times = {0, 100};
    c.values = {offset, 0, 0, offset + 100, 0, 0};
    AnimationData a;
    a.channels.push_back(c);
    return a;
}

SkinData one_joint_skin() {
    SkinData s;
    s.joints = {0};
    s.parents = {std::nullopt};
    s.rest_translations = {{-1, 0, 0}};
    s.rest_rotations = {{0, 0, 0, 1}};
    s.rest_scales = {{1, 1, 1}};
    return s;
}

SkeletalState state(std::size_t clip, float length = 0, bool looping = false) {
    SkeletalState s;
    s.clip = clip;
    s.length = length;
    s.looping = looping;
    return s;
}

struct Fixture {
    SkinData skin = one_joint_skin();
    std::vector<AnimationData> clips{ramp_animation(0), ramp_animation(1000)};
    float x(const SkeletalAnimator& a, float now) const {
        return a.pose(skin, clips, now).translations[0][0];
    }
};

TEST(SkeletalAnimator, RefusesBrokenStateListsInCheckOrder) {
    EXPECT_THAT(SkeletalAnimator::new_({}, 0, 0),
                FailsWith(ErrorCode::INVALID_ARGUMENT, "a skeletal animator needs at least one state"));
    std::vector<SkeletalState> two{state(0).on_trigger(1, 9, 0), state(0)};
    EXPECT_THAT(SkeletalAnimator::new_(two, 2, 0),
                FailsWith(ErrorCode::INVALID_ARGUMENT, "the start state is out of range"));
    std::vector<SkeletalState> three{state(0), state(0), state(0).on_trigger(4, 3, 0)};
    EXPECT_THAT(SkeletalAnimator::new_(three, 0, 0),
                FailsWith(ErrorCode::INVALID_ARGUMENT, "a transition points at a state that does not exist"));
}

TEST(SkeletalAnimator, TransitionsStaySortedAndOnePerTrigger) {
    const SkeletalState s =
        state(0).on_trigger(7, 1, 0.1f).on_trigger(2, 2, 0.2f).on_trigger(5, 3, -1).on_trigger(7, 4, 0.5f);
    EXPECT_EQ(s.transitions, (std::vector<Transition>{{2, 2, 0.2f}, {3, 5, 0.0f}, {4, 7, 0.5f}}));
    EXPECT_EQ(state(0).on_trigger(1, 0, std::nanf("")).transitions[0].blend, 0.0f);
}

TEST(SkeletalAnimator, LoopingWrapsByLengthAndOtherStatesKeepCounting) {
    Fixture f;
    auto looping = SkeletalAnimator::new_({state(0, 2, true)}, 0, 10);
    auto once = SkeletalAnimator::new_({state(0, 2, false)}, 0, 10);
    ASSERT_TRUE(looping && once);
    EXPECT_FLOAT_EQ(f.x(*looping, 15.5f), 1.5f);
    EXPECT_FLOAT_EQ(f.x(*once, 15.5f), 5.5f);
    EXPECT_FLOAT_EQ(f.x(*once, 3.0f), 0.0f);  // before entry: the clip's start
    // A clip index past the list shows the rest pose.
    auto missing = SkeletalAnimator::new_({state(5)}, 0, 0);
    EXPECT_FLOAT_EQ(f.x(*missing, 1.0f), -1.0f);
}

TEST(SkeletalAnimator, TriggersCrossFadeOverTheTransitionsDuration) {
    Fixture f;
    auto a = SkeletalAnimator::new_({state(0).on_trigger(1, 1, 0.4f).on_trigger(2, 1, 0), state(1)}, 0, 0);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->trigger(9, 1.0f));
    EXPECT_EQ(a->current(), 0u);
    EXPECT_TRUE(a->trigger(1, 1.0f));
    EXPECT_EQ(a->current(), 1u);
    // At the trigger only the old state (local time 1.0); halfway both at 0.5 each; then the new alone.
    EXPECT_FLOAT_EQ(f.x(*a, 1.0f), 1.0f);
    EXPECT_NEAR(f.x(*a, 1.2f), 0.5f * 1.2f + 0.5f * 1000.2f, 1e-3f);
    EXPECT_FLOAT_EQ(f.x(*a, 1.4f), 1000.4f);
    EXPECT_FLOAT_EQ(f.x(*a, 3.0f), 1002.0f);
    EXPECT_TRUE(a->blend().has_value());  // expired but kept until the next trigger
}

// The entry time is the start's, then each fired transition's; an unknown trigger keeps it.
TEST(SkeletalAnimator, EntryTimeFollowsTheStartAndEveryFiredTransition) {
    auto a = SkeletalAnimator::new_({state(0).on_trigger(1, 1, 0.5f), state(1).on_trigger(2, 0, 0)}, 0, 3.0f);
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(a->entered_at(), 3.0f);
    EXPECT_FALSE(a->blend().has_value());
    EXPECT_FALSE(a->trigger(2, 4.0f));
    EXPECT_FLOAT_EQ(a->entered_at(), 3.0f);
    ASSERT_TRUE(a->trigger(1, 5.0f));
    EXPECT_FLOAT_EQ(a->entered_at(), 5.0f);
    EXPECT_EQ(a->blend(), (SkeletalBlend{0, 3.0f, 5.0f, 0.5f}));
    ASSERT_TRUE(a->trigger(2, 7.5f));
    EXPECT_FLOAT_EQ(a->entered_at(), 7.5f);
    EXPECT_EQ(a->blend(), (SkeletalBlend{1, 5.0f, 7.5f, 0.0f}));
}

TEST(SkeletalAnimator, InstantTransitionsAndRetriggersDropTheEarlierBlend) {
    Fixture f;
    auto a = SkeletalAnimator::new_(
        {state(0).on_trigger(2, 1, 0).on_trigger(4, 1, 1.0f), state(1).on_trigger(3, 0, 1.0f)}, 0, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->trigger(2, 5.0f));
    EXPECT_FLOAT_EQ(f.x(*a, 5.0f), 1000.0f);
    // A fade back to state 0, then during it a fade from state 0 (entered at 6) to state 1 again.
    ASSERT_TRUE(a->trigger(3, 6.0f));
    ASSERT_TRUE(a->trigger(4, 6.5f));
    EXPECT_EQ(a->blend()->from, 0u);
    EXPECT_FLOAT_EQ(a->blend()->from_entered_at, 6.0f);
    EXPECT_FLOAT_EQ(f.x(*a, 6.5f), 0.5f);
}

TEST(SkeletalAnimator, ASelfTransitionRestartsTheClipWithAFade) {
    Fixture f;
    auto a = SkeletalAnimator::new_({state(0).on_trigger(1, 0, 2.0f)}, 0, 0);
    ASSERT_TRUE(a->trigger(1, 4.0f));
    EXPECT_FLOAT_EQ(f.x(*a, 5.0f), 0.5f * 5.0f + 0.5f * 1.0f);
    EXPECT_FLOAT_EQ(f.x(*a, 6.0f), 2.0f);
}

}  // namespace
}  // namespace engine_render
