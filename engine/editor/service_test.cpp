/*
 * Checks the editor service from its start to its shutdown: which options are refused, what is
 * printed, who may call, how routes answer, and how streamed and queued work ends. The EditorStart
 * tests call the start function and inspect its result or the captured stderr, while the
 * EditorPipeline and EditorLanes tests send real HTTP requests to a RunningService on a loopback
 * port. Files a test needs live in its own TempDir, which also serves as the project root. Replies
 * are mostly compared as exact text, so a changed word, header or header order in the service
 * shows up here as a failure.
 */
#include "engine/editor/service.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

#include "build_paths.hpp"
#include "engine/editor/routes.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/editor/work_lanes.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::Headers;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using testing::options_for;
using testing::RunningService;

// Order matters: these are compared with the first four header names of a reply, not looked up one
// by one.
const std::vector<std::string> SECURITY_HEADERS = {"Content-Type", "X-Content-Type-Options",
                                                   "Referrer-Policy", "X-Frame-Options"};

// Each row spoils a single field and leaves the others valid, so the expected message can only
// come from the check on that field. Port 0 asks the system for a free port, which keeps the rows
// from depending on one that is already taken.
TEST(EditorStart, RefusesInTheFixedOrder) {
    TempDir dir("editor");
    dir.write("file.txt", "x");
    struct Case {
        std::string bind;
        std::optional<std::string> token;
        std::string project;
        std::optional<std::string> static_dir;
        std::string message;
        // Empty means the hint is left unchecked, not that there must be none; only the last row
        // goes further and requires its absence.
        std::optional<std::string> hint;
    };
    const std::string root = dir.path().string();
    const Case cases[] = {
        {"0.0.0.0:0",
         "t",
         root,
         {},
         "the editor binds loopback only, not 0.0.0.0:0; it writes source files and must not be reachable "
         "off this machine directly",
         "bind 127.0.0.1 or ::1 and reach it through Caddy, never the open network"},
        {"192.168.1.2:0",
         "t",
         root,
         {},
         "the editor binds loopback only, not 192.168.1.2:0; it writes source files and must not be "
         "reachable off this machine directly",
         {}},
        {"[::]:0",
         "t",
         root,
         {},
         "the editor binds loopback only, not [::]:0; it writes source files and must not be reachable off "
         "this machine directly",
         {}},
        {"[::ffff:127.0.0.1]:0",
         "t",
         root,
         {},
         "the editor binds loopback only, not [::ffff:127.0.0.1]:0; it writes source files and must not be "
         "reachable off this machine directly",
         {}},
        {"127.0.0.1:0",
         "",
         root,
         {},
         "the editor refuses to start without a token: an unauthenticated editor is a remote file-write hole",
         "pass --token <value>, --token-file <path>, or --no-token"},
        {"127.0.0.1:0",
         "t",
         root + "/file.txt",
         {},
         "the project root " + root + "/file.txt is not a directory",
         "pass --project <dir> pointing at the engine or game project to edit"},
        {"127.0.0.1:0",
         "t",
         root + "/missing",
         {},
         "the project root " + root + "/missing is not a directory",
         {}},
        {"127.0.0.1:0", "t", root, root + "/nothing",
         "--static-dir " + root + "/nothing cannot be read: No such file or directory",
         "point it at the built web UI, the vite dist directory"},
        {"127.0.0.1:0",
         "t",
         root,
         root + "/./file.txt",
         "--static-dir " + root + "/file.txt is not a directory",
         {}},
    };
    for (const Case& c : cases) {
        EditorOptions o = options_for(c.project, c.token, c.bind);
        if (c.static_dir) o.static_dir = *c.static_dir;
        auto started = EditorService::start(std::move(o));
        // An assertion rather than an expectation, because the hint check below reads error(),
        // which is only valid on a failed start.
        ASSERT_THAT(started, FailsWith(ErrorCode::INVALID_ARGUMENT, c.message)) << c.bind;
        if (c.hint) {
            EXPECT_THAT(started, HasHint(*c.hint));
        } else if (c.message.find("not a directory") != std::string::npos &&
                   c.message.find("static") != std::string::npos) {
            // Reached by the one row whose message speaks of a static path that is not a
            // directory.
            EXPECT_FALSE(started.error().hint);
        }
    }
}

// The page line depends on whether this build has built the web page.
std::string page_line() {
    // Asks the same function for the default directory instead of fixing a path, so the expected
    // text holds on machines with and without a built web UI.
    const auto dir = default_static_dir();
    return dir ? "serving the web UI from " + dir->string() + "\n"
               : std::string("serving the built-in page (no web/dist found)\n");
}

// The first half pairs a missing token with a missing project: the warning must appear although
// the start then fails, and nothing else may be printed. The second half starts properly and
// compares the whole output, line by line and in order.
TEST(EditorStart, PrintsItsLinesAndTheWarningBeforeLookingAtTheProject) {
    TempDir dir("editor");
    ::testing::internal::CaptureStderr();
    auto refused = EditorService::start(options_for(dir / "missing", std::nullopt));
    // Capturing ends here, before the checks, so that the second capture further down can begin;
    // gtest allows one stderr capture at a time.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused);
    EXPECT_EQ(err,
              "the editor runs WITHOUT a token; it is reachable only on 127.0.0.1 and whatever sits in front "
              "of it is "
              "the only thing authenticating callers\n");

    EditorOptions o = options_for(dir.path(), "secret", "127.5.6.7:0");
    o.open = true;
    ::testing::internal::CaptureStderr();
    auto started = EditorService::start(std::move(o));
    err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    // The options asked for port 0, so the real port is known only after the start and has to be
    // read from the service.
    const std::string bound = "127.5.6.7:" + std::to_string(started->port());
    EXPECT_EQ(err, "engine editor listening on http://" + bound + " (token required for /api)\n" +
                       page_line() + "open this URL in a browser: http://" + bound + "/\n");
    // The lines say that a token is required but must not contain it, since stderr often ends up
    // in logs.
    EXPECT_EQ(err.find("secret"), std::string::npos);
}

// The session file is found through an environment variable that is set only around the start. The
// id is still there after the variable is removed, so it was read during the start and kept in the
// auth state.
TEST(EditorStart, CreatesTheSharedStateEmptyAndSeedsTheSession) {
    TempDir dir("editor");
    dir.write("session", "abc-123\n");
    ::setenv("ENGINE_EDITOR_SESSION_FILE", (dir / "session").c_str(), 1);
    auto started = EditorService::start(options_for(dir.path(), "t"));
    ::unsetenv("ENGINE_EDITOR_SESSION_FILE");
    ASSERT_TRUE(started);
    const Served& s = *started->served();
    // Compared with the canonical path because the temp directory may itself be reached through a
    // symlink, in which case the plain path would differ from the stored root.
    EXPECT_EQ(s.root, std::filesystem::canonical(dir.path()));
    // The file holds "abc-123" and a newline; the newline must be stripped from the id.
    EXPECT_EQ(s.auth->session_id, "abc-123");
    EXPECT_TRUE(s.preview->cache.entries.empty());
    EXPECT_EQ(s.preview->gate.generation, 0u);
    EXPECT_FALSE(s.preview->gate.busy);
    EXPECT_FALSE(s.preview->gpu);

    // An empty file and one with only whitespace both count as no session, not as a session with
    // an empty id.
    for (std::string_view content : {"", " \n"}) {
        dir.write("session", content);
        ::setenv("ENGINE_EDITOR_SESSION_FILE", (dir / "session").c_str(), 1);
        EXPECT_FALSE(AuthState::create(std::nullopt)->session_id);
        ::unsetenv("ENGINE_EDITOR_SESSION_FILE");
    }
    // With the variable unset there is no session either; the loop above has removed it again by
    // now.
    EXPECT_FALSE(AuthState::create(std::nullopt)->session_id);
}

TEST(EditorPipeline, AnswersHealthByteForByteWithTheSecurityHeaders) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), "s3cret"));
    auto reply = service.get("/api/health", {{"X-Editor-Token", "s3cret"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"name":"engine-editor","status":"ok","version":"0.1.0","wave":"E4"})");
    // The full list is compared in order, so an extra, missing or moved header fails. 68 is the
    // byte length of the health body above.
    EXPECT_EQ(reply.headers, (Headers{{"Content-Type", "application/json; charset=utf-8"},
                                      {"X-Content-Type-Options", "nosniff"},
                                      {"Referrer-Policy", "no-referrer"},
                                      {"X-Frame-Options", "SAMEORIGIN"},
                                      {"Content-Length", "68"},
                                      {"Connection", "close"}}));
    // HEAD must announce the length that a GET would have, yet send no body. The version route is
    // used here, and its length equals that of the health body.
    auto head =
        engine_test_support::request(service.port(), "HEAD", "/api/version", {{"X-Editor-Token", "s3cret"}});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(*head.header("Content-Length"), "68");
    EXPECT_EQ(head.body, "");
}

// A token in a header decides the matter alone: a wrong X-Editor-Token gives 401 even beside a
// correct cookie. The cookie counts only when no header offers a token.
TEST(EditorPipeline, TakesTheTokenFromHeaderElseCookie) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), "s3cret"));
    struct Case {
        Headers headers;
        int status;
    };
    // Spaces around a token are dropped, also after "Bearer", but the word Bearer is
    // case-sensitive. An Authorization header of another scheme is passed over, so the
    // X-Editor-Token beside it still counts. The last two rows try a prefix of the token and a
    // value of equal length that differs in its final character.
    const Case cases[] = {
        {{}, 401},
        {{{"X-Editor-Token", " s3cret "}}, 200},
        {{{"Authorization", "Bearer s3cret"}}, 200},
        {{{"Authorization", "Bearer  s3cret"}}, 200},
        {{{"Authorization", "bearer s3cret"}}, 401},
        {{{"Authorization", "Basic eDp5"}, {"X-Editor-Token", "s3cret"}}, 200},
        {{{"Cookie", "a=1; editor_token=s3cret"}}, 200},
        {{{"Cookie", "a=1"}, {"Cookie", "editor_token=s3cret"}}, 200},
        {{{"X-Editor-Token", "wrong!"}, {"Cookie", "editor_token=s3cret"}}, 401},
        {{{"X-Editor-Token", "s3cre"}}, 401},
        {{{"X-Editor-Token", "s3cres"}}, 401},
    };
    for (const Case& c : cases) {
        auto reply = service.get("/api/health", c.headers);
        EXPECT_EQ(reply.status, c.status) << ::testing::PrintToString(c.headers);
        if (c.status == 401) {
            EXPECT_EQ(reply.body, R"({"error":"UNAUTHORIZED","message":"a valid editor token is required"})");
        }
        auto names = reply.header_names();
        // Cuts the list to the leading four names, since the headers after them are not the
        // concern here. A reply with fewer would be padded with empty names and fail the
        // comparison.
        names.resize(4);
        EXPECT_EQ(names, SECURITY_HEADERS);
    }
}

// The rows without a token fix the order of the checks: PUT, OPTIONS and a POST outside the API
// get 405 without being asked for a token, whereas an unknown API name gets 401, so a caller
// without the token cannot find out which names exist.
TEST(EditorPipeline, AnswersOtherMethodsBeforeTheTokenAndRoutesByExactName) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), "s3cret"));
    const Headers token = {{"X-Editor-Token", "s3cret"}};
    struct Case {
        std::string method;
        std::string target;
        Headers headers;
        int status;
        std::string body;
    };
    const std::string not_allowed = R"({"error":"METHOD_NOT_ALLOWED"})";
    const std::string not_found = R"({"error":"NOT_FOUND"})";
    // With the token, a known name under the wrong method gives 405 and an unknown name 404. Names
    // must match exactly, so "tree/" and "Tree" are unknown, while a query such as ?x=1 is cut off
    // before the lookup. GET on claude gives 404, not 405, although POST on that path is served in
    // the streaming test.
    const Case cases[] = {
        {"PUT", "/api/file", {}, 405, not_allowed},
        {"OPTIONS", "/", {}, 405, not_allowed},
        {"POST", "/", {}, 405, not_allowed},
        {"GET",
         "/api/nothing",
         {},
         401,
         R"({"error":"UNAUTHORIZED","message":"a valid editor token is required"})"},
        {"GET", "/api/validate", token, 405, not_allowed},
        {"POST", "/api/tree", token, 405, not_allowed},
        {"GET", "/api/theme-read", token, 405, not_allowed},
        {"GET", "/api/nothing", token, 404, not_found},
        {"GET", "/api/", token, 404, not_found},
        {"GET", "/api/tree/", token, 404, not_found},
        {"GET", "/api/Tree", token, 404, not_found},
        {"GET", "/api/claude", token, 404, not_found},
        {"GET", "/api/health?x=1", token, 200,
         R"({"name":"engine-editor","status":"ok","version":"0.1.0","wave":"E4"})"},
    };
    for (const Case& c : cases) {
        auto reply = engine_test_support::request(service.port(), c.method, c.target, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.target;
    }
}

// With no token set, the Host and Origin headers are what the service judges a caller by. Health
// is a GET route, so 405 on a POST means that the request got past these rules, and 403 that it
// did not.
TEST(EditorPipeline, WithoutATokenAnswersOnlyItsOwnHostAndRefusesForeignWrites) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), std::nullopt));
    const std::string port = std::to_string(service.port());
    struct Case {
        std::string method;
        Headers headers;
        int status;
    };
    const Case cases[] = {
        // The Host must name this service: a rebound DNS name is refused whatever it asks.
        {"GET", {{"Host", "evil.example:" + port}}, 403},
        {"GET", {{"Host", "127.0.0.1:1"}}, 403},
        {"GET", {{"Host", "127.0.0.1"}}, 403},
        {"GET", {{"Host", "LOCALHOST:" + port}}, 200},
        {"GET", {{"Host", "127.9.9.9:" + port}}, 200},
        {"GET", {{"Host", "[::1]:" + port}}, 200},
        // A write from a page of another origin is refused, another loopback port or address
        // included (such a page needs no token to reach this one); reads are not.
        {"POST", {{"Origin", "http://localhost:9999"}}, 403},
        {"POST", {{"Host", "LocalHost:" + port}, {"Origin", "http://localhost:1"}}, 403},
        {"POST", {{"Origin", "http://127.0.0.2:" + port}}, 403},
        {"POST", {{"Origin", "http://localhost:" + port}}, 403},
        {"POST", {{"Origin", "http://127.0.0.1:" + port}}, 405},
        {"POST", {{"Host", "Localhost:" + port}, {"Origin", "http://localhost:" + port}}, 405},
        {"POST", {{"Origin", "null"}}, 403},
        {"POST", {{"Origin", "http://"}}, 403},
        {"POST", {{"Origin", "https://evil.example"}}, 403},
        {"POST", {}, 405},
        {"GET", {{"Origin", "https://evil.example"}}, 200},
    };
    for (const Case& c : cases) {
        auto reply = engine_test_support::request(service.port(), c.method, "/api/health", c.headers);
        // A POST of health that passed the rules is answered 405 by the routes.
        EXPECT_EQ(reply.status, c.status) << c.method << " " << ::testing::PrintToString(c.headers);
        // The body is compared only for rows refused with an Origin as their sole header, because
        // a refusal over the Host is a different case whose text is not fixed here.
        if (c.status == 403 && c.headers.size() == 1 && c.headers[0].first == "Origin") {
            EXPECT_EQ(reply.body,
                      R"({"error":"FORBIDDEN_ORIGIN","message":"a cross-origin write is refused"})");
        }
    }
    // The write itself: a page on another loopback port writes nothing; a caller without an
    // Origin, as curl is, still writes.
    const std::string body = R"({"path":"notes.txt","content":"written"})";
    EXPECT_EQ(engine_test_support::request(service.port(), "POST", "/api/file",
                                           {{"Origin", "http://localhost:9999"}}, body)
                  .status,
              403);
    // The status alone would not prove that the refusal came before the write, so the disk is
    // checked as well.
    EXPECT_FALSE(fs::exists(dir / "notes.txt"));
    EXPECT_EQ(engine_test_support::request(service.port(), "POST", "/api/file", {}, body).status, 200);
    EXPECT_EQ(dir.read("notes.txt"), "written");
}

// The head rules hold whether or not a token is set: one Host; and a client that waits for
// "100 Continue" hears it only once the token and origin have passed, so a refused write gets its
// refusal first and sends nothing.
TEST(EditorPipeline, AnswersTheHeadBeforeTheBodyWithOrWithoutAToken) {
    TempDir dir("editor");
    dir.write("notes.txt", "old");
    const std::string body = R"({"path":"notes.txt","content":"new"})";
    // The service is built anew for each pass, first with a token and then without, while the
    // directory and its notes.txt are shared by both.
    for (std::optional<std::string> token :
         {std::optional<std::string>("t0k"), std::optional<std::string>()}) {
        RunningService service(options_for(dir.path(), token));
        const std::string host = "Host: " + service.host() + "\r\n";
        // Left open on purpose: it has no Host and no closing blank line, so each use adds its own
        // headers and ends the head itself.
        const std::string head = "POST /api/file HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n";
        struct Case {
            std::string bytes;
            std::string status_line;
        };
        // The first row has no Host and the second has two equal ones; both give 400 even with the
        // right token. The third announces a body with Expect but never sends it, so a service
        // that waited for the body would not answer.
        const Case cases[] = {
            {"GET /api/health HTTP/1.1\r\nX-Editor-Token: t0k\r\n\r\n", "HTTP/1.1 400 Bad Request"},
            {"GET /api/health HTTP/1.1\r\n" + host + host + "X-Editor-Token: t0k\r\n\r\n",
             "HTTP/1.1 400 Bad Request"},
            {head + host + (token ? "X-Editor-Token: wrong\r\n" : "Origin: http://evil.example\r\n") + "\r\n",
             token ? "HTTP/1.1 401 Unauthorized" : "HTTP/1.1 403 Forbidden"},
        };
        for (const Case& c : cases) {
            engine_test_support::Connection conn(service.port());
            conn.send(c.bytes);
            const std::string reply = conn.read_some(10000);
            // Only the status line is compared. In the third row this also shows that no "100
            // Continue" went out before the refusal.
            EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status_line) << c.bytes;
        }
        engine_test_support::Connection conn(service.port());
        conn.send(head + host + "X-Editor-Token: t0k\r\n\r\n");
        // Exact equality matters: nothing may follow the interim reply until the body has arrived.
        EXPECT_EQ(conn.read_some(10000), "HTTP/1.1 100 Continue\r\n\r\n");
        EXPECT_EQ(dir.read("notes.txt"), "old");
        conn.send(body);
        auto saved = conn.read_reply();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->status, 200) << saved->body;
        EXPECT_EQ(dir.read("notes.txt"), "new");
        // Puts the old text back for the second pass; otherwise its check that the file is still
        // "old" before the body is sent would fail.
        dir.write("notes.txt", "old");
    }
}

// Browsers attach cookies by themselves, whichever page caused the request, so a cookie alone does
// not show that the editor's own page sent it. A write therefore also needs a matching Origin, and
// a missing one counts as a mismatch. As above, 405 means that the request passed.
TEST(EditorPipeline, AWriteCarryingOnlyTheCookieMustComeFromThisPage) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), "s3cret"));
    const std::string own = "http://" + service.host();
    struct Case {
        Headers headers;
        int status;
    };
    // The localhost row names the right port but is still refused, because the request's Host is
    // the address and the two are compared as text, not by where they lead. In the last row the
    // bad header token is judged before the cookie or the origin, hence 401 and not 403.
    const Case cases[] = {
        {{{"Cookie", "editor_token=s3cret"}, {"Origin", own}}, 405},
        {{{"Cookie", "editor_token=s3cret"}}, 403},
        {{{"Cookie", "editor_token=s3cret"}, {"Origin", "http://127.0.0.1:1"}}, 403},
        {{{"Cookie", "editor_token=s3cret"},
          {"Origin", "http://localhost:" + std::to_string(service.port())}},
         403},
        // A header token cannot be sent by a page of another origin, so the origin does not matter.
        {{{"X-Editor-Token", "s3cret"}, {"Origin", "https://evil.example"}}, 405},
        {{{"Cookie", "editor_token=s3cret"}, {"Origin", "https://evil.example"}, {"X-Editor-Token", "bad"}},
         401},
    };
    for (const Case& c : cases) {
        auto reply = service.post("/api/health", "", c.headers);
        EXPECT_EQ(reply.status, c.status) << ::testing::PrintToString(c.headers);
    }
    // Reading with only the cookie stays allowed from another origin; the stricter rule covers
    // writes alone.
    EXPECT_EQ(
        service.get("/api/health", {{"Cookie", "editor_token=s3cret"}, {"Origin", "http://127.0.0.1:1"}})
            .status,
        200);
}

TEST(EditorPipeline, StreamsAnAssistantTurnAsItRuns) {
    TempDir dir("editor");
    // Declared before the service because the replaced start_stream stores into both variables by
    // reference and runs while the service does.
    int write_end = -1;
    std::string seen_body;
    RunningService service(options_for(dir.path(), "s3cret"), [&](Served& served) {
        // Replaces the real assistant with a pipe. The service gets the read end and forwards what
        // comes out of it, while the test keeps the write end and so decides when the stream goes
        // on and when it ends.
        served.start_stream = [&](std::string body, ClaudeConfig config,
                                  std::shared_ptr<AuthState>) -> engine_core::Result<int, std::error_code> {
            // Records what the handler passed on, so the end of the test can confirm both the
            // request body and the project root.
            seen_body = body + " " + config.root.filename().string();
            int fds[2];
            if (::pipe(fds) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
            write_end = fds[1];
            (void)::write(write_end, "{\"type\":\"start\"}\n", 17);
            return fds[0];
        };
    });
    engine_test_support::Connection c(service.port());
    c.send("POST /api/claude?ignored=1 HTTP/1.1\r\nHost: " + service.host() +
           "\r\nX-Editor-Token: s3cret\r\nContent-Length: 2\r\n\r\nhi");
    auto reply = c.read_reply(true);  // the head only: the body is still being written
    ASSERT_TRUE(reply);
    // There is no Content-Length, since the length is unknown while the turn runs; the chunked
    // encoding marks the end instead. The cache and buffering headers ask proxies to pass each
    // line on at once.
    EXPECT_EQ(reply->headers, (Headers{{"Content-Type", "application/x-ndjson; charset=utf-8"},
                                       {"X-Content-Type-Options", "nosniff"},
                                       {"Referrer-Policy", "no-referrer"},
                                       {"X-Frame-Options", "SAMEORIGIN"},
                                       {"Cache-Control", "no-cache, no-transform"},
                                       {"X-Accel-Buffering", "no"},
                                       {"Transfer-Encoding", "chunked"}}));
    // Read before the second line is written, which proves that output is forwarded as it comes
    // and not collected until the end. Chunk sizes are hexadecimal: the line is 17 bytes with its
    // newline, hence 11.
    std::string first = c.read_some(5000);
    EXPECT_EQ(first, "11\r\n{\"type\":\"start\"}\n\r\n");
    (void)::write(write_end, "{\"type\":\"end\"}\n", 15);
    ::close(write_end);
    std::string rest;
    // The last chunk and the terminating zero chunk may come in separate reads, so reading goes on
    // until the terminator is seen. An empty read ends the loop, which keeps a dropped connection
    // from spinning forever.
    while (rest.find("0\r\n\r\n") == std::string::npos) {
        std::string more = c.read_some(5000);
        if (more.empty()) break;
        rest += more;
    }
    // f is 15, the length of the end line with its newline. The zero chunk follows because closing
    // the write end gave the service end of file.
    EXPECT_EQ(rest, "f\r\n{\"type\":\"end\"}\n\r\n0\r\n\r\n");
    EXPECT_EQ(seen_body, "hi " + dir.path().filename().string());
}

// When start_stream fails, no stream head has been sent yet, so the service can still answer with
// an ordinary 500 and a JSON body that carries the system's error text.
TEST(EditorPipeline, ReportsAStreamThatCannotStartAsValidJson) {
    TempDir dir("editor");
    RunningService service(options_for(dir.path(), "s3cret"), [](Served& served) {
        served.start_stream = [](std::string, ClaudeConfig,
                                 std::shared_ptr<AuthState>) -> engine_core::Result<int, std::error_code> {
            return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
        };
    });
    auto reply = service.post("/api/claude", "{}", {{"X-Editor-Token", "s3cret"}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(
        reply.body,
        R"({"error":"CLAUDE_STREAM","message":"cannot start the Claude stream: No such file or directory"})");
    // Without the token the answer is 401 and not 500, so the token is checked before any stream
    // is started.
    EXPECT_EQ(service.post("/api/claude", "{}").status, 401);
}

// Counts matching lines in a log that another process appends to. A file that does not exist yet
// fails to open and counts as 0, so callers can poll before the first line is written.
std::size_t lines_starting(const fs::path& log, std::string_view prefix) {
    std::ifstream in(log);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) ++n;
    return n;
}

// Behind the two playthrough runs that hold their lane, a bounded number wait; one more is
// answered 503 at once, and the ones that waited are answered 503 unstarted when the service stops.
TEST(EditorLanes, AFullQueueIsAnswered503AndAStopAnswersTheWaitingOnes) {
    TempDir dir("editor");
    dir.write("run.ron", "x");
    const fs::path log = dir / "runs.log";
    // Both variables are set before the service starts, so that they are in place for the game
    // program it launches for each run.
    engine_test_support::ScopedEnv hang("EDITOR_TEST_GAME", "hang");
    engine_test_support::ScopedEnv runs("EDITOR_TEST_RUNLOG", log.c_str());
    EditorOptions o = options_for(dir.path(), "t");
    o.game_binary = fs::path(TEST_GAME_PROGRAM);
    const Headers token = {{"X-Editor-Token", "t"}};
    // Outside the service's scope: its end, which stops it, is what answers them.
    std::vector<std::future<engine_test_support::HttpReply>> running, waiting;
    {
        RunningService service(std::move(o));
        // Each post blocks until its reply comes, so it runs on a thread of its own and the future
        // stands for the pending reply.
        auto run = [&] {
            return std::async(std::launch::async, [&] {
                return service.post("/api/szenario-run", R"({"path":"run.ron"})", token);
            });
        };
        for (int i = 0; i < 2; ++i) running.push_back(run());
        // Waits until both runs have really started. Without this, a later post could take a free
        // place in the lane, and the number left waiting would no longer be exact.
        ASSERT_TRUE(testing::eventually([&] { return lines_starting(log, "hang ") == 2; }));
        // The <= is intended: it sends MAX_WAITING + 1 requests, one more than the queue holds, so
        // exactly one must be turned away.
        for (std::size_t i = 0; i <= WorkLanes::MAX_WAITING; ++i) waiting.push_back(run());
        std::optional<engine_test_support::HttpReply> refused;
        // Which request is turned away depends on thread timing, so every future is polled without
        // blocking. Taking the result with get() leaves that future invalid, and the count after
        // the stop relies on this to skip it.
        ASSERT_TRUE(testing::eventually([&] {
            for (auto& w : waiting)
                if (w.valid() && w.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                    refused = w.get();
            return refused.has_value();
        }));
        EXPECT_EQ(refused->status, 503);
        EXPECT_EQ(refused->body,
                  R"({"error":"BUSY","message":"too much work of this kind is waiting; try again shortly"})");
        // Health is still answered while the playthrough lane is full, so a blocked lane must not
        // hold up other requests.
        EXPECT_EQ(service.get("/api/health", token).status, 200);
    }
    std::size_t stopped = 0;
    for (auto& w : waiting) {
        if (!w.valid()) continue;
        auto reply = w.get();
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.body, R"({"error":"UNAVAILABLE","message":"the editor is stopping"})");
        ++stopped;
    }
    // Together with the one refused earlier this accounts for every request sent; a second early
    // refusal would make the count fall short.
    EXPECT_EQ(stopped, WorkLanes::MAX_WAITING);
    // The log still shows only the two first runs, so the waiting ones were answered without ever
    // starting the game.
    EXPECT_EQ(lines_starting(log, "hang "), 2u);
}

// Calls the router directly with a small table of its own, without a socket or a running service.
// The first list holds the GET routes and the second, empty here, the POST routes; the bool
// argument chooses between them.
TEST(EditorRoutes, CatchesAFaultInAHandlerAndServesTheNextRequest) {
    TempDir dir("editor");
    Served served;
    RouteTables tables{{{"boom", [](const RouteInput&) -> Reply { throw std::runtime_error("broken"); }},
                        {"fine", [](const RouteInput&) { return health(); }}},
                       {}};
    RouteInput input{"", "", served};
    Reply fault = route_api(tables, false, "boom", input);
    EXPECT_EQ(fault.status, 500);
    // The reply is fixed text: the exception's own message, "broken", must not reach the caller.
    EXPECT_EQ(fault.body,
              R"({"error":"INTERNAL","message":"the editor caught a panic handling this request"})");
    EXPECT_EQ(route_api(tables, false, "fine", input).status, 200);
    // The name exists only in the other table, which makes this 405 and not 404.
    EXPECT_EQ(route_api(tables, true, "fine", input).status, 405);
}

// The text is cut at its last colon, but only if one or more digits and nothing else follow. So
// "localhost:" and "a:b1" stay whole, and "[::1]" does too because "1]" is not a number. A bare
// "::1" becomes ":", since its final 1 reads as a port; IPv6 addresses need their brackets to come
// through intact.
TEST(EditorPipeline, HostWithoutPortFollowsItsRules) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"[::1]:8310", "[::1]"},      {"[::1]", "[::1]"}, {"localhost:8310", "localhost"},
        {"::1:8310", "::1"},          {"::1", ":"},       {"localhost", "localhost"},
        {"localhost:", "localhost:"}, {"a:b1", "a:b1"},
    };
    for (const auto& [text, host] : cases) EXPECT_EQ(host_without_port(text), host) << text;
}

}  // namespace
}  // namespace engine_editor
