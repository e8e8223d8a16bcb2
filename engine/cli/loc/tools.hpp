#pragma once
// The localisation tools over one localisation folder: per area a base catalog
// "{area}.base.csv" gathered from the translation calls of its C++ sources, a translation
// catalog "{area}.{lang}.csv" per added language, and a runtime table "{area}.{lang}.lang" per
// language (en, de and every added one), plus the area registry `bereiche.ron`. The tools keep
// no state; every file they write is replaced atomically after its folders are made, as a
// regular file only: a link or a special file in its place is refused, never written through.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cli/loc/catalog.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::loc {

using Path = std::filesystem::path;

struct GatherReport {
    Path written;
    std::vector<std::string> orphans;     // in the previous catalog, no longer in the code
    std::vector<std::string> duplicates;  // named by more than one call
    std::size_t keys = 0;
};

// ---- files

// UTF-8 text, else IO_READ_FAILED "cannot read {path}: {reason}".
engine_core::Result<std::string> read_file(const Path& path);
// The same, but a missing file is "{path} is missing; run gather first".
engine_core::Result<std::string> require_file(const Path& path);
// `path`, a file below `loc_dir`, written whole as a regular file: a link or a special file in
// its place, or a path that leaves `loc_dir`, is refused with IO_WRITE_FAILED naming it.
engine_core::Result<void> write_catalog_file(const Path& loc_dir, const Path& path, std::string_view text);
// The UTF-8 entry names in listing order, or none when the folder does not exist.
engine_core::Result<std::optional<std::vector<std::string>>> read_dir_if_present(const Path& folder);
// Appends every .cpp and .hpp file below `folder`, links followed, each real folder once.
engine_core::Result<void> collect_source_files(const Path& folder, std::vector<Path>& files);
// The keys the calls in the sources name, sorted and without repeats.
engine_core::Result<std::vector<std::string>> collect_code_keys(std::span<const Path> folders);
// Areas with a base catalog, sorted; an absent folder has none.
engine_core::Result<std::vector<std::string>> base_catalogs(const Path& loc_dir);
// The area's added languages (never en, de or base), sorted.
engine_core::Result<std::vector<std::string>> additional_languages(const Path& loc_dir,
                                                                   std::string_view area);

// ---- gathering and new languages

// Rewrites the base catalog from the calls; the last call of a repeated key (files in path
// order) wins.
engine_core::Result<GatherReport> gather(std::string_view area, std::span<const Path> sources,
                                         const Path& loc_dir);
// Starts the translation catalog of `lang` from the base catalog; never overwrites one.
engine_core::Result<Path> add_language(std::string_view area, std::string_view lang, const Path& loc_dir);

// ---- runtime tables and checks

// Why the table text would not give the pairs back through the runtime reader, or none.
std::optional<std::string> lang_round_trip_problem(std::string_view lang,
                                                   std::span<const std::pair<std::string, std::string>> pairs,
                                                   std::string_view text);
engine_core::Result<void> write_lang_table(const Path& loc_dir, std::string_view area, std::string_view lang,
                                           std::span<const std::pair<std::string, std::string>> pairs,
                                           std::vector<Path>& written);
// Writes en, de and every added language's table; the written paths, sorted.
engine_core::Result<std::vector<Path>> generate(std::string_view area, const Path& loc_dir);
engine_core::Result<void> check_lang_fresh(const Path& loc_dir, std::string_view area, std::string_view lang,
                                           std::span<const std::pair<std::string, std::string>> pairs,
                                           std::vector<std::string>& problems);
// Missing base texts and stale tables of one area; gives the area's keys.
engine_core::Result<std::set<std::string>> check_catalog_tables(const Path& loc_dir, std::string_view area,
                                                                std::span<const BaseEntry> entries,
                                                                std::vector<std::string>& problems);
// Every catalogued area, and the code of `sources` against all their keys together. The
// problems come sorted and without repeats.
engine_core::Result<std::vector<std::string>> check(const Path& loc_dir, std::span<const Path> sources);
// Every area of the registry against its own sources, and catalogs and rows without the other.
engine_core::Result<std::vector<std::string>> check_all(const Path& loc_dir);

}  // namespace engine_cli::loc
