/*
 * Checks how a schedule registers, orders and runs its systems, and what a tick step does around
 * them. Small recording systems push events or note the command span they were given, and the
 * tests then compare these traces with the expected ones. Worlds come from one helper with a fixed
 * rate and seed, and their grid stays empty since no system here uses it.
 */
#include "engine/sim/schedule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/test_support/error_matchers.hpp"

namespace engine_sim {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using ::testing::AllOf;

World fresh_world() {
    return World(*engine_core::TickRate::new_(60), 0);
}

// Puts the number of commands in the event's value, so a step with an empty list gives 0.
void push_a(World&, std::span<const PlayerCommand> commands, EventLog& events) {
    events.push("a", std::nullopt, std::nullopt, std::nullopt, commands.size());
}
// The value joins two facts in one number: the events already in the log, plus 1000 for each tick
// of the world.
void push_b(World& world, std::span<const PlayerCommand>, EventLog& events) {
    // Sees the effect of the system before it in the same tick.
    events.push("b", std::nullopt, std::nullopt, std::nullopt, events.events.size() + world.tick * 1000);
}

TEST(Schedule, DuplicateNamesAreRefused) {
    Schedule s;
    ASSERT_TRUE(s.add("move_units", push_a));
    // A different function under the taken name, so the refusal can only come from the name.
    const auto again = s.add("move_units", push_b);
    ASSERT_THAT(again, AllOf(FailsWith(engine_core::ErrorCode::SYSTEM_NAME_DUPLICATE,
                                       "a system named move_units is already registered in this schedule"),
                             HasHint("system names appear in engine state and must each name one system")));
    EXPECT_EQ(again.error().level, "error");
    EXPECT_TRUE(s.add("Move_units", push_b));  // names compare exactly
    EXPECT_TRUE(s.add("move_units ", push_b));
    // Three names and not four: the refused add left nothing behind.
    EXPECT_EQ(s.debug_text(), R"(Schedule { names: ["move_units", "Move_units", "move_units "] })");
    EXPECT_EQ(Schedule().debug_text(), "Schedule { names: [] }");
}

TEST(Schedule, StepRunsSystemsInOrderAndStampsTheTick) {
    Schedule s;
    ASSERT_TRUE(s.add("first", push_a));
    ASSERT_TRUE(s.add("second", push_b));
    ASSERT_TRUE(s.add("first again", push_a));  // one function under two names runs twice
    World w = fresh_world();
    EventLog log;
    step(w, s, {}, log);
    step(w, s, {}, log);
    EXPECT_EQ(w.tick, 2u);
    ASSERT_EQ(log.events.size(), 6u);
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (const Event& e : log.events) seen.emplace_back(std::string(e.kind.view()), e.tick);
    const std::vector<std::pair<std::string, std::uint64_t>> want{{"a", 0}, {"b", 0}, {"a", 0},
                                                                  {"a", 1}, {"b", 1}, {"a", 1}};
    EXPECT_EQ(seen, want);
    // One event from push_a was in the log at tick 0, so 1 + 0 * 1000.
    EXPECT_EQ(log.events[1].value, 1u);
    // The log is not cleared between steps: three events of tick 0 and one of tick 1 precede this
    // one, giving 4 + 1 * 1000.
    EXPECT_EQ(log.events[4].value, 1004u);

    // run neither stamps nor advances.
    log.tick = 77;
    // The log's 77 differs from the world's tick 2, so a stamp made by run would show in the last
    // event.
    s.run(w, {}, log);
    EXPECT_EQ(w.tick, 2u);
    EXPECT_EQ(log.events.back().tick, 77u);
}

TEST(Schedule, EmptyScheduleStillAdvancesAndTickSaturates) {
    const Schedule empty;
    World w = fresh_world();
    EventLog log;
    // A stale value that the step must overwrite with the world's tick 0, even with no system to
    // run.
    log.tick = 9;
    int calls = 0;
    step_observed(w, empty, {}, log, [&](std::string_view, bool) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.tick, 0u);
    EXPECT_EQ(w.tick, 1u);

    Schedule s;
    ASSERT_TRUE(s.add("a", push_a));
    // Set directly, as the limit cannot be reached by stepping. The event still carries this tick,
    // and the step then leaves it in place instead of wrapping to 0.
    w.tick = UINT64_MAX;
    step(w, s, {}, log);
    EXPECT_EQ(w.tick, UINT64_MAX);
    EXPECT_EQ(log.events.back().tick, UINT64_MAX);
}

// Global because a SystemFn is a plain function pointer and cannot capture a local list. A test
// that uses it must clear it first.
std::vector<std::pair<const PlayerCommand*, std::size_t>> seen_commands;
void record_commands(World&, std::span<const PlayerCommand> commands, EventLog&) {
    seen_commands.emplace_back(commands.data(), commands.size());
}

TEST(Schedule, EverySystemSeesTheTicksCommandList) {
    Schedule s;
    ASSERT_TRUE(s.add("apply", record_commands));
    ASSERT_TRUE(s.add("move", record_commands));
    const std::vector<PlayerCommand> commands{
        {1, Command{Command::Stop{EntityId{2, 0}}}},
        {0, Command{Command::SpawnUnit{1.5f, -2.f}}},
    };
    World w = fresh_world();
    EventLog log;
    seen_commands.clear();
    step(w, s, commands, log);
    step(w, s, {}, log);  // an empty list still runs every system
    // Comparing data pointers as well as sizes shows that both systems get the caller's own list,
    // not a copy. The empty span of the second step has a null pointer.
    const std::vector<std::pair<const PlayerCommand*, std::size_t>> want{
        {commands.data(), 2}, {commands.data(), 2}, {nullptr, 0}, {nullptr, 0}};
    EXPECT_EQ(seen_commands, want);
}

TEST(Schedule, ObserverBracketsEverySystem) {
    Schedule s;
    ASSERT_TRUE(s.add("spawn", push_a));
    ASSERT_TRUE(s.add("move", push_b));
    World w = fresh_world();
    EventLog log;
    std::vector<std::string> calls;
    // The log size at each call places it around the system: "move" starts with the one event of
    // "spawn" and is done with two.
    step_observed(w, s, {}, log, [&](std::string_view name, bool finished) {
        calls.push_back(std::string(name) + (finished ? " done" : " start") + " " +
                        std::to_string(log.events.size()));
    });
    const std::vector<std::string> want{"spawn start 0", "spawn done 1", "move start 1", "move done 2"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(w.tick, 1u);
}

}  // namespace
}  // namespace engine_sim
