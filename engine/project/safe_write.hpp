#pragma once
// Keeping request paths inside the project root, and reading and replacing files there without a
// race against links swapped in meanwhile.
//
//     auto target = ENGINE_TRY(resolve_in_project(root, "levels/a.ron"));  // PROJECT_PATH_ESCAPE
//     ENGINE_TRY(atomic_write(root, target.relative, bytes));               // IO_WRITE_FAILED
//
// `resolve_in_project` is the check: the path is made canonical and must lie inside the root, and
// never inside ".git", "target" or "node_modules" (the version store, the build output the editor
// runs programs from, and package caches). The use then walks the canonical relative path again
// from the root one folder at a time with O_NOFOLLOW, so a link put in between check and use is
// refused instead of followed. Writes are `engine_core::stage_in_folder`'s: a temporary file made
// exclusively in the target's folder and locked until it is renamed, flushed, renamed over the
// target with the target's permission bits kept, and the folder flushed after. The writes of one
// process to one file are made one at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_project {

struct ProjectPath {
    std::filesystem::path full;  // canonical
    std::string relative;        // relative path form of `full`
};

// `root` must be canonical already. A refusal is PROJECT_PATH_ESCAPE "that path leaves the
// project tree" (a path holding a control character too), unless the path stays inside: one that
// starts with a "." part, ends in a separator, or holds a "." part or a doubled separator inside
// (each file has one path text, the one the tree shows) is INVALID_ARGUMENT saying so, and one whose
// folder is missing is IO_READ_FAILED naming the folder.
engine_core::Result<ProjectPath> resolve_in_project(const std::filesystem::path& root,
                                                    std::string_view relative);

// The folder of a project's own build. The editor runs the game program built there, so it never
// lists or writes anything below it.
inline constexpr std::string_view BUILD_FOLDER = "build";

// Whether a folder of this name is one the editor never lists or writes: ".git", "target",
// "node_modules" and the build folder.
bool is_tool_folder(std::string_view name);

// Whether a relative path form names something in a folder the editor never touches.
bool in_tool_folder(std::string_view relative);

// Replaces or creates the file at `relative` (a path `resolve_in_project` returned) with the bytes.
// Fails with IO_WRITE_FAILED "cannot write {}: {}" (no folder is ever created).
engine_core::Result<void> atomic_write(const std::filesystem::path& root, std::string_view relative,
                                       std::string_view bytes);

enum class WriteOutcome : std::uint8_t {
    Written,
    Changed,  // the target no longer hashes to the base given: nothing was written
};

// `atomic_write`, made only while the target still holds the bytes whose SHA-256 (lower-case hex,
// `sha256_hex`) is `base`: a target changed, gone or unreadable meanwhile is left as it is. The
// file hashed is the one replaced: the rename swaps the new file with it in one step and puts back
// any other that came out (`StagedOutput::commit_over`), so a version another program renamed over
// the target meanwhile is never lost, though the new bytes stood at its name for that moment.
// What came out of the swap is hashed once more and put back the same way when it no longer hashes
// to the base: a program that wrote the file in place meanwhile (truncated and wrote it, as `cp`
// over it does) keeps the file's inode. Without a base it writes as `atomic_write` does.
engine_core::Result<WriteOutcome> atomic_write_over(const std::filesystem::path& root,
                                                    std::string_view relative, std::string_view bytes,
                                                    std::optional<std::string_view> base);

// `atomic_write`, made only while no file stands at `relative`: one that stands there (made by
// another program since the sender saw none) is left as it is, Changed. The name is taken in one
// step with the rename, so one made just before it is not replaced either.
engine_core::Result<WriteOutcome> atomic_create(const std::filesystem::path& root, std::string_view relative,
                                                std::string_view bytes);

// Whether a file name is one `atomic_write` gives its temporary files: "." + the target's name +
// ".editor-tmp-" + six of a-z and 0-9.
bool is_write_temporary(std::string_view name);

// Removes the temporary files below `root` that no write holds any more (a write holds its file
// locked until it is renamed, and a killed one's lock goes with it); the tool folders and links are
// not entered. Gives how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& root);

// Opens `relative` below `root` for reading, every part without following links; -1 and errno set
// on failure. O_NONBLOCK is added so that a FIFO cannot stall the caller; the caller checks the
// type with fstat.
int open_in_project(const std::filesystem::path& root, std::string_view relative);

}  // namespace engine_project
