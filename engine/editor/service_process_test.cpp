// The editor service as a user runs it: the engine program's `editor` command, spoken to over raw
// sockets, stopped with a signal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "build_paths.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/http_server.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/http_client.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

extern char** environ;

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::Connection;
using engine_test_support::read_whole;
using engine_test_support::TempDir;
using testing::eventually;
using Clock = std::chrono::steady_clock;

// `engine --json editor --no-token` on a port of the system's choice, with extra arguments and
// environment; its standard error goes to a file beside the project.
class EditorProcess {
public:
    EditorProcess(const fs::path& project, const fs::path& err_file, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv_text = {ENGINE_PROGRAM, "--json",      "editor",    "--no-token",
                                              "--bind",       "127.0.0.1:0", "--project", project.string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = env;
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv_text[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        // The listening line: {"auth":"unguarded","bind":"127.0.0.1:PORT",...}
        std::string line;
        char ch;
        pollfd p{out_, POLLIN, 0};
        while (::poll(&p, 1, 30000) > 0 && ::read(out_, &ch, 1) == 1 && ch != '\n') line += ch;
        const std::size_t at = line.find("127.0.0.1:");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) port_ = static_cast<std::uint16_t>(std::stoi(line.substr(at + 10)));
    }
    ~EditorProcess() {
        if (pid_ > 0 && wait_exit(std::chrono::seconds(0)) == NOT_ENDED) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    static constexpr int NOT_ENDED = -2;
    // The exit status (-1 for a signal), or NOT_ENDED when it did not end within `limit`.
    int wait_exit(std::chrono::seconds limit) {
        if (status_) return *status_;
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return NOT_ENDED;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *status_;
    }

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
    std::optional<int> status_;
};

std::string post_head(const EditorProcess& editor, std::string_view route, std::string_view framing) {
    return "POST /api/" + std::string(route) + " HTTP/1.1\r\nHost: " + editor.host() +
           "\r\nContent-Type: application/json\r\n" + std::string(framing) + "\r\n";
}

// Bodies that did not arrive whole, or are over the cap, never reach the files API: the file on
// disk keeps its text.
TEST(EditorProcess, WritesNoFileFromABodyThatIsCutOrTooLong) {
    TempDir dir("editor-process");
    dir.write("notes.txt", "old");
    EditorProcess editor(dir.path(), dir / "err.log", {}, {});
    ASSERT_NE(editor.port(), 0);
    const std::string body = R"({"path":"notes.txt","content":"cut"})";

    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    const Case cut[] = {
        {"announced 1000 bytes more",
         post_head(editor, "file", "Content-Length: " + std::to_string(body.size() + 1000) + "\r\n") + body,
         400},
        {"no last chunk",
         post_head(editor, "file", "Transfer-Encoding: chunked\r\n") + size + "\r\n" + body + "\r\n", 400},
    };
    for (const Case& c : cut) {
        Connection conn(editor.port());
        conn.send(c.bytes);
        conn.close_sending();
        auto reply = conn.read_reply();
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        EXPECT_EQ(dir.read("notes.txt"), "old") << c.name;
    }

    // Over the cap: a valid write of a long text, announced and sent whole.
    const std::string long_body =
        R"({"path":"notes.txt","content":")" + std::string(http::MAX_BODY, 'x') + R"("})";
    Connection conn(editor.port());
    conn.send(post_head(editor, "file", "Content-Length: " + std::to_string(long_body.size()) + "\r\n"));
    std::thread sender([&] { conn.send(long_body); });
    auto reply = conn.read_reply();
    sender.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(dir.read("notes.txt"), "old");

    // The same route takes a whole body.
    auto good = engine_test_support::request(editor.port(), "POST", "/api/file", {},
                                             R"({"path":"notes.txt","content":"new"})");
    EXPECT_EQ(good.status, 200) << good.body;
    EXPECT_EQ(dir.read("notes.txt"), "new");
}

// Entries whose type cannot be looked up through them (a link to nothing, a link to itself) are
// listed as the files they are, and the rest of the tree with them.
TEST(EditorProcess, TreeListsBrokenLinksAsFiles) {
    TempDir dir("editor-process");
    const fs::path root = fs::canonical(dir.path());
    dir.write("scenes/a.ron", "");
    dir.write("z.txt", "");
    fs::create_symlink(root / "nowhere", root / "scenes" / "dangling");
    fs::create_symlink(root / "loop", root / "loop");
    EditorProcess editor(root, root / "err.log", {}, {});
    ASSERT_NE(editor.port(), 0);

    auto reply = engine_test_support::request(editor.port(), "GET", "/api/tree");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto tree = nlohmann::json::parse(reply.body);
    std::vector<std::string> listed;
    std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& node) {
        for (const auto& child : node.value("children", nlohmann::json::array())) {
            listed.push_back(child["path"].get<std::string>() + ":" + child["kind"].get<std::string>());
            visit(child);
        }
    };
    visit(tree["root"]);
    EXPECT_THAT(listed,
                ::testing::UnorderedElementsAre("scenes:dir", "scenes/a.ron:file", "scenes/dangling:file",
                                                "loop:file", "err.log:file", "z.txt:file"));
    // Listed, but nothing to open.
    EXPECT_EQ(engine_test_support::request(editor.port(), "GET", "/api/file?path=scenes/dangling").status,
              404);
}

std::size_t count_lines(const fs::path& log, std::string_view prefix) {
    std::istringstream in(read_whole(log));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) ++n;
    return n;
}

std::vector<int> numbers_after(const fs::path& log, std::string_view prefix) {
    std::istringstream in(read_whole(log));
    std::vector<int> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(prefix)) continue;
        std::istringstream words(line.substr(prefix.size()));
        for (int n; words >> n;) out.push_back(n);
    }
    return out;
}

// Long work of every kind at once (two assistant turns, two playthrough runs and a third queued
// behind them, previews of a scene whose render never ends) leaves the short routes answered;
// a stop signal then ends the service within seconds, with every child's group, answers what
// waited 503 without starting it, and leaves no assistant work folder behind.
TEST(EditorProcess, LongWorkLeavesTheShortRoutesAnsweredAndAStopEndsIt) {
    TempDir dir("editor-process");
    TempDir work("editor-process-work");
    const fs::path root = fs::canonical(dir.path());
    dir.write("scenes/slow.ron", "wait:" + (work / "never").string());
    dir.write("run.ron", "whatever");
    dir.write("notes.txt", "old");
    const fs::path runs = work / "runs.log";
    const fs::path turns = work / "turns.log";
    work.write("scenario.txt", "hang\n");
    EditorProcess editor(root, work / "err.log",
                         {"--game-binary", TEST_GAME_PROGRAM, "--claude-binary", TEST_CLAUDE_PROGRAM},
                         {"EDITOR_TEST_GAME=hang", "EDITOR_TEST_RUNLOG=" + runs.string(),
                          "EDITOR_TEST_CLAUDE_SCENARIO=" + (work / "scenario.txt").string(),
                          "EDITOR_TEST_CLAUDE_RECORD=" + (work / "record.json").string(),
                          "EDITOR_TEST_CLAUDE_LOG=" + turns.string()});
    ASSERT_NE(editor.port(), 0);

    auto send_post = [&](std::string_view route, std::string_view body) {
        auto c = std::make_unique<Connection>(editor.port());
        c->send(post_head(editor, route, "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                std::string(body));
        return c;
    };
    std::vector<std::unique_ptr<Connection>> turn_streams, runs_started;
    for (int i = 0; i < 2; ++i) turn_streams.push_back(send_post("claude", R"({"prompt":"bau was"})"));
    for (int i = 0; i < 2; ++i) runs_started.push_back(send_post("szenario-run", R"({"path":"run.ron"})"));
    auto rendering = send_post("preview", R"({"path":"scenes/slow.ron","frame":1})");
    // A turn logs its record twice, the second time once its grandchild runs.
    ASSERT_TRUE(eventually([&] {
        return count_lines(runs, "hang ") == 2 && count_lines(runs, "shot ") == 1 &&
               count_lines(turns, "{") == 4;
    })) << read_whole(runs)
        << read_whole(turns);
    auto queued_run = send_post("szenario-run", R"({"path":"run.ron"})");
    // Of two previews waiting for the render, the older is answered at once, whichever came first.
    std::unique_ptr<Connection> previews[2] = {
        send_post("preview", R"({"path":"scenes/slow.ron","frame":2})"),
        send_post("preview", R"({"path":"scenes/slow.ron","frame":3})")};
    std::future<std::optional<engine_test_support::HttpReply>> replies[2];
    for (int i = 0; i < 2; ++i)
        replies[i] = std::async(std::launch::async, [&previews, i] { return previews[i]->read_reply(); });
    int first = -1;
    ASSERT_TRUE(eventually([&] {
        for (int i = 0; i < 2; ++i)
            if (replies[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready) first = i;
        return first >= 0;
    }));
    auto superseded = replies[first].get();
    ASSERT_TRUE(superseded);
    EXPECT_EQ(superseded->status, 409);
    EXPECT_EQ(superseded->body, R"({"status":"superseded"})");

    // None of the long work can end by itself, so an answer at all shows it did not wait for it.
    EXPECT_EQ(engine_test_support::request(editor.port(), "GET", "/api/health").status, 200);
    EXPECT_EQ(engine_test_support::request(editor.port(), "GET", "/api/file?path=notes.txt").status, 200);
    EXPECT_EQ(engine_test_support::request(editor.port(), "POST", "/api/validate", {},
                                           R"({"path":"notes.txt","content":"neu"})")
                  .status,
              200);
    EXPECT_EQ(count_lines(runs, "hang "), 2u);

    const auto stopped_at = Clock::now();
    ASSERT_EQ(::kill(editor.pid(), SIGTERM), 0);
    EXPECT_EQ(editor.wait_exit(std::chrono::seconds(30)), 0) << read_whole(work / "err.log");
    EXPECT_LT(Clock::now() - stopped_at, std::chrono::seconds(10));

    // What waited, and what ran and was ended by the stop: neither the script nor the scene is
    // at fault, so neither is answered as if it were.
    for (auto reply : {queued_run->read_reply(), replies[1 - first].get(), runs_started[0]->read_reply(),
                       runs_started[1]->read_reply(), rendering->read_reply()}) {
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 503);
        EXPECT_EQ(reply->body, R"({"error":"UNAVAILABLE","message":"the editor is stopping"})");
    }
    // What waited never started: two runs and one render, as before the stop.
    EXPECT_EQ(count_lines(runs, "hang "), 2u);
    EXPECT_EQ(count_lines(runs, "shot "), 1u);
    for (int pid : numbers_after(runs, "hang ")) EXPECT_TRUE(engine_test_support::process_gone(pid)) << pid;
    std::istringstream turn_lines(read_whole(turns));
    std::size_t folders = 0;
    for (std::string line; std::getline(turn_lines, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        EXPECT_TRUE(engine_test_support::process_gone(record["pid"].get<int>()));
        if (record.contains("grandchild")) {
            EXPECT_TRUE(engine_test_support::process_gone(record["grandchild"].get<int>()));
        }
        const auto& args = record["args"];
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--settings") {
                ++folders;
                EXPECT_FALSE(fs::exists(fs::path(args[i + 1].get<std::string>()).parent_path()));
            }
    }
    EXPECT_EQ(folders, 4u);
}

// A service that is killed outright, with no chance to stop its work, takes its children with it:
// a playthrough that would run on for a minute ends with the service.
TEST(EditorProcess, AChildEndsWhenTheServiceIsKilled) {
    TempDir dir("editor-process");
    TempDir work("editor-process-work");
    dir.write("run.ron", "whatever");
    const fs::path runs = work / "runs.log";
    EditorProcess editor(dir.path(), work / "err.log", {"--game-binary", TEST_GAME_PROGRAM},
                         {"EDITOR_TEST_GAME=hang", "EDITOR_TEST_RUNLOG=" + runs.string()});
    ASSERT_NE(editor.port(), 0);
    Connection run(editor.port());
    const std::string body = R"({"path":"run.ron"})";
    run.send(post_head(editor, "szenario-run", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
             body);
    ASSERT_TRUE(eventually([&] { return count_lines(runs, "hang ") == 1; })) << read_whole(runs);
    const std::vector<int> pids = numbers_after(runs, "hang ");
    ASSERT_EQ(pids.size(), 2u);

    ASSERT_EQ(::kill(editor.pid(), SIGKILL), 0);
    EXPECT_EQ(editor.wait_exit(std::chrono::seconds(30)), -1);
    EXPECT_TRUE(engine_test_support::process_gone(pids[0])) << "the playthrough outlived its service";
    ::kill(pids[0], SIGKILL);
    ::kill(pids[1], SIGKILL);  // the playthrough's own child is the playthrough's to end
}

// A service killed while it wrote leaves its temporary files; the next start removes them, and
// only them: a file another writer still holds, and names of another pattern, stay.
TEST(EditorProcess, AStartRemovesTheTemporaryFilesOfAKilledWrite) {
    TempDir dir("editor-process");
    TempDir work("editor-process-work");
    const fs::path root = fs::canonical(dir.path());
    const char* left[] = {".notes.txt.editor-tmp-a1b2c3", "scenes/.a.ron.editor-tmp-zz9zz9"};
    const char* kept[] = {
        ".notes.txt.editor-tmp", "notes.txt.editor-tmp-a1b2c3",       ".notes.txt.editor-tmp-ABCDEF",
        ".editor-tmp-a1b2c3",    "node_modules/.x.editor-tmp-a1b2c3", ".b.txt.editor-tmp-live00"};
    for (const char* name : left) dir.write(name, "half");
    for (const char* name : kept) dir.write(name, "half");
    // A write under way elsewhere holds its file locked.
    const int live = ::open((root / ".b.txt.editor-tmp-live00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    EditorProcess editor(root, work / "err.log", {}, {});
    ASSERT_NE(editor.port(), 0);
    for (const char* name : left) EXPECT_FALSE(fs::exists(root / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(root / name)) << name;
    ::close(live);
    // Its own writes still go through.
    EXPECT_EQ(engine_test_support::request(editor.port(), "POST", "/api/file", {},
                                           R"({"path":"notes.txt","content":"neu"})")
                  .status,
              200);
    EXPECT_EQ(dir.read("notes.txt"), "neu");
}

// Another program renames new versions over a file, in turns with pauses, while the page saves it, each
// save over the version it read. The loop swaps each version in (renameat2's exchange) and so gets
// back exactly what it replaced; a save the service answered "saved" must then have replaced the
// version it read, and every one of them must come back.
TEST(EditorProcess, ASaveReplacesOnlyTheVersionItReadWhileAnotherProgramRenamesOverIt) {
    TempDir dir("editor-process");
    TempDir work("editor-process-work");
    const fs::path root = fs::canonical(dir.path());
    dir.write("notes.txt", "s0\n");
    EditorProcess editor(root, work / "err.log", {}, {});
    ASSERT_NE(editor.port(), 0);

    // Versions are "r<k>" from the loop, "e<i>" from the saves, "s0" at the start.
    const auto code = [](std::string_view text) { return std::string(engine_core::trim_space(text)); };
    std::atomic<bool> saving{true};
    // Rounds of read and save that ended: the loop renames in turns, without a pause until two
    // rounds ended (so that one ran wholly beside the renames), then not at all for two more (so
    // that one ran wholly without them).
    std::atomic<int> rounds{0};
    std::vector<std::pair<std::string, std::string>> swaps;  // (put in, came out)
    std::thread renamer([&] {
        const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        char buffer[64];
        int busy_until = rounds.load() + 2;
        for (long k = 1;; ++k) {
            const bool last = !saving.load();
            const std::string version = "r" + std::to_string(k);
            const int fd = ::openat(folder, ".loop", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, version.data(), version.size()), static_cast<ssize_t>(version.size()));
            ::close(fd);
            ASSERT_EQ(::renameat2(folder, ".loop", folder, "notes.txt", RENAME_EXCHANGE), 0)
                << std::strerror(errno);
            const int out = ::openat(folder, ".loop", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(out, 0);
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            ::close(out);
            ::unlinkat(folder, ".loop", 0);
            swaps.emplace_back(version,
                               code(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0)));
            if (last) break;
            if (rounds.load() >= busy_until) {
                for (int still = rounds.load(); saving.load() && rounds.load() < still + 2;)
                    rounds.wait(rounds.load());
                busy_until = rounds.load() + 2;
            }
        }
        ::close(folder);
    });

    std::map<std::string, std::string> saved_over;  // a save answered "saved": the version it read
    std::set<std::string> refused;
    // Until saves of both outcomes were seen, within a bound.
    for (int i = 0; i < 4000 && (i < 200 || saved_over.empty() || refused.empty()); ++i) {
        auto read = engine_test_support::request(editor.port(), "GET", "/api/file?path=notes.txt");
        ASSERT_EQ(read.status, 200) << read.body;
        const auto file = nlohmann::json::parse(read.body);
        const std::string mine = "e" + std::to_string(i);
        const nlohmann::json body = {{"path", "notes.txt"}, {"content", mine}, {"base", file["sha256"]}};
        auto save = engine_test_support::request(editor.port(), "POST", "/api/file", {}, body.dump());
        if (save.status == 200)
            saved_over[mine] = code(file["content"].get<std::string>());
        else if (save.status == 409)
            refused.insert(mine);
        else
            ADD_FAILURE() << save.status << " " << save.body;
        rounds.fetch_add(1);
        rounds.notify_all();
    }
    saving.store(false);
    rounds.fetch_add(1);
    rounds.notify_all();
    renamer.join();

    // Between two swaps of the loop the saves that landed follow one another, each over the one
    // before; the first of them must have been made over the loop's version. What the loop may
    // also catch is the moment of a refused save's swap and swap back: the refused bytes, or the
    // version put back before the loop's newer one is.
    int unseen = 0, lost = 0, moments = 0;
    std::set<std::string> landed;
    std::string before = "s0";
    for (const auto& [put, came] : swaps) {
        std::string at = came;
        while (saved_over.contains(at)) {
            landed.insert(at);
            at = saved_over[at];
        }
        if (at != came && at != before)
            ++unseen;
        else if (at != before)
            ++moments;
        before = put;
    }
    for (const auto& [save, over] : saved_over) lost += landed.contains(save) ? 0 : 1;
    EXPECT_EQ(unseen, 0) << "saves that replaced a version they never read";
    EXPECT_EQ(lost, 0) << "saves answered saved that the loop never got back";
    RecordProperty("moments_of_a_swap_back", moments);
    EXPECT_GT(refused.size(), 0u) << "the loop never raced a save";
    EXPECT_GT(saved_over.size(), 0u);
    RecordProperty("saved", static_cast<int>(saved_over.size()));
    RecordProperty("refused", static_cast<int>(refused.size()));
    RecordProperty("swaps", static_cast<int>(swaps.size()));
}

}  // namespace
}  // namespace engine_editor
