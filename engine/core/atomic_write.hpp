#pragma once
// Replacing a file's whole content atomically: a reader sees the old file or the new one, never a
// torn one, even when the writer is interrupted.
//
// Two forms. `write_file_atomically` serves a program's own files (settings, caches, records),
// which a user may have made a link to a file elsewhere or pointed at /dev/stdout. The output
// writes serve folders a user names for a tool's output (`bake --out`, `pack extract`, the `loc`
// catalogs): there only regular files are created or replaced, nothing is written through a link
// and nothing opened can block.
//
//     ENGINE_TRY(write_output_file(out_dir, "maps/a.terrain", bytes));  // makes out_dir/maps
//     auto pack = stage_output_file(folder, "ui.sk2", pack_bytes);     // two files that go
//     auto names = stage_output_file(folder, "ui.sk2.names", table);   // together: renamed
//     pack->commit(); names->commit();                                   // once both are whole

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace engine_core {

// Writes `bytes` to a new file in the target's folder, flushes it to disk and renames it over
// `path`. A new file gets `mode` (by default 0666) less the umask; a file replaced keeps its own
// permission bits (an executable stays executable), unless `mode` is given, which then holds for
// the replacement too (a private file never passes through a wider mode). On failure the
// temporary file is removed, the old file is left as it was, and the failing step's error is
// returned. Missing parent folders are not created.
//
// Only a regular file or a missing one is replaced this way. A symbolic link (a chain of them
// too) is followed and the file it ends at is replaced, so the link stays. Anything else that
// exists (a device such as /dev/null or /dev/stdout, a FIFO, a socket) is opened and written in
// place, as a plain write would.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes,
                                                           std::optional<unsigned> mode = std::nullopt);

// Why an output write failed: the path at fault (the file, or a folder on the way to it), whether
// it is a folder, and the reason (the system's error, or one of `OutputRefusal`).
struct OutputError {
    std::filesystem::path path;
    bool folder = false;
    std::error_code code;
    std::string reason() const { return code.message(); }
    // "cannot write {path}: {reason}", or "cannot make …" for a folder.
    std::string message() const;
};

// The refusals of the output writes, in their own error category.
enum class OutputRefusal {
    LINK = 1,     // a symbolic link stands where a file or folder of the output goes
    NOT_REGULAR,  // a FIFO, device, socket (or a folder, for a file) stands there
    OUTSIDE,      // the relative path is absolute or climbs out with ".."
};
std::error_code make_error_code(OutputRefusal refusal);

// `folder / relative` written as a whole regular file: `folder` is the output folder the user
// named (it must exist, and may itself be reached through links); the folders of `relative` are
// made below it as needed. A link or anything but a folder in place of one of those folders, and
// a link or anything but a regular file at the file's own path, is refused with that path. The
// file is written to a temporary beside it and renamed over, so a failure leaves any earlier file
// whole; a file replaced keeps its permission bits, unless `mode` is given, which then holds for
// a new file and a replaced one alike (less the umask).
std::expected<void, OutputError> write_output_file(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relative,
                                                   std::string_view bytes,
                                                   std::optional<unsigned> mode = std::nullopt);

// A single output file the user named: written as `write_output_file` writes it into the folder
// the path names (the working folder when it names none), which must exist. A failure names
// `path` as given, a missing folder included.
std::expected<void, OutputError> write_output_path(const std::filesystem::path& path, std::string_view bytes,
                                                   std::optional<unsigned> mode = std::nullopt);

// An output file written whole to its temporary, waiting to be renamed into place: files that
// belong together are all staged first and committed only when every one of them was written.
// One that goes without being committed removes its temporary. The temporary is named "." + the
// file's name + a mark + six of a-z and 0-9, and is locked (flock) until it is renamed or removed,
// so that the sweep for what a killed writer left (see `stage_in_folder`) can tell it from those.
class StagedOutput {
public:
    StagedOutput(StagedOutput&& other) noexcept;
    StagedOutput& operator=(StagedOutput&&) = delete;
    StagedOutput(const StagedOutput&) = delete;
    ~StagedOutput();

    // Renames the temporary over the file; at most once.
    std::expected<void, OutputError> commit();

    // Renames the temporary over the file only while the file is still the one seen (its device
    // and inode): false, and the file left as it stands, when another has taken its place or it is
    // gone. The look and the replacement are one step, a swap of the two names (renameat2's
    // RENAME_EXCHANGE); what the swap brought out is then the file that was replaced, and one that
    // is not the file seen goes back. So a file renamed over by another program meanwhile is never
    // lost, though for that moment the new bytes stood at its name. Where the file system cannot
    // swap, the file is looked at just before the rename. At most once, as `commit`. The caller
    // holds the file seen open until then, so that its inode number stays its own.
    //
    // `unchanged`, when given, is asked once the file seen came out of the swap, whether it still
    // holds what was seen: a program that writes a file in place (truncates and writes, as `cp`
    // over it does) keeps its inode. False puts it back as one that is not the file seen.
    std::expected<bool, OutputError> commit_over(dev_t device, ino_t inode,
                                                 const std::function<bool()>& unchanged = {});

    // Renames the temporary to the file's name only while no file stands there (renameat2's
    // RENAME_NOREPLACE, a hard link where the file system has no such rename): false, and what
    // stands there left as it is, when one does. At most once, as `commit`.
    std::expected<bool, OutputError> commit_new();

private:
    friend std::expected<StagedOutput, std::error_code> stage_in_folder(int, std::string, std::string_view,
                                                                        unsigned, std::optional<unsigned>,
                                                                        std::string_view);
    friend std::expected<StagedOutput, OutputError> stage_output_file(const std::filesystem::path&,
                                                                      const std::filesystem::path&,
                                                                      std::string_view,
                                                                      std::optional<unsigned>);
    StagedOutput(int folder_fd, int file_fd, std::string temp, std::string name)
        : folder_fd_(folder_fd), file_fd_(file_fd), temp_(std::move(temp)), name_(std::move(name)) {}
    // Drops the temporary's name and gives `err` as this output's failure.
    std::unexpected<OutputError> abandon(int err);
    // The temporary took the name or went: its lock is no longer needed.
    void release();

    int folder_fd_ = -1;
    int file_fd_ = -1;  // held, with its lock, until the temporary is renamed or removed
    std::string temp_;
    std::string name_;
    std::filesystem::path path_;
};

// The one way a whole file is written here: `bytes` to a new temporary beside `name` in the open
// folder `dir` (which stays the caller's), flushed to disk. The temporary is created with
// `create_mode` less the umask and then, when `keep` is set (the mode of the file it replaces),
// given that file's read, write and execute bits; never its set-id bits, which belonged to the old
// file's owner. `mark` names the writer's temporaries. A failure leaves nothing behind.
//
// What killed writers left goes first, at a process's first write into `dir` with `mark`: every
// temporary of `mark`'s naming there whose lock nobody holds is removed, if it is a regular file
// of this user with no other name. A live writer's, a link, a FIFO, a folder and a file of any
// other naming stay. Later writes of the process into the folder do not list it again (nor into
// a folder made anew where a removed one was, if it has the same identity).
std::expected<StagedOutput, std::error_code> stage_in_folder(int dir, std::string name,
                                                             std::string_view bytes, unsigned create_mode,
                                                             std::optional<unsigned> keep,
                                                             std::string_view mark = ".tmp-");

// Test hook: called with the file's name just before a staged output is renamed into place
// (`commit`, `commit_over`, `commit_new`, and so every write above), so that a test can kill the
// writer there.
// No program sets it; unset, it costs one atomic load.
using RenameHook = void (*)(std::string_view name);
void set_rename_hook(RenameHook hook);

// What `write_output_file` does up to the rename.
std::expected<StagedOutput, OutputError> stage_output_file(const std::filesystem::path& folder,
                                                           const std::filesystem::path& relative,
                                                           std::string_view bytes,
                                                           std::optional<unsigned> mode = std::nullopt);

}  // namespace engine_core
