/*
 * Drives the two catalog routes over HTTP against a running service whose project root is a fresh
 * temporary directory. The content of each payload selects how the test game program answers, for
 * example "error", "bare" or "garbage", and the tests compare status, body and the files left on
 * disk. A second fixture points the service at a game path that does not exist, which shows which
 * refusals come before the program is looked for.
 */
#include "engine/editor/catalog_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::read_whole;
using engine_test_support::TempDir;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

// Carries the same "t" that with_game passes to options_for.
const engine_test_support::Headers TOKEN = {{"X-Editor-Token", "t"}};

// Has no "base", so the saves in these tests are not tied to an earlier state of the file.
std::string payload(std::string_view path, std::string_view content) {
    return nlohmann::json{{"path", path}, {"content", content}}.dump();
}

class Catalog : public ::testing::Test {
protected:
    explicit Catalog(std::optional<fs::path> game = fs::path(TEST_GAME_PROGRAM))
        : dir_("catalog"), service_(with_game(dir_.path(), std::move(game))) {}
    static EditorOptions with_game(const fs::path& root, std::optional<fs::path> game) {
        EditorOptions o = options_for(root, "t");
        o.game_binary = std::move(game);
        return o;
    }
    engine_test_support::HttpReply post(std::string_view route, std::string_view body) const {
        return service_.post("/api/" + std::string(route), body, TOKEN);
    }
    // Declared before service_ because members are built in this order and service_ takes
    // dir_.path(); on teardown the service goes first, while its directory still exists.
    TempDir dir_;
    RunningService service_;
};

// In the expected body "z" stands before "a" and "status" before "entries", so a reply rebuilt
// with sorted keys would fail. The path "unused" shows that parsing, unlike saving, accepts any
// file name.
TEST_F(Catalog, ParseHandsBackTheGamesReportAsPrinted) {
    auto ok = post("catalog-parse", payload("unused", "ok b a"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"status":"ok","entries":[{"z":1,"a":2}],"canonical":"b\na\n"})");
    EXPECT_EQ(*ok.header("Content-Type"), "application/json; charset=utf-8");

    struct Case {
        std::string content;
        int status;
        std::string body;
    };
    // "bare" covers the fallbacks for absent fields, and "odd" shows that a "file" of [1] and a
    // "line" of "x" pass through with their types unchanged. "nothing" is a failure of the program
    // itself, hence 502 and not 422.
    const Case cases[] = {
        {"error", 422,
         R"({"column":null,"error":"CATALOG_RANGE","file":"catalog.ron","hint":"raise it","line":7,"message":"cost below 0"})"},
        {"bare", 422,
         R"({"column":null,"error":"CATALOG_INVALID","file":null,"hint":null,"line":null,"message":"the catalog is invalid"})"},
        {"odd", 422,
         R"({"column":null,"error":"CATALOG_INVALID","file":[1],"hint":null,"line":"x","message":"the catalog is invalid"})"},
        {"nothing", 502,
         R"({"error":"GAME_BINARY_FAILED","message":"the game binary produced no output; stderr: "})"},
    };
    for (const Case& c : cases) {
        auto r = post("catalog-parse", payload("catalog.ron", c.content));
        EXPECT_EQ(r.status, c.status) << c.content;
        EXPECT_EQ(r.body, c.body) << c.content;
    }
    auto garbage = post("catalog-parse", payload("catalog.ron", "garbage"));
    EXPECT_EQ(garbage.status, 502);
    // Only the start is compared, since the column and the parser's own wording follow.
    EXPECT_THAT(
        nlohmann::json::parse(garbage.body)["message"].get<std::string>(),
        StartsWith("the game binary did not return the expected JSON: not JSON: parse error at line 1"));
    // The path is required although the check does not use it.
    auto no_path = post("catalog-parse", R"({"content":"ok a"})");
    EXPECT_EQ(no_path.status, 400);
    EXPECT_THAT(no_path.body,
                StartsWith(R"({"error":"BAD_REQUEST","message":"the body is not {path, content}: )"));
}

// The extra spaces in the text sent show that the reply and the file hold the canonical form
// instead: "b\na\n", 4 bytes.
TEST_F(Catalog, SaveWritesTheCanonicalTextOfAValidCatalogOnly) {
    dir_.write("data/catalog.ron", "old");
    auto saved = post("catalog-save", payload("data/catalog.ron", "ok   b  a"));
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(
        saved.body,
        R"({"bytes":4,"canonical":"b\na\n","path":"data/catalog.ron",)"
        R"("sha256":"aea8a04c2f293417e499bf5de2def8ebb1ed40264d128a67180ea56fbe4600ff","status":"saved"})");
    EXPECT_EQ(read_whole(dir_ / "data/catalog.ron"), "b\na\n");

    struct Case {
        std::string content;
        int status;
        std::string message;
    };
    // "nocanon" gets past the status test and fails only for want of a canonical text. These cases
    // rely on the successful save above: after each refusal the file must still hold "b\na\n".
    const Case refused[] = {
        {"error", 422, "cost below 0"},
        {"nocanon", 502,
         "the game binary did not return the expected JSON: reported ok but returned no canonical text"},
        {"garbage", 502, "the game binary did not return the expected JSON: not JSON: "},
    };
    for (const Case& c : refused) {
        auto r = post("catalog-save", payload("data/catalog.ron", c.content));
        EXPECT_EQ(r.status, c.status) << c.content;
        EXPECT_THAT(nlohmann::json::parse(r.body)["message"].get<std::string>(), StartsWith(c.message));
        EXPECT_EQ(read_whole(dir_ / "data/catalog.ron"), "b\na\n") << c.content;
    }
    // Wherever it lies, a file named exactly catalog.ron may be created.
    dir_.write("deep/er/keep", "");
    // Writing "keep" has made the directory, but catalog.ron itself is new here, so this save
    // creates it instead of replacing it.
    EXPECT_EQ(post("catalog-save", payload("deep/er/catalog.ron", "ok x")).status, 200);
    EXPECT_EQ(read_whole(dir_ / "deep/er/catalog.ron"), "x\n");
}

// No game program: a refusal that comes before the program would be looked for shows as itself.
class CatalogWithoutGame : public Catalog {
protected:
    // A configured path with no file behind it makes any request that gets as far as the lookup
    // answer 503.
    CatalogWithoutGame() : Catalog(fs::path("/nowhere/kalmor")) {}
};

TEST_F(CatalogWithoutGame, RefusesOtherFilesBeforeLookingForTheGame) {
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const std::string not_catalog =
        R"({"error":"NOT_A_CATALOG","message":"the catalog save endpoint writes only catalog.ron"})";
    // The name must match exactly, so a suffix, a prefix or a capital letter is enough for a 400.
    // The last row is the counterpart: a good path gets past those tests and meets the missing
    // program, which proves that the rows above were refused earlier.
    const Case cases[] = {
        {"catalog.ron.bak", 400, not_catalog},
        {"Catalog.ron", 400, not_catalog},
        {"my-catalog.ron", 400, not_catalog},
        {"../catalog.ron", 400, R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {"", 400, R"({"error":"BAD_REQUEST","message":"the path is empty"})"},
        {"catalog.ron", 503, project::game_binary_missing().body},
    };
    for (const Case& c : cases) {
        auto r = post("catalog-save", payload(c.path, "ok a"));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
    }
    // Parsing has no rule about the name, so even "x" gets as far as the lookup.
    EXPECT_EQ(post("catalog-parse", payload("x", "ok a")).status, 503);
    // None of the refused requests may leave a file or directory behind in the project root.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
}  // namespace engine_editor
