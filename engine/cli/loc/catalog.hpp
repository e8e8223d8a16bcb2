#pragma once
// The two catalog kinds of a localisation area and the runtime table text made from them. A base
// catalog holds every key with its English and German text; a translation catalog holds, per
// added language, the translated text and a free status word. Both are CSV files (csv.hpp) whose
// first record is the exact column header; writers sort rows by key bytes, stably.
//
//     auto entries = ENGINE_TRY(parse_base_csv(text));
//     std::vector<LangRow> rows;
//     for (const BaseEntry& e : entries) rows.push_back(new_lang_row(e));
//     const std::string csv = render_lang_csv(rows);

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cli/loc/csv.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::loc {

struct BaseEntry {
    std::string key;
    std::vector<std::string> tags;
    std::string context;
    std::string en;
    std::string de;
    bool operator==(const BaseEntry&) const = default;
};

struct LangRow {
    std::string key;
    std::vector<std::string> tags;
    std::string context;
    std::string source_en;
    std::string source_de;
    std::string target;  // empty while untranslated
    std::string status;
    bool operator==(const LangRow&) const = default;
};

using LangPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view BASE_COLUMNS[] = {"key", "tags", "context", "en", "de"};
inline constexpr std::string_view LANG_COLUMNS[] = {"key",       "tags",   "context", "source_en",
                                                    "source_de", "target", "status"};
inline constexpr std::string_view NEW_ROW_STATUS = "fehlt";

// All errors are LOCALE_PARSE_FAILED without a position; the first fault stops reading.
engine_core::Result<std::vector<BaseEntry>> parse_base_csv(std::string_view text);
engine_core::Result<std::vector<LangRow>> parse_lang_csv(std::string_view text);

// Passes for no record at all or a header equal to `expected`, name by name; `label` names the
// file kind in the message.
engine_core::Result<void> expect_header(const CsvRecord* header, std::span<const std::string_view> expected,
                                        std::string_view label);

std::string render_base_csv(std::span<const BaseEntry> entries);
std::string render_lang_csv(std::span<const LangRow> rows);
// "key = value" lines sorted by key (stably), values escaped, keys written as they are.
std::string render_lang_file(std::span<const std::pair<std::string, std::string>> pairs);

// Split at every ";", empty pieces dropped, nothing trimmed.
std::vector<std::string> split_tags(std::string_view cell);
std::string join_tags(std::span<const std::string> tags);

// A translation row still to be written: sources from the entry, empty target, "fehlt".
LangRow new_lang_row(const BaseEntry& entry);
LangPairs english_pairs(std::span<const BaseEntry> entries);
LangPairs german_pairs(std::span<const BaseEntry> entries);
// The rows with a target, whatever their status.
LangPairs translated_pairs(std::span<const LangRow> rows);

}  // namespace engine_cli::loc
