#include "engine/editor/claude_auth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "engine/editor/claude_stand_in_test.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::process_gone;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::options_for;
using testing::RunningService;
using testing::StandInClaude;
using testing::TEST_CLAUDE;
using json = nlohmann::json;

const engine_test_support::Headers AUTH_TOKEN = {{"X-Editor-Token", "t"}};

// Ended and reaped, or at least no longer running (a zombie waiting for its new parent).

// The stand-in's sign-in: "auth status --json" shows the state file, a login on a terminal
// accepts GOODCODE and runs `after_code` (by default: prints a key and signs in), "auth logout"
// signs out.
std::string login_scenario(const fs::path& state, std::string after_code = {}) {
    if (after_code.empty())
        after_code = "out Login successful; token sk-ant-oat01-SECRETKEY stored\nwrite " + state.string() +
                     " {\"loggedIn\":true}\n";
    return "when auth status --json\ncat " + state.string() + "\nwhen auth logout\nwrite " + state.string() +
           " {\"loggedIn\":false}\nout Successfully logged out\n"
           "when auth login --claudeai\nnoread\nlogin GOODCODE\n" +
           after_code;
}

LoginTimes quick_times() {
    LoginTimes t;
    t.first_output = std::chrono::milliseconds(3000);
    t.quiet = std::chrono::milliseconds(200);
    t.after_code = std::chrono::milliseconds(3000);
    return t;
}

using Scenario = std::function<std::string(const fs::path& state)>;

// The service with the stand-in as its assistant program, signed out.
struct Editor {
    explicit Editor(const Scenario& scenario, std::optional<fs::path> claude = TEST_CLAUDE,
                    LoginTimes times = quick_times())
        : claude_(work.path(), scenario(state)),
          service(make_options(std::move(claude)), [times](Served& s) { s.auth->login_times = times; }) {}

    EditorOptions make_options(std::optional<fs::path> claude) {
        EditorOptions o = options_for(project.path(), "t");
        o.claude_binary = std::move(claude);
        return o;
    }
    json post(std::string_view route, std::string_view body = {}, int status = 200) const {
        auto reply = service.post("/api/claude/" + std::string(route), body, AUTH_TOKEN);
        EXPECT_EQ(reply.status, status) << route << ": " << reply.body;
        return json::parse(reply.body, nullptr, false);
    }
    std::string status() const { return service.get("/api/claude/auth-status", AUTH_TOKEN).body; }
    json record() const { return claude_.record(); }
    AuthState& auth() const { return *service.served().auth; }
    std::optional<PendingLogin> pending() const {
        std::lock_guard lock(auth().pending_login_lock);
        return auth().pending_login;
    }

    TempDir work{"claude"};
    TempDir project{"claude-project"};
    fs::path state = work / "state.json";
    StandInClaude claude_;
    RunningService service;
};

Scenario none() {
    return [](const fs::path&) { return std::string(); };
}
Scenario login(std::string after_code = {}) {
    return [after_code](const fs::path& state) { return login_scenario(state, after_code); };
}

TEST(ClaudeAuth, WithoutTheProgramEveryEndpointSaysSo) {
    TempDir nowhere("claude-none");
    // Two components and no such file: no search of PATH either.
    Editor editor(none(), nowhere / "bin" / "claude");
    EXPECT_EQ(editor.status(),
              R"({"available":false,"loggedIn":false,"message":"Claude Code (claude) wurde nicht gefunden. )"
              R"(Installiere es, dann kannst du dich hier mit deinem Abo anmelden."})");
    EXPECT_EQ(editor.post("auth-start").dump(),
              R"({"message":"Claude Code (claude) wurde nicht gefunden.","ok":false})");
    EXPECT_EQ(editor.post("logout").dump(), R"({"message":"Claude Code nicht gefunden.","ok":false})");
    EXPECT_EQ(editor.post("auth-code", R"({"code":"abc"})", 409).dump(),
              R"({"message":"keine Anmeldung offen; starte die Anmeldung neu","ok":false})");
    EXPECT_EQ(editor.post("new").dump(), R"({"ok":true})");
}

TEST(ClaudeAuth, StatusIsSignedInOnlyForATrueLoggedInMember) {
    struct Case {
        std::optional<std::string> state;
        std::string reply;
    };
    const Case cases[] = {
        {std::nullopt, R"({"available":true,"loggedIn":false})"},  // no output at all
        {R"({"loggedIn":true,"email":"a@b"})", R"({"available":true,"loggedIn":true})"},
        {"  {\"loggedIn\":true}\n\n", R"({"available":true,"loggedIn":true})"},
        {R"({"loggedIn":false})", R"({"available":true,"loggedIn":false})"},
        {R"({"loggedIn":"true"})", R"({"available":true,"loggedIn":false})"},
        {R"([{"loggedIn":true}])", R"({"available":true,"loggedIn":false})"},
        {"Logged in as someone", R"({"available":true,"loggedIn":false})"},
    };
    Editor editor(login());
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(editor.state, ec);
        if (c.state) std::ofstream(editor.state) << *c.state;
        EXPECT_EQ(editor.status(), c.reply) << c.state.value_or("(none)");
    }
    EXPECT_EQ(editor.record()["args"], json::array({"auth", "status", "--json"}));
}

TEST(ClaudeAuth, AProgramThatCannotRunIsNamedInTheMessage) {
    TempDir bin("claude-bin");
    const fs::path program = bin.write("claude", "not a program");
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    Editor editor(none(), program);
    const std::string cannot = "cannot run " + program.string() + ": Permission denied";
    EXPECT_EQ(editor.status(), json({{"available", true}, {"loggedIn", false}, {"message", cannot}}).dump());
    EXPECT_EQ(editor.post("logout").dump(), json({{"message", cannot}, {"ok", false}}).dump());
    EXPECT_EQ(editor.post("auth-start").dump(), json({{"message", cannot}, {"ok", false}}).dump());
    EXPECT_FALSE(editor.pending());
}

TEST(ClaudeAuth, SignsInWithTheCodeTypedIntoTheLoginsTerminal) {
    Editor editor(login());
    ::testing::internal::CaptureStderr();
    json started = editor.post("auth-start");
    EXPECT_EQ(started["ok"], true);
    EXPECT_EQ(started["url"], "https://claude.ai/oauth/authorize?code=true&client_id=test&state=st4te");
    EXPECT_THAT(started["output"].get<std::string>(), HasSubstr("Paste code here"));
    auto pending = editor.pending();
    ASSERT_TRUE(pending);
    // On a terminal of its own that it leads as its own session.
    const json record = editor.record();
    EXPECT_EQ(record["args"], json::array({"auth", "login", "--claudeai"}));
    EXPECT_EQ(record["terminal"], true);
    EXPECT_EQ(record["controlling_terminal"], true);
    EXPECT_EQ(record["sid"], record["pid"]);

    EXPECT_EQ(editor.post("auth-code", R"({"code":"  GOODCODE \n"})").dump(),
              R"({"loggedIn":true,"message":"angemeldet","ok":true})");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log,
                HasSubstr("[claude-auth] auth-start: spawning `claude auth login --claudeai` on a pty\n"));
    EXPECT_THAT(log, HasSubstr("[claude-auth] auth-code: feeding a 8-char code to the login\n"));
    EXPECT_THAT(log, HasSubstr("[claude-auth] auth-code: auth status loggedIn=true\n"));
    EXPECT_THAT(log, HasSubstr("sk-ant-<redigiert> stored"));
    // Neither the key nor the code (which the terminal echoes) reaches the log.
    EXPECT_THAT(log, Not(HasSubstr("SECRETKEY")));
    EXPECT_THAT(log, Not(HasSubstr("GOODCODE")));
    EXPECT_TRUE(process_gone(pending->pid));
    EXPECT_FALSE(editor.pending());
    EXPECT_EQ(editor.status(), R"({"available":true,"loggedIn":true})");
}

TEST(ClaudeAuth, ARefusedCodeQuotesTheLoginRedactedAndConsumesIt) {
    Editor editor(login());
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    ::testing::internal::CaptureStderr();
    json refused = editor.post("auth-code", R"({"code":"WRONG-42"})");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["loggedIn"], false);
    const std::string message = refused["message"];
    EXPECT_THAT(message, HasSubstr("Anmeldung nicht bestätigt (Code evtl. abgelaufen; neu anmelden und zügig "
                                   "einfügen). Claude meldete: "));
    // The key runs to the next blank, the closing parenthesis with it.
    EXPECT_THAT(message,
                ::testing::EndsWith("OAuth error: invalid code <redigiert> (key sk-ant-<redigiert>"));
    for (const std::string& text : {message, log}) {
        EXPECT_THAT(text, Not(HasSubstr("WRONG-42")));
        EXPECT_THAT(text, Not(HasSubstr("LEAKED")));
    }
    EXPECT_THAT(log, HasSubstr("[claude-auth] auth-code: auth status loggedIn=false\n"));
    // The login is used up whatever came of it.
    EXPECT_EQ(editor.post("auth-code", R"({"code":"GOODCODE"})", 409)["message"],
              "keine Anmeldung offen; starte die Anmeldung neu");
}

TEST(ClaudeAuth, ASilentRefusalGivesTheExpiredCodeMessage) {
    Editor editor(login("exit 1\n"));
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    // The terminal's echo of the code is all the login printed, and that is redacted away.
    json refused = editor.post("auth-code", R"({"code":"GOODCODE"})");
    EXPECT_EQ(refused["message"],
              "Anmeldung nicht bestätigt (Code evtl. abgelaufen; neu anmelden und zügig einfügen). Claude "
              "meldete: <redigiert>");
}

TEST(ClaudeAuth, ALoginThatHangsAfterTheCodeIsKilledWithItsGroup) {
    LoginTimes times = quick_times();
    times.after_code = std::chrono::milliseconds(400);
    TempDir logs("claude-log");
    ScopedEnv log("EDITOR_TEST_CLAUDE_LOG", (logs / "runs.jsonl").c_str());
    Editor editor(login("hang\n"), TEST_CLAUDE, times);
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    const int pid = editor.pending()->pid;
    json refused = editor.post("auth-code", R"({"code":"GOODCODE"})");
    EXPECT_EQ(refused["ok"], false);
    EXPECT_TRUE(process_gone(pid));
    std::optional<int> grandchild;
    std::ifstream in(logs / "runs.jsonl");
    for (std::string line; std::getline(in, line);)
        if (json run = json::parse(line); run.contains("grandchild"))
            grandchild = run["grandchild"].get<int>();
    ASSERT_TRUE(grandchild);
    EXPECT_TRUE(process_gone(*grandchild));
}

TEST(ClaudeAuth, OnlyOneLoginIsPendingAndAnAbandonedOneIsEnded) {
    LoginTimes times = quick_times();
    times.lifetime = std::chrono::milliseconds(1500);
    Editor editor(login(), TEST_CLAUDE, times);
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    const int first = editor.pending()->pid;
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    const int second = editor.pending()->pid;
    EXPECT_NE(first, second);
    EXPECT_TRUE(process_gone(first));
    // Left alone past its lifetime, the second goes too.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_TRUE(process_gone(second));
    EXPECT_FALSE(editor.pending());
    EXPECT_EQ(editor.post("auth-code", R"({"code":"GOODCODE"})", 409)["ok"], false);
}

TEST(ClaudeAuth, StatusDropsALoginWhoseProgramHasEnded) {
    Editor editor([](const fs::path&) {
        return std::string(
            "when auth login --claudeai\nnoread\nout already signed in with sk-ant-api03-XYZ\n");
    });
    json started = editor.post("auth-start");
    ASSERT_EQ(started["ok"], true);
    EXPECT_EQ(started["output"], "already signed in with sk-ant-<redigiert>");
    EXPECT_EQ(started["url"], nullptr);
    const int pid = editor.pending()->pid;
    // The stand-in ends by itself after its line; a status asked before then still sees the
    // login running and rightly keeps it.
    ASSERT_TRUE(process_gone(pid));
    EXPECT_EQ(editor.status(), R"({"available":true,"loggedIn":false})");
    EXPECT_FALSE(editor.pending());
}

TEST(ClaudeAuth, RefusesCodesThatAreNotOneLineOfText) {
    Editor editor(login());
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"", "erwartet {code}: "},
        {"code=1", "erwartet {code}: expected value"},
        {R"({})", "erwartet {code}: missing field `code`"},
        {R"({"code":5})", "erwartet {code}: invalid type"},
        {R"({"code":"a"} {})", "erwartet {code}: trailing characters"},
        {R"({"code":" \t\n "})", "der Code ist leer"},
        {R"({"code":"ab\rcd"})", "der Code enthält Steuerzeichen"},
        {R"({"code":"ab\u0003"})", "der Code enthält Steuerzeichen"},
    };
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    for (const Case& c : cases) {
        json reply = editor.post("auth-code", c.body, 400);
        EXPECT_EQ(reply["ok"], false) << c.body;
        EXPECT_THAT(reply["message"].get<std::string>(), ::testing::StartsWith(c.message)) << c.body;
    }
    // None of them used up the pending login.
    EXPECT_TRUE(editor.pending());
}

TEST(ClaudeAuth, LogoutEndsALoginAndSignsOutButKeepsTheConversation) {
    TempDir sessions("claude-session");
    const fs::path file = sessions.write("session", "conv-7\n");
    ScopedEnv env("ENGINE_EDITOR_SESSION_FILE", file.c_str());
    Editor editor(login());
    std::ofstream(editor.state) << R"({"loggedIn":true})";
    ASSERT_EQ(editor.post("auth-start")["ok"], true);
    const int pid = editor.pending()->pid;
    EXPECT_EQ(editor.post("logout").dump(), R"({"ok":true})");
    EXPECT_TRUE(process_gone(pid));
    EXPECT_FALSE(editor.pending());
    EXPECT_EQ(editor.record()["args"], json::array({"auth", "logout"}));
    EXPECT_EQ(editor.status(), R"({"available":true,"loggedIn":false})");
    EXPECT_EQ(editor.auth().remembered_session(), "conv-7");
    EXPECT_EQ(sessions.read("session"), "conv-7\n");

    // A new conversation forgets both.
    EXPECT_EQ(editor.post("new").dump(), R"({"ok":true})");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(editor.auth().remembered_session(), std::nullopt);
    EXPECT_EQ(editor.post("new").dump(), R"({"ok":true})");  // nothing left to delete
}

TEST(ClaudeAuth, TheEndpointsFollowTheTokenAndOriginRules) {
    Editor editor(login());
    const std::string routes[] = {"auth-start", "auth-code", "logout", "new"};
    for (const std::string& r : routes) {
        EXPECT_EQ(editor.service.post("/api/claude/" + r, R"({"code":"GOODCODE"})").status, 401) << r;
        // The cookie alone, sent along by a page of another origin.
        EXPECT_EQ(editor.service
                      .post("/api/claude/" + r, R"({"code":"GOODCODE"})",
                            {{"Cookie", "editor_token=t"}, {"Origin", "http://127.0.0.1:1"}})
                      .status,
                  403)
            << r;
        EXPECT_EQ(editor.service.get("/api/claude/" + r, AUTH_TOKEN).status, 405) << r;
    }
    EXPECT_EQ(editor.service.get("/api/claude/auth-status").status, 401);
    EXPECT_EQ(editor.service.post("/api/claude/auth-status", "", AUTH_TOKEN).status, 405);
    EXPECT_FALSE(editor.claude_.started());
    EXPECT_FALSE(editor.pending());
}

TEST(LoginRedaction, HidesKeysTheEchoedCodeAndSecretUrlValues) {
    struct Case {
        std::string text;
        std::string code;
        std::string redacted;
    };
    const Case cases[] = {
        {"token sk-ant-oat01-AbC_d-9 saved\nnext", "", "token sk-ant-<redigiert> saved\nnext"},
        {"key=sk-ant-api03-x\tand sk-ant-", "", "key=sk-ant-<redigiert>\tand sk-ant-<redigiert>"},
        {"Paste code here > Xy12#st9\r\nLogin failed", "Xy12#st9",
         "Paste code here > <redigiert>\r\nLogin failed"},
        // The sign-in address keeps its flag and challenge; a returned code or token does not.
        {"Visit https://claude.ai/oauth/authorize?code=true&client_id=c&code_challenge=q&state=s now", "",
         "Visit https://claude.ai/oauth/authorize?code=true&client_id=c&code_challenge=q&state=s now"},
        {"back at http://localhost:5454/callback?code=AUTH123&state=s#access_token=TOK \"x\"", "",
         "back at http://localhost:5454/callback?code=<redigiert>&state=s#access_token=<redigiert> \"x\""},
        {"plain words, no secrets", "", "plain words, no secrets"},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_login_output(c.text, c.code), c.redacted) << c.text;
}

TEST(SessionMemory, TheSessionFileIsReplacedWholeAndPrivate) {
    TempDir dir("claude-session");
    const fs::path file = dir.write("session", "old-id");
    fs::permissions(file, static_cast<fs::perms>(0644));
    ScopedEnv env("ENGINE_EDITOR_SESSION_FILE", file.c_str());
    auto state = AuthState::create(std::nullopt);
    EXPECT_EQ(state->remembered_session(), "old-id");
    state->remember_session("new-id");
    EXPECT_EQ(dir.read("session"), "new-id");
    EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(state->remembered_session(), "new-id");
    // A file that cannot be written still leaves the id remembered.
    fs::remove(file);
    fs::create_directory(file);
    state->remember_session("third");
    EXPECT_EQ(state->remembered_session(), "third");
}

}  // namespace
}  // namespace engine_editor
