/*
 * Runs one scenario script through the game program and returns its report as JSON the page can
 * show by itself. szenario_run reads the request, finds the script and the program, and lets the
 * child write its frames to a fresh work folder. The report is then rewritten in place: frame
 * paths become data URLs and German reasons become English. The folder has to outlive the
 * embedding and is removed on every way out after it was made.
 */
#include "engine/editor/szenario.hpp"

#include <stdlib.h>
#include <unistd.h>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/service.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using platform_json::TextValue;

namespace {

// The request body. Unknown fields are skipped, so {"path":"a","x":1} is accepted, while a body
// without "path" is an error.
struct RunRequest {
    std::string path;
};

const platform_json::Record<RunRequest>& run_request_record() {
    static const platform_json::Record<RunRequest> record{
        "RunRequest", {platform_json::required("path", &RunRequest::path)}, {.skip_unknown_fields = true}};
    return record;
}

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Read as unsigned char, because a negative char would widen with its upper bits set and
    // change the whole hash. The product wraps modulo 2^64. The hash only labels a folder, so two
    // paths sharing one do no harm: mkdtemp adds the unique tail.
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex(std::uint64_t v) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    // Tests after the first digit so that 0 gives "0" and not an empty string. Digits come out
    // lowest first and go in at the front: 0x1f adds "f", then "1", giving "1f" without padding.
    do {
        out.insert(out.begin(), DIGITS[v & 0xf]);
        v >>= 4;
    } while (v != 0);
    return out;
}

// The folder this request's frames go to: "engine-editor-szenario-<pid>-<hash of the path>" and a
// unique tail, made with mode 0700. When it cannot be made the name alone is handed on, and the
// game program reports what it finds.
fs::path make_work_dir(std::string_view request_path) {
    // The error_code forms keep a file system error from throwing; a folder that could not be made
    // shows up as a failing mkdtemp.
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    fs::create_directories(base, ec);
    const std::string name =
        std::string(SZENARIO_WORK_PREFIX) + std::to_string(::getpid()) + "-" + hex(fnv1a64(request_path));
    // mkdtemp overwrites the six X in this string, so the string itself is the finished path
    // afterwards.
    std::string pattern = (base / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
    return base / name;
}

// Errors are dropped, so a failed clean-up does not change the reply.
void remove_work_dir(const fs::path& work) {
    std::error_code ec;
    fs::remove_all(work, ec);
}

// Unlike lies_inside, the folder itself does not count: for "/w", "/w/a.png" passes and "/w"
// fails. Both paths have to be resolved first.
bool lies_strictly_inside(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return i != inner.end();
}

// The frame's bytes as a data URL; null for a frame that cannot be read or that lies outside the
// work folder (a report may name any path, the editor hands out only what the run wrote).
TextValue embedded(const std::string& frame, const fs::path& work) {
    std::error_code ec;
    // Resolved before the check, so a link or a ".." in the reported path is judged by where it
    // leads.
    const fs::path real = fs::canonical(frame, ec);
    if (ec || !lies_strictly_inside(real, work) || !fs::is_regular_file(real, ec))
        return TextValue::of_unit();
    auto bytes = engine_core::read_file(real);
    if (!bytes) return TextValue::of_unit();
    return TextValue::of_text("data:image/png;base64," + base64(*bytes));
}

// Changes the report in place and needs the work folder to still exist. A report that is no
// object, or a list that is missing or no array, is left as it is.
void embed_frames(TextValue& report, const fs::path& work) {
    if (!platform_json::is_object(report)) return;
    std::error_code ec;
    // Frames are compared in resolved form, so the folder must be too; if the temporary folder
    // were reached through a link, every frame would seem to lie outside. If this fails, every
    // frame text becomes null, so no path is passed on.
    const fs::path real_work = fs::canonical(work, ec);
    for (const char* list : {"steps", "checkpoints"}) {
        TextValue* entries = platform_json::member(report, list);
        if (!entries || entries->kind() != TextValue::Kind::Seq) continue;
        for (TextValue& entry : entries->items()) {
            TextValue* frame = platform_json::member(entry, "frame");
            if (!frame || !platform_json::is_string(*frame)) continue;
            *frame = ec ? TextValue::of_unit() : embedded(frame->text(), real_work);
        }
    }
}

// The game program says a missed expectation in its own (German) words, "entities 12 != erwartet
// 5"; the page is English: "entities 12, expected 5". A text of another form stays as it is.
std::string english_why(const std::string& why) {
    constexpr std::string_view MARK = " != erwartet ";
    // The mark holds a blank on each side and is cut out whole: "checksum a1 != erwartet b2"
    // becomes "checksum a1, expected b2".
    const std::size_t mark = why.find(MARK);
    if (mark == std::string::npos || !(why.starts_with("entities ") || why.starts_with("checksum ")))
        return why;
    return why.substr(0, mark) + ", expected " + why.substr(mark + MARK.size());
}

void english_whys(TextValue& report) {
    if (!platform_json::is_object(report)) return;
    for (const char* list : {"steps", "checkpoints"}) {
        TextValue* entries = platform_json::member(report, list);
        if (!entries || entries->kind() != TextValue::Kind::Seq) continue;
        for (TextValue& entry : entries->items()) {
            TextValue* why = platform_json::member(entry, "why");
            // Entries without a list of reasons are passed over, and items that are not strings
            // keep their value.
            if (!why || why->kind() != TextValue::Kind::Seq) continue;
            for (TextValue& text : why->items())
                if (platform_json::is_string(text)) text = TextValue::of_text(english_why(text.text()));
        }
    }
}

// Finds the last line that is not blank: "a", "b" and an empty line give "b", and blank text gives
// an empty string. The result is made UTF-8 because a child may print any bytes and this goes into
// a JSON reply.
std::string last_line(std::string_view text) {
    std::string_view found;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = engine_core::trim_space(text.substr(0, nl));
        if (!line.empty()) found = line;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return engine_core::lossy_utf8(found);
}

// For runs that did not start or did not complete. A program that completed without a readable
// report is answered with 422 instead.
Reply run_failed(std::string message) {
    return plain_error(502, "SZENARIO_RUN_FAILED", message);
}

}  // namespace

std::string base64(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Dividing first rounds up to whole groups of four: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read as four groups of six: "Man" gives "TWFu". The casts
        // matter for bytes from 0x80 up, which as negative chars would spill set bits into the
        // other groups.
        const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += ALPHABET[(n >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left, and "=" fills the group: "M" gives "TQ==" and "Ma" gives "TWE=".
    // Input that divides by three, or is empty, gets no padding.
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += ALPHABET[(n >> 18) & 63];
        out += ALPHABET[(n >> 12) & 63];
        out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Reply szenario_run(std::string_view body, const fs::path& root, const std::optional<fs::path>& game_binary,
                   const ChildLimits& limits) {
    platform_json::JsonReader reader(body);
    auto request = run_request_record().read(reader);
    auto bad = [](const platform_json::JsonError& e) {
        return plain_error(400, "BAD_REQUEST", "the szenario-run body is not valid JSON: " + e.to_text());
    };
    if (!request) return bad(request.error());
    // Reading stops after the object, so this is what refuses a body with more text behind it.
    if (auto end = reader.finish(); !end) return bad(end.error());

    // The script is resolved before the program is looked for, so a bad path is reported even
    // where no game program exists.
    auto script = resolve_in_project(root, request->path);
    if (!script) return std::move(script.error());
    auto program = discover_game_binary(game_binary, root);
    if (!program) return game_binary_missing();

    // From here on each return must remove the folder first; a new early exit has to do the same.
    const fs::path work = make_work_dir(request->path);
    // The script may name its scene anywhere; the program holds it to the project.
    auto run = run_child(
        *program,
        {"szenario", script->full.string(), "--out", work.string(), "--project", root.string(), "--json"},
        std::nullopt, limits);
    // No result at all: either the program could not be run or the service is stopping, which has
    // a reply of its own.
    if (!run) {
        remove_work_dir(work);
        if (stopped_by_service(run.error())) return service_stopping();
        return run_failed("cannot run the game binary " + program->string() + ": " + run.error().message());
    }
    // Judged before the output is read, since a stopped program may have left only part of its
    // report.
    if (run->timed_out) {
        remove_work_dir(work);
        return run_failed("the game binary did not complete: it ran longer than " +
                          std::to_string(limits.timeout.count()) + " ms and was stopped");
    }
    // A cut counts only when `out` itself reached the limit. If it stayed below, the run goes on
    // and the report is parsed as usual.
    if (run->output_cut && run->out.size() >= limits.max_output) {
        remove_work_dir(work);
        return run_failed("the game binary did not complete: its output passed " +
                          std::to_string(limits.max_output) + " bytes");
    }

    // A script the game program refuses, or a game it does not have, ends in its error object,
    // not a report: that is the run's failure, with the program's own words.
    if (auto refused = reported_error(run->out, "SZENARIO_FAILED", "the scenario could not be run")) {
        remove_work_dir(work);
        return std::move(*refused);
    }
    auto report = platform_json::parse_tree(engine_core::lossy_utf8(engine_core::trim_space(run->out)));
    if (!report) {
        // Without a report, the last line the program wrote to its error output serves as the
        // message, with a fixed text when there is none.
        std::string line = last_line(run->err);
        remove_work_dir(work);
        return plain_error(422, "SZENARIO_INVALID", line.empty() ? "the scenario produced no report" : line);
    }
    // Must precede the removal below, as it reads the frame files; afterwards the report carries
    // their bytes itself.
    embed_frames(*report, work);
    english_whys(*report);
    remove_work_dir(work);
    // Sorted keys make the text independent of the order in which the program wrote its fields.
    return json_text_reply(200, platform_json::json_text(*report, platform_json::JsonStyle::Compact,
                                                         platform_json::KeyOrder::Sorted));
}

}  // namespace engine_editor::project
