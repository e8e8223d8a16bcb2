/*
 * Carries translation texts from C++ source through CSV catalogs to `.lang` tables, and checks
 * that the three agree. gather extracts the calls and rewrites `{area}.base.csv`; add_language
 * starts a `{area}.{lang}.csv` from it; generate renders the tables from both; check and check_all
 * render again in memory and list the differences without writing. The steps share no state but
 * the files in `loc_dir`, so gather has to come first. Failures to read, parse or write come back
 * as errors, while the checks collect their findings as problem texts.
 */
#include "engine/cli/loc/tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "engine/cli/loc/extract.hpp"
#include "engine/cli/loc/registry.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/locale.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::loc {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::Result;

// A failed status call counts as absent. Links are followed, so one whose target is gone is absent
// too, and a folder counts as present.
bool has_metadata(const Path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

// std::unique drops only equal neighbours, so the sort has to come first.
void sort_unique(std::vector<std::string>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// `base` stands where lang_csv_path puts the language, which is why additional_languages has to
// skip that code: area ui gives ui.base.csv here and ui.fr.csv there.
Path base_path(const Path& loc_dir, std::string_view area) {
    return loc_dir / fmt::format("{}.base.csv", area);
}

Path lang_csv_path(const Path& loc_dir, std::string_view area, std::string_view lang) {
    return loc_dir / fmt::format("{}.{}.csv", area, lang);
}

Path table_path(const Path& loc_dir, std::string_view area, std::string_view lang) {
    return loc_dir / fmt::format("{}.{}.lang", area, lang);
}

// An absent folder is an empty listing, so callers find no catalogs or languages instead of
// failing.
Result<std::vector<std::string>> folder_listing(const Path& folder) {
    auto names = ENGINE_TRY(read_dir_if_present(folder));
    return names ? std::move(*names) : std::vector<std::string>{};
}

// Appends the .cpp and .hpp files under `folder`, those of the folder itself before those of its
// subfolders. `seen` holds the resolved paths of the folders entered and is shared by the whole
// recursion; a folder met again succeeds without adding anything.
Result<void> walk(const Path& folder, std::vector<Path>& files, std::set<Path>& seen) {
    std::error_code ec;
    // A link back up the tree would otherwise make the walk endless.
    if (const Path real = fs::canonical(folder, ec); !ec && !seen.insert(real).second) return {};
    fs::directory_iterator it(folder, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("cannot read {}: {}", folder.string(), ec.message()));
    std::vector<Path> folders;
    // increment(ec) reports through `ec`: on an error `it` becomes the end iterator, so the loop
    // just stops and `ec` has to be tested after it.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const Path path = it->path();
        // Kept apart from `ec`, which belongs to the iteration. An entry whose type can't be read
        // counts as no folder and is judged by its extension.
        std::error_code kind_ec;
        if (fs::is_directory(path, kind_ec)) {
            folders.push_back(path);
        } else if (const Path ext = path.extension(); ext == ".cpp" || ext == ".hpp") {
            files.push_back(path);
        }
    }
    if (ec)
        return engine_core::fail(ErrorCode::IO_READ_FAILED, fmt::format("cannot read an entry of {}: {}",
                                                                        folder.string(), ec.message()));
    // Subfolders wait until this folder has been read to its end without error.
    for (const Path& f : folders) ENGINE_TRY(walk(f, files, seen));
    return {};
}

Result<std::vector<BaseEntry>> read_base(const Path& loc_dir, std::string_view area) {
    const std::string text = ENGINE_TRY(require_file(base_path(loc_dir, area)));
    return parse_base_csv(text);
}

Result<std::vector<LangRow>> read_lang(const Path& loc_dir, std::string_view area, std::string_view lang) {
    const std::string text = ENGINE_TRY(require_file(lang_csv_path(loc_dir, area, lang)));
    return parse_lang_csv(text);
}

}  // namespace

Result<std::string> read_file(const Path& path) {
    // The qualifier matters: plain read_file would be this function calling itself.
    auto bytes = engine_core::read_file(path);
    if (!bytes)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("cannot read {}: {}", path.string(), bytes.error().message()));
    if (!engine_core::is_valid_utf8(*bytes))
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read {}: stream did not contain valid UTF-8", path.string()));
    return std::move(*bytes);
}

Result<std::string> require_file(const Path& path) {
    if (!has_metadata(path))
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("{} is missing; run gather first", path.string()));
    return read_file(path);
}

// `path` must be built from the same `loc_dir`, as base_path does: lexically_relative works on the
// spelling alone and turns loc/ui.base.csv into ui.base.csv for the writer. A missing `loc_dir` is
// created with its parents.
Result<void> write_catalog_file(const Path& loc_dir, const Path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(loc_dir, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot make {}: {}", loc_dir.string(), ec.message()));
    if (auto done = engine_core::write_output_file(loc_dir, path.lexically_relative(loc_dir), text); !done)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED, done.error().message());
    return {};
}

// Gives nullopt for an absent folder and an empty vector for one without usable names; a name that
// isn't UTF-8 is left out. The order is that of the file system, so callers that need a fixed one
// sort.
Result<std::optional<std::vector<std::string>>> read_dir_if_present(const Path& folder) {
    if (!has_metadata(folder)) return std::optional<std::vector<std::string>>();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("cannot read {}: {}", folder.string(), ec.message()));
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (engine_core::is_valid_utf8(name)) names.push_back(std::move(name));
    }
    if (ec)
        return engine_core::fail(ErrorCode::IO_READ_FAILED, fmt::format("cannot read an entry of {}: {}",
                                                                        folder.string(), ec.message()));
    return std::optional(std::move(names));
}

Result<void> collect_source_files(const Path& folder, std::vector<Path>& files) {
    // The set lives for one call, so a file under two folders collected separately is listed
    // twice; collect_code_keys removes the repeated keys itself.
    std::set<Path> seen;
    return walk(folder, files, seen);
}

Result<std::vector<std::string>> collect_code_keys(std::span<const Path> folders) {
    std::vector<Path> files;
    for (const Path& f : folders) ENGINE_TRY(collect_source_files(f, files));
    std::vector<std::string> keys;
    for (const Path& file : files) {
        const std::string text = ENGINE_TRY(read_file(file));
        for (Extracted& call : ENGINE_TRY(extract_calls(text))) keys.push_back(std::move(call.key));
    }
    sort_unique(keys);
    return keys;
}

Result<std::vector<std::string>> base_catalogs(const Path& loc_dir) {
    constexpr std::string_view ENDING = ".base.csv";
    std::vector<std::string> areas;
    for (const std::string& name : ENGINE_TRY(folder_listing(loc_dir)))
        if (name.ends_with(ENDING)) areas.push_back(name.substr(0, name.size() - ENDING.size()));
    // check_all searches this list with binary_search, which needs it sorted.
    std::sort(areas.begin(), areas.end());
    return areas;
}

Result<std::vector<std::string>> additional_languages(const Path& loc_dir, std::string_view area) {
    const std::string prefix = fmt::format("{}.", area);
    std::vector<std::string> langs;
    for (const std::string& name : ENGINE_TRY(folder_listing(loc_dir))) {
        if (!name.starts_with(prefix)) continue;
        // With area ui, ui.fr.csv leaves fr.csv here and the code fr below, while ui.fr.lang and
        // ui.csv are passed over.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (rest.size() < 4 || !rest.ends_with(".csv")) continue;
        const std::string_view code = rest.substr(0, rest.size() - 4);
        // en and de come from the base catalog, and base is that catalog itself.
        if (code == "en" || code == "de" || code == "base") continue;
        langs.emplace_back(code);
    }
    sort_unique(langs);
    return langs;
}

Result<GatherReport> gather(std::string_view area, std::span<const Path> sources, const Path& loc_dir) {
    std::vector<Path> files;
    for (const Path& f : sources) ENGINE_TRY(collect_source_files(f, files));
    // Directory order is not fixed, so without this sort the winner among repeated keys could
    // change from run to run.
    std::sort(files.begin(), files.end());
    std::map<std::string, BaseEntry> found;
    std::vector<std::string> duplicates;
    for (const Path& file : files) {
        const std::string text = ENGINE_TRY(read_file(file));
        for (Extracted& call : ENGINE_TRY(extract_calls(text))) {
            BaseEntry entry{call.key, std::move(call.tags), std::move(call.context), std::move(call.en),
                            std::move(call.de)};
            // The later call wins, in path order and then source order. The key was copied into
            // the entry, not moved, because it is needed again here. A key found three times is
            // noted twice and reduced to one by sort_unique.
            auto [at, fresh] = found.insert_or_assign(call.key, std::move(entry));
            if (!fresh) duplicates.push_back(at->first);
        }
    }
    GatherReport report;
    report.written = base_path(loc_dir, area);
    // The old catalog has to be read before it is overwritten below: keys in it that no call names
    // any more are the orphans. If it doesn't parse, gather fails and leaves it as it was.
    if (has_metadata(report.written)) {
        const std::string previous_text = ENGINE_TRY(read_file(report.written));
        for (const BaseEntry& e : ENGINE_TRY(parse_base_csv(previous_text)))
            if (!found.contains(e.key)) report.orphans.push_back(e.key);
    }
    sort_unique(report.orphans);
    sort_unique(duplicates);
    report.duplicates = std::move(duplicates);
    std::vector<BaseEntry> entries;
    for (auto& [key, entry] : found) entries.push_back(std::move(entry));
    ENGINE_TRY(write_catalog_file(loc_dir, report.written, render_base_csv(entries)));
    report.keys = entries.size();
    return report;
}

Result<Path> add_language(std::string_view area, std::string_view lang, const Path& loc_dir) {
    if (lang == "en" || lang == "de")
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("'{}' is a base language, written from base.csv, not added as a translation", lang));
    const std::vector<BaseEntry> entries = ENGINE_TRY(read_base(loc_dir, area));
    const Path target = lang_csv_path(loc_dir, area, lang);
    // Refusing keeps existing translations from being replaced by fresh rows.
    if (has_metadata(target))
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("{} already exists; delete it first to start the language over", target.string()));
    std::vector<LangRow> rows;
    for (const BaseEntry& e : entries) rows.push_back(new_lang_row(e));
    ENGINE_TRY(write_catalog_file(loc_dir, target, render_lang_csv(rows)));
    return target;
}

// Loads the rendered text through StringTable and compares each value with the one that went in;
// nullopt means that the pairs came back unchanged. It stops at the first that did not, so a table
// with several bad values names one at a time.
std::optional<std::string> lang_round_trip_problem(std::string_view lang,
                                                   std::span<const std::pair<std::string, std::string>> pairs,
                                                   std::string_view text) {
    auto table = engine_core::StringTable::from_text(std::string(lang), text);
    if (!table)
        return fmt::format("the generated {}.lang does not load through the runtime reader: {}", lang,
                           table.error().message);
    for (const auto& [key, value] : pairs) {
        const auto found = table->get(key);
        if (!found || *found != value)
            return fmt::format(
                "key '{}' does not survive the runtime reader in {}.lang: its value has a line break or "
                "leading/trailing "
                "space that a 'key = value' line cannot carry; reword it to a single trimmed line",
                key, lang);
    }
    return std::nullopt;
}

Result<void> write_lang_table(const Path& loc_dir, std::string_view area, std::string_view lang,
                              std::span<const std::pair<std::string, std::string>> pairs,
                              std::vector<Path>& written) {
    const std::string text = render_lang_file(pairs);
    // Tested before the write, so a table that would not load leaves the previous file in place.
    if (auto problem = lang_round_trip_problem(lang, pairs, text))
        return engine_core::fail(ErrorCode::LOCALE_PARSE_FAILED, fmt::format("{}: {}", area, *problem));
    const Path path = table_path(loc_dir, area, lang);
    ENGINE_TRY(write_catalog_file(loc_dir, path, text));
    written.push_back(path);
    return {};
}

Result<std::vector<Path>> generate(std::string_view area, const Path& loc_dir) {
    const std::vector<BaseEntry> entries = ENGINE_TRY(read_base(loc_dir, area));
    std::vector<Path> written;
    // Each table is written before the next is built, so an error in a later language leaves the
    // earlier files new on disk, though the caller gets only the error.
    ENGINE_TRY(write_lang_table(loc_dir, area, "en", english_pairs(entries), written));
    ENGINE_TRY(write_lang_table(loc_dir, area, "de", german_pairs(entries), written));
    for (const std::string& lang : ENGINE_TRY(additional_languages(loc_dir, area))) {
        const std::vector<LangRow> rows = ENGINE_TRY(read_lang(loc_dir, area, lang));
        ENGINE_TRY(write_lang_table(loc_dir, area, lang, translated_pairs(rows), written));
    }
    std::sort(written.begin(), written.end());
    return written;
}

// Findings go into `problems`, and an error is returned only when an existing table can't be read.
// One table can get two entries: one for a value that doesn't survive, one for being missing or
// out of date.
Result<void> check_lang_fresh(const Path& loc_dir, std::string_view area, std::string_view lang,
                              std::span<const std::pair<std::string, std::string>> pairs,
                              std::vector<std::string>& problems) {
    const std::string expected = render_lang_file(pairs);
    if (auto problem = lang_round_trip_problem(lang, pairs, expected))
        problems.push_back(fmt::format("{}: {}", area, *problem));
    const Path path = table_path(loc_dir, area, lang);
    if (!has_metadata(path)) {
        problems.push_back(fmt::format("{}: {}.lang is missing (run generate)", area, lang));
        return {};
    }
    // Compared byte for byte with what generate would write now, so a hand edit counts as out of
    // date too.
    if (ENGINE_TRY(read_file(path)) != expected)
        problems.push_back(fmt::format("{}: {}.lang is out of date (run generate)", area, lang));
    return {};
}

// Returns the keys of the base catalog, which check and check_all then hold against the keys in
// the code. `problems` is added to, not cleared, so one list can serve several areas.
Result<std::set<std::string>> check_catalog_tables(const Path& loc_dir, std::string_view area,
                                                   std::span<const BaseEntry> entries,
                                                   std::vector<std::string>& problems) {
    std::set<std::string> keys;
    for (const BaseEntry& e : entries) {
        keys.insert(e.key);
        if (e.en.empty()) problems.push_back(fmt::format("{}: key '{}' is missing its en text", area, e.key));
        if (e.de.empty()) problems.push_back(fmt::format("{}: key '{}' is missing its de text", area, e.key));
    }
    ENGINE_TRY(check_lang_fresh(loc_dir, area, "en", english_pairs(entries), problems));
    ENGINE_TRY(check_lang_fresh(loc_dir, area, "de", german_pairs(entries), problems));
    for (const std::string& lang : ENGINE_TRY(additional_languages(loc_dir, area))) {
        const std::vector<LangRow> rows = ENGINE_TRY(read_lang(loc_dir, area, lang));
        ENGINE_TRY(check_lang_fresh(loc_dir, area, lang, translated_pairs(rows), problems));
    }
    return keys;
}

Result<std::vector<std::string>> check(const Path& loc_dir, std::span<const Path> sources) {
    std::vector<std::string> problems;
    std::set<std::string> known;
    for (const std::string& area : ENGINE_TRY(base_catalogs(loc_dir))) {
        const std::vector<BaseEntry> entries = ENGINE_TRY(read_base(loc_dir, area));
        // Pools the keys of the areas, so a key in code passes here if any catalog has it;
        // check_all is stricter and asks the area's own catalog.
        known.merge(ENGINE_TRY(check_catalog_tables(loc_dir, area, entries, problems)));
    }
    // Without source folders only the catalogs and their tables are checked.
    if (!sources.empty())
        for (const std::string& key : ENGINE_TRY(collect_code_keys(sources)))
            if (!known.contains(key))
                problems.push_back(
                    fmt::format("code names key '{}' which no base.csv has (run gather)", key));
    sort_unique(problems);
    return problems;
}

Result<std::vector<std::string>> check_all(const Path& loc_dir) {
    const std::vector<Area> areas = ENGINE_TRY(read_registry(loc_dir));
    const std::vector<std::string> catalogs = ENGINE_TRY(base_catalogs(loc_dir));
    std::vector<std::string> problems;
    std::set<std::string> registered;
    for (const Area& a : areas) registered.insert(a.name);
    for (const std::string& c : catalogs)
        if (!registered.contains(c))
            problems.push_back(
                fmt::format("area '{}' has a {}.base.csv but no row in {}; add the row or delete the catalog",
                            c, c, REGISTRY_FILE));
    // The loop above finds catalogs without a row, this one rows without a catalog.
    for (const Area& a : areas)
        if (!std::binary_search(catalogs.begin(), catalogs.end(), a.name))
            problems.push_back(fmt::format("area '{}' is listed in {} but has no {}.base.csv (run gather)",
                                           a.name, REGISTRY_FILE, a.name));
    for (const Area& a : areas) {
        const std::vector<Path> sources = resolve_src(loc_dir, a);
        const Path catalog = base_path(loc_dir, a.name);
        // The missing catalog was reported above, so the area is passed over and the others still
        // get their check.
        if (!has_metadata(catalog)) continue;
        const std::string text = ENGINE_TRY(read_file(catalog));
        const std::vector<BaseEntry> entries = ENGINE_TRY(parse_base_csv(text));
        const std::set<std::string> keys =
            ENGINE_TRY(check_catalog_tables(loc_dir, a.name, entries, problems));
        // Code under the sources of area ui that names a key found only in the catalog of another
        // area is reported here, though check would accept it.
        for (const std::string& key : ENGINE_TRY(collect_code_keys(sources)))
            if (!keys.contains(key))
                problems.push_back(
                    fmt::format("{}: code names key '{}' which {}.base.csv does not have (run gather)",
                                a.name, key, a.name));
    }
    sort_unique(problems);
    return problems;
}

}  // namespace engine_cli::loc
