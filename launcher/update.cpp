/*
 * Runs the game program once with captured output and boils the run down to true, false or a
 * worded error. run_update builds the arguments and reports progress around the run, then hands
 * the exit status and both streams to read_launch_report, which needs no process itself. Both
 * streams pass through utf8_lossy before their text is used, so a stray byte cannot by itself
 * spoil the report. The error stream adds a cause to some failure texts but has no say in the
 * result.
 */
#include "launcher/update.hpp"

#include "engine/core/text.hpp"
#include "launcher/localization.hpp"
#include "launcher/process.hpp"
#include "platform/json/tree.hpp"

namespace launcher::update {

using clients::LauncherError;
using clients::UpdateResult;

namespace {

std::string utf8_lossy(std::string_view bytes);

constexpr std::string_view BLANKS = " \t\r\n\f\v";

// Searches backwards from the last non-blank character, so trailing empty lines do not count:
// "a\nb\n \n" gives "b", and blanks alone give "". The result is a copy because the caller passes
// a temporary.
std::string last_line(std::string_view text) {
    const auto end = text.find_last_not_of(BLANKS);
    if (end == std::string_view::npos) return "";
    const auto start = text.find_last_of('\n', end);
    return std::string(
        engine_core::trim_space(text.substr(start == std::string_view::npos ? 0 : start + 1, end + 1)));
}

}  // namespace

UpdateResult read_launch_report(int exit_status, std::string_view out, std::string_view err) {
    auto fail = [](std::string text) -> UpdateResult {
        return std::unexpected(LauncherError{std::move(text)});
    };
    // The launcher's own texts come from its tables, so that the window shows them in the
    // interface's language; the plug-in's texts stand as it wrote them.
    auto fail_as = [](std::string key,
                      std::vector<std::pair<std::string, std::string>> args = {}) -> UpdateResult {
        return std::unexpected(localization::table_error(std::move(key), std::move(args)));
    };
    const std::string cause = last_line(utf8_lossy(err));
    // A log line before the report or a second JSON value after it fails the parse and ends as
    // no_json.
    const auto report = platform_json::parse_tree(std::string(engine_core::trim_space(utf8_lossy(out))));
    if (!report)
        return cause.empty() ? fail_as("launcher.update.no_json")
                             : fail_as("launcher.update.no_json_cause", {{"cause", cause}});
    const platform_json::TextValue* member = platform_json::member(*report, "update");
    // A run refused before it got to the update (the installation held, a usage error) reports
    // the error itself, in the plug-in's words.
    if (const platform_json::TextValue* error = platform_json::member(*report, "error");
        exit_status != 0 && !member && error && platform_json::is_string(*error)) {
        const platform_json::TextValue* code = platform_json::member(*report, "error_code");
        return fail(code && platform_json::is_string(*code) ? code->text() + ": " + error->text()
                                                            : error->text());
    }
    if (!member || !platform_json::is_string(*member)) return fail_as("launcher.update.no_field");
    const std::string& update = member->text();
    // The status outranks the text: even "updated to 2.0" counts as failed when the program exits
    // with a nonzero status.
    if (exit_status != 0) return fail_as("launcher.update.failed", {{"update", update}});
    // The prefix includes the space, so a bare "updated to" ends as an unknown status.
    if (update.starts_with("updated to ")) return true;
    if (update.starts_with("already current")) return false;
    if (update.starts_with("update skipped")) return fail(cause.empty() ? update : update + ": " + cause);
    if (update == "no update source configured") return fail(update);
    return fail_as("launcher.update.unknown_status", {{"update", update}});
}

UpdateResult SubprocessUpdateClient::run_update(const clients::StepProgress& progress) const {
    progress(0, 1);
    std::vector<std::string> args = {"launch", "--no-run", "--json"};
    // One word, so that no source can be taken for an option.
    if (const std::string_view source = engine_core::trim_space(source_); !source.empty())
        args.push_back("--from=" + std::string(source));
    auto ran = process::run_captured({game_exe_, std::move(args), game_dir_});
    progress(1, 1);
    if (!ran)
        return std::unexpected(localization::table_error(
            "launcher.update.not_startable", {{"program", game_exe_}, {"error", ran.error().message()}}));
    return read_launch_report(ran->status, ran->out, ran->err);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `b`, or 0.
std::size_t valid_sequence(std::string_view b) {
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // Reads the first byte unchecked, so `b` must not be empty; the loop condition in utf8_lossy
    // sees to that.
    const unsigned char lead = u(0);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    // The range of the second byte. Some leads narrow it to keep out overlong forms (E0, F0),
    // surrogates (ED) and code points above U+10FFFF (F4): ED A0 80 would be U+D800 and gives 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Has to come before u(1): a sequence cut short by the end of the text would otherwise be read
    // past the view.
    if (b.size() < n) return 0;
    if (u(1) < lo || u(1) > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (u(i) < 0x80 || u(i) > 0xBF) return 0;
    return n;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = valid_sequence(bytes);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Dropping a single byte lets decoding resume at the next possible lead: E2 82 41
            // becomes two replacement characters and "A".
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

}  // namespace

}  // namespace launcher::update
