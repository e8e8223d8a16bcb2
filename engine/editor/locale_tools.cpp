/*
 * Answers two editor requests about translations. One scans the project's "lokalisierung" folder
 * and derives areas and their languages from the file names alone, without opening the files. The
 * other parses a JSON body, turns each entry into a German prompt and hands it to a separate run
 * of the claude program, whose standard output becomes the translation. A body that cannot be read
 * fails the whole request, while a failed run is reported beside the key of its entry in an
 * otherwise normal reply.
 */
#include "engine/editor/locale_tools.hpp"

#include <map>
#include <set>

#include "engine/core/text.hpp"
#include "engine/editor/claude.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/json_reply.hpp"
#include "engine/editor/project_api.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor {

namespace fs = std::filesystem;
using claude::discover_claude;
using claude::tail;
using claude::truncate;
using platform_json::json_object;
using platform_json::JsonError;
using platform_json::JsonReader;
using platform_json::JsonWriter;
using platform_json::TextValue;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    // The length is compared first because the subtraction is unsigned: with a suffix longer than
    // the text it would wrap around and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Tried as null, a text, then a list of texts, like an untagged choice of the three.
struct TagsCodec {
    // Takes the complete value off the reader and then chooses by its kind, so nothing is read
    // twice. Numbers, objects and lists with a member that is no text end in the error at the
    // bottom; an empty list is accepted.
    engine_core::Result<void, JsonError> read(JsonReader& r, Tags& out) const {
        TextValue v = ENGINE_TRY(r.read_value());
        if (v.kind() == TextValue::Kind::Unit) {
            out.value = std::monostate{};
            return {};
        }
        if (v.kind() == TextValue::Kind::Text) {
            out.value = v.text();
            return {};
        }
        if (v.kind() == TextValue::Kind::Seq) {
            // Collected apart from `out`, so a list refused halfway leaves the caller's tags as
            // they were.
            std::vector<std::string> items;
            bool all_text = true;
            for (const TextValue& item : v.items()) {
                if (item.kind() != TextValue::Kind::Text) {
                    all_text = false;
                    break;
                }
                items.push_back(item.text());
            }
            if (all_text) {
                out.value = std::move(items);
                return {};
            }
        }
        return std::unexpected(r.error("data did not match any variant of untagged enum Tags"));
    }
    // Mirrors read: the empty state goes out as null, and a single text stays a text instead of
    // becoming a list of one.
    void write(JsonWriter& w, const Tags& tags) const {
        if (const auto* one = std::get_if<std::string>(&tags.value)) return w.string(*one);
        if (const auto* list = std::get_if<std::vector<std::string>>(&tags.value)) {
            w.begin_array();
            for (const auto& item : *list) w.string(item);
            return w.end_array();
        }
        w.null();
    }
};

// Built at the first call and then shared; translate_request_record uses it to describe the
// members of its list.
const platform_json::Record<TranslateEntry>& translate_entry_record() {
    static const platform_json::Record<TranslateEntry> record{
        "TranslateEntry",
        {
            platform_json::required("key", &TranslateEntry::key),
            platform_json::field("context", &TranslateEntry::context),
            platform_json::field("tags", &TranslateEntry::tags, TagsCodec{}),
            platform_json::required("en", &TranslateEntry::en),
        },
        {.skip_unknown_fields = true}};
    return record;
}

const platform_json::Record<TranslateRequest>& translate_request_record() {
    static const platform_json::Record<TranslateRequest> record{
        "TranslateRequest",
        {
            platform_json::required("bereich", &TranslateRequest::bereich),
            platform_json::required("lang", &TranslateRequest::lang),
            platform_json::required("entries", &TranslateRequest::entries,
                                    platform_json::list_of(translate_entry_record())),
        },
        {.skip_unknown_fields = true}};
    return record;
}

// The tail of standard error quoted in a failure text.
std::string diagnostics(const std::string& err) {
    return truncate(engine_core::trim_space(err), 300);
}

// One invalid byte drops the whole output, not just that byte. For standard output, translate_one
// then sees an empty text and reports that there was no translation.
std::string readable(const std::string& bytes) {
    return engine_core::is_valid_utf8(bytes) ? bytes : std::string();
}

}  // namespace

// Brings the three forms of tags to one line: null gives an empty text, a single text is trimmed,
// and a list is trimmed item by item and joined. For example ["menu", " ", "button "] gives "menu,
// button".
std::string Tags::joined() const {
    if (const auto* one = std::get_if<std::string>(&value)) return std::string(engine_core::trim_space(*one));
    std::string out;
    if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
        for (const auto& item : *list) {
            std::string_view word = engine_core::trim_space(item);
            if (word.empty()) continue;
            // Tests the result and not the index, so blank items at the start of the list leave no
            // leading comma.
            if (!out.empty()) out += ", ";
            out += word;
        }
    }
    return out;
}

engine_core::Result<TranslateRequest, std::string> parse_translate_request(std::string_view body) {
    JsonReader reader(body);
    auto request = translate_request_record().read(reader);
    if (!request) return std::unexpected(request.error().to_text());
    // Without this step, text after the closing brace would go unnoticed.
    if (auto end = reader.finish(); !end) return std::unexpected(end.error().to_text());
    return std::move(*request);
}

// Codes match exactly, so "DE" or "pt-BR" is not found in the table. An unlisted code gives a
// phrase that still fits after "nach" in the prompt: "ja" becomes die Sprache mit dem Kürzel "ja".
std::string target_language_name(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
        {"de", "Deutsch"},        {"en", "Englisch"},    {"ru", "Russisch"},      {"fr", "Französisch"},
        {"es", "Spanisch"},       {"it", "Italienisch"}, {"pt", "Portugiesisch"}, {"pl", "Polnisch"},
        {"nl", "Niederländisch"}, {"tr", "Türkisch"},    {"cs", "Tschechisch"},   {"uk", "Ukrainisch"},
    };
    for (const auto& [c, name] : NAMES)
        if (c == code) return std::string(name);
    return "die Sprache mit dem Kürzel \"" + std::string(code) + "\"";
}

std::string build_translate_prompt(std::string_view lang, const TranslateEntry& entry) {
    std::string prompt = "Übersetze den folgenden Text einer Benutzeroberfläche von Englisch nach " +
                         target_language_name(lang) + ".\n";
    // A context or tags of nothing but white space add no line, so the prompt has no label without
    // content.
    if (std::string_view context = engine_core::trim_space(entry.context); !context.empty())
        prompt += "Kontext: " + std::string(context) + "\n";
    if (std::string tags = entry.tags.joined(); !tags.empty())
        prompt += "Tags (Einordnung im Programm): " + tags + "\n";
    prompt += "Englischer Text: " + entry.en + "\n\n";
    // translate_one takes the whole standard output as the translation, so an explanation or
    // quotation marks around the answer would end up in the user interface text.
    prompt +=
        "Gib ausschließlich die Übersetzung selbst zurück, ohne Anführungszeichen, ohne Erklärung, ohne Vor- "
        "oder Nachspann. Halte sie kurz und für eine Benutzeroberfläche tauglich.";
    return prompt;
}

// Blocks until the program has ended or the time limit stops it. Success needs a finished run,
// exit status 0 and output that is not blank; other outcomes come back as a German or English
// message for the user.
engine_core::Result<std::string, std::string> translate_one(const std::optional<fs::path>& claude_binary,
                                                            const fs::path& working_dir,
                                                            const std::string& prompt,
                                                            std::chrono::milliseconds time_limit) {
    auto program = discover_claude(claude_binary);
    if (!program)
        return std::unexpected(
            "Claude Code (claude) wurde nicht gefunden. Installiere es und melde dich mit deinem Abo an, "
            "dann "
            "kann der Editor automatisch übersetzen.");
    // The prompt travels on standard input and the program is started without a shell, so no
    // text of the request can become part of a command.
    ChildLimits limits;
    limits.timeout = time_limit;
    // With --print, Claude Code answers once on standard output and exits instead of opening an
    // interactive session.
    auto run = run_child(*program, {"--print"}, prompt, limits, working_dir);
    // This is the failure to run the program at all; a program that ran and failed is handled
    // further down.
    if (!run)
        return std::unexpected("cannot run " + engine_core::lossy_utf8(program->string()) + ": " +
                               run.error().message());
    const std::string out = readable(run->out);
    const std::string err = diagnostics(readable(run->err));
    // Asked before the exit status, so that a run stopped by the limit is reported as too slow,
    // whatever status it left.
    if (run->timed_out)
        return std::unexpected(
            "Claude hat nicht rechtzeitig geantwortet und wurde beendet. Ausgabe bisher: " + err);
    if (run->exit_status != 0) {
        // A run ended by a signal is named as in "Signal 9", others by the bare exit status.
        std::string code =
            run->signal ? "Signal " + std::to_string(run->signal) : std::to_string(run->exit_status);
        return std::unexpected("Claude endete mit einem Fehler (Code " + code + "): " + err);
    }
    std::string_view translation = engine_core::trim_space(out);
    if (translation.empty())
        return std::unexpected("Claude gab keine Übersetzung zurück. Fehlerausgabe: " + err);
    // The view points into the local `out`, so the text is copied before it goes away.
    return std::string(translation);
}

Reply locale_list(const fs::path& root) {
    auto folder = project::resolve_in_project(root, "lokalisierung");
    if (!folder) return std::move(folder.error());
    // Both containers sort and drop duplicates: ui.de.csv and ui.de.lang give one "de", and the
    // reply does not depend on the order in which the folder is read.
    std::map<std::string, std::set<std::string>> areas;
    std::error_code ec;
    fs::directory_iterator it(folder->full, ec);
    // Errors are not thrown. A folder that cannot be opened gives an empty list with status 200,
    // and a failure while advancing ends the scan with the names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from `ec`, so an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code entry_ec;
        if (it->is_directory(entry_ec) || entry_ec) continue;
        std::string name = engine_core::lossy_utf8(it->path().filename().string());
        if (name.size() < 4) continue;
        std::string_view rest = name;
        if (ends_with(rest, ".csv")) {
            rest.remove_suffix(4);
        } else if (name.size() > 4 && ends_with(rest, ".lang")) {
            rest.remove_suffix(5);
        } else {
            continue;
        }
        // The last dot separates area and language, so an area may contain dots itself:
        // ui.menu.de.csv gives area "ui.menu" and language "de". Skipped are ui.csv (no language),
        // .de.csv (no area) and "ui..csv" (empty language).
        std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) continue;
        auto& languages = areas[std::string(rest.substr(0, dot))];
        std::string_view language = rest.substr(dot + 1);
        // A base file stands for two languages: ui.base.csv together with ui.fr.csv lists de, en
        // and fr.
        if (language == "base") {
            languages.insert("en");
            languages.insert("de");
        } else {
            languages.insert(std::string(language));
        }
    }
    TextValue list = TextValue::of_seq();
    for (const auto& [area, languages] : areas) {
        TextValue names = TextValue::of_seq();
        for (const std::string& language : languages) names.push(TextValue::of_text(language));
        list.push(json_object({{"bereich", TextValue::of_text(area)}, {"languages", std::move(names)}}));
    }
    return json_reply(200, json_object({{"areas", std::move(list)}, {"status", TextValue::of_text("ok")}}));
}

Reply locale_translate(std::string_view body, const fs::path& root,
                       const std::optional<fs::path>& claude_binary) {
    auto request = parse_translate_request(body);
    if (!request)
        return project::plain_error(
            400, "BAD_REQUEST",
            "the body is not {bereich, lang, entries:[{key, context, tags, en}]}: " + request.error());
    TextValue translations = TextValue::of_seq();
    // Entries run one after another and the reply waits for the last, so its time grows with their
    // number. Results keep the order of the request, and an empty list gives an empty result.
    for (const TranslateEntry& entry : request->entries) {
        auto answer = translate_one(claude_binary, root, build_translate_prompt(request->lang, entry));
        if (answer) {
            translations.push(json_object({{"key", TextValue::of_text(entry.key)},
                                           {"target", TextValue::of_text(std::move(*answer))}}));
        } else {
            // One failure does not stop the loop; the client tells the two outcomes apart by
            // "error" or "target" beside the key, not by the HTTP status.
            translations.push(json_object({{"error", TextValue::of_text(std::move(answer.error()))},
                                           {"key", TextValue::of_text(entry.key)}}));
        }
    }
    return json_reply(
        200, json_object({{"status", TextValue::of_text("ok")}, {"translations", std::move(translations)}}));
}

}  // namespace engine_editor
