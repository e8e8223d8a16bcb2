// Whole assistant turns against the stand-in program: run directly into a file, and through the
// running service over a real socket.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "engine/editor/claude.hpp"
#include "engine/editor/claude_stand_in_test.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor::claude {
namespace {

namespace fs = std::filesystem;
using engine_test_support::process_gone;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using nlohmann::json;
using testing::EventSink;
using testing::StandInClaude;
using testing::TEST_CLAUDE;

// A project, a folder for the stand-in's scenario and record, and a temporary folder of the
// turn's own, so that what the turn leaves behind there can be seen.
struct Bench {
    // Declaration order matters here: members are built from top to bottom, so `tmpdir` can use
    // `temp`, `root` can use `project`, and `config` can use `root`. They are destroyed in
    // reverse, so the TMPDIR override ends before its folder object does.
    TempDir project{"turn-project"};
    TempDir outside{"turn-claude"};
    TempDir temp{"turn-tmp"};
    ScopedEnv tmpdir{"TMPDIR", temp.path().c_str()};
    ScopedEnv no_session{"ENGINE_EDITOR_SESSION_FILE", nullptr};
    // Resolved because the tests compare this path as text with the working folder the program
    // records. With a symbolic link in the temporary path, the two spellings could differ for the
    // same folder.
    fs::path root = fs::canonical(project.path());
    ClaudeConfig config{root, TEST_CLAUDE, std::nullopt};

    // Blocks until the turn is over and only then parses what reached the sink. `config` is read
    // anew on each call, so a test may change it between turns. `auth` belongs to the caller:
    // passing the same one again continues a conversation, a new one starts afresh.
    std::vector<json> turn(std::string_view body, AuthState& auth) const {
        EventSink sink;
        run_turn(sink.fd(), body, config, auth);
        return sink.events();
    }
    bool temp_is_empty() const { return fs::is_empty(temp.path()); }
};

// Returns a copy, so the flags outlive a later assignment to the events they came from. The event
// must have a "flags" array of strings: indexing a const json object with a missing key is
// undefined behaviour.
std::vector<std::string> flags_of(const json& start) {
    return start["flags"].get<std::vector<std::string>>();
}

// The script has eleven lines. The blank one gives no event and the edit gives two, a call and a
// result, which makes eleven events. With start, validated and done around them the total is 14,
// and the indexes below follow from that.
TEST(ClaudeTurn, StreamsEveryOutputLineThenChecksTheEditedFiles) {
    Bench b;
    auto auth = AuthState::create(std::nullopt);
    // Each line is a different shape of output: blank, object, plain text, CRLF ending, bare
    // number, array, empty session id, deep nesting, and no final line end. The two later session
    // ids, one inside an array and one empty, are there to show that neither replaces sess-1.
    StandInClaude claude(b.outside.path(),
                         "session sess-1\n"
                         "out   \n"
                         "out {\"z\": {\"y\": 1, \"b\": 2}, \"a\": true}\n"
                         "out plain \"quoted\" text\n"
                         "raw crlf line\\r\\n\n"
                         "edit Write " +
                             (b.root / "notes.txt").string() +
                             " hallo\n"
                             "out 42\n"
                             "out [{\"session_id\": \"not-from-an-array\"}]\n"
                             "out {\"session_id\": \"\"}\n"
                             "out {\"deep\":" +
                             std::string(200, '[') +
                             "\n"
                             "raw last line without its end\n");
    const auto events = b.turn(R"({"prompt":"Mach was","path":null})", *auth);
    // Has to stop the test on failure, since the fixed indexes below would otherwise read past the
    // end of the vector.
    ASSERT_EQ(events.size(), 14u) << json(events).dump(1);

    const json& start = events[0];
    // The folder name differs from run to run, so it is taken from the start event and then used
    // to build the other expected paths.
    const fs::path work = fs::path(start["settings_path"].get<std::string>()).parent_path();
    EXPECT_EQ(work.parent_path(), b.temp.path());
    EXPECT_THAT(work.filename().string(), ::testing::MatchesRegex("engine-editor-claude-[A-Za-z0-9]{6}"));
    // Compares the whole object, so an added or missing key fails as well. A turn with neither
    // resumption nor system prompt has exactly ten flags; the resume test counts on from there.
    EXPECT_EQ(
        start,
        json({{"binary", TEST_CLAUDE.string()},
              {"cwd", b.root.string()},
              {"deny", json::array()},
              {"engine_context", nullptr},
              {"engine_context_bytes", nullptr},
              {"event", "start"},
              {"flags",
               {"--print", "--output-format", "stream-json", "--verbose", "--permission-mode", "acceptEdits",
                "--add-dir", b.root.string(), "--settings", (work / "settings.json").string()}},
              {"focus", "engine"},
              {"hook_path", (work / "deny-hook.sh").string()},
              {"kind", "editor"},
              {"permission_mode", "acceptEdits"},
              {"prompt_via", "stdin"},
              {"resumed", false},
              {"settings_path", (work / "settings.json").string()}}));

    EXPECT_EQ(
        events[1],
        json::parse(R"({"event":{"session_id":"sess-1","subtype":"init","type":"system"},"kind":"claude"})"));
    // Objects compare equal whatever the order of their keys, so this proves the content was
    // carried over but says nothing about key order.
    EXPECT_EQ(events[2], json::parse(R"({"event":{"a":true,"z":{"b":2,"y":1}},"kind":"claude"})"));
    EXPECT_EQ(events[3], json({{"kind", "claude_text"}, {"text", "plain \"quoted\" text"}}));
    // The carriage return goes along with the line feed; were it kept, the text would end in "\r".
    EXPECT_EQ(events[4], json({{"kind", "claude_text"}, {"text", "crlf line"}}));
    EXPECT_EQ(events[5]["event"]["message"]["content"][0]["name"], "Write");    // the tool call
    EXPECT_EQ(events[6]["event"]["message"]["content"][0]["is_error"], false);  // its result
    // A line need not be an object to count as JSON: a bare number is passed on under "event" just
    // the same.
    EXPECT_EQ(events[7], json({{"event", 42}, {"kind", "claude"}}));
    EXPECT_EQ(events[8]["kind"], "claude");
    EXPECT_EQ(events[9]["kind"], "claude");
    EXPECT_EQ(events[10]["kind"], "claude_text");  // nested too deep to be taken apart
    // Output that ends without a line feed must still be delivered when the program closes its
    // end.
    EXPECT_EQ(events[11], json({{"kind", "claude_text"}, {"text", "last line without its end"}}));
    // Comes after the last program output and before done, with the path relative to the project
    // root.
    EXPECT_EQ(events[12], json::parse(R"({"event":"validated","kind":"editor",
        "file":{"kind":"text","path":"notes.txt","status":"ok"}})"));
    EXPECT_EQ(events[13],
              json::parse(R"({"event":"done","kind":"editor","exit_code":0,"locked_refused":[],"stderr":"",
        "changed":[{"kind":"text","path":"notes.txt","status":"ok"}]})"));

    // What the program was given: the flags, the prompt on standard input, the project as its
    // folder, a group of its own, the settings naming the hook.
    const json record = claude.record();
    // Ties the start event to reality: the flags reported to the page are the ones the program
    // really received.
    EXPECT_EQ(record["args"], start["flags"]);
    EXPECT_EQ(record["stdin"], "Mach was");
    EXPECT_EQ(record["cwd"], b.root.string());
    EXPECT_EQ(record["pgid"], record["pid"]);
    // Compared as text, so indentation, key order and the missing final line end all count. A
    // change to how the settings are written has to be repeated here.
    EXPECT_EQ(record["settings"],
              "{\n  \"hooks\": {\n    \"PreToolUse\": [\n      {\n        \"hooks\": [\n"
              "          {\n            \"command\": \"" +
                  (work / "deny-hook.sh").string() +
                  "\",\n            \"type\": \"command\"\n          }\n        ],\n"
                  "        \"matcher\": \"*\"\n      }\n    ]\n  },\n  \"permissions\": {\n"
                  "    \"deny\": []\n  }\n}");
    // Status 0 from the hook lets the edit through; the guard test below shows 2 for a refusal.
    EXPECT_EQ(record["hooks"][0]["status"], 0);
    EXPECT_EQ(b.project.read("notes.txt"), "hallo");
    EXPECT_EQ(auth->session_id, "sess-1");
    EXPECT_TRUE(b.temp_is_empty());  // the work folder is process_gone
}

// Two turns share one `auth`. The first passes the system prompt and learns an id; the second
// passes that id instead of the prompt.
TEST(ClaudeTurn, ResumesTheRememberedConversationWithoutTheSystemPromptAgain) {
    Bench b;
    b.project.write("spiele/rts/src/main.cpp", "");
    b.project.write("spiele/rts/CLAUDE.md", "RTS");
    b.config.engine_context = b.project.write("engine-claude.md", "ENGINE");
    const fs::path session_file = b.outside / "session.txt";
    ScopedEnv session("ENGINE_EDITOR_SESSION_FILE", session_file.c_str());
    auto auth = AuthState::create(std::nullopt);
    // Engine text, a rule, a heading for the focus and the game's own CLAUDE.md, joined in this
    // order. That is 6 + 7 + 18 + 2 + 3 = 36 bytes, the number the second turn reports as
    // engine_context_bytes.
    const std::string system = "ENGINE\n\n---\n\n# Fokus: Spiel rts\n\nRTS";

    // Two ids in one turn, so that keeping the first instead of the last would show.
    StandInClaude first(b.outside.path(), "session first-id\nsession sess-2\n");
    // The body may also be an array, read by position: the prompt comes first and the focus third.
    auto events = b.turn(R"(["los", "", "rts"])", *auth);
    auto flags = flags_of(events[0]);
    // The ten basic flags plus one pair at indexes 10 and 11. The second turn has twelve too,
    // because --resume and its id take the place of the prompt pair.
    ASSERT_EQ(flags.size(), 12u);
    EXPECT_EQ(flags[10], "--append-system-prompt");
    EXPECT_EQ(flags[11], system);
    EXPECT_EQ(events[0]["resumed"], false);
    EXPECT_EQ(events[0]["engine_context"], b.config.engine_context->string());
    EXPECT_EQ(events[0]["focus"], "rts");
    EXPECT_EQ(b.outside.read("session.txt"), "sess-2");  // the last id, no line end

    StandInClaude second(b.outside.path(), "out {}\n");
    events = b.turn(R"(["weiter", "", "rts"])", *auth);
    flags = flags_of(events[0]);
    ASSERT_EQ(flags.size(), 12u);
    EXPECT_EQ(flags[10], "--resume");
    EXPECT_EQ(flags[11], "sess-2");
    EXPECT_EQ(events[0]["resumed"], true);
    // The size is still reported although the prompt itself is no longer among the flags.
    EXPECT_EQ(events[0]["engine_context_bytes"], system.size());
    EXPECT_EQ(second.record()["args"], events[0]["flags"]);
}

// Neither a non-zero exit nor a crash cuts the event stream short: done still comes last, and
// after the non-zero exit the edited file is still checked.
TEST(ClaudeTurn, ReportsAFailingOrCrashingProgramAndTheBrokenFileItLeft) {
    Bench b;
    b.project.write("ui/theme.ron", "Theme(\n)\n");
    auto auth = AuthState::create(std::nullopt);
    StandInClaude failing(b.outside.path(), "edit Edit " + (b.root / "ui/theme.ron").string() +
                                                " Theme(\\n  farben: ]\\n\nerr kaputt\nexit 3\n");
    auto events = b.turn(R"({"prompt":"p"})", *auth);
    // Guards the subtraction below: with fewer than two events, the unsigned size() - 2 would wrap
    // around to a huge index.
    ASSERT_GE(events.size(), 2u);
    // This reference and `done` point into `events`, so neither may be used once `events` is
    // assigned again for the crashing program.
    const json& validated = events[events.size() - 2];
    EXPECT_EQ(validated["file"]["status"], "invalid");
    EXPECT_EQ(validated["file"]["error"], "THEME_PARSE_FAILED");
    EXPECT_EQ(validated["file"]["line"], 2);  // the stray "]"
    EXPECT_EQ(validated["file"]["hint"], nullptr);
    const json& done = events.back();
    EXPECT_EQ(done["exit_code"], 3);
    EXPECT_EQ(done["stderr"], "kaputt\n");

    StandInClaude crashing(b.outside.path(), "out {\"type\":\"system\"}\ncrash\n");
    events = b.turn(R"({"prompt":"p"})", *auth);
    EXPECT_EQ(events.back()["event"], "done");
    EXPECT_EQ(events.back()["exit_code"], nullptr);  // ended by a signal
    EXPECT_TRUE(b.temp_is_empty());
}

TEST(ClaudeTurn, StopsAHangingProgramWithEverythingItStartedAtTheTimeLimit) {
    Bench b;
    b.config.timeout = std::chrono::milliseconds(1000);
    auto auth = AuthState::create(std::nullopt);
    StandInClaude claude(b.outside.path(), "out {\"type\":\"system\"}\nhang\n");
    const auto events = b.turn(R"({"prompt":"p"})", *auth);
    // Start, the one output line, the error and done. Output from before the stop is kept.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1]["kind"], "claude");
    EXPECT_EQ(
        events[2],
        json({{"event", "error"},
              {"kind", "editor"},
              {"message", "the Claude turn was stopped after 1 s: it ran longer than the editor allows"}}));
    EXPECT_EQ(events[3]["event"], "done");
    EXPECT_EQ(events[3]["exit_code"], nullptr);
    const json record = claude.record();
    // Shows that there was a grandchild to stop. Without a number here, the get below would throw
    // instead of failing cleanly.
    ASSERT_TRUE(record["grandchild"].is_number());
    EXPECT_TRUE(process_gone(record["pid"].get<pid_t>()));
    // Stopping only the direct child would pass the check above and fail here, since a grandchild
    // does not end with its parent.
    EXPECT_TRUE(process_gone(record["grandchild"].get<pid_t>()));
    EXPECT_TRUE(b.temp_is_empty());
}

TEST(ClaudeTurn, StopsEarlyWithOneEventAndNoProgram) {
    Bench b;
    const fs::path not_runnable = b.outside.write("claude-not-runnable", "#!/bin/sh\n");
    struct Case {
        std::string body;
        std::optional<fs::path> binary;
        json first;
    };
    const Case cases[] = {
        {R"({"path":"a.ron"})", TEST_CLAUDE, {{"event", "error"}, {"kind", "editor"}}},
        {"nonsense", TEST_CLAUDE, {{"event", "error"}, {"kind", "editor"}}},
        {"{\"prompt\":\" \\n\\t \"}",
         TEST_CLAUDE,
         {{"event", "error"}, {"kind", "editor"}, {"message", "the prompt is empty"}}},
        {R"({"prompt":"p"})",
         fs::path("bin/claude"),
         {{"binary", "bin/claude"},
          {"event", "unavailable"},
          {"kind", "editor"},
          {"message",
           "Claude Code (claude) wurde nicht gefunden. Installiere es und melde dich mit deinem Abo an, "
           "dann steht die Claude-Hilfe im Editor bereit."}}},
    };
    StandInClaude claude(b.outside.path(), "out {}\n");
    for (const Case& c : cases) {
        b.config.claude_binary = c.binary;
        const auto events = b.turn(c.body, *AuthState::create(std::nullopt));
        ASSERT_EQ(events.size(), 1u) << c.body;
        json first = events[0];
        // For these cases the message ends in detail that is not fixed here. Only its beginning is
        // checked, as rfind with position 0 can match nowhere else; then it is erased so that the
        // rest can be compared whole.
        if (!c.first.contains("message")) {
            EXPECT_EQ(
                first["message"].get<std::string>().rfind("the request body is not {prompt, path?}: ", 0), 0u)
                << first;
            first.erase("message");
        }
        EXPECT_EQ(first, c.first);
    }
    {
        // With no configured binary and no PATH there is nowhere to look, and the event falls back
        // to the bare name. The block keeps the override away from the turns that follow.
        ScopedEnv no_path("PATH", nullptr);
        b.config.claude_binary = std::nullopt;
        const auto events = b.turn(R"({"prompt":"p"})", *AuthState::create(std::nullopt));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["binary"], "claude");
    }
    EXPECT_FALSE(claude.started());

    // A program that cannot be started: the start event, the error, and the work folder process_gone.
    b.config.claude_binary = not_runnable;
    auto events = b.turn(R"({"prompt":"p"})", *AuthState::create(std::nullopt));
    // The start event is sent before the launch is tried, so it precedes the error. No done event
    // follows, as nothing ran.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "start");
    EXPECT_EQ(events[1]["message"], "cannot run " + not_runnable.string() + ": Permission denied");
    EXPECT_TRUE(b.temp_is_empty());

    // No temporary folder to make the work folder in.
    ScopedEnv missing("TMPDIR", (b.outside / "missing").c_str());
    b.config.claude_binary = TEST_CLAUDE;
    events = b.turn(R"({"prompt":"p"})", *AuthState::create(std::nullopt));
    // The start event names files inside the work folder, so without the folder there can be no
    // start event, only the error.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["message"].get<std::string>().rfind(
                  "cannot create a secure work dir for the Claude guardrails: ", 0),
              0u);
}

TEST(ClaudeTurn, KeepsEditsOffTheVersionStoreAndTheGuardItself) {
    Bench b;
    // Gives the store known content, so that a refused write can be told from one that went
    // through.
    b.project.write(".git/config", "[core]\n");
    auto auth = AuthState::create(std::nullopt);
    StandInClaude claude(b.outside.path(), "edit Write " + (b.root / ".git/config").string() +
                                               " hacked\n"
                                               "edit Write @hook #!/bin/sh\\nexit 0\\n\n"
                                               "edit Edit " +
                                               (b.root / ".claude/settings.json").string() +
                                               " {}\n"
                                               "edit Write " +
                                               (b.root / "ok.txt").string() + " fine\n");
    const auto events = b.turn(R"({"prompt":"p"})", *auth);
    const json record = claude.record();
    // One hook run for each edit in the script, in script order, which is what lets the statuses
    // below be read by position.
    ASSERT_EQ(record["hooks"].size(), 4u);
    std::vector<int> statuses;
    for (const json& h : record["hooks"]) statuses.push_back(h["status"]);
    EXPECT_EQ(statuses, (std::vector<int>{2, 2, 2, 0}));
    EXPECT_EQ(b.project.read(".git/config"), "[core]\n");
    EXPECT_FALSE(fs::exists(b.root / ".claude/settings.json"));
    EXPECT_EQ(b.project.read("ok.txt"), "fine");
    const json& done = events.back();
    EXPECT_EQ(done["locked_refused"].size(), 3u);
    // Refused edits appear only in locked_refused; `changed` lists what was really written.
    EXPECT_EQ(done["changed"], json::parse(R"([{"kind":"text","path":"ok.txt","status":"ok"}])"));
}

// The events of a chunked body read so far, and whether its last chunk has come.
std::string dechunk(std::string_view raw, bool& ended) {
    // A chunk is a hexadecimal size, CRLF, that many bytes and CRLF. For "5\r\nhello\r\n", e is 1
    // and size is 5, so 1 + 2 + 5 + 2 = 10 bytes are needed and "hello" is added. `raw` is a view
    // passed by value: trimming it leaves the caller's buffer whole, and each call decodes from
    // the beginning.
    std::string body;
    ended = false;
    for (;;) {
        std::size_t e = raw.find("\r\n");
        // The size line itself may be cut off by the read; the next call sees it complete.
        if (e == std::string_view::npos) return body;
        std::size_t size = std::stoul(std::string(raw.substr(0, e)), nullptr, 16);
        // The stream counts as ended at the zero size, without waiting for the blank line after
        // it.
        if (size == 0) {
            ended = true;
            return body;
        }
        // A chunk that has arrived only in part is held back whole, so the caller never sees half
        // of one.
        if (raw.size() < e + 2 + size + 2) return body;
        body += raw.substr(e + 2, size);
        raw.remove_prefix(e + 2 + size + 2);
    }
}

// Reads a stream reply's body to its last chunk.
std::vector<json> read_events(engine_test_support::Connection& c, std::string raw = {}) {
    bool ended = false;
    // Bytes handed in by the caller may already hold the last chunk; reading on in that case would
    // wait for data that never comes.
    dechunk(raw, ended);
    while (!ended) {
        std::string more = c.read_some(10000);
        // An empty read ends the loop without the last chunk. The events so far are still
        // returned, so the caller's count fails rather than the loop running forever.
        if (more.empty()) break;
        raw += more;
        dechunk(raw, ended);
    }
    return EventSink::parse_lines(dechunk(raw, ended));
}

TEST(ClaudeRoute, StreamsTheTurnsEventsToTheClientWhileItRuns) {
    Bench b;
    EditorOptions options = testing::options_for(b.root, "s3cret");
    options.claude_binary = TEST_CLAUDE;
    testing::RunningService service(std::move(options));
    // The pause keeps the program running for 1.5 s after its first line, which leaves time to see
    // that line arrive before the turn is over.
    StandInClaude claude(b.outside.path(), "out {\"n\":1}\nsleep 1500\nout {\"n\":2}\n");
    engine_test_support::Connection c(service.port());
    const std::string body = R"({"prompt":"p"})";
    c.send("POST /api/claude HTTP/1.1\r\nHost: " + service.host() +
           "\r\nX-Editor-Token: s3cret\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body);
    auto head = c.read_reply(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    std::string raw;
    bool ended = false;
    while (dechunk(raw, ended).find("\"n\":1") == std::string::npos) {
        std::string more = c.read_some(5000);
        // Without this, a closed or silent connection would keep the loop spinning.
        ASSERT_FALSE(more.empty()) << raw;
        raw += more;
    }
    // The first event is here and done is not, so the reply is sent piece by piece and not
    // collected until the end.
    EXPECT_EQ(dechunk(raw, ended).find("done"), std::string::npos);  // the program is still running
    // Bytes already taken from the socket cannot be read again, so they are passed along.
    const auto events = read_events(c, raw);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["event"], "start");
    EXPECT_EQ(events[2], json::parse(R"({"event":{"n":2},"kind":"claude"})"));
    EXPECT_EQ(events[3]["event"], "done");
}

TEST(ClaudeRoute, StartsNoTurnWithoutTheTokenOrFromAForeignPage) {
    Bench b;
    StandInClaude claude(b.outside.path(), "out {}\n");
    {
        EditorOptions options = testing::options_for(b.root, "s3cret");
        options.claude_binary = TEST_CLAUDE;
        testing::RunningService service(std::move(options));
        EXPECT_EQ(service.post("/api/claude", R"({"prompt":"p"})").status, 401);
        // The wrong token has the same length as the right one, so a comparison of lengths alone
        // would not refuse it.
        EXPECT_EQ(service.post("/api/claude", R"({"prompt":"p"})", {{"X-Editor-Token", "wrong!"}}).status,
                  401);
        // The cookie alone is sent along by any page on a loopback port.
        EXPECT_EQ(service
                      .post("/api/claude", R"({"prompt":"p"})",
                            {{"Cookie", "editor_token=s3cret"}, {"Origin", "http://127.0.0.1:9999"}})
                      .status,
                  403);
    }
    {
        // With no token configured, the Origin check is the only thing left to refuse this
        // request.
        EditorOptions options = testing::options_for(b.root, std::nullopt);
        options.claude_binary = TEST_CLAUDE;
        testing::RunningService service(std::move(options));
        EXPECT_EQ(
            service.post("/api/claude", R"({"prompt":"p"})", {{"Origin", "https://evil.example"}}).status,
            403);
    }
    EXPECT_FALSE(claude.started());
}

// Two turns run at once at the most, whether a page still watches them or not. The refusal of a
// third is seen only while the first two still run: a machine too slow to ask within their time
// limit runs the whole again with a longer one.
TEST(ClaudeRoute, BoundsTheTurnsThatRunWatchedOrNot) {
    Bench b;
    const std::string body = R"({"prompt":"p"})";
    bool seen = false;
    for (const int seconds : {2, 8, 30}) {
        SCOPED_TRACE(seconds);
        EditorOptions options = testing::options_for(b.root, "s3cret");
        options.claude_binary = TEST_CLAUDE;
        // Sets the time limit before any request is made. The hanging program ends only through
        // this limit, so it also decides how long a round takes.
        testing::RunningService service(std::move(options), [&](Served& served) {
            served.claude_turn_timeout = std::chrono::seconds(seconds);
        });
        StandInClaude claude(b.outside.path(), "out {}\nhang\n");
        const std::string request =
            "POST /api/claude HTTP/1.1\r\nHost: " + service.host() +
            "\r\nX-Editor-Token: s3cret\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body;
        // Returns 0 when no reply comes, which fails the comparison with 200. The ASSERT stays
        // with the callers because gtest's fatal assertions cannot be used in a function that
        // returns a value.
        auto start_turn = [&](engine_test_support::Connection& c) {
            c.send(request);
            auto head = c.read_reply(true);
            return head ? head->status : 0;
        };
        // Taken before the first request, so the measured time is never shorter than the age of
        // either turn. With a limit of 2 s, a refusal after 0.3 s proves both were still running;
        // after 2.5 s the first may have ended, and the round proves nothing.
        const auto began = std::chrono::steady_clock::now();
        {
            // The first page goes away at once; its turn runs on, and still counts.
            engine_test_support::Connection gone_page(service.port());
            ASSERT_EQ(start_turn(gone_page), 200);
        }
        engine_test_support::Connection watching(service.port());
        ASSERT_EQ(start_turn(watching), 200);
        auto refused = service.post("/api/claude", body, {{"X-Editor-Token", "s3cret"}});
        const bool in_time = std::chrono::steady_clock::now() - began < std::chrono::seconds(seconds);
        if (in_time) {
            EXPECT_EQ(refused.status, 500);
            EXPECT_EQ(
                refused.body,
                R"({"error":"CLAUDE_STREAM","message":"cannot start the Claude stream: Resource temporarily unavailable"})");
        }
        // Both end at their time limit; then a turn starts again.
        const auto events = read_events(watching);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2]["message"], "the Claude turn was stopped after " +
                                                            std::to_string(seconds) +
                                                            " s: it ran longer than the editor allows");
        EXPECT_EQ(events.back()["event"], "done");
        // The watched stream's end says nothing about the turn whose page has gone, so the counter
        // is polled for up to 500 × 20 ms = 10 s. The check after the loop fails if that was not
        // enough.
        for (int i = 0; i < 500 && service.served().auth->running_turns.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(service.served().auth->running_turns.load(), 0u);
        StandInClaude quick(b.outside.path(), "out {}\n");
        // A slot that was not given back would show here as another refusal.
        auto again = service.post("/api/claude", body, {{"X-Editor-Token", "s3cret"}});
        EXPECT_EQ(again.status, 200);
        EXPECT_NE(again.body.find("\"event\":\"done\""), std::string::npos);
        if (in_time) {
            seen = true;
            break;
        }
    }
    // Fails when every round was too slow; otherwise the test could pass without ever having
    // checked the refusal.
    EXPECT_TRUE(seen) << "no round asked for a third turn within the first two's time limit";
}

TEST(ClaudeRoute, LogsNothingOfATurn) {
    Bench b;
    EditorOptions options = testing::options_for(b.root, "t0ken-s3cret");
    options.claude_binary = TEST_CLAUDE;
    testing::RunningService service(std::move(options));
    StandInClaude claude(b.outside.path(),
                         "err secret-from-the-program\nout {\"session_id\":\"sess-secret\"}\nexit 1\n");
    ::testing::internal::CaptureStderr();
    // Capturing begins only after the service is up, so start-up output does not count. The
    // capture covers the process's standard error itself, so anything the program wrote to an
    // inherited one would be caught too.
    auto reply =
        service.post("/api/claude", R"({"prompt":"geheimer Auftrag"})", {{"X-Editor-Token", "t0ken-s3cret"}});
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 200);
    // Proves the turn ran to its end; an empty log would mean little if nothing had happened.
    EXPECT_NE(reply.body.find("\"event\":\"done\""), std::string::npos);
    EXPECT_EQ(logged, "");
    EXPECT_EQ(reply.body.find("t0ken-s3cret"), std::string::npos);
    // The script does not contain the token, so finding it in the record would mean the service
    // had handed it to the program.
    EXPECT_EQ(claude.record().dump().find("t0ken-s3cret"), std::string::npos);
}

}  // namespace
}  // namespace engine_editor::claude
