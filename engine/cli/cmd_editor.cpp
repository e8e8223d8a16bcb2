/*
 * Turns the parsed options of the editor command into settings for the HTTP service, then runs
 * that service on the calling thread until it ends. The options pass through editor_options, which
 * parses the address and then calls settle_token, so a refused option ends the command before a
 * service exists. While the service runs, one atomic pointer links the signal handler to the
 * server; it is set before the handlers are installed and cleared after the old ones are back. The
 * table near the end ties the command-line options to the members of Editor.
 */
#include "engine/cli/cmd_editor.hpp"

#include <csignal>

#include <atomic>
#include <filesystem>
#include <ostream>

#include "engine/cli/record_fields.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/game_calls.hpp"

namespace engine_cli::cmd_editor {

namespace fs = std::filesystem;

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::fail;

namespace {

// The server a stop signal ends; the handler may only store and write, which `stop` does.
std::atomic<engine_editor::http::Server*> signalled_server{nullptr};

// The pointer is loaded once, so the test and the call use the same value even if run clears it in
// between. While it is null the signal does nothing.
extern "C" void stop_on_signal(int) {
    if (auto* server = signalled_server.load()) server->stop();
}

}  // namespace

engine_core::Result<std::string> non_empty(std::string token, std::string message) {
    // Only a zero-length token is refused; a single space passes. The file branch of settle_token
    // trims first, so a blank file does arrive here as empty.
    if (token.empty())
        return fail(EngineError(ErrorCode::INVALID_ARGUMENT, std::move(message))
                        .with_hint("the token guards every /api request; it may not be empty"));
    return token;
}

engine_core::Result<std::optional<std::string>> settle_token(const Editor& options) {
    // This wins before the token options are looked at. The clash with --token and --token-file is
    // declared in definition, so code that fills an Editor by hand gets no error for the
    // combination, just no token.
    if (options.no_token) return std::optional<std::string>();
    if (!options.token && !options.token_file)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        "the editor needs a token: an unauthenticated editor is a remote file-write hole")
                .with_hint("pass --token <value>, --token-file <path>, or --no-token if something in "
                           "front already authenticates the caller"));
    // With neither and both refused, exactly one of the two options is set from here on, which the
    // dereferences below rely on.
    if (options.token && options.token_file)
        return fail(ErrorCode::INVALID_ARGUMENT, "give either --token or --token-file, not both");
    // The value is taken as typed, without trimming, unlike the content of a file.
    if (options.token) return ENGINE_TRY(non_empty(*options.token, "--token is empty"));
    auto bytes = engine_core::read_file(*options.token_file);
    if (!bytes)
        return fail(ErrorCode::IO_READ_FAILED, "cannot read --token-file " + options.token_file->string() +
                                                   ": " + bytes.error().message());
    // The check covers the whole file and comes before trimming, so a stray byte anywhere in it
    // refuses the token.
    if (!engine_core::is_valid_utf8(*bytes))
        return fail(ErrorCode::IO_READ_FAILED, "cannot read --token-file " + options.token_file->string() +
                                                   ": stream did not contain valid UTF-8");
    // Trimming drops the newline that usually ends a text file: "  a b\n" settles as "a b", with
    // the inner space kept, while "   \n" becomes empty and is refused.
    return ENGINE_TRY(non_empty(std::string(engine_core::trim_space(*bytes)), "the token file is empty"));
}

engine_core::Result<engine_editor::EditorOptions> editor_options(const Editor& options) {
    // Parsing comes first, so when address and token are both wrong the caller hears about the
    // address.
    auto address = engine_editor::http::parse_socket_address(options.bind);
    if (!address)
        return fail(
            EngineError(ErrorCode::INVALID_ARGUMENT, "--bind " + engine_core::quoted(options.bind) +
                                                         " is not a host:port address: " + address.error())
                .with_hint("write something like 127.0.0.1:8310"));
    engine_editor::EditorOptions o;
    o.token = ENGINE_TRY(settle_token(options));
    o.project = options.project;
    o.static_dir = options.static_dir;
    o.game_binary = options.game_binary;
    o.claude_binary = options.claude_binary;
    o.engine_context = options.engine_context;
    // Address and length come from one parse result and belong together; change them as a pair.
    o.bind = address->first;
    o.bind_length = address->second;
    o.open = options.open;
    return o;
}

engine_core::Result<Outcome> run(const Editor& options, bool carries_game, bool json, std::ostream& out) {
    // Refused options return here, before the signal handlers of the process are changed.
    engine_editor::EditorOptions settings = ENGINE_TRY(editor_options(options));
    // Taken now: a rebuild replaces the file, and the next game call runs the new one. A project
    // with a program of its own is answered by that one.
    std::error_code ec;
    // Stays empty when this program carries no game, and is emptied again when the link cannot be
    // read.
    std::optional<fs::path> own;
    if (carries_game) own = fs::read_symlink("/proc/self/exe", ec);
    // A failed read_symlink returns an empty path, which would still count as a value in the
    // optional; the reset turns it into none.
    if (ec) own.reset();
    engine_editor::project::set_own_game_program(std::move(own));
    // Read now because settings is moved into start on the next line.
    const bool guarded = settings.token.has_value();
    auto service = ENGINE_TRY(engine_editor::EditorService::start(std::move(settings)));
    // Must come before the sigaction calls: a signal caught while the pointer is still null would
    // be swallowed without stopping anything.
    signalled_server.store(service.server().get());
    struct sigaction action {};
    action.sa_handler = stop_on_signal;
    // The empty mask blocks no other signals while the handler runs. The flags stay zero from the
    // initialisation, so SA_RESTART is not set and a blocking call may return with EINTR.
    sigemptyset(&action.sa_mask);
    struct sigaction old_term {
    }, old_int{};
    // The previous actions are saved so that they can be put back once the service has ended.
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGINT, &action, &old_int);
    // Only now the line that tells a caller it may connect, and so also stop the service.
    if (json) {
        out << R"({"auth":")" << (guarded ? "token" : "unguarded") << R"(","bind":)"
            << engine_core::json_string(service.bound()) << R"(,"status":"listening","wave":"E4"})" << '\n';
        // Output to a pipe is normally buffered, so without the flush a caller waiting for this
        // line could wait for as long as the service runs.
        out.flush();
    }
    auto server = service.server();  // kept alive until the handlers are gone
    // Blocks until the service ends. The result is kept and tried only after the cleanup below, so
    // the old handlers come back on failure as well.
    auto ran = engine_editor::EditorService::run(std::move(service));
    // The old actions return before the pointer is cleared. In the reverse order a signal between
    // the two steps would reach stop_on_signal with null and be lost.
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    signalled_server.store(nullptr);
    ENGINE_TRY(ran);
    return Outcome::Success;
}

}  // namespace engine_cli::cmd_editor

namespace engine_cli {

// The first string of an option is the name that conflicts_with refers to, such as token_file; the
// second is the spelling on the command line, such as token-file. Renaming the first means
// changing the conflicts_with calls too. The members wrapped in defaulted, bind and project, take
// their default from the initialisers in Editor.
fields::Sub<Editor> definition(Of<Editor>) {
    using namespace fields;
    return {
        "editor",
        "Start the web editor service (alias `serve`). A loopback-bound HTTP service with token auth that "
        "serves the built web UI and a version/health JSON API. Wave E0 of the web editor (spec 2026-10-08): "
        "the scaffold. The editor is additive tooling and never in the golden or simulation path",
        "Editor",
        {
            defaulted(option("bind", "bind", ValueType::Text,
                             "The address to bind, loopback only (the service refuses anything else). Caddy "
                             "reaches it from outside; the default matches engine_editor::DEFAULT_BIND"),
                      &Editor::bind),
            defaulted(option("project", "project", ValueType::Path,
                             "The root of the project to edit. Default: the current directory"),
                      &Editor::project),
            field(option("token", "token", ValueType::Text,
                         "The shared secret every /api request must present. Exactly one of --token and "
                         "--token-file")
                      .set_secret(),
                  &Editor::token),
            field(
                option("token_file", "token-file", ValueType::Path,
                       "A file holding the token, read and trimmed. Exactly one of --token and --token-file"),
                &Editor::token_file),
            field(flag("no_token", "no-token",
                       "Run without a token. Only sound when something in front already authenticates the "
                       "caller, such as Cloudflare Access. Excludes --token and --token-file. Without this "
                       "flag and without a token the editor does not start")
                      .conflicts_with("token")
                      .conflicts_with("token_file"),
                  &Editor::no_token),
            field(
                option(
                    "static_dir", "static-dir", ValueType::Path,
                    "Serve the web UI from this directory instead of the one built beside the editor crate"),
                &Editor::static_dir),
            field(flag("open", "open",
                       "Print the URL to open. There is no browser to open on a headless host, so this only "
                       "prints; the service listens either way"),
                  &Editor::open),
            field(
                option("game_binary", "game-binary", ValueType::Path,
                       "The game binary the catalog inspector shells out to (wave E2). The editor links no "
                       "game, so catalog validation, the form schema and the canonical form are produced by "
                       "running this binary with --json. Default: this program when it carries the game "
                       "(`kalmor editor`), else the program the project's own build made (`build/<project "
                       "folder>`), else `kalmor` on PATH; if none is found the inspector says so and names "
                       "this option"),
                &Editor::game_binary),
            field(
                option(
                    "claude_binary", "claude-binary", ValueType::Path,
                    "The local Claude Code binary the Claude bridge invokes (wave E4). The editor uses the "
                    "user's SUBSCRIPTION through this CLI, not a paid API key, so no key is ever configured. "
                    "Default: `claude` on PATH. Where Claude Code is absent (as on the build server) the "
                    "panel shows a clear \"not found\" state rather than failing"),
                &Editor::claude_binary),
            field(
                option(
                    "engine_context", "engine-context", ValueType::Path,
                    "The engine context file fed to Claude as an appended system prompt (wave E4). Default: "
                    "the shipped `engine-claude.md` at the project root if present, otherwise the turn runs "
                    "without an appended context"),
                &Editor::engine_context),
        },
        {"serve"}};
}

// A context without a game means this program cannot answer game calls itself, so no program path
// of its own is registered.
Result<Outcome> run(const Editor& options, Context& context) {
    return cmd_editor::run(options, context.game != nullptr, context.json, context.out);
}

}  // namespace engine_cli
