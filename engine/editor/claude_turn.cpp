// The turn itself: its work folder, the program as a child in a process group of its own, the
// forwarding of its output, the time limit, and the thread it all runs on.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "engine/core/text.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/claude.hpp"
#include "engine/editor/claude_guard.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/post_turn.hpp"
#include "engine/project/path_text.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::claude {

namespace {

namespace fs = std::filesystem;
using platform_json::json_object;
using platform_json::TextValue;
using Clock = std::chrono::steady_clock;

// How long output is still read after the program has ended, from what it left running.
constexpr std::chrono::milliseconds AFTER_EXIT{500};
// How long a stopped program gets to end before its group is killed.
constexpr std::chrono::milliseconds STOP_GRACE{1000};

std::string lossy_path(const fs::path& path) {
    return engine_project::lossy_utf8(path.string());
}

std::error_code errno_code() {
    return {errno, std::generic_category()};
}

void error_event(int out, std::string message) {
    (void)emit(out, json_object({{"event", TextValue::of_text("error")},
                                 {"kind", TextValue::of_text("editor")},
                                 {"message", TextValue::of_text(std::move(message))}}));
}

void close_child_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes to a child or a page that stopped reading fail with EPIPE; the signal is held for the
// turn and taken back at its end instead of ending the service.
class HeldSigpipe {
public:
    HeldSigpipe() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~HeldSigpipe() {
        if (!sigismember(&old_, SIGPIPE)) {
            timespec zero{};
            while (sigtimedwait(&set_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    HeldSigpipe(const HeldSigpipe&) = delete;
    HeldSigpipe& operator=(const HeldSigpipe&) = delete;

private:
    sigset_t set_, old_;
};

// The turn's private folder, removed with what is in it on every way out of the turn.
class WorkDir {
public:
    static engine_core::Result<WorkDir, std::error_code> create() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) return std::unexpected(ec);
        std::string pattern = (base / "engine-editor-claude-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return std::unexpected(errno_code());  // 0700, made new
        return WorkDir(fs::path(pattern));
    }
    WorkDir(WorkDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    WorkDir& operator=(WorkDir&&) = delete;
    ~WorkDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    explicit WorkDir(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

engine_core::Result<void, std::error_code> write_new(const fs::path& path, std::string_view text,
                                                     mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno_code());
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto e = n < 0 ? errno_code() : std::make_error_code(std::errc::io_error);
            ::close(fd);
            return std::unexpected(e);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return std::unexpected(errno_code());
    return {};
}

// The assistant program as a child of the turn, in a process group of its own. Whatever way the
// turn leaves, the group goes with it: a child still running when this is destroyed (a fault in
// the turn) is killed with everything it started.
class TurnChild {
public:
    static engine_core::Result<TurnChild, std::error_code> spawn(const fs::path& program,
                                                                 const std::vector<std::string>& args,
                                                                 const fs::path& cwd) {
        TurnChild c;
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        auto close_all = [&] {
            for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) close_child_fd(*fd);
        };
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            auto e = errno_code();
            close_all();
            return std::unexpected(e);
        }
        ChildStart start;
        start.program = program;
        start.args = args;
        start.streams[0].fd = in[0];
        start.streams[1].fd = out[1];
        start.streams[2].fd = err[1];
        start.working_dir = cwd;
        auto spawned = child_groups().spawn(start);
        close_child_fd(in[0]);
        close_child_fd(out[1]);
        close_child_fd(err[1]);
        if (!spawned) {
            close_all();
            return std::unexpected(spawned.error());
        }
        c.pid_ = *spawned;
        c.in = in[1];
        c.out = out[0];
        c.err = err[0];
        for (int fd : {c.in, c.out, c.err}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return c;
    }

    TurnChild(TurnChild&& o) noexcept : in(o.in), out(o.out), err(o.err), pid_(o.pid_) {
        o.in = o.out = o.err = -1;
        o.pid_ = -1;
    }
    TurnChild& operator=(TurnChild&&) = delete;
    ~TurnChild() {
        close_child_fd(in);
        close_child_fd(out);
        close_child_fd(err);
        if (pid_ > 0) (void)reap(true);
    }

    // Seen without reaping, so that the group's id cannot pass to another process before the
    // group is killed.
    bool has_ended() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Asks the group to end, then kills what is left of it after the grace time.
    void stop() {
        ::kill(-pid_, SIGTERM);
        const auto until = Clock::now() + STOP_GRACE;
        while (!has_ended() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Kills whatever is left of the group and reaps the child: its exit status, or nothing when it
    // ended by a signal or waiting failed.
    std::optional<int> reap(bool kill_first) {
        if (kill_first) ::kill(-pid_, SIGKILL);
        // Waited for without reaping first, so that what it left running can still be killed while
        // the group id is ours.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        child_groups().forget(pid_);
        ::kill(-pid_, SIGKILL);
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (got < 0 || !WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

    int in = -1, out = -1, err = -1;

private:
    TurnChild() = default;
    pid_t pid_ = -1;
};

struct Forwarder {
    int out;
    AuthState& auth;
    std::vector<std::string> edited;

    void line(std::string_view text) {
        if (engine_core::trim_space(text).empty()) return;
        std::optional<TextValue> parsed = read_output_line(text);
        if (!parsed) {
            (void)emit(out, json_object({{"kind", TextValue::of_text("claude_text")},
                                         {"text", TextValue::of_text(engine_core::lossy_utf8(text))}}));
            return;
        }
        TextValue& value = *parsed;
        const TextValue* id = platform_json::member(value, "session_id");
        if (id && platform_json::is_string(*id) && !id->text().empty()) remember(id->text());
        collect_edited_paths(value, edited);
        TextValue event = TextValue::of_map();
        event.add_entry(TextValue::of_text("event"), std::move(value));
        event.add_entry(TextValue::of_text("kind"), TextValue::of_text("claude"));
        (void)emit(out, event);
    }

    // The session file is replaced whole and kept private to its owner.
    void remember(const std::string& id) { auth.remember_session(id); }
};

// Splits output into lines at line feeds, a carriage return before one dropped.
class Lines {
public:
    template <class F>
    void feed(std::string_view bytes, F&& on_line) {
        pending_.append(bytes);
        std::size_t start = 0, nl;
        while ((nl = pending_.find('\n', start)) != std::string::npos) {
            std::size_t end = nl > start && pending_[nl - 1] == '\r' ? nl - 1 : nl;
            on_line(std::string_view(pending_).substr(start, end - start));
            start = nl + 1;
        }
        pending_.erase(0, start);
    }
    template <class F>
    void finish(F&& on_line) {
        if (!pending_.empty()) on_line(std::string_view(pending_));
        pending_.clear();
    }

private:
    std::string pending_;
};

struct Talk {
    std::string stderr_text;
    bool timed_out = false;
};

// Feeds the prompt, forwards standard output line by line and keeps standard error, all in one
// loop, so that a program that writes before it reads cannot stall the turn; until the program
// has ended and its output is closed, or the time limit has passed.
Talk talk(TurnChild& child, std::string_view prompt, Forwarder& forward, std::chrono::milliseconds timeout) {
    Talk t;
    Lines lines;
    auto on_line = [&](std::string_view l) { forward.line(l); };
    std::size_t written = 0;
    if (prompt.empty()) close_child_fd(child.in);
    const auto deadline = Clock::now() + timeout;
    std::optional<Clock::time_point> ended_at;
    char buffer[8192];
    while (!ended_at || child.out >= 0 || child.err >= 0) {
        const auto now = Clock::now();
        if (now >= deadline) {
            t.timed_out = !ended_at;
            break;
        }
        if (ended_at && now - *ended_at > AFTER_EXIT) break;
        enum Which { OUT, ERR, IN };
        std::vector<pollfd> fds;
        std::vector<Which> which;
        if (child.out >= 0) fds.push_back({child.out, POLLIN, 0}), which.push_back(OUT);
        if (child.err >= 0) fds.push_back({child.err, POLLIN, 0}), which.push_back(ERR);
        if (child.in >= 0) fds.push_back({child.in, POLLOUT, 0}), which.push_back(IN);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 50)));
        if (n < 0 && errno != EINTR) break;
        for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            if (which[i] == IN) {
                ssize_t w = ::write(child.in, prompt.data() + written, prompt.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == prompt.size())
                    close_child_fd(child.in);
                continue;
            }
            int& fd = which[i] == OUT ? child.out : child.err;
            ssize_t r = ::read(fd, buffer, sizeof buffer);
            if (r > 0) {
                std::string_view got(buffer, static_cast<std::size_t>(r));
                if (which[i] == OUT) {
                    lines.feed(got, on_line);
                } else {
                    t.stderr_text.append(got);
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                close_child_fd(fd);
            }
        }
        if (!ended_at && child.has_ended()) ended_at = Clock::now();
    }
    lines.finish(on_line);
    if (!engine_core::is_valid_utf8(t.stderr_text)) t.stderr_text.clear();
    return t;
}

void turn_thread(int out, std::string body, ClaudeConfig config, std::shared_ptr<AuthState> auth) {
    HeldSigpipe held;
    try {
        run_turn(out, body, config, *auth);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the Claude turn panicked: %s\n", e.what());
        error_event(out, "the Claude turn panicked; see the editor log");
    } catch (...) {
        std::fprintf(stderr, "the Claude turn panicked\n");
        error_event(out, "the Claude turn panicked; see the editor log");
    }
    // Counted down before the stream ends, so that a page that starts the next turn on "done"
    // finds the place free.
    auth->turn_ended();
    ::close(out);
}

}  // namespace

void run_turn(int out, std::string_view body, const ClaudeConfig& config, AuthState& auth) {
    HeldSigpipe held;
    auto request = read_request(body);
    if (!request) return error_event(out, "the request body is not {prompt, path?}: " + request.error());
    if (engine_core::trim_space(request->prompt).empty()) return error_event(out, "the prompt is empty");

    auto program = discover_claude(config.claude_binary);
    if (!program) {
        (void)emit(
            out,
            json_object(
                {{"binary", TextValue::of_text(config.claude_binary ? lossy_path(*config.claude_binary)
                                                                    : std::string("claude"))},
                 {"event", TextValue::of_text("unavailable")},
                 {"kind", TextValue::of_text("editor")},
                 {"message", TextValue::of_text("Claude Code (claude) wurde nicht gefunden. Installiere es "
                                                "und melde dich mit deinem Abo an, dann steht die "
                                                "Claude-Hilfe im Editor bereit.")}}));
        return;
    }

    auto work = WorkDir::create();
    if (!work)
        return error_event(
            out, "cannot create a secure work dir for the Claude guardrails: " + work.error().message());
    const fs::path hook = work->path() / "deny-hook.sh";
    const fs::path settings = work->path() / "settings.json";
    // The hook runs through its "#!/bin/sh" line, so it is its owner's to execute.
    if (auto w = write_new(hook, deny_hook_script({config.root, work->path(), auth.session_file}), 0700); !w)
        return error_event(out,
                           "cannot write the deny hook " + lossy_path(hook) + ": " + w.error().message());
    if (auto w = write_new(settings, settings_json(hook), 0600); !w)
        return error_event(
            out, "cannot write the settings file " + lossy_path(settings) + ": " + w.error().message());

    std::optional<std::string> engine_context;
    if (config.engine_context) engine_context = read_context(*config.engine_context);
    TurnPlan plan = plan_turn(*request, config.root, engine_context);

    std::optional<std::string> session_id;
    {
        std::lock_guard lock(auth.session_id_lock);
        session_id = auth.session_id;
    }
    const auto args = claude_arguments(config.root, settings, session_id, plan.system_prompt);

    std::vector<TextValue> flags;
    for (const std::string& arg : args) flags.push_back(TextValue::of_text(arg));
    (void)emit(
        out,
        json_object(
            {{"binary", TextValue::of_text(lossy_path(*program))},
             {"cwd", TextValue::of_text(lossy_path(config.root))},
             {"deny", TextValue::of_seq()},
             {"engine_context",
              platform_json::text_or_null(
                  config.engine_context ? std::optional(lossy_path(*config.engine_context)) : std::nullopt)},
             {"engine_context_bytes",
              plan.system_prompt ? TextValue::of_unsigned(plan.system_prompt->size()) : TextValue::of_unit()},
             {"event", TextValue::of_text("start")},
             {"flags", TextValue::of_seq(std::move(flags))},
             {"focus", TextValue::of_text(plan.focus)},
             {"hook_path", TextValue::of_text(lossy_path(hook))},
             {"kind", TextValue::of_text("editor")},
             {"permission_mode", TextValue::of_text("acceptEdits")},
             {"prompt_via", TextValue::of_text("stdin")},
             {"resumed", TextValue::of_bool(session_id.has_value())},
             {"settings_path", TextValue::of_text(lossy_path(settings))}}));

    auto child = TurnChild::spawn(*program, args, config.root);
    if (!child)
        return error_event(out, "cannot run " + lossy_path(*program) + ": " + child.error().message());

    Forwarder forward{out, auth, {}};
    Talk talk_result = talk(*child, plan.prompt, forward, config.timeout);
    if (talk_result.timed_out) {
        child->stop();
        error_event(out, "the Claude turn was stopped after " +
                             std::to_string(
                                 std::chrono::duration_cast<std::chrono::seconds>(config.timeout).count()) +
                             " s: it ran longer than the editor allows");
    }
    // Still running only when reading its output failed: it is not waited for then.
    std::optional<int> exit_code = child->reap(talk_result.timed_out || !child->has_ended());
    post_turn(out, config.root, forward.edited, talk_result.stderr_text, exit_code);
}

engine_core::Result<int, std::error_code> start_stream(std::string body, ClaudeConfig config,
                                                       std::shared_ptr<AuthState> auth) {
    std::size_t running = auth->running_turns.load();
    do {
        if (running >= MAX_TURNS)
            return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    } while (!auth->running_turns.compare_exchange_weak(running, running + 1));
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) {
        auth->turn_ended();
        return std::unexpected(errno_code());
    }
    try {
        std::thread(turn_thread, p[1], std::move(body), std::move(config), auth).detach();
    } catch (const std::system_error& e) {
        ::close(p[0]);
        ::close(p[1]);
        auth->turn_ended();
        return std::unexpected(e.code());
    }
    return p[0];
}

}  // namespace engine_editor::claude
