/*
 * Resolves logical paths against the mounted packs in mount order and then against an optional
 * loose directory, and holds the rules that names must meet. Two rule sets share the same
 * splitting into parts: a lenient one guards the join with a directory on disk, a strict one
 * judges names meant for a pack. Reading and the existence test follow the same search order,
 * while listing looks only at the loose directory.
 */
#include "engine/pack/fs.hpp"

#include <algorithm>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"

namespace engine_pack::fs {

using engine_core::ErrorCode;
namespace stdfs = std::filesystem;

std::vector<std::string_view> name_parts(std::string_view logical) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash yields a last empty part: "a/" gives "a" and
    // "". An empty path gives one empty part. After the last part start is size + 1, which ends
    // the loop.
    while (start <= logical.size()) {
        std::size_t slash = logical.find('/', start);
        if (slash == std::string_view::npos) slash = logical.size();
        parts.push_back(logical.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

namespace {

// Matches "C:" and "C:x" alike, but not "ab:c", whose second character is no colon.
bool drive_prefix(std::string_view part) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return part.size() >= 2 && letter(part[0]) && part[1] == ':';
}

}  // namespace

bool stays_below_root(std::string_view logical) {
    if (logical.empty() || logical.front() == '/' || logical.find('\\') != std::string_view::npos)
        return false;
    // Parts are judged one by one without resolving them, so "x/../y" is refused although it would
    // end up below the root, while "a..b" passes.
    for (const std::string_view part : name_parts(logical))
        if (part == ".." || drive_prefix(part)) return false;
    return true;
}

// The order of the checks matters: front() needs a name that is not empty, and the control scan
// relies on valid UTF-8. The first fault found is the one reported, so "/a" is ABSOLUTE and not
// EMPTY_PART.
std::optional<NameFault> entry_name_fault(std::string_view name) {
    if (name.empty()) return NameFault::EMPTY;
    if (!engine_core::is_valid_utf8(name)) return NameFault::NOT_UTF8;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and would all pass for
        // control characters without the cast.
        const auto c = static_cast<unsigned char>(name[i]);
        // C1 controls are U+0080 to U+009F, in UTF-8 0xC2 followed by 0x80 to 0x9F.
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) return NameFault::CONTROL;
    }
    if (name.find('\\') != std::string_view::npos) return NameFault::BACKSLASH;
    if (name.front() == '/') return NameFault::ABSOLUTE;
    for (const std::string_view part : name_parts(name)) {
        if (part.empty()) return NameFault::EMPTY_PART;
        if (part == "." || part == "..") return NameFault::DOT_PART;
        if (drive_prefix(part)) return NameFault::DRIVE;
    }
    return std::nullopt;
}

std::string_view name_fault_text(NameFault fault) {
    switch (fault) {
        case NameFault::EMPTY:
            return "er ist leer";
        case NameFault::NOT_UTF8:
            return "er ist kein gueltiges UTF-8";
        case NameFault::CONTROL:
            return "er enthaelt ein Steuerzeichen";
        case NameFault::BACKSLASH:
            return "er enthaelt einen Rueckwaerts-Schraegstrich";
        case NameFault::ABSOLUTE:
            return "er ist absolut";
        case NameFault::EMPTY_PART:
            return "er hat einen leeren Teil";
        case NameFault::DOT_PART:
            return "er hat einen Teil . oder ..";
        case NameFault::DRIVE:
            return "er hat eine Laufwerksangabe";
    }
    return "er ist ungueltig";
}

PackResult<stdfs::path> loose_path(const stdfs::path& root, std::string_view logical) {
    // The check below would refuse an empty path as well; this one gives it a message of its own.
    if (logical.empty()) return pack_fail(ErrorCode::INVALID_ARGUMENT, "der logische Pfad ist leer");
    if (!stays_below_root(logical))
        return pack_fail(ErrorCode::INVALID_ARGUMENT, "der logische Pfad " + std::string(logical) +
                                                          " darf nicht absolut sein und kein .. enthalten");
    return root / stdfs::path(logical);
}

PackResult<pack::Bytes> PackFs::read(std::string_view logical) const {
    for (const pack::Pack& p : packs_) {
        auto content = p.read(logical);
        // Only "not found" moves on to the next pack. Any other error ends the search, so a later
        // pack or a loose file never hides it.
        if (content || content.error().code != ErrorCode::ENTITY_NOT_FOUND) return content;
    }
    if (!fallback_)
        return pack_fail(ErrorCode::ENTITY_NOT_FOUND,
                         "der Eintrag " + std::string(logical) +
                             " liegt in keinem Paket und es gibt keinen losen Fallback");
    // The path rules are applied here only once every pack has missed; a refused path returns
    // INVALID_ARGUMENT, not ENTITY_NOT_FOUND.
    const stdfs::path path = ENGINE_TRY(loose_path(*fallback_, logical));
    // Only a regular file, opened without waiting, and no longer than any screen, sprite sheet or
    // model: a FIFO or a device under a content name cannot hold the game.
    constexpr std::size_t MAX_LOOSE_FILE = 256 * 1024 * 1024;
    auto bytes = engine_core::read_file(path, MAX_LOOSE_FILE);
    if (!bytes) {
        const int err = bytes.error().value();
        const ErrorCode code =
            err == ENOENT || err == ENOTDIR ? ErrorCode::ENTITY_NOT_FOUND : ErrorCode::IO_READ_FAILED;
        return pack_fail(code,
                         "cannot read " + path.string() + ": " +
                             engine_core::read_error_text(bytes.error(), MAX_LOOSE_FILE, "a loose file"));
    }
    return pack::Bytes(bytes->begin(), bytes->end());
}

bool PackFs::exists(std::string_view logical) const {
    // Hashed once, then looked up in each pack.
    const pack::NameHash hash = pack::name_hash(logical);
    for (const pack::Pack& p : packs_)
        if (p.contains(hash)) return true;
    if (!fallback_) return false;
    auto path = loose_path(*fallback_, logical);
    std::error_code ec;
    // A refused path is tested first, since it holds no value to dereference. The error_code
    // overload reports a failed lookup as false instead of throwing.
    return path && stdfs::is_regular_file(*path, ec);
}

std::vector<std::string> PackFs::list() const {
    std::vector<std::string> names;
    if (!fallback_) return names;
    std::error_code ec;
    stdfs::directory_iterator it(*fallback_, ec);
    // A directory that cannot be opened leaves ec set, so the loop never starts and the list is
    // empty. A failing increment ends it with the names gathered so far.
    for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so that one entry whose type cannot be read is skipped without
        // ending the walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        std::string name = it->path().filename().string();
        if (engine_core::is_valid_utf8(name)) names.push_back(std::move(name));
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace engine_pack::fs
