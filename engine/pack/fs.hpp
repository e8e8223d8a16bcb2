#pragma once
// A read-only file system over opened packs with one directory of loose files behind them.
//
//     engine_pack::fs::PackFs ui;
//     ui.set_fallback(exe_dir / "ui");
//     if (auto pack = Pack::open(bytes, key)) ui.mount(std::move(*pack));
//     auto screen = ui.read("menu.ron");  // from the first pack holding it, else ui/menu.ron
//
// Packs are searched by the name hash of the logical path exactly as given; only a path that no
// mounted pack holds is looked for on disk. Nothing is cached.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pack/error.hpp"
#include "engine/pack/pack.hpp"

namespace engine_pack::fs {

// The "/"-separated parts of a logical path, empty ones included ("a//b" has three).
std::vector<std::string_view> name_parts(std::string_view logical);

// Whether a logical path stays below any folder it is joined to, on every platform a pack goes
// to: it is not empty, does not start with "/", holds no backslash (a separator on Windows), and
// no "/"-separated part is ".." or starts with a drive prefix ("C:"). Empty and "." parts are
// allowed; they stand for nothing.
bool stays_below_root(std::string_view logical);

// What keeps a name from entering a pack. Every name in a pack must extract again as a file of
// its own: a valid UTF-8 text of "/"-separated parts, none of them empty, "." or ".." or starting
// with a drive prefix, with no backslash and no control character (C0, DEL or C1). Names that the
// extraction would fold together ("a//b" and "a/b", "./a" and "a") are refused so.
enum class NameFault { EMPTY, NOT_UTF8, CONTROL, BACKSLASH, ABSOLUTE, EMPTY_PART, DOT_PART, DRIVE };
std::optional<NameFault> entry_name_fault(std::string_view name);
// The fault in words, for "der Eintragsname ... ist ungueltig: {}".
std::string_view name_fault_text(NameFault fault);

// `root` joined with `logical`, unless `stays_below_root` refuses it: INVALID_ARGUMENT then, so
// a logical path never reaches outside the fallback directory. The pack tools refuse the same
// names before they enter a pack.
PackResult<std::filesystem::path> loose_path(const std::filesystem::path& root, std::string_view logical);

class PackFs {
public:
    PackFs() = default;
    explicit PackFs(std::filesystem::path fallback) : fallback_(std::move(fallback)) {}

    // Behind the packs mounted so far.
    void mount(pack::Pack pack) { packs_.push_back(std::move(pack)); }
    void set_fallback(std::filesystem::path dir) { fallback_ = std::move(dir); }

    // The first mounted pack that holds the path wins; a damaged entry there fails at once.
    PackResult<pack::Bytes> read(std::string_view logical) const;
    // Never fails: faults of the disk count as absence.
    bool exists(std::string_view logical) const;
    // The regular files directly in the fallback directory, sorted by their bytes; packs store
    // no names, so they add nothing.
    std::vector<std::string> list() const;

private:
    std::vector<pack::Pack> packs_;
    std::optional<std::filesystem::path> fallback_;
};

}  // namespace engine_pack::fs
