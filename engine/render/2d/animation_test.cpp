/*
 * Checks animator timing, the order in which bad input is refused, and how the residency register
 * evicts assets. The animator tests build states by chaining on temporaries and then query fixed
 * ticks, while the register test runs one long sequence in which each expectation depends on the
 * calls before it.
 */
#include "engine/render/2d/animation.hpp"

#include <gtest/gtest.h>

#include "engine/render/2d/residency.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_render {
namespace {

using engine_test_support::HasMessage;

TEST(Animator, ClipTimingEventsAndTriggers) {
    AnimState idle = AnimState{Clip::new_({44, 45, 46}, 4).value(), {}, {}}.on_frame(1, 77).on_trigger(5, 1);
    // The second call reuses trigger 2, so target 1 replaces target 0 instead of adding an entry.
    AnimState burst = AnimState{Clip::new_({9}, 1).value(), {}, {}}.on_trigger(2, 0).on_trigger(2, 1);
    EXPECT_EQ(burst.transitions, (std::vector<std::pair<std::uint32_t, std::size_t>>{{2, 1}}));
    Animator a = Animator::new_({idle, burst}, 0, 100).value();
    // One pass takes 3 x 4 = 12 ticks, so tick 112 is back at the first cell. Tick 90 lies before
    // the start and counts as elapsed 0.
    const std::pair<std::uint64_t, std::uint32_t> cells[] = {{100, 44}, {103, 44}, {104, 45}, {107, 45},
                                                             {108, 46}, {111, 46}, {112, 44}, {90, 44}};
    for (auto [tick, cell] : cells) EXPECT_EQ(a.cell(tick), cell) << tick;
    // Frame 1 begins 4 ticks after the start at 100, then again every 12 ticks.
    for (std::uint64_t t = 100; t < 130; ++t)
        EXPECT_EQ(a.event_at(t),
                  (t == 104 || t == 116 || t == 128) ? std::optional<std::uint32_t>(77) : std::nullopt)
            << t;
    EXPECT_EQ(a.trigger(9, 120), std::nullopt);
    EXPECT_EQ(a.since(), 100u);
    EXPECT_EQ(a.trigger(5, 120), 1u);
    EXPECT_EQ(a.cell(121), 9u);
}

TEST(Animator, RefusalsInOrder) {
    // Both arguments are bad here; the message shows that the cells are checked first.
    EXPECT_THAT(Clip::new_({}, 0), HasMessage("a clip needs at least one cell"));
    EXPECT_THAT(Clip::new_({1}, 0), HasMessage("a clip frame is shown for at least one tick"));
    EXPECT_THAT(Animator::new_({}, 0, 0), HasMessage("an animator needs at least one state"));
    const AnimState s{Clip::new_({1}, 1).value(), {}, {}};
    EXPECT_THAT(Animator::new_({s}, 1, 0), HasMessage("the start state is out of range"));
    // With two states, 2 is the first index out of range.
    AnimState bad = AnimState(s).on_trigger(1, 2);
    EXPECT_THAT(Animator::new_({s, bad}, 0, 0),
                HasMessage("a transition points at a state that does not exist"));

    // A clip made without its checks, in any state, would leave the queries dividing by zero.
    const AnimState empty{Clip{{}, 1}, {}, {}};
    const AnimState timeless{Clip{{1}, 0}, {}, {}};
    EXPECT_THAT(Animator::new_({s, empty}, 0, 0), HasMessage("a clip needs at least one cell"));
    // The start state is the valid one, which shows that the other states' clips are checked too.
    EXPECT_THAT(Animator::new_({timeless, s}, 1, 0),
                HasMessage("a clip frame is shown for at least one tick"));
}

TEST(ResidencyRegister, SweepEvictsIdleUnheldUnpinnedAssets) {
    ResidencyRegister r(0);
    r.touch(5);
    EXPECT_TRUE(r.is_evictable(5));
    // Releasing or unpinning an asset that was not registered must not add it, so the count stays
    // at 1.
    r.release(6);
    r.unpin(6);
    EXPECT_EQ(r.resident_count(), 1u);
    r.pin(8);
    EXPECT_TRUE(r.is_resident(8) && r.is_pinned(8) && r.ref_count(8) == 0);
    r.acquire(9), r.release(9), r.release(9);
    EXPECT_EQ(r.ref_count(9), 0u);
    r.touch(3), r.touch(7);
    // The ids come back in ascending order, not in order of use; 8 is pinned and stays resident.
    EXPECT_EQ(r.sweep(), (std::vector<AssetId>{3, 5, 7, 9}));
    EXPECT_FALSE(r.is_resident(3));
    EXPECT_EQ(r.resident_count(), 1u);
    EXPECT_TRUE(r.sweep().empty());
    r.acquire(3);
    EXPECT_EQ(r.ref_count(3), 1u);
    EXPECT_TRUE(r.is_resident(3));

    ResidencyRegister aged(2);
    aged.touch(1);
    aged.advance_frame();
    EXPECT_FALSE(aged.is_evictable(1));
    aged.advance_frame();
    EXPECT_TRUE(aged.is_evictable(1));
}

}  // namespace
}  // namespace engine_render
