#pragma once
// Test hook: lets the tests of the update road put one fault at a chosen step of a real update (a
// fetch cut off, a full disk, a swap that fails, or the process killed between two renames, see
// engine/test_support/update_kill.hpp). No shipped program sets it; unset, each point costs one
// atomic load.
//
//     update_core::fault_hook::set([&](Point at, const fs::path& what) -> std::optional<std::error_code> {
//         if (at == Point::Swap && ++swaps == 3) return std::make_error_code(std::errc::io_error);
//         return std::nullopt;
//     });
//
// The hook runs on the thread that updates, the one set when the point is reached; setting it
// while an update runs is safe, the update sees the old hook or the new one.

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace update_core::fault_hook {

enum class Point : unsigned char {
    Fetch,    // a piece of a fetched file or blob arrives; an error cuts the fetch before it
    Write,    // bytes go to a staging file; an error is the write's (ENOSPC: a full disk)
    Journal,  // the journal of a swap is written; an error is the write's
    Swap,     // one change of a swap is about to begin (its side file made, then its rename)
    Rename,   // the side file is made and the staged file is about to be renamed over the target
    Cleanup,  // every change of a swap is in, its side files are about to go (an error is ignored)
    Recover,  // the finish of an interrupted swap is about to change one entry (an error is ignored)
    Flush,    // the finish of an interrupted swap flushes a folder it changed; an error is the flush's
};

// What the hook answers at a point: the error to fail that step with, or nothing to go on.
using Hook = std::function<std::optional<std::error_code>(Point, const std::filesystem::path&)>;

// Replaces the hook; an empty one removes it.
void set(Hook hook);
// The hook's answer, nothing when no hook is set.
std::optional<std::error_code> at(Point point, const std::filesystem::path& what);

}  // namespace update_core::fault_hook
