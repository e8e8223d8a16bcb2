/*
 * Finds the game program for a project, runs it as a child and turns what it prints, or the way it
 * failed, into an HTTP reply. The three endpoint functions at the end share one path: search, run,
 * pass the text on with status 200. The search goes from the configured program through the
 * project's build and the serving program to PATH, and the first hit wins. The serving program is
 * the only state kept between calls, and a mutex guards it.
 */
#include "engine/editor/game_calls.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/core/text.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/static_files.hpp"
#include "engine/project/path_text.hpp"
#include "engine/project/safe_write.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;

namespace {

// The error code overload makes a missing or unreadable path a plain false instead of an
// exception.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The child's text is not parsed here, so key order and number spelling reach the client as
// printed, and an error object the program prints also goes out with status 200. A failed run
// already carries its finished reply, which is returned as it is.
Reply pass_through(const fs::path& root, const std::optional<fs::path>& game_binary, const char* subcommand) {
    auto program = discover_game_binary(game_binary, root);
    if (!program) return game_binary_missing();
    auto text = run_game_json(*program, {subcommand, "--json"}, std::nullopt);
    if (!text) return std::move(text.error());
    return json_text_reply(200, std::move(*text));
}

// The program that serves, as one process-wide value: set by the command that starts the service,
// read by every request thread. Each look takes a copy under the lock.
struct OwnProgram {
    std::mutex lock;
    std::optional<fs::path> program;
};

OwnProgram& own_program() {
    // A local static is built once, on first use, even when several threads arrive together.
    static OwnProgram own;
    return own;
}

std::optional<fs::path> own_game_program() {
    OwnProgram& own = own_program();
    std::lock_guard hold(own.lock);
    // The returned copy is made before the guard releases the lock, so a setter cannot change the
    // path halfway through.
    return own.program;
}

}  // namespace

void set_own_game_program(std::optional<fs::path> program) {
    OwnProgram& own = own_program();
    std::lock_guard hold(own.lock);
    own.program = std::move(program);
}

std::optional<fs::path> discover_game_binary(const std::optional<fs::path>& configured,
                                             const fs::path& root) {
    // A configured path that is no file ends the search with nothing. Falling through would
    // quietly run a different program from the one asked for.
    if (configured) return is_file(*configured) ? std::optional(*configured) : std::nullopt;
    const fs::path build = root / engine_project::BUILD_FOLDER;
    struct stat st {};
    // The real folder only: a link named build could lead into a folder the editor writes.
    if (::lstat(build.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The candidate is judged by where its links lead: build/demo linking to assets/demo
        // resolves outside the build folder and is turned down. A path that does not exist fails
        // to resolve and is turned down too.
        const auto built = [&](const fs::path& candidate) {
            std::error_code ec;
            const fs::path real = fs::canonical(candidate, ec);
            return !ec && lies_inside(real, build) && is_file(real);
        };
        // The last part of the root names the program: /work/demo looks for build/demo. A root
        // ending in a slash has an empty last part and would match no file.
        const fs::path name = root.filename();
        if (built(build / name)) return build / name;
        // `project build` builds each target in a folder of its own.
        std::vector<fs::path> targets;
        std::error_code ec;
        // An error while listing ends the loop without throwing; the entries gathered so far are
        // still tried.
        for (fs::directory_iterator it(build, ec), end; !ec && it != end; it.increment(ec))
            targets.push_back(it->path());
        // Directory order is unspecified, so without sorting, the choice between two built targets
        // could differ from one machine to another.
        std::sort(targets.begin(), targets.end());
        for (const fs::path& target : targets) {
            if (built(target / "release" / name)) return target / "release" / name;
        }
    }
    // The file is checked at each look, because it may have been removed since it was set.
    if (const auto own = own_game_program(); own && is_file(*own)) return own;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view folders = path;
    // Takes one folder a round; the last has no colon behind it and ends the loop. An empty PATH
    // gives a single empty folder, which is not absolute and is skipped.
    for (;;) {
        std::size_t colon = folders.find(':');
        fs::path folder(std::string(folders.substr(0, colon)));
        // A relative folder would depend on the directory the service was started in.
        if (folder.is_absolute()) {
            std::error_code ec;
            fs::path real = fs::canonical(folder, ec);
            // The folder is resolved first, so a PATH entry outside the project that links into it
            // is recognised as inside. The build folder is the exception within the root.
            bool writable_by_editor = !ec && lies_inside(real, root) && !lies_inside(real, build);
            if (!ec && !writable_by_editor && is_file(folder / GAME_PROGRAM)) return folder / GAME_PROGRAM;
        }
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Reply game_binary_missing() {
    // The raw string needs its own delimiter: the hint contains a closing parenthesis followed by
    // a quote, which would end a plain one early.
    return json_text_reply(
        503,
        R"json({"error":"GAME_BINARY_MISSING","hint":"start the editor with --game-binary <path of the game program>, or from the game program itself (kalmor editor)","message":"the game binary was not found; the catalog inspector needs it to validate"})json");
}

Reply game_binary_bad_output(std::string_view detail) {
    return plain_error(502, "GAME_BINARY_BAD_OUTPUT",
                       "the game binary did not return the expected JSON: " + std::string(detail));
}

std::optional<Reply> reported_error(std::string_view out, std::string_view code, std::string_view message) {
    using platform_json::TextValue;
    const std::string text = engine_core::lossy_utf8(engine_core::trim_space(out));
    const auto report = platform_json::parse_tree(text);
    // Output that is not a JSON object is no error report; the caller gets nothing back and must
    // judge the output itself.
    if (!report || !platform_json::is_object(*report)) return std::nullopt;
    auto is_error = [&](const char* key) {
        const TextValue* v = platform_json::member(*report, key);
        return v && platform_json::is_text(*v, "error");
    };
    if (!is_error("status") && !is_error("level")) return std::nullopt;
    auto member = [&](const char* key) {
        const TextValue* v = platform_json::member(*report, key);
        return v ? *v : TextValue::of_unit();
    };
    // A value of the wrong type counts as missing: a numeric "code" is replaced by the caller's
    // code, so both fields are strings in the reply.
    auto text_or = [&](const char* key, std::string_view fallback) {
        const TextValue* v = platform_json::member(*report, key);
        return v && platform_json::is_string(*v) ? *v : TextValue::of_text(std::string(fallback));
    };
    // The object's members come out in byte order of their keys, the order the body is given in.
    const TextValue body = platform_json::json_object({
        {"column", TextValue::of_unit()},
        {"error", text_or("code", code)},
        {"file", member("file")},
        {"hint", member("hint")},
        {"line", member("line")},
        {"message", text_or("message", message)},
    });
    return json_text_reply(422, platform_json::json_text(body, platform_json::JsonStyle::Compact,
                                                         platform_json::KeyOrder::Sorted));
}

engine_core::Result<std::string, Reply> run_game_json(const fs::path& program,
                                                      const std::vector<std::string>& args,
                                                      const std::optional<std::string>& input,
                                                      const ChildLimits& limits) {
    auto run = run_child(program, args, input, limits);
    // Must come before the general failure below, or a run ended by the service's own shutdown
    // would be blamed on the game program.
    if (!run && stopped_by_service(run.error())) return std::unexpected(service_stopping());
    if (!run)
        return std::unexpected(
            plain_error(502, "GAME_BINARY_FAILED",
                        "cannot run the game binary " + program.string() + ": " + run.error().message()));
    if (run->timed_out)
        return std::unexpected(plain_error(502, "GAME_BINARY_FAILED",
                                           "the game binary did not complete: it ran longer than " +
                                               std::to_string(limits.timeout.count()) +
                                               " ms and was stopped"));
    // Both conditions must hold: when something was cut but standard output stayed below its
    // limit, the run still counts and its output is used.
    if (run->output_cut && run->out.size() >= limits.max_output)
        return std::unexpected(plain_error(502, "GAME_BINARY_FAILED",
                                           "the game binary did not complete: its output passed " +
                                               std::to_string(limits.max_output) + " bytes"));
    std::string out = engine_project::lossy_utf8(engine_core::trim_space(run->out));
    // Only here does the child's standard error reach the client; when there is output, what was
    // written beside it is dropped.
    if (out.empty())
        return std::unexpected(
            plain_error(502, "GAME_BINARY_FAILED",
                        "the game binary produced no output; stderr: " +
                            engine_project::lossy_utf8(engine_core::trim_space(run->err))));
    return out;
}

Reply plugin_config(const fs::path& root, const std::optional<fs::path>& game_binary) {
    return pass_through(root, game_binary, "plugin-config");
}
Reply catalog_schema(const fs::path& root, const std::optional<fs::path>& game_binary) {
    return pass_through(root, game_binary, "catalog-schema");
}
Reply service_manifest(const fs::path& root, const std::optional<fs::path>& game_binary) {
    return pass_through(root, game_binary, "service-manifest");
}

}  // namespace engine_editor::project
