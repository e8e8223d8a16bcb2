#include "engine/cli/pack/tools.hpp"

#include <algorithm>
#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/fs.hpp"
#include "engine/pack/keys.hpp"

namespace engine_cli::pack::tools {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::fail;
using engine_pack::pack::Pack;

namespace fs = std::filesystem;

EngineError io_error(ErrorCode code, std::string_view what, const Path& path, const std::error_code& ec) {
    return EngineError(code, std::string(what) + ": " + path.string() + " (" + ec.message() + ")");
}

constexpr std::string_view RELATIVE_NAMES =
    "logische Pfade sind relativ und nutzen den Vorwaerts-Schraegstrich";

// The pack's one name rule, so that every entry extracts again as a file of its own.
Result<void> check_entry_name(std::string_view name) {
    const auto fault = engine_pack::fs::entry_name_fault(name);
    if (!fault) return {};
    return fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                            "der Eintragsname " + engine_core::quoted(name) +
                                " ist ungueltig: " + std::string(engine_pack::fs::name_fault_text(*fault)))
                    .with_hint(std::string(RELATIVE_NAMES)));
}

// An entry cannot lie in a folder that is itself an entry: extracting would have to make one path
// both a file and a folder. The entry of `names` (ascending) that `name` meets so, either as its
// folder or as an entry inside it, and the message naming both.
std::optional<EngineError> folder_conflict(const std::vector<std::string>& names, std::string_view name) {
    const auto conflict = [](std::string_view inner, std::string_view folder) {
        return EngineError(ErrorCode::INVALID_ARGUMENT,
                           "der Eintrag " + engine_core::quoted(inner) + " liegt im Verzeichnis " +
                               engine_core::quoted(folder) + ", das selbst ein Eintrag ist")
            .with_hint("eine Datei und ein Verzeichnis koennen im Paket nicht denselben Pfad haben");
    };
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
         slash = name.find('/', slash + 1)) {
        const std::string folder(name.substr(0, slash));
        if (std::binary_search(names.begin(), names.end(), folder)) return conflict(name, folder);
    }
    const std::string inside = std::string(name) + "/";
    const auto next = std::lower_bound(names.begin(), names.end(), inside);
    if (next != names.end() && next->starts_with(inside)) return conflict(*next, name);
    return std::nullopt;
}

EngineError output_error(const engine_core::OutputError& e) {
    return io_error(
        ErrorCode::IO_WRITE_FAILED,
        e.folder ? "das Verzeichnis laesst sich nicht anlegen" : "die Datei laesst sich nicht schreiben",
        e.path, e.code);
}

std::string_view text_of(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The folder a file the user named goes into, made with its missing ancestors.
Result<Path> output_folder_of(const Path& path) {
    const Path parent = path.parent_path();
    if (parent.empty()) return Path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return fail(
            io_error(ErrorCode::IO_WRITE_FAILED, "das Verzeichnis laesst sich nicht anlegen", parent, ec));
    return parent;
}

std::string names_text(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string& name : names)
        lines.push_back(engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name)) + "\t" + name);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The archive and its table land together: both are written whole to temporaries first, so a
// failure on either (a full disk) leaves the earlier pack and table as they were.
Result<void> write_pack_and_names(const Path& archive, const Bytes& pack,
                                  const std::vector<std::string>& names) {
    const Path folder = ENGINE_TRY(output_folder_of(archive));
    const Path table = names_path(archive);
    auto staged_pack = engine_core::stage_output_file(folder, archive.filename(), text_of(pack));
    if (!staged_pack) return fail(output_error(staged_pack.error()));
    auto staged_names = engine_core::stage_output_file(folder, table.filename(), names_text(names));
    if (!staged_names) return fail(output_error(staged_names.error()));
    if (auto done = staged_pack->commit(); !done) return fail(output_error(done.error()));
    if (auto done = staged_names->commit(); !done) return fail(output_error(done.error()));
    return {};
}

Result<std::vector<Path>> read_dir(const Path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return fail(
            io_error(ErrorCode::IO_READ_FAILED, "das Verzeichnis laesst sich nicht lesen", folder, ec));
    std::vector<Path> paths;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        paths.push_back(it->path());
    }
    if (ec) return fail(io_error(ErrorCode::IO_READ_FAILED, "ein Verzeichniseintrag fehlt", folder, ec));
    return paths;
}

// A link is read through only while it stays inside the packed folder: one that leads out
// would pack whatever it points at. A link that resolves to nothing fails as its read does.
Result<void> check_link(const Path& root, const Path& path) {
    std::error_code ec;
    const Path real_root = fs::canonical(root, ec);
    if (ec) return {};
    const Path target = fs::canonical(path, ec);
    if (ec) return {};
    const Path inside = target.lexically_relative(real_root);
    if (!inside.empty() && *inside.begin() != "..") return {};
    return fail(EngineError(ErrorCode::INVALID_ARGUMENT, path.string() + " fuehrt nach " + target.string() +
                                                             ", ausserhalb von " + root.string())
                    .with_hint("pack create packt nur, was unter --from liegt"));
}

// Depth first in path order; anything but a real folder counts as a file, a link too.
Result<void> collect_files(const Path& root, const Path& current,
                           std::vector<std::pair<std::string, Path>>& out) {
    std::vector<Path> paths = ENGINE_TRY(read_dir(current));
    std::sort(paths.begin(), paths.end());
    for (const Path& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec)
            return fail(io_error(ErrorCode::IO_READ_FAILED, "die Datei laesst sich nicht lesen", path, ec));
        if (fs::is_directory(status)) {
            ENGINE_TRY(collect_files(root, path, out));
            continue;
        }
        if (fs::is_symlink(status)) ENGINE_TRY(check_link(root, path));
        const Path relative = path.lexically_relative(root);
        if (relative.empty() || *relative.begin() == "..")
            return fail(ErrorCode::INVALID_ARGUMENT, path.string() + " liegt nicht unter " + root.string());
        std::string name;
        for (const Path& segment : relative) {
            if (!name.empty()) name += '/';
            name += segment.native();
        }
        // A logical name is UTF-8 text; a file name that is not would enter under a changed name.
        if (!engine_core::is_valid_utf8(name))
            return fail(
                EngineError(ErrorCode::INVALID_ARGUMENT, "die Datei " + engine_core::quoted(path.native()) +
                                                             " hat keinen gueltigen Eintragsnamen: " +
                                                             std::string(engine_pack::fs::name_fault_text(
                                                                 engine_pack::fs::NameFault::NOT_UTF8)))
                    .with_hint("Dateinamen in UTF-8 vergeben, damit sie unveraendert Eintragsnamen werden"));
        ENGINE_TRY(check_entry_name(name));
        out.emplace_back(std::move(name), path);
    }
    return {};
}

// The pack header names the game it was built for; a pack of another game would decipher to
// other bytes without any error, so it is refused before anything reads or rewrites it.
Result<void> check_game(const Path& archive, const Bytes& bytes, std::string_view game) {
    auto header = engine_pack::pack::read_header_and_directory(bytes);
    if (!header) return fail(EngineError(header.error()));
    if (header->game_tag != engine_pack::pack::game_tag_for(game))
        return fail(EngineError(ErrorCode::ASSET_DECRYPT_FAILED, "das Paket " + archive.string() +
                                                                     " gehoert nicht zum Spiel " +
                                                                     engine_core::quoted(game))
                        .with_hint("--game muss das Spiel nennen, fuer das das Paket gebaut wurde"));
    return {};
}

using EditMap = std::map<std::string, Bytes>;

EngineError count_mismatch(std::size_t table, std::size_t entries, std::string hint) {
    return EngineError(ErrorCode::RECORD_PARSE_FAILED, "die Namenstabelle nennt " + std::to_string(table) +
                                                           " Eintraege, das Paket enthaelt " +
                                                           std::to_string(entries))
        .with_hint(std::move(hint));
}

// The table beside the archive for listing, every line checked to be its name's hash, as a read
// by name checks it: a line that is not would list one entry under another's name.
Result<std::map<std::string, std::string>> read_checked_names(const Path& archive) {
    auto table = ENGINE_TRY(read_names(names_path(archive)));
    for (const auto& [key, name] : table) {
        const std::string hash = engine_pack::pack::name_hash_hex(engine_pack::pack::name_hash(name));
        if (hash != key)
            return fail(EngineError(ErrorCode::RECORD_PARSE_FAILED,
                                    "die Namenstabelle gibt dem Eintrag " + engine_core::quoted(name) +
                                        " den Hash " + key + ", sein Name hat den Hash " + hash)
                            .with_hint("neu packen, damit die Namenstabelle zum Paket passt"));
    }
    return table;
}

// The table that is there but does not name exactly the pack's entries, said with both counts.
std::optional<EngineError> foreign_table(const Path& archive, const Pack& pack,
                                         const std::map<std::string, std::string>& table) {
    std::error_code ec;
    if (table.empty() && !fs::exists(names_path(archive), ec)) return std::nullopt;
    std::size_t unnamed = 0;
    std::size_t in_pack = 0;
    for (const engine_pack::pack::EntryInfo& info : pack.entries()) {
        if (table.contains(engine_pack::pack::name_hash_hex(info.name_hash)))
            ++in_pack;
        else
            ++unnamed;
    }
    const std::size_t foreign = table.size() - std::min(in_pack, table.size());
    if (unnamed == 0 && foreign == 0) return std::nullopt;
    return EngineError(ErrorCode::RECORD_PARSE_FAILED,
                       "die Namenstabelle " + names_path(archive).string() +
                           " gehoert nicht zu diesem Paket: " + std::to_string(unnamed) +
                           " seiner Eintraege nennt sie nicht, " + std::to_string(foreign) +
                           " ihrer Zeilen nennen keinen seiner Eintraege")
        .with_hint("neu packen, damit Paket und Namenstabelle zusammengehoeren");
}

// The table's names in ascending order, when it names as many entries as the pack holds. A name
// given twice would leave one entry unreachable, so it is refused rather than read once.
Result<std::vector<std::string>> names_of_every_entry(const Path& archive, const Pack& pack,
                                                      std::string count_hint) {
    const auto table = ENGINE_TRY(read_names(names_path(archive)));
    const std::size_t entries = pack.entries().size();
    if (table.size() != entries) return fail(count_mismatch(table.size(), entries, std::move(count_hint)));
    // As many, but not the same: the table of another state of the pack.
    if (auto foreign = foreign_table(archive, pack, table)) return fail(std::move(*foreign));
    std::vector<std::string> names;
    names.reserve(table.size());
    for (const auto& [key, name] : table) names.push_back(name);
    std::sort(names.begin(), names.end());
    if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
        return fail(EngineError(ErrorCode::RECORD_PARSE_FAILED,
                                "die Namenstabelle nennt den Eintrag " + *twice + " mehrmals")
                        .with_hint("neu packen, damit jeder Eintrag seinen eigenen Namen hat"));
    return names;
}

Result<EditMap> read_all(const Path& archive, const Pack& pack) {
    const auto names = ENGINE_TRY(names_of_every_entry(
        archive, pack, "ohne vollstaendige Namenstabelle laesst sich das Paket nicht neu bauen"));
    EditMap map;
    for (const std::string& name : names) {
        auto bytes = pack.read(name);
        if (!bytes) return fail(EngineError(bytes.error()));
        map.emplace(name, std::move(*bytes));
    }
    return map;
}

// Rebuilds the whole pack from its logical names after `change` edited the map.
template <class Change>
Result<void> rebuild(const Path& archive, std::string_view game, Change change) {
    const Pack pack = ENGINE_TRY(open(archive, game));
    EditMap map = ENGINE_TRY(read_all(archive, pack));
    ENGINE_TRY(change(map));
    std::vector<engine_pack::pack::PlainEntry> entries(map.begin(), map.end());
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& [name, bytes] : map) names.push_back(name);
    return write_pack_and_names(archive, engine_pack::pack::write_pack(game, entries), names);
}

EngineError not_in_pack(std::string_view entry) {
    return EngineError(ErrorCode::ENTITY_NOT_FOUND,
                       "der Eintrag " + std::string(entry) + " ist nicht im Paket")
        .with_hint("list zeigt die vorhandenen Eintraege");
}

EngineError leaves_output(std::string_view name) {
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       "der logische Pfad " + std::string(name) + " verlaesst das Ausgabeverzeichnis")
        .with_hint(std::string(RELATIVE_NAMES));
}

// The file an entry extracts to, relative to the output folder.
Result<Path> target_for(std::string_view name) {
    if (!engine_pack::fs::stays_below_root(name)) return fail(leaves_output(name));
    Path target;
    for (const std::string_view part : engine_pack::fs::name_parts(name))
        if (!part.empty() && part != ".") target /= std::string(part);
    return target;
}

}  // namespace

Path names_path(const Path& archive) {
    Path table = archive;
    table += ".names";
    return table;
}

Result<Bytes> read_bytes(const Path& path) {
    auto text = engine_core::read_file(path);
    if (!text)
        return fail(
            io_error(ErrorCode::IO_READ_FAILED, "die Datei laesst sich nicht lesen", path, text.error()));
    return Bytes(text->begin(), text->end());
}

Result<void> write_bytes(const Path& path, const Bytes& bytes) {
    const Path folder = ENGINE_TRY(output_folder_of(path));
    if (auto written = engine_core::write_output_file(folder, path.filename(), text_of(bytes)); !written)
        return fail(output_error(written.error()));
    return {};
}

Result<std::map<std::string, std::string>> read_names(const Path& table) {
    std::map<std::string, std::string> names;
    std::error_code ec;
    if (!fs::exists(table, ec) && !ec) return names;
    const auto unreadable = [&](std::error_code why) {
        return io_error(ErrorCode::IO_READ_FAILED, "die Namenstabelle laesst sich nicht lesen", table, why);
    };
    if (ec) return fail(unreadable(ec));
    auto read = engine_core::read_file(table);
    if (!read) return fail(unreadable(read.error()));
    const std::string& text = *read;
    if (!engine_core::is_valid_utf8(text))
        return fail(unreadable(std::make_error_code(std::errc::illegal_byte_sequence)));
    return parse_names(text);
}

Result<std::map<std::string, std::string>> parse_names(std::string_view text) {
    std::map<std::string, std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return fail(ErrorCode::RECORD_PARSE_FAILED,
                        "eine Zeile der Namenstabelle hat keinen Tabulator: " + engine_core::quoted(line));
        names.insert_or_assign(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    return names;
}

Result<void> write_names(const Path& table, const std::vector<std::string>& names) {
    const std::string text = names_text(names);
    return write_bytes(table, Bytes(text.begin(), text.end()));
}

Result<Pack> open(const Path& archive, std::string_view game) {
    const Bytes bytes = ENGINE_TRY(read_bytes(archive));
    ENGINE_TRY(check_game(archive, bytes, game));
    auto pack = Pack::open(bytes, engine_pack::keys::game_key_for(game));
    if (!pack) return fail(EngineError(pack.error()));
    return std::move(*pack);
}

Result<CreateReport> create(std::string_view game, const Path& from, const Path& out) {
    std::vector<std::pair<std::string, Path>> files;
    ENGINE_TRY(collect_files(from, from, files));
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& [name, path] : files) names.push_back(name);
    for (const std::string& name : names)
        if (auto conflict = folder_conflict(names, name)) return fail(std::move(*conflict));
    std::vector<engine_pack::pack::PlainEntry> entries;
    for (const auto& [name, path] : files) entries.emplace_back(name, ENGINE_TRY(read_bytes(path)));
    ENGINE_TRY(write_pack_and_names(out, engine_pack::pack::write_pack(game, entries), names));
    return CreateReport{out, names_path(out), entries.size()};
}

Result<Listing> list(const Path& archive, std::string_view game) {
    const Pack pack = ENGINE_TRY(open(archive, game));
    const auto table = ENGINE_TRY(read_checked_names(archive));
    Listing listing{{}, foreign_table(archive, pack, table)};
    std::vector<ListedEntry>& rows = listing.entries;
    for (const engine_pack::pack::EntryInfo& info : pack.entries()) {
        std::string hex = engine_pack::pack::name_hash_hex(info.name_hash);
        const auto named = table.find(hex);
        if (named != table.end())
            rows.push_back({named->second, info.size, true});
        else
            rows.push_back({std::move(hex), info.size, false});
    }
    return listing;
}

Result<std::vector<Path>> extract(const Path& archive, std::string_view game, const Path& out,
                                  const std::optional<std::string>& entry) {
    const Pack pack = ENGINE_TRY(open(archive, game));
    std::vector<std::string> names;
    if (entry) {
        names.push_back(*entry);
    } else {
        names = ENGINE_TRY(names_of_every_entry(
            archive, pack, "neu packen oder einen Eintrag einzeln mit --entry herausholen"));
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec)
        return fail(
            io_error(ErrorCode::IO_WRITE_FAILED, "das Verzeichnis laesst sich nicht anlegen", out, ec));
    std::vector<Path> written;
    // Which entry wrote each file: a second name for the same file would overwrite the first.
    std::map<Path, std::string> written_by;
    for (const std::string& name : names) {
        auto bytes = pack.read(name);
        if (!bytes) return fail(EngineError(bytes.error()));
        const Path target = ENGINE_TRY(target_for(name));
        const auto [earlier, fresh] = written_by.emplace(target, name);
        if (!fresh)
            return fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                    "der Eintrag " + engine_core::quoted(name) + " ergaebe dieselbe Datei " +
                                        (out / target).string() + " wie der Eintrag " +
                                        engine_core::quoted(earlier->second))
                            .with_hint("neu packen, damit jeder Eintrag seinen eigenen Pfad hat"));
        if (auto done = engine_core::write_output_file(out, target, text_of(*bytes)); !done)
            return fail(output_error(done.error()));
        written.push_back(out / target);
    }
    return written;
}

Result<void> add(const Path& archive, std::string_view game, std::string_view entry, const Path& file) {
    ENGINE_TRY(check_entry_name(entry));
    Bytes content = ENGINE_TRY(read_bytes(file));
    return rebuild(archive, game, [&](EditMap& map) -> Result<void> {
        if (map.contains(std::string(entry)))
            return fail(EngineError(ErrorCode::INVALID_ARGUMENT,
                                    "der Eintrag " + std::string(entry) + " ist schon im Paket")
                            .with_hint("replace ersetzt einen vorhandenen Eintrag, add legt einen neuen an"));
        std::vector<std::string> names;
        names.reserve(map.size());
        for (const auto& [name, bytes] : map) names.push_back(name);
        if (auto conflict = folder_conflict(names, entry)) return fail(std::move(*conflict));
        map.emplace(std::string(entry), std::move(content));
        return {};
    });
}

Result<void> replace(const Path& archive, std::string_view game, std::string_view entry, const Path& file) {
    Bytes content = ENGINE_TRY(read_bytes(file));
    return rebuild(archive, game, [&](EditMap& map) -> Result<void> {
        const auto it = map.find(std::string(entry));
        if (it == map.end()) return fail(not_in_pack(entry));
        it->second = std::move(content);
        return {};
    });
}

Result<void> remove(const Path& archive, std::string_view game, std::string_view entry) {
    return rebuild(archive, game, [&](EditMap& map) -> Result<void> {
        if (map.erase(std::string(entry)) == 0) return fail(not_in_pack(entry));
        return {};
    });
}

}  // namespace engine_cli::pack::tools
