// Which hook a fault reaches: the process's, a thread's own, and again after a hook has thrown.
#include "engine/core/fault.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine_core {
namespace {

// Faults are [[noreturn]]: the test hooks record the text and throw so the test goes on.
struct Seen {
    std::string hook;
    std::string text;
    bool operator==(const Seen&) const = default;
};
// One list per thread, because a hook runs on the thread that faults. A test that faults on
// another thread must copy the list out there.
thread_local std::vector<Seen> t_seen;

// A FaultHook is a plain function pointer and can carry no state, so the name is a template
// argument and each name makes a function of its own.
template <const char* NAME>
[[noreturn]] void recording_hook(const FaultInfo& f) {
    // Copies the text, since the message is only a view of what the caller of `fault` passed.
    t_seen.push_back({NAME, std::string(f.message.value_or("-"))});
    throw FaultUnwound{};
}
constexpr char PROCESS[] = "process";
constexpr char THREAD[] = "thread";
constexpr char INNER[] = "inner";

void fault_caught(std::string_view text) {
    try {
        // The hook's throw leaves `fault` before it reaches the abort.
        fault(text);
    } catch (const FaultUnwound&) {
    }
}

class FaultHooks : public ::testing::Test {
protected:
    void SetUp() override { t_seen.clear(); }
    void TearDown() override { set_fault_hook(previous_); }
    // Installed while the fixture is constructed, before SetUp; TearDown puts the replaced hook
    // back.
    FaultHook previous_ = set_fault_hook(recording_hook<PROCESS>);
};

TEST_F(FaultHooks, AHookThatThrowsStillGetsTheNextFault) {
    fault_caught("one");
    // Reaches the hook only if the first throw cleared the thread's in-fault mark; otherwise it
    // would be printed and the program aborted.
    fault_caught("two");
    {
        const ThreadFaultHook own(recording_hook<THREAD>);
        fault_caught("three");
        {
            const ThreadFaultHook inner(recording_hook<INNER>);
            fault_caught("four");
        }
        fault_caught("five");
    }
    fault_caught("six");
    const std::vector<Seen> want = {{PROCESS, "one"}, {PROCESS, "two"}, {THREAD, "three"},
                                    {INNER, "four"},  {THREAD, "five"}, {PROCESS, "six"}};
    EXPECT_EQ(t_seen, want);
}

TEST_F(FaultHooks, AThreadsHookStaysOnItsThread) {
    std::latch hooked(1);
    std::latch other_done(1);
    std::vector<Seen> owner_seen;
    std::vector<Seen> other_seen;
    std::thread owner([&] {
        const ThreadFaultHook own(recording_hook<THREAD>);
        hooked.count_down();
        // Keeps this thread's hook installed while the other thread faults; without the wait the
        // two might never overlap.
        other_done.wait();
        fault_caught("owner");
        owner_seen = t_seen;
    });
    std::thread other([&] {
        hooked.wait();
        fault_caught("other");
        other_seen = t_seen;
        other_done.count_down();
    });
    owner.join();
    other.join();
    EXPECT_EQ(owner_seen, (std::vector<Seen>{{THREAD, "owner"}}));
    EXPECT_EQ(other_seen, (std::vector<Seen>{{PROCESS, "other"}}));
}

TEST_F(FaultHooks, AtBoundaryAnswersTheFallbackAndTheProgramGoesOn) {
    EXPECT_EQ(at_boundary(7, [] { return 1; }), 1);
    // The second round shows that neither a fault nor an exception leaves anything behind on the
    // thread.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(at_boundary(7, []() -> int { fault("inside"); }), 7);
        EXPECT_EQ(at_boundary(7, []() -> int { throw std::runtime_error("x"); }), 7);
    }
    fault_caught("after");
    // "inside" is missing because at_boundary puts its own hook before the recording one; "after"
    // shows the process's hook is reached again.
    EXPECT_EQ(t_seen, (std::vector<Seen>{{PROCESS, "after"}}));
}

}  // namespace
}  // namespace engine_core
