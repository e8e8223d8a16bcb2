#pragma once
// The language-table tools: which areas of the project have language tables in which languages
// (read from the file names in "lokalisierung"), and translating a batch of interface texts into
// one language, one assistant run per text. Translating writes no file; the caller decides where
// the texts go.
//
//     locale_list(root);                                 // {"areas":[...],"status":"ok"}
//     locale_translate(body, root, served.claude_binary); // one answer object per entry
//
// Each assistant run is `claude --print` in the project root with the prompt on standard input,
// its own process group, and a time limit after which the group is killed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/service.hpp"

namespace engine_editor {

// An entry's classification words: none, one text, or a list of texts.
struct Tags {
    std::variant<std::monostate, std::string, std::vector<std::string>> value;

    // "" for none; the trimmed text; the trimmed non-empty items joined with ", ".
    std::string joined() const;
};

struct TranslateEntry {
    std::string key;
    std::string context;
    Tags tags;
    std::string en;
};

struct TranslateRequest {
    std::string bereich;
    std::string lang;
    std::vector<TranslateEntry> entries;
};

// The body of "locale-translate"; the reader's error text on failure.
engine_core::Result<TranslateRequest, std::string> parse_translate_request(std::string_view body);

// The German name of a two-letter language code, or the "Kürzel" form for any other code.
std::string target_language_name(std::string_view code);

std::string build_translate_prompt(std::string_view lang, const TranslateEntry& entry);

// About two minutes per text.
inline constexpr std::chrono::milliseconds TRANSLATE_TIME_LIMIT{120'000};

// One assistant run: the trimmed translation, or the failure text shown for the entry.
engine_core::Result<std::string, std::string> translate_one(
    const std::optional<std::filesystem::path>& claude_binary, const std::filesystem::path& working_dir,
    const std::string& prompt, std::chrono::milliseconds time_limit = TRANSLATE_TIME_LIMIT);

Reply locale_list(const std::filesystem::path& root);
Reply locale_translate(std::string_view body, const std::filesystem::path& root,
                       const std::optional<std::filesystem::path>& claude_binary);

}  // namespace engine_editor
