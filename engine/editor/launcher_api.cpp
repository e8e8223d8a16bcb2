#include "engine/editor/launcher_api.hpp"

#include <unistd.h>

#include <cctype>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/json_reply.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/project/project_file.hpp"
#include "engine/project/safe_write.hpp"
#include "platform/json/tree.hpp"
#include "platform/ron/lexer.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using engine_project::LauncherConfig;
using platform_json::json_object;
using platform_json::TextValue;

namespace {

struct FieldRow {
    std::string_view key;
    std::string LauncherConfig::*member;
    std::string_view label;
    std::string_view help;
};

constexpr FieldRow FIELDS[] = {
    {"title", &LauncherConfig::title, "Title", "The game name shown in the launcher window."},
    {"game_exe", &LauncherConfig::game_exe, "Game executable",
     "The game binary the launcher starts, beside it."},
    {"update_source", &LauncherConfig::update_source, "Update source",
     "HTTPS base URL the updater checks for new versions."},
    {"news_url", &LauncherConfig::news_url, "News URL",
     "HTTPS URL to the patch-notes JSON the launcher shows."},
    {"feedback_url", &LauncherConfig::feedback_url, "Feedback URL",
     "HTTPS endpoint error reports are posted to."},
    {"logo", &LauncherConfig::logo, "Logo", "Logo image path beside the launcher; empty uses the default."},
    {"background", &LauncherConfig::background, "Background",
     "Background image path beside the launcher; empty uses the default."},
    {"accent", &LauncherConfig::accent, "Accent colour",
     "Accent colour as #RRGGBB; empty or invalid uses the theme default."},
    {"background_color", &LauncherConfig::background_color, "Background colour",
     "Base background colour as #RRGGBB; empty or invalid uses the theme default."},
    {"surface", &LauncherConfig::surface, "Surface colour",
     "Panels and fields as #RRGGBB; empty or invalid uses the theme default."},
    {"text", &LauncherConfig::text, "Text colour",
     "Text colour as #RRGGBB; empty or invalid uses the theme default."},
    {"muted", &LauncherConfig::muted, "Muted colour",
     "Borders and muted text as #RRGGBB; empty or invalid uses the theme default."},
    {"danger", &LauncherConfig::danger, "Danger colour",
     "Danger colour as #RRGGBB; empty or invalid uses the theme default."},
};

const FieldRow* field_named(std::string_view key) {
    for (const FieldRow& row : FIELDS)
        if (row.key == key) return &row;
    return nullptr;
}

bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the character could continue a (raw) identifier: any text other than white space past
// ASCII counts, so that the word is found only on its own.
bool joins_word(std::string_view text, std::size_t at) {
    std::size_t pos = at;
    auto c = engine_core::decode_utf8(text, pos);
    if (!c) return true;
    if (*c < 0x80) return is_ident(static_cast<char>(*c)) || *c == '.' || *c == '+' || *c == '-';
    return !platform_ron::is_whitespace_char(*c);
}

bool word_starts_at(std::string_view text, std::size_t p) {
    if (p == 0) return true;
    std::size_t lead = p - 1;
    while (lead > 0 && p - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    return !joins_word(text, lead);
}

// Walks RON text and hands out the positions of the bytes that are code: the RON lexer steps over
// white space, comments (nested block comments too), strings, raw strings, byte strings and
// character literals whole, by the reader's own rules. A literal or comment left open takes the
// rest of the text.
class CodeBytes {
public:
    explicit CodeBytes(std::string_view text) : lex_(text) {}

    // The position of the next code byte, or npos at the end.
    std::size_t next() {
        for (;;) {
            if (!skip_blanks() && lex_.at_end()) return std::string_view::npos;
            const char c = lex_.text()[lex_.offset()];
            if (c == '"' || c == '\'' ||
                (c == 'r' && word_start() && (lex_.check_str("r\"") || lex_.check_str("r#"))) ||
                (c == 'b' && word_start() && (lex_.check_str("b\"") || lex_.check_str("br")))) {
                if (skip_literal(c)) continue;
            }
            const std::size_t at = lex_.offset();
            lex_.advance(1);
            return at;
        }
    }

private:
    // Skips white space and comments; true when it stopped at a '/' that starts no comment.
    bool skip_blanks() {
        const platform_ron::Lexer::State before = lex_.save();
        auto skipped = lex_.skip_ws();
        if (skipped) return false;
        if (skipped.error().text == "Unclosed block comment") {
            to_end();
            return false;
        }
        // The lone slash: the byte after it was taken too, and cannot itself be a slash.
        const std::size_t slash = lex_.text().rfind('/', lex_.offset() - 1);
        lex_.restore(before);
        lex_.advance(slash - before.cursor);
        return true;
    }
    bool word_start() const {
        const std::size_t i = lex_.offset();
        return i == 0 || !is_ident(lex_.text()[i - 1]);
    }
    // Steps over the literal that starts here; false (and no step) when `r` or `b` starts a word
    // instead.
    bool skip_literal(char c) {
        const platform_ron::Lexer::State before = lex_.save();
        if (c == '\'') {
            if (!lex_.character()) to_end();
            return true;
        }
        if (c == 'b') {
            auto read = lex_.byte_string();
            if (read) return true;
            if (read.error().text == "Expected byte string") {
                lex_.restore(before);
                return false;
            }
        } else {
            auto read = lex_.string();
            if (read) return true;
            if (c == 'r' && read.error().text == "Expected string") {
                lex_.restore(before);
                return false;
            }
        }
        to_end();
        return true;
    }
    void to_end() { lex_.advance(lex_.rest().size()); }

    platform_ron::Lexer lex_;
};

constexpr std::string_view KEY = "launcher";

// The bytes of a game's project.ron (a path `resolve_project_ron` gave), read without following a
// link put in its place since.
engine_core::Result<std::string, Reply> read_project_ron(const fs::path& root, const fs::path& file) {
    const int fd = engine_project::open_in_project(root, relative_of(root, file));
    if (fd < 0) return std::unexpected(plain_error(404, "NOT_FOUND", "no such project.ron in the project"));
    auto text = engine_core::read_to_end(fd, 0);
    ::close(fd);
    if (!text) return std::unexpected(plain_error(404, "NOT_FOUND", "no such project.ron in the project"));
    return std::move(*text);
}

Reply changed_on_disk(const std::string& relative) {
    return plain_error(409, "CONFLICT",
                       relative + " changed on disk since the form was read; nothing was written");
}

}  // namespace

std::vector<LauncherFormField> launcher_config_fields(const LauncherConfig& config) {
    std::vector<LauncherFormField> rows;
    for (const FieldRow& row : FIELDS) rows.push_back({row.key, config.*row.member, row.label, row.help});
    return rows;
}

engine_core::Result<std::string, std::string> splice_launcher_block(std::string_view old_text,
                                                                    std::string_view block) {
    // The key: the word `launcher` on its own, directly inside the outermost record, with a colon
    // as the next code byte.
    CodeBytes code(old_text);
    int depth = 0;
    bool key_seen = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t p = code.next(); p != std::string_view::npos; p = code.next()) {
        const char c = old_text[p];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (depth != 1 || old_text.compare(p, KEY.size(), KEY) != 0 || !word_starts_at(old_text, p) ||
            (p + KEY.size() < old_text.size() && joins_word(old_text, p + KEY.size())))
            continue;
        key_seen = true;
        for (std::size_t skip = 1; skip < KEY.size(); ++skip) (void)code.next();
        std::size_t after = code.next();
        // White space up to the colon (past ASCII only the reader's own white space can stand there).
        while (after != std::string_view::npos &&
               (std::isspace(static_cast<unsigned char>(old_text[after])) ||
                static_cast<unsigned char>(old_text[after]) >= 0x80))
            after = code.next();
        if (after == std::string_view::npos) break;
        if (old_text[after] == ':') {
            colon = after;
            break;
        }
        if (old_text[after] == '(' || old_text[after] == '[' || old_text[after] == '{') {
            ++depth;
        } else if (old_text[after] == ')' || old_text[after] == ']' || old_text[after] == '}') {
            --depth;
        }
    }
    if (colon == std::string_view::npos)
        return std::unexpected(key_seen ? "the 'launcher' field has no ':' value"
                                        : "no 'launcher' field in project.ron");

    // The block: the first parenthesis of the value (a record name may stand before it).
    std::size_t open = std::string_view::npos;
    for (std::size_t p = code.next(); p != std::string_view::npos; p = code.next()) {
        const char c = old_text[p];
        if (c == '(') {
            open = p;
            break;
        }
        if (c == ',' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}') break;
    }
    if (open == std::string_view::npos) return std::unexpected("the launcher value is not a '(...)' block");

    int level = 1;
    std::size_t close = std::string_view::npos;
    for (std::size_t p = code.next(); p != std::string_view::npos; p = code.next()) {
        if (old_text[p] == '(') ++level;
        if (old_text[p] == ')' && --level == 0) {
            close = p;
            break;
        }
    }
    if (close == std::string_view::npos) return std::unexpected("the launcher '(...)' block is not balanced");

    std::string out(old_text.substr(0, open));
    out += block;
    out += old_text.substr(close + 1);
    return out;
}

Reply launcher_config(std::string_view query, const fs::path& root) {
    std::optional<std::string> game;
    if (auto raw = query_value(query, "game")) game = percent_decode(*raw);
    auto file = resolve_project_ron(game, root);
    if (!file) return std::move(file.error());
    // The form and its base come from one read, so that a save of it is made over this version.
    auto bytes = read_project_ron(root, *file);
    if (!bytes) return std::move(bytes.error());
    auto loaded = engine_project::Project::load_from_str(*bytes);
    if (!loaded) {
        loaded.error().path = file->string();
        return plain_error(422, "PROJECT_INVALID", loaded.error().to_text());
    }
    auto text = [](std::string_view t) { return TextValue::of_text(std::string(t)); };
    TextValue fields = TextValue::of_seq();
    for (const LauncherFormField& f : launcher_config_fields(loaded->launcher))
        fields.push(json_object({{"default", text(f.value)},
                                 {"description", text(f.help)},
                                 {"label", text(f.label)},
                                 {"name", text(f.key)},
                                 {"plugin", text("launcher")},
                                 {"type", text("text")}}));
    return json_reply(200, json_object({{"fields", std::move(fields)},
                                        {"sha256", text(engine_project::sha256_hex(*bytes))},
                                        {"status", text("ok")}}));
}

Reply launcher_save(std::string_view body, const fs::path& root) {
    const auto request = platform_json::parse_tree(body);
    if (!request) return plain_error(400, "BAD_REQUEST", "the launcher save body must be {game, values}");
    std::optional<std::string> game;
    if (const TextValue* g = platform_json::member(*request, "game"); g && platform_json::is_string(*g))
        game = g->text();
    auto file = resolve_project_ron(game, root);
    if (!file) return std::move(file.error());
    const TextValue* values = platform_json::member(*request, "values");
    if (values && !platform_json::is_object(*values)) values = nullptr;
    if (!values) return plain_error(400, "BAD_REQUEST", "the launcher save needs a values object");

    // The file as the form was read from it: the save is made only over that version.
    std::optional<std::string> base;
    if (const TextValue* given = platform_json::member(*request, "base");
        given && !platform_json::is_null(*given)) {
        if (!platform_json::is_string(*given))
            return plain_error(400, "BAD_REQUEST", "the launcher save's base must be a text");
        base = given->text();
    }
    if (auto refused = base_refusal(base)) return std::move(*refused);

    // One read: the record that is edited and the text that is spliced are the same version.
    const std::string relative = relative_of(root, *file);
    auto text = read_project_ron(root, *file);
    if (!text) return std::move(text.error());
    const std::string read_as = engine_project::sha256_hex(*text);
    if (base && *base != read_as) return changed_on_disk(relative);
    auto loaded = engine_project::Project::load_from_str(*text);
    if (!loaded) {
        loaded.error().path = file->string();
        return plain_error(422, "PROJECT_INVALID", loaded.error().to_text());
    }

    engine_project::Project expected = *loaded;
    for (std::size_t i : platform_json::sorted_entries(*values)) {
        const std::string& key = values->key(i).text();
        const TextValue& value = values->value(i);
        if (!platform_json::is_string(value))
            return plain_error(400, "BAD_REQUEST", "the launcher field '" + key + "' must be a string");
        const FieldRow* row = field_named(key);
        if (!row) return plain_error(400, "BAD_REQUEST", "unknown launcher field '" + key + "'");
        expected.launcher.*row->member = value.text();
    }

    auto block = engine_project::launcher_ron(expected.launcher);
    if (!block) return plain_error(500, "LAUNCHER_SERIALIZE_FAILED", block.error().message());
    auto spliced = splice_launcher_block(*text, *block);
    if (!spliced) return plain_error(422, "LAUNCHER_BLOCK_NOT_FOUND", spliced.error());
    auto reread = engine_project::Project::load_from_str(*spliced);
    if (!reread)
        return plain_error(422, "PROJECT_INVALID",
                           "the rewritten project.ron would not parse: " + reread.error().message);
    // The whole project, not only its launcher: a splice in the wrong place changes something else.
    if (*reread != expected)
        return plain_error(500, "LAUNCHER_SAVE_ROUNDTRIP",
                           "the rewritten project.ron did not read back as intended");
    // Over the version read here alone, whether or not the sender named one.
    auto written = engine_project::atomic_write_over(root, relative, *spliced, read_as);
    if (!written) return error_reply(500, written.error());
    if (*written == engine_project::WriteOutcome::Changed) return changed_on_disk(relative);
    return json_text_reply(
        200, R"({"status":"ok","path":)" + engine_core::json_string(relative) + R"(,"kind":"launcher"})");
}

}  // namespace engine_editor::project
