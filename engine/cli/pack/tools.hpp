#pragma once
// The pack tools behind `engine pack` and the asset step of `engine project build`: build a
// `.sk2` from a folder, list it, extract it, and edit it entry by entry. A pack addresses its
// entries only by name hash, so every tool keeps a private name table beside the archive
// ("<archive>.names": one "<64 hex digits>\t<logical name>" line per entry, sorted) that maps the
// hashes back. Listing works without it; extracting everything and every edit need it complete,
// since an edit rebuilds the whole pack from its logical names.
//
//     auto report = ENGINE_TRY(create("kalmor3d", "assets/ui", "out/ui.sk2"));  // + ui.sk2.names
//     ENGINE_TRY(replace("out/ui.sk2", "kalmor3d", "menu.ron", "new-menu.ron"));
//
// Every operation first checks that the archive was built for the named game: a pack opened
// with another game's key deciphers to other bytes without an error, and an edit would write
// them back enciphered again. A name enters a pack only when the pack's name rule takes it
// (`engine_pack::fs::entry_name_fault`; `create` refuses a file whose name is not UTF-8) and its
// folder is no entry of its own, `create` reads through a link only while it stays inside
// the packed folder, a table that names two entries alike is refused, and an extract refuses a
// second entry for a file already written, so that every pack extracts whole or says which entry
// did not. `list` shows a table name only when it is the hash's own name, and says when the table
// names other entries than the pack holds.
// Files are written as regular files only, never through a link (`engine_core::write_output_file`);
// an archive and its table are staged together and renamed into place only once both are whole.
// The tools print nothing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/pack/pack.hpp"

namespace engine_cli::pack::tools {

using engine_core::Result;
using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

struct ListedEntry {
    std::string name;  // from the table, else the 64-digit hex hash
    std::uint64_t size = 0;
    bool named = false;
    bool operator==(const ListedEntry&) const = default;
};

// `list`'s rows, and what it found wrong with the table beside the pack: a table that is there but
// does not name exactly the pack's entries is not the pack's own (a `create` or an edit killed
// between its two renames leaves the new pack beside the old table). Listing goes on by it; the
// whole extract and the edits refuse it.
struct Listing {
    std::vector<ListedEntry> entries;
    std::optional<engine_core::EngineError> foreign_table;
};

struct CreateReport {
    Path archive;
    Path names;
    std::uint64_t entries = 0;
};

Result<CreateReport> create(std::string_view game, const Path& from, const Path& out);
Result<Listing> list(const Path& archive, std::string_view game);
// Every entry (the table must be complete) or only `entry`; the paths written, in order.
Result<std::vector<Path>> extract(const Path& archive, std::string_view game, const Path& out,
                                  const std::optional<std::string>& entry);
Result<void> add(const Path& archive, std::string_view game, std::string_view entry, const Path& file);
Result<void> replace(const Path& archive, std::string_view game, std::string_view entry, const Path& file);
Result<void> remove(const Path& archive, std::string_view game, std::string_view entry);

// Shared pieces, public for the tests and the project build.
Result<engine_pack::pack::Pack> open(const Path& archive, std::string_view game);
Path names_path(const Path& archive);
Result<std::map<std::string, std::string>> read_names(const Path& table);
// The table's text: lines at LF (a CR before it dropped), empty ones skipped, each split at its
// first tab into hash text and name; a later line of the same hash wins.
Result<std::map<std::string, std::string>> parse_names(std::string_view text);
Result<void> write_names(const Path& table, const std::vector<std::string>& names);
Result<Bytes> read_bytes(const Path& path);
// Makes the missing parent folders, then writes the file whole as a regular file (a link or a
// special file there is refused).
Result<void> write_bytes(const Path& path, const Bytes& bytes);

}  // namespace engine_cli::pack::tools
