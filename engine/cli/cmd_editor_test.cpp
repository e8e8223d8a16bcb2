/*
 * Tests the editor command on two levels. The option checks call its functions in this process,
 * while the start, stop and refusal tests spawn the built engine program and read its output
 * through pipes. Tests that need a running service bind port 0 and take the real port from the
 * JSON line, which also marks the moment from which connections and signals may be sent. The
 * helpers for lines, replies and exit codes give up after a time limit; read_all has none and
 * relies on the child ending.
 */
#include "engine/cli/cmd_editor.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "build_paths.hpp"
#include "engine/editor/service.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/loopback.hpp"
#include "engine/test_support/temp_dir.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// inherits the environment of the test.
extern char** environ;

namespace engine_cli {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::TempDir;

// The baseline has a valid address and no token choice at all, so a test sets just the options it
// examines.
Editor options(std::string bind = "127.0.0.1:8310") {
    Editor e;
    e.bind = std::move(bind);
    e.project = ".";
    return e;
}

TEST(EditorCommand, ChecksTheAddressBeforeTheToken) {
    Editor e = options("localhost:8310");
    // With a valid token in place, the address is the one thing left to refuse; a host name does
    // not count as an address here.
    e.token = "t";
    auto r = cmd_editor::editor_options(e);
    EXPECT_THAT(
        r, FailsWith(ErrorCode::INVALID_ARGUMENT,
                     "--bind \"localhost:8310\" is not a host:port address: invalid socket address syntax"));
    EXPECT_THAT(r, HasHint("write something like 127.0.0.1:8310"));
    e = options("localhost:8310");  // no token either: the address still speaks first
    EXPECT_THAT(cmd_editor::editor_options(e), HasHint("write something like 127.0.0.1:8310"));
}

TEST(EditorCommand, SettlesTheToken) {
    TempDir dir("editor-cmd");
    const auto spaces = dir.write("spaces", "   \n");
    const auto good = dir.write("good", "  a b\n");
    // The byte e9 opens a three-byte UTF-8 sequence, but the file ends right after it, so the
    // content is not valid UTF-8.
    const auto latin1 = dir.write("latin1", "caf\xe9");
    // An empty message marks a case that must succeed, and settled is then the expected token,
    // with none meaning no token. Otherwise message and hint describe the refusal.
    struct Case {
        std::optional<std::string> token;
        std::optional<std::filesystem::path> file;
        bool no_token;
        std::optional<std::string> settled;
        std::string message;
        std::optional<std::string> hint;
    };
    const std::string hint = "the token guards every /api request; it may not be empty";
    // The token " " stays as given, while the file content "  a b\n" is trimmed to "a b". The case
    // with both options names a missing file, so it also shows that the refusal comes before any
    // read.
    const Case cases[] = {
        {{}, {}, true, {}, "", {}},
        {"x", {}, false, "x", "", {}},
        {" ", {}, false, " ", "", {}},
        {{}, good, false, "a b", "", {}},
        {{},
         {},
         false,
         {},
         "the editor needs a token: an unauthenticated editor is a remote file-write hole",
         "pass --token <value>, --token-file <path>, or --no-token if something in front already "
         "authenticates the "
         "caller"},
        {"x", dir / "missing", false, {}, "give either --token or --token-file, not both", {}},
        {"", {}, false, {}, "--token is empty", hint},
        {{}, spaces, false, {}, "the token file is empty", hint},
        {{},
         dir / "missing",
         false,
         {},
         "cannot read --token-file " + (dir / "missing").string() + ": No such file or directory",
         {}},
        {{},
         latin1,
         false,
         {},
         "cannot read --token-file " + latin1.string() + ": stream did not contain valid UTF-8",
         {}},
    };
    for (const Case& c : cases) {
        Editor e = options();
        e.token = c.token;
        e.token_file = c.file;
        e.no_token = c.no_token;
        auto r = cmd_editor::settle_token(e);
        if (c.message.empty()) {
            ASSERT_TRUE(r) << r.error().to_text();
            EXPECT_EQ(*r, c.settled);
            continue;
        }
        // The table has no column for the code; it follows from the message. The read failures
        // start with "cannot read", so a new case of that kind has to keep this wording.
        ErrorCode code =
            c.message.starts_with("cannot read") ? ErrorCode::IO_READ_FAILED : ErrorCode::INVALID_ARGUMENT;
        EXPECT_THAT(r, FailsWith(code, c.message));
        if (c.hint) {
            EXPECT_THAT(r, HasHint(*c.hint));
        } else {
            // A case without a hint checks that none is attached, rather than leaving it open.
            EXPECT_FALSE(r.error().hint) << c.message;
        }
    }
}

// Runs the engine program with the arguments; its standard output and error come back on pipes.
struct Child {
    // The caller owns both descriptors and the process: it has to close out and err and wait for
    // pid.
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// In each pair, index 0 is the read end kept by the test and index 1 the write end given to the
// child.
Child spawn(const std::vector<std::string>& args) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in the order they were added: the write ends become standard
    // output and error, then the read ends are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv;
    std::string program = ENGINE_PROGRAM;
    argv.push_back(program.data());
    // posix_spawn wants pointers to mutable characters, so the arguments are copied. The pointers
    // lead into program and copy, which must stay alive and unchanged until the call has returned.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child c;
    EXPECT_EQ(posix_spawn(&c.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    // The write ends are closed in the parent next. If it kept one open, read_all would never see
    // the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    c.out = out[0];
    c.err = err[0];
    return c;
}

// Reads byte by byte so that nothing after the newline is consumed. The 20 second limit applies to
// each byte, not to the line; on timeout, end of file or error the text so far is returned, and
// the newline is never part of it.
std::string read_line(int fd) {
    std::string line;
    char ch;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0 && ::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

// Returns when no process holds the write end any more, so the child must have ended or be about
// to end by itself. A read error also ends the loop, since n is signed and becomes -1.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The page line depends on whether this build has built the web page.
std::string page_line() {
    const auto dir = engine_editor::default_static_dir();
    return dir ? "serving the web UI from " + dir->string() + "\n"
               : std::string("serving the built-in page (no web/dist found)\n");
}

TEST(EditorCommand, StartsPrintsItsLinesAndStopsOnSigterm) {
    TempDir dir("editor-cmd");
    Child child =
        spawn({"--json", "editor", "--no-token", "--bind", "127.0.0.1:0", "--project", dir.path().string()});
    std::string line = read_line(child.out);
    const std::string prefix = R"({"auth":"unguarded","bind":"127.0.0.1:)";
    // This has to be an assertion that ends the test: the substr call below throws when the line
    // is shorter than the prefix.
    ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
    std::string port = line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size());
    EXPECT_EQ(line, prefix + port + R"(","status":"listening","wave":"E4"})");
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child has been reaped, so its end of the pipe is closed and the read finishes.
    std::string err = read_all(child.err);
    EXPECT_EQ(err,
              "the editor runs WITHOUT a token; it is reachable only on 127.0.0.1 and whatever sits in front "
              "of it is "
              "the only thing authenticating callers\n"
              "engine editor listening on http://127.0.0.1:" +
                  port + "\n" + page_line());
    ::close(child.out);
    ::close(child.err);
}

int connect_to(std::uint16_t port) {
    return engine_test_support::connect_loopback(port);
}

// One GET on its own connection; what came back before the server closed or the time ran out.
std::string get_within(std::uint16_t port, std::string_view target, std::chrono::milliseconds limit) {
    // The deadline is fixed once, before connecting, so a reply that arrives in many small pieces
    // cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int fd = connect_to(port);
    if (fd < 0) return "";
    // Connection: close asks the server to hang up after the reply, which ends the loop below
    // without using up the time.
    const std::string request = "GET " + std::string(target) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The count is tested first because poll takes a negative timeout as no timeout at all and
        // would wait forever.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

// Clients that send their request head one byte every 200 ms until they are ended, for a
// minute at most; `sending()` is true until the first of them has sent its last byte.
class Trickle {
public:
    Trickle(std::uint16_t port, int clients) {
        // The connections are opened before the thread starts, so they have all been attempted
        // when the constructor returns.
        for (int i = 0; i < clients; ++i) fds_.push_back(connect_to(port));
        thread_ = std::thread([this, port] {
            // The head lacks the blank line that ends it, so the request stays incomplete even
            // after the last byte. With a five-digit port it is 257 bytes long, which at 200 ms
            // each takes about 51 seconds: longer than the 30 seconds the test allows for its
            // plain request, and within the minute.
            const std::string head = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                     "\r\nX-Slow: " + std::string(200, 'a');
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            for (std::size_t at = 0; at < head.size() && !stop_ && std::chrono::steady_clock::now() < end;
                 ++at) {
                // Each round sends the same byte to every client. MSG_NOSIGNAL turns a connection
                // closed by the service into an error, which is ignored, instead of a SIGPIPE that
                // would end the test program.
                for (int fd : fds_) (void)::send(fd, head.data() + at, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            // Reached on every way out of the loop, so false can also mean that the time ran out
            // or the object is being destroyed.
            sending_ = false;
        });
    }
    bool sending() const { return sending_; }
    ~Trickle() {
        // The order matters: the thread must have ended before the descriptors are closed, or it
        // could send on a number that has since been reused. The join may take one sleep of 200
        // ms.
        stop_ = true;
        thread_.join();
        for (int fd : fds_) ::close(fd);
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{true};
    std::thread thread_;
};

// The exit status, or -1 when the child has not ended within the time.
int wait_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// More clients than the service has workers, each sending its request a byte at a time, must not
// keep a plain request from its answer, nor a stop signal from ending the service.
TEST(EditorCommand, SlowClientsHoldNoWorkerAndAStopSignalStillEndsTheService) {
    // A child can be stopped only once, so each signal gets a fresh service.
    for (int signal : {SIGTERM, SIGINT}) {
        TempDir dir("editor-cmd");
        Child child = spawn(
            {"--json", "editor", "--no-token", "--bind", "127.0.0.1:0", "--project", dir.path().string()});
        const std::string line = read_line(child.out);
        const std::string prefix = R"({"auth":"unguarded","bind":"127.0.0.1:)";
        ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
        // stoi stops at the closing quote, so the rest of the JSON line does no harm.
        const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
        {
            // The object lives until the end of this block, so the service has to stop while six
            // unfinished requests are still open.
            Trickle slow(port, 6);
            // Gives each slow client time for about three bytes, so their requests have begun
            // before the plain one arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            // Answered while every slow client is still sending its head: none holds a worker.
            const std::string reply = get_within(port, "/api/health", std::chrono::seconds(30));
            EXPECT_TRUE(slow.sending()) << "answered only once the slow clients were done";
            EXPECT_EQ(reply.substr(0, 13), "HTTP/1.1 200 ") << signal << ": " << reply;
            EXPECT_NE(reply.find(R"("status":"ok")"), std::string::npos) << reply;
            ASSERT_EQ(::kill(child.pid, signal), 0);
            const int status = wait_within(child.pid, std::chrono::seconds(30));
            EXPECT_EQ(status, 0) << "signal " << signal;
            // A negative status means the child is still running; it is killed and reaped so that
            // it does not outlive the test.
            if (status < 0) {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, nullptr, 0);
            }
        }
        ::close(child.out);
        ::close(child.err);
    }
}

TEST(EditorCommand, RefusesAnOpenAddressWithoutTheNoTokenWarning) {
    Child child = spawn({"serve", "--no-token", "--bind", "0.0.0.0:8310"});
    int status = 0;
    // Reading comes before waiting: it drains the pipe, so the child cannot block on a full one,
    // and it ends when the child does.
    std::string err = read_all(child.err);
    ::waitpid(child.pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_THAT(err, ::testing::HasSubstr("the editor binds loopback only, not 0.0.0.0:8310"));
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("WITHOUT a token")));
    ::close(child.out);
    ::close(child.err);
}

}  // namespace
}  // namespace engine_cli
