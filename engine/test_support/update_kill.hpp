#pragma once
// The tests' kill of a real update: a fault hook (update_core/fault_hook.hpp) that ends the
// process with SIGKILL, as `kill -9` would, at a chosen step, run in a child process so that the
// test goes on.
//
//     ASSERT_TRUE(update_core::test::killed_at(Point::Rename, 2, [&] { (void)update(); }));
//
// The child has none of the parent's other threads, so its body must not wait on them (nor use a
// test framework's assertions).

#include <functional>

#include "update_core/fault_hook.hpp"

namespace update_core::test {

// `body` run in a child process under `hook`; whether it ended by SIGKILL.
bool killed_under(fault_hook::Hook hook, const std::function<void()>& body);
// The child killed the `nth` time it reaches `point`.
bool killed_at(fault_hook::Point point, int nth, const std::function<void()>& body);

}  // namespace update_core::test
