#include "engine/editor/szenario.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using nlohmann::json;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

const engine_test_support::Headers SZENARIO_TOKEN = {{"X-Editor-Token", "t"}};

// A project with the stand-in as its game program, and a temporary folder of its own so that
// left-over work folders can be seen.
class Playthrough : public ::testing::Test {
protected:
    Playthrough() : project_("szenario"), tmp_("szenario-tmp"), tmpdir_("TMPDIR", tmp_.path().c_str()) {}

    RunningService start(std::optional<fs::path> game = fs::path(TEST_GAME_PROGRAM)) {
        EditorOptions o = options_for(project_.path(), "t");
        o.game_binary = std::move(game);
        return RunningService(std::move(o));
    }
    static engine_test_support::HttpReply run(const RunningService& s, std::string_view body) {
        return s.post("/api/szenario-run", body, SZENARIO_TOKEN);
    }
    std::vector<std::string> left_over() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_.path())) names.push_back(e.path().filename());
        return names;
    }

    TempDir project_;
    TempDir tmp_;
    ScopedEnv tmpdir_;
};

TEST_F(Playthrough, EmbedsTheFramesTheRunWroteAndPassesTheRestThrough) {
    project_.write("szenarien/a b.ron", "frames\n");
    RunningService service = start();
    auto reply = run(service, R"({"path":"szenarien/a b.ron"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    json report = json::parse(reply.body);
    EXPECT_EQ(reply.body, report.dump());  // compact, keys sorted
    EXPECT_EQ(reply.body.substr(0, 9), R"({"args":[)");

    // Exactly these arguments, the script by its absolute path, the frames in a private folder,
    // every file the script names held to the project.
    const json& args = report["args"];
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "szenario");
    EXPECT_EQ(args[1], (fs::canonical(project_.path()) / "szenarien/a b.ron").string());
    EXPECT_EQ(args[2], "--out");
    EXPECT_EQ(args[4], "--project");
    EXPECT_EQ(args[5], fs::canonical(project_.path()).string());
    EXPECT_EQ(args[6], "--json");
    const fs::path work = args[3].get<std::string>();
    EXPECT_EQ(work.parent_path(), tmp_.path());
    // 64-bit FNV-1a of the path text as sent.
    EXPECT_THAT(work.filename().string(),
                StartsWith("engine-editor-szenario-" + std::to_string(::getpid()) + "-a8927b5ee711c83b-"));

    const json& steps = report["steps"];
    EXPECT_EQ(steps[0]["frame"], "data:image/png;base64,iVBORw0KGgoA/w==");
    EXPECT_EQ(steps[0]["tick"], 1);
    EXPECT_EQ(steps[1], json::parse(R"({"frame":null,"tick":2})"));
    EXPECT_EQ(steps[2], json::parse(R"({"tick":3})"));
    EXPECT_EQ(steps[3]["frame"], nullptr);  // named but never written
    EXPECT_EQ(steps[4], 7);
    EXPECT_EQ(report["checkpoints"][0]["frame"], "data:image/png;base64,YWI=");
    // A frame outside the work folder is not handed out, although the file exists.
    EXPECT_EQ(report["checkpoints"][1]["frame"], nullptr);
    // The program's words for a missed expectation, in the page's language; others as they were.
    EXPECT_EQ(report["checkpoints"][1]["why"],
              json::parse(
                  R"(["entities 12, expected 5","checksum 0x01, expected 0x02","tick 3 != erwartet 4",7])"));
    EXPECT_EQ(report["zeta"], 1);
    EXPECT_TRUE(left_over().empty());
}

TEST_F(Playthrough, AnswersRunsWithoutAReport) {
    project_.write("stderr.ron", "stderr");
    project_.write("nothing.ron", "nothing");
    project_.write("array.ron", "array");
    RunningService service = start();
    struct Case {
        std::string body;
        int status;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"path":"stderr.ron"})", 422, R"({"error":"SZENARIO_INVALID","message":"checkpoint 2: kaputt"})"},
        {R"({"path":"nothing.ron"})", 422,
         R"({"error":"SZENARIO_INVALID","message":"the scenario produced no report"})"},
        {R"({"path":"array.ron"})", 200, "[1,2]"},
        {R"({"path":"../outside.ron"})", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {R"({"path":""})", 400, R"({"error":"BAD_REQUEST","message":"the path is empty"})"},
    };
    for (const Case& c : cases) {
        auto r = run(service, c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body, c.reply) << c.body;
    }
    for (std::string_view body : {R"({"path":5})", "", "[", R"({"path":"a"} x)"}) {
        auto r = run(service, body);
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_THAT(json::parse(r.body)["message"].get<std::string>(),
                    StartsWith("the szenario-run body is not valid JSON: "))
            << body;
    }
    EXPECT_TRUE(left_over().empty());
}

TEST_F(Playthrough, AnswersAMissingOrBrokenGameProgram) {
    project_.write("a.ron", "frames");
    {
        RunningService service = start(project_ / "no/kalmor");
        EXPECT_EQ(run(service, R"({"path":"a.ron"})").body, project::game_binary_missing().body);
    }
    project_.write("not-a-program", "just text");
    RunningService service = start(project_ / "not-a-program");
    auto r = run(service, R"({"path":"a.ron"})");
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, R"({"error":"SZENARIO_RUN_FAILED","message":"cannot run the game binary )" +
                          (project_ / "not-a-program").string() + R"(: Permission denied"})");
    EXPECT_TRUE(left_over().empty());
}

// A script the game program refuses, or a game it does not have, ends in the program's own error
// object instead of a report: the run answers with an error status and that error, so that the
// page shows why instead of "an expectation failed".
TEST_F(Playthrough, AnswersTheGameProgramsErrorWithAnErrorStatus) {
    project_.write("refused.ron", "refused");
    {
        RunningService service = start();
        auto r = run(service, R"({"path":"refused.ron"})");
        EXPECT_EQ(r.status, 422);
        EXPECT_EQ(
            r.body,
            R"({"column":null,"error":"SZENARIO_PARSE_FAILED","file":"refused.ron","hint":null,"line":3,"message":"3:5: expected `)`"})");
    }
    // The engine program itself has no game to play the script with, and says so.
    project_.write("kurz.ron",
                   "Szenario(name: \"kurz\", scene: \"arena.ron\", checkpoints: [Checkpoint(tick: 1)])\n");
    json said;
    {
        TempDir out("szenario-out");
        const auto ran = engine_test_support::run_program(
            ENGINE_PROGRAM, {"szenario", (fs::canonical(project_.path()) / "kurz.ron").string(), "--out",
                             out.path().string(), "--json"});
        said = json::parse(ran.out);
        ASSERT_EQ(said["level"], "error") << ran.out;
    }
    RunningService service = start(fs::path(ENGINE_PROGRAM));
    auto r = run(service, R"({"path":"kurz.ron"})");
    EXPECT_EQ(r.status, 422) << r.body;
    const json body = json::parse(r.body);
    EXPECT_EQ(body["error"], said["code"]) << r.body;
    EXPECT_EQ(body["message"], said["message"]) << r.body;
    EXPECT_EQ(body["hint"], said.value("hint", json(nullptr))) << r.body;
    EXPECT_TRUE(body["column"].is_null());
    EXPECT_TRUE(left_over().empty());
}

TEST_F(Playthrough, StopsARunThatTakesTooLong) {
    project_.write("a.ron", "frames");
    ScopedEnv mode("EDITOR_TEST_GAME", "hang");
    ChildLimits limits;
    limits.timeout = std::chrono::milliseconds(300);
    auto r = project::szenario_run(R"({"path":"a.ron"})", fs::canonical(project_.path()), TEST_GAME_PROGRAM,
                                   limits);
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(
        r.body,
        R"({"error":"SZENARIO_RUN_FAILED","message":"the game binary did not complete: it ran longer than 300 ms and was stopped"})");
    EXPECT_TRUE(left_over().empty());
}

TEST(Base64, EncodesEveryTailLength) {
    EXPECT_EQ(project::base64(""), "");
    EXPECT_EQ(project::base64("f"), "Zg==");
    EXPECT_EQ(project::base64("fo"), "Zm8=");
    EXPECT_EQ(project::base64("foo"), "Zm9v");
    EXPECT_EQ(project::base64("foob"), "Zm9vYg==");
    EXPECT_EQ(project::base64("\xff\xfe\xfd"), "//79");
}

}  // namespace
}  // namespace engine_editor
