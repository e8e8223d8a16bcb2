#include "engine/editor/claude_auth.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/core/text.hpp"
#include "engine/editor/ascii.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/claude.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/json_reply.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor {

namespace fs = std::filesystem;
using claude::discover_claude;
using claude::tail;
using claude::truncate;
using platform_json::json_object;
using platform_json::TextValue;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view REDACTED = "<redigiert>";

Reply refused(std::uint16_t status, std::string message) {
    return json_reply(status, json_object({{"message", text_value(std::move(message))},
                                           {"ok", TextValue::of_bool(false)}}));
}

void log_line(const std::string& line) {
    std::string text = "[claude-auth] " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string replace_all(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(what, at)) != std::string_view::npos; at = hit + what.size()) {
        out.append(text.substr(at, hit - at));
        out.append(with);
    }
    out.append(text.substr(at));
    return out;
}

// Every key from the prefix to the next white space.
std::string redact_keys(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(VENDOR_KEY_PREFIX, at)) != std::string_view::npos;) {
        out.append(text.substr(at, hit - at));
        out.append(VENDOR_KEY_PREFIX);
        out.append(REDACTED);
        at = hit + VENDOR_KEY_PREFIX.size();
        while (at < text.size() && !is_space(text[at])) ++at;
    }
    out.append(text.substr(at));
    return out;
}

bool secret_parameter(std::string_view name) {
    static constexpr std::string_view NAMES[] = {"code",     "token",         "access_token", "refresh_token",
                                                 "id_token", "api_key",       "apikey",       "key",
                                                 "secret",   "client_secret", "password"};
    std::string low = lower(name);
    for (std::string_view n : NAMES)
        if (low == n) return true;
    return false;
}

// In every http(s) address, the values of parameters that carry secrets; a plain flag such as
// "code=true" (the authorize address has one) stays readable.
std::string redact_urls(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = std::min(text.find("http://", i), text.find("https://", i));
        if (start == std::string_view::npos) break;
        std::size_t end = start;
        while (end < text.size() && !is_space(text[end]) && text[end] != '"' && text[end] != '\'' &&
               text[end] != '<' && text[end] != '>')
            ++end;
        out.append(text.substr(i, start - i));
        std::string_view url = text.substr(start, end - start);
        std::size_t p = 0;
        while (p < url.size()) {
            std::size_t sep = url.find_first_of("?&#", p);
            if (sep == std::string_view::npos) {
                out.append(url.substr(p));
                break;
            }
            out.append(url.substr(p, sep + 1 - p));
            std::size_t name_end = url.find_first_of("=&#", sep + 1);
            if (name_end == std::string_view::npos || url[name_end] != '=') {
                p = sep + 1;
                continue;
            }
            std::string_view name = url.substr(sep + 1, name_end - sep - 1);
            std::size_t value_end = url.find_first_of("&#", name_end + 1);
            if (value_end == std::string_view::npos) value_end = url.size();
            std::string_view value = url.substr(name_end + 1, value_end - name_end - 1);
            out.append(name);
            out.push_back('=');
            bool flag = value.empty() || value == "true" || value == "false";
            out.append(secret_parameter(name) && !flag ? REDACTED : value);
            p = value_end;
        }
        i = end;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

bool logged_in_from(std::string_view output) {
    const auto value = platform_json::parse_tree(engine_core::trim_space(output));
    if (!value) return false;
    const TextValue* logged_in = platform_json::member(*value, "loggedIn");
    return logged_in && logged_in->kind() == TextValue::Kind::Bool && logged_in->boolean();
}

// Signed in, by the program's own status; false when it is missing or cannot be run.
bool ask_logged_in(const AuthState& state) {
    auto program = discover_claude(state.claude_binary);
    if (!program) return false;
    auto output = run_capture(*program, {"auth", "status", "--json"});
    return output && logged_in_from(*output);
}

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

constexpr std::string_view NO_TERMINAL =
    "der Claude-Login über ein Pseudo-Terminal ist nur unter Linux verfügbar";

struct SpawnFailure {
    std::string message;  // for the page
    std::string detail;   // for the log
};

// The login program on a new terminal whose other end is kept here; the child gets a session
// of its own with that terminal as its controlling one.
engine_core::Result<PendingLogin, SpawnFailure> spawn_on_terminal(const fs::path& program,
                                                                  const std::vector<std::string>& args) {
    // Without a terminal to give it, the login cannot run at all: the fixed refusal.
    auto no_terminal = [](int error) {
        return std::unexpected(SpawnFailure{std::string(NO_TERMINAL),
                                            std::string(NO_TERMINAL) + " (" + system_text(error) + ")"});
    };
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return no_terminal(errno);
    char name[256];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        int e = errno;
        ::close(master);
        return no_terminal(e);
    }
    if (int e = ::ptsname_r(master, name, sizeof name); e != 0) {
        ::close(master);
        return no_terminal(e);
    }
    // Wide enough that the sign-in address is printed on one line.
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 500;
    ::ioctl(master, TIOCSWINSZ, &size);

    ChildStart start;
    start.program = program;
    start.args = args;
    start.leader = ChildStart::Leader::Session;
    // Opened after the new session is made, so it becomes the session's controlling terminal.
    start.streams[0].open = name;
    start.streams[0].flags = O_RDWR;
    start.streams[1].fd = 0;
    start.streams[2].fd = 0;
    const std::string program_text = program.string();
    auto spawned = child_groups().spawn(start);
    if (!spawned) {
        ::close(master);
        std::string text = "cannot run " + engine_core::lossy_utf8(program_text) + ": " +
                           system_text(spawned.error().value());
        return std::unexpected(SpawnFailure{text, text});
    }
    const pid_t pid = *spawned;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    PendingLogin login;
    login.pid = pid;
    login.terminal_fd = master;
    return login;
}

// Exited, seen without reaping (the group id stays the child's until it is killed and reaped).
bool has_exited(const PendingLogin& login) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(login.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == login.pid;
}

// Reads what the terminal gives until the child has ended and its output is drained, the
// output has paused for `quiet` after something came, or `limit` has passed.
std::string read_terminal(const PendingLogin& login, std::chrono::milliseconds limit,
                          std::optional<std::chrono::milliseconds> quiet) {
    std::string out;
    const auto deadline = Clock::now() + limit;
    auto last = Clock::now();
    bool exited = false;
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) break;
        if (quiet && !out.empty() && now - last >= *quiet) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{login.terminal_fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, exited ? 0 : 50)));
        if (n < 0 && errno != EINTR) break;
        bool ended = false;
        if (n > 0) {
            char buffer[4096];
            for (;;) {
                ssize_t got = ::read(login.terminal_fd, buffer, sizeof buffer);
                if (got > 0) {
                    out.append(buffer, static_cast<std::size_t>(got));
                    last = Clock::now();
                    continue;
                }
                if (got < 0 && errno == EINTR) continue;
                // EIO: every holder of the terminal's other end has closed it.
                ended = got == 0 || errno != EAGAIN;
                break;
            }
        }
        if (ended) break;
        if (exited && n == 0) break;
        if (!exited) exited = has_exited(login);
    }
    return out;
}

// Writes all of `bytes` by the deadline; the rest is dropped when the program stops reading.
void write_terminal(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty() && Clock::now() < deadline) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
}

struct CodeReq {
    std::string code;
};

const platform_json::Record<CodeReq>& code_req_record() {
    static const platform_json::Record<CodeReq> record{
        "CodeReq", {platform_json::required("code", &CodeReq::code)}, {.skip_unknown_fields = true}};
    return record;
}

bool has_control_character(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// Kills the login `serial` once its time is up, if it is still the pending one.
void watch(std::weak_ptr<AuthState> weak, std::uint64_t serial, std::chrono::milliseconds lifetime) {
    std::thread([weak = std::move(weak), serial, lifetime] {
        std::this_thread::sleep_for(lifetime);
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->pending_login_lock);
        if (state->pending_login && state->pending_login->serial == serial) {
            state->pending_login->end();
            state->pending_login.reset();
            log_line("auth-start: the pending login was left too long and has been ended");
        }
    }).detach();
}

}  // namespace

engine_core::Result<std::string, std::string> run_capture(const fs::path& program,
                                                          const std::vector<std::string>& args) {
    auto run = run_child(program, args, std::nullopt);
    if (!run)
        return std::unexpected("cannot run " + engine_core::lossy_utf8(program.string()) + ": " +
                               run.error().message());
    return engine_core::lossy_utf8(run->out);
}

void kill_pending(AuthState& state) {
    std::lock_guard lock(state.pending_login_lock);
    if (!state.pending_login) return;
    state.pending_login->end();
    state.pending_login.reset();
}

std::string redact_login_output(std::string_view text, std::string_view code) {
    std::string out = replace_all(text, code, REDACTED);
    out = redact_keys(out);
    return redact_urls(out);
}

Reply auth_status(AuthState& state) {
    {
        std::lock_guard lock(state.pending_login_lock);
        if (state.pending_login && has_exited(*state.pending_login)) {
            state.pending_login->end();
            state.pending_login.reset();
        }
    }
    auto program = discover_claude(state.claude_binary);
    if (!program)
        return json_reply(
            200,
            json_object({{"available", TextValue::of_bool(false)},
                         {"loggedIn", TextValue::of_bool(false)},
                         {"message", text_value("Claude Code (claude) wurde nicht gefunden. Installiere "
                                                "es, dann kannst du dich hier mit deinem Abo anmelden.")}}));
    auto output = run_capture(*program, {"auth", "status", "--json"});
    if (!output)
        return json_reply(200, json_object({{"available", TextValue::of_bool(true)},
                                            {"loggedIn", TextValue::of_bool(false)},
                                            {"message", text_value(output.error())}}));
    return json_reply(200, json_object({{"available", TextValue::of_bool(true)},
                                        {"loggedIn", TextValue::of_bool(logged_in_from(*output))}}));
}

Reply auth_start(const std::shared_ptr<AuthState>& state) {
    auto program = discover_claude(state->claude_binary);
    if (!program) return refused(200, "Claude Code (claude) wurde nicht gefunden.");
    kill_pending(*state);
    log_line("auth-start: spawning `claude auth login --claudeai` on a pty");
    auto login = spawn_on_terminal(*program, {"auth", "login", "--claudeai"});
    if (!login) {
        log_line("auth-start: FAILED: " + login.error().detail);
        return refused(200, login.error().message);
    }
    login->serial = ++state->login_serial;
    // The sign-in address the person has to open comes first; it is read before the login is
    // stored, so the terminal is never read by two requests at once.
    std::string output = redact_login_output(engine_core::lossy_utf8(
        read_terminal(*login, state->login_times.first_output, state->login_times.quiet)));
    {
        // A login started meanwhile by another request is replaced: at most one is pending.
        std::lock_guard lock(state->pending_login_lock);
        if (state->pending_login) state->pending_login->end();
        state->pending_login = *login;
    }
    watch(state, login->serial, state->login_times.lifetime);
    TextValue url = TextValue::of_unit();
    if (std::size_t at = output.find("https://"); at != std::string::npos) {
        std::size_t end = at;
        while (end < output.size() && !is_space(output[end])) ++end;
        url = text_value(output.substr(at, end - at));
    }
    return json_reply(
        200, json_object(
                 {{"message",
                   text_value("Anmeldung gestartet: öffne die Adresse, melde dich an und füge den Code ein")},
                  {"ok", TextValue::of_bool(true)},
                  {"output", text_value(tail(engine_core::trim_space(output), 1200))},
                  {"url", std::move(url)}}));
}

Reply auth_code(std::string_view body, AuthState& state) {
    platform_json::JsonReader reader(body);
    auto request = code_req_record().read(reader);
    if (request) {
        if (auto end = reader.finish(); !end) request = std::unexpected(end.error());
    }
    if (!request) return refused(400, "erwartet {code}: " + request.error().to_text());
    const std::string code(engine_core::trim_space(request->code));
    if (code.empty()) return refused(400, "der Code ist leer");
    // Typed into a terminal, a control character would act instead of being read: a line end
    // would cut the code short, others would signal the login program.
    if (has_control_character(code)) return refused(400, "der Code enthält Steuerzeichen");

    std::optional<PendingLogin> login;
    {
        std::lock_guard lock(state.pending_login_lock);
        login.swap(state.pending_login);
    }
    if (!login) return refused(409, "keine Anmeldung offen; starte die Anmeldung neu");

    log_line("auth-code: feeding a " + std::to_string(characters(code)) + "-char code to the login");
    const auto deadline = Clock::now() + state.login_times.after_code;
    write_terminal(login->terminal_fd, code + "\r", deadline);
    std::string raw = read_terminal(*login, state.login_times.after_code, std::nullopt);
    login->end();

    std::string redacted = redact_login_output(engine_core::lossy_utf8(raw), code);
    std::string_view trimmed = engine_core::trim_space(redacted);
    log_line("auth-code: login output after code (" + std::to_string(raw.size()) + " bytes):\n" +
             tail(trimmed, 1200));
    bool logged_in = ask_logged_in(state);
    log_line(std::string("auth-code: auth status loggedIn=") + (logged_in ? "true" : "false"));
    if (logged_in)
        return json_reply(200, json_object({{"loggedIn", TextValue::of_bool(true)},
                                            {"message", text_value("angemeldet")},
                                            {"ok", TextValue::of_bool(true)}}));
    std::string said = tail(trimmed, 300);
    std::string message =
        said.empty()
            ? "Anmeldung nicht bestätigt. Der Code war vermutlich abgelaufen; starte die Anmeldung neu "
              "und füge den Code zügig ein."
            : "Anmeldung nicht bestätigt (Code evtl. abgelaufen; neu anmelden und zügig einfügen). "
              "Claude meldete: " +
                  said;
    return json_reply(200, json_object({{"loggedIn", TextValue::of_bool(false)},
                                        {"message", text_value(message)},
                                        {"ok", TextValue::of_bool(false)}}));
}

Reply auth_logout(AuthState& state) {
    kill_pending(state);
    auto program = discover_claude(state.claude_binary);
    if (!program) return refused(200, "Claude Code nicht gefunden.");
    auto output = run_capture(*program, {"auth", "logout"});
    if (!output) return refused(200, output.error());
    return json_reply(200, json_object({{"ok", TextValue::of_bool(true)}}));
}

Reply auth_new(AuthState& state) {
    if (state.session_file) {
        std::error_code ignored;
        fs::remove(*state.session_file, ignored);
    }
    std::lock_guard lock(state.session_id_lock);
    state.session_id.reset();
    return json_reply(200, json_object({{"ok", TextValue::of_bool(true)}}));
}

}  // namespace engine_editor
