#include "engine/editor/project_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "build_paths.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::Headers;
using engine_test_support::TempDir;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

const Headers PROJECT_TOKEN = {{"X-Editor-Token", "t0k"}};

std::string shipped(std::string_view relative) {
    std::ifstream in(fs::path(ENGINE_SOURCE_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string file_payload(std::string_view path, std::string_view content) {
    return nlohmann::json{{"path", path}, {"content", content}}.dump();
}

class FilesApi : public ::testing::Test {
protected:
    FilesApi() : dir_("files"), service_(options_for(dir_.path(), "t0k")) {}
    engine_test_support::HttpReply get(std::string_view target) const {
        return service_.get(target, PROJECT_TOKEN);
    }
    engine_test_support::HttpReply post(std::string_view target, std::string_view body) const {
        return service_.post(target, body, PROJECT_TOKEN);
    }
    TempDir dir_;
    RunningService service_;
};

TEST_F(FilesApi, ReadsTextFilesByTheirDecodedPath) {
    dir_.write("a/b.ron", "(x: 1)\n");
    dir_.write("my file.txt", "\xEF\xBB\xBFmit BOM");
    dir_.write("100%", "percent");
    dir_.write("latin1.txt", "caf\xe9");
    dir_.write(".git/config", "[core]");
    auto reply = get("/api/file?x=1&path=a%2Fb.ron");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(
        reply.body,
        R"({"category":"ron","content":"(x: 1)\n","language":"rust","locked":false,"path":"a/b.ron","status":"ok"})");
    EXPECT_EQ(nlohmann::json::parse(get("/api/file?path=my+file.txt").body)["content"],
              "\xEF\xBB\xBFmit BOM");
    EXPECT_EQ(nlohmann::json::parse(get("/api/file?path=100%").body)["content"], "percent");
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/api/file?path=a", 400,
         R"({"error":"IS_DIRECTORY","message":"that path is a directory, not a file"})"},
        {"/api/file?path=nope.ron", 404, R"({"error":"NOT_FOUND","message":"no such file in the project"})"},
        {"/api/file?path=../x", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {"/api/file?path=.git/config", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {"/api/file?path=", 400, R"({"error":"BAD_REQUEST","message":"the path is empty"})"},
        {"/api/file", 400, R"({"error":"BAD_REQUEST","message":"the read needs a ?path= parameter"})"},
        {"/api/file?path=latin1.txt", 415,
         R"({"error":"NOT_TEXT","message":"this file is not UTF-8 text; the text editor opens text and source files only"})"},
    };
    for (const Case& c : cases) {
        auto r = get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.body, c.body) << c.target;
    }
}

TEST_F(FilesApi, ReadsUpToFourMebibytes) {
    dir_.write("fits.txt", std::string(project::MAX_TEXT_FILE, 'a'));
    dir_.write("big.txt", std::string(project::MAX_TEXT_FILE + 1, 'a'));
    EXPECT_EQ(get("/api/file?path=fits.txt").status, 200);
    auto big = get("/api/file?path=big.txt");
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(
        big.body,
        R"({"error":"TOO_LARGE","message":"this file is too large for the text editor; edit it by hand or on the command line"})");
}

TEST_F(FilesApi, WritesOnlyWhatPassesItsCheck) {
    const std::string theme = shipped("spiele/kalmor3d/ui/theme.ron");
    dir_.write("ui/theme.ron", theme);
    auto refused = post("/api/file", file_payload("ui/theme.ron", "Theme(broken"));
    EXPECT_EQ(refused.status, 422);
    auto body = nlohmann::json::parse(refused.body);
    EXPECT_EQ(body["error"], "THEME_PARSE_FAILED");
    EXPECT_TRUE(body["column"].is_null());
    EXPECT_EQ(body["file"], "ui/theme.ron");
    EXPECT_EQ(body["line"], 1);
    EXPECT_EQ(dir_.read("ui/theme.ron"), theme);

    auto saved = post("/api/file", file_payload("ui/notes.txt", "Grüße"));
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body, R"({"bytes":7,"kind":"text","path":"ui/notes.txt","status":"saved"})");
    EXPECT_EQ(dir_.read("ui/notes.txt"), "Grüße");
    EXPECT_EQ(post("/api/file", file_payload("ui/theme.ron", theme)).body,
              R"({"bytes":)" + std::to_string(theme.size()) +
                  R"(,"kind":"theme","path":"ui/theme.ron","status":"saved"})");

    auto missing = post("/api/file", R"({"path":"a.txt"})");
    EXPECT_EQ(missing.status, 400);
    EXPECT_THAT(nlohmann::json::parse(missing.body)["message"].get<std::string>(),
                StartsWith("the body is not {path, content}: missing field `content`"));
    EXPECT_EQ(post("/api/file", file_payload("target/debug/kalmor", "#!/bin/sh")).status, 400);
    // Said as it is: the folder is missing, or the path names a folder; nothing is written.
    auto no_folder = post("/api/file", file_payload("nodir/a.txt", "x"));
    EXPECT_EQ(no_folder.status, 404);
    EXPECT_EQ(no_folder.body, R"({"error":"NOT_FOUND","message":"the folder nodir does not exist"})");
    auto folder_path = post("/api/file", file_payload("ui/notes.txt/", "over"));
    EXPECT_EQ(folder_path.status, 400);
    EXPECT_EQ(nlohmann::json::parse(folder_path.body)["error"], "INVALID_ARGUMENT");
    EXPECT_EQ(dir_.read("ui/notes.txt"), "Grüße");
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
    EXPECT_FALSE(fs::exists(dir_ / "target"));
}

// A path the system cannot take is said to be wrong as it is, with a 4xx, on every route that
// takes one; a file the service cannot read is not "no such file". Nothing is written.
TEST_F(FilesApi, SaysWhatIsWrongWithAPathTheSystemCannotTake) {
    dir_.write("notes.txt", "kept");
    const std::string long_name(300, 'n');
    const std::string file_in_the_way = "notes.txt is a file, not a folder";
    const std::string too_long = "a name in the path is 300 bytes long; the system allows at most 255";
    struct Case {
        std::string route;  // "GET" reads ?path=, else a POST route given {path, content}
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"GET", "notes.txt/child", file_in_the_way},
        {"/api/file", "notes.txt/child", file_in_the_way},
        {"/api/file", "notes.txt/child/deeper.txt", file_in_the_way},
        {"/api/validate", "notes.txt/child", file_in_the_way},
        {"/api/theme-read", "notes.txt/child.ron", file_in_the_way},
        {"GET", long_name, too_long},
        {"/api/file", long_name, too_long},
        {"/api/file", long_name + "/x.txt", too_long},
        {"/api/szenario-run", long_name, too_long},
    };
    for (const Case& c : cases) {
        auto r =
            c.route == "GET" ? get("/api/file?path=" + c.path) : post(c.route, file_payload(c.path, "x"));
        EXPECT_EQ(r.status, 400) << c.route << " " << c.path.substr(0, 40);
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_EQ(body.value("error", ""), "BAD_REQUEST") << r.body;
        EXPECT_THAT(body.value("message", ""), ::testing::HasSubstr(c.message)) << c.route;
    }
    EXPECT_EQ(dir_.read("notes.txt"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

    // A socket is there but cannot be opened, not even by root.
    const fs::path socket_path = dir_ / "editor.sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    auto unreadable = get("/api/file?path=editor.sock");
    ::close(s);
    EXPECT_EQ(unreadable.status, 500);
    auto body = nlohmann::json::parse(unreadable.body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), "IO_READ_FAILED") << unreadable.body;
    EXPECT_THAT(body.value("message", ""), StartsWith("cannot read the file: ")) << unreadable.body;
}

TEST_F(FilesApi, WriteRefusesALinkOutOfTheTree) {
    TempDir outside("outside");
    outside.write("victim.txt", "safe");
    fs::create_directory_symlink(outside.path(), dir_ / "out");
    auto r = post("/api/file", file_payload("out/victim.txt", "owned"));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})");
    EXPECT_EQ(outside.read("victim.txt"), "safe");
}

// A NUL inside the path text reaches the system calls as the end of the name: the file route
// wrote scenes/broken.ron unchecked as "text", and ".git\0" made a .git file in the root.
TEST_F(FilesApi, EveryPathRouteRefusesControlCharacters) {
    const std::string scene = "Scene(format: 1, name: \"a\")\n";
    dir_.write("scenes/broken.ron", scene);
    dir_.write("ui/theme.ron", shipped("spiele/kalmor3d/ui/theme.ron"));
    dir_.write("data/catalog.ron", "(kinds: [])\n");
    const std::string escape = R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})";
    struct Case {
        std::string route;
        std::string body;
    };
    const Case cases[] = {
        {"/api/file", R"({"path":"scenes/broken.ron\u0000.txt","content":"kaputt"})"},
        {"/api/file", R"({"path":".git\u0000","content":"gitdir: /elsewhere"})"},
        {"/api/file", R"({"path":"scenes/a\nb.ron","content":"x"})"},
        {"/api/validate", R"({"path":"scenes/broken.ron\u0000.txt","content":"kaputt"})"},
        {"/api/theme-read", R"({"path":"ui/theme.ron\u0000"})"},
        {"/api/theme-save", R"({"path":"ui/theme.ron\u007f","theme":{}})"},
        {"/api/preview", R"({"path":"scenes/broken.ron\u0000"})"},
        {"/api/szenario-run", R"({"path":"scenes/broken.ron\u0000"})"},
        {"/api/catalog-save", R"({"path":"data/catalog.ron\u0000","content":"x"})"},
    };
    for (const Case& c : cases) {
        auto r = post(c.route, c.body);
        EXPECT_EQ(r.status, 400) << c.route << " " << c.body;
        EXPECT_EQ(r.body, escape) << c.route << " " << c.body;
    }
    auto read = get("/api/file?path=scenes/broken.ron%00.txt");
    EXPECT_EQ(read.status, 400);
    EXPECT_EQ(read.body, escape);
    EXPECT_EQ(dir_.read("scenes/broken.ron"), scene);
    EXPECT_FALSE(fs::exists(dir_ / ".git"));
}

TEST_F(FilesApi, ValidatesWithoutWriting) {
    dir_.write("ui/theme.ron", shipped("spiele/kalmor3d/ui/theme.ron"));
    EXPECT_EQ(post("/api/validate", file_payload("new.ron", "")).body, R"({"kind":"text","status":"ok"})");
    auto r = post("/api/validate", file_payload("ui/theme.ron", ""));
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(nlohmann::json::parse(r.body)["error"], "THEME_PARSE_FAILED");
    EXPECT_FALSE(fs::exists(dir_ / "new.ron"));
    EXPECT_EQ(dir_.read("ui/theme.ron"), shipped("spiele/kalmor3d/ui/theme.ron"));
}

TEST_F(FilesApi, ShowsAGamesProjectRecord) {
    const std::string null_body = R"({"status":"ok","project":null})";
    dir_.write("spiele/k/project.ron",
               R"((launcher: (title: "K", game_exe: "k", update_source: "", news_url: "",
        feedback_url: ""), plugins: [(crate: "plugins/cheat", kind: 1)], assets: [(pack: "d.pack", from: "a", mode: entries)],
        build_env: {"B": "2"}))");
    dir_.write("spiele/bad/project.ron", "(");
    fs::create_directories(dir_ / "spiele/empty");
    for (std::string_view target : {"/api/project", "/api/project?game=engine", "/api/project?game=empty"})
        EXPECT_EQ(get(target).body, null_body) << target;
    for (std::string_view target :
         {"/api/project?game=a/b", "/api/project?game=..", "/api/project?game=./.."}) {
        auto r = get(target);
        EXPECT_EQ(r.status, 400) << target;
        EXPECT_EQ(r.body,
                  R"({"error":"BAD_REQUEST","message":"the game scope must be a single folder name"})");
    }
    EXPECT_EQ(get("/api/project?game=").status, 400);
    auto bad = get("/api/project?game=bad");
    EXPECT_EQ(bad.status, 422);
    EXPECT_THAT(nlohmann::json::parse(bad.body)["message"].get<std::string>(),
                StartsWith("cannot parse project file "));
    auto good = get("/api/project?game=k%2F");
    EXPECT_EQ(good.status, 200);
    auto body = nlohmann::json::parse(good.body);
    EXPECT_EQ(body["project"]["plugins"].dump(),
              R"([{"config":null,"crate":"plugins/cheat","features":[],"kind":1,"use":null}])");
    EXPECT_EQ(body["project"]["assets"].dump(),
              R"([{"from":"a","min_entries":null,"mode":"entries","pack":"d.pack"}])");
    EXPECT_EQ(body["project"]["build_env"].dump(), R"({"B":"2"})");
    EXPECT_EQ(body["project"]["launcher"]["title"], "K");
}

TEST_F(FilesApi, ListsGamesAfterTheEngine) {
    EXPECT_EQ(get("/api/games").body,
              R"j({"games":[{"dir":".","id":"engine","label":"Engine (alles)"}],"status":"ok"})j");
    dir_.write("spiele/zeta/src/main.cpp", "");
    dir_.write("spiele/Alpha/game/main.cpp", "");
    dir_.write("spiele/common/lib.cpp", "");
    EXPECT_EQ(
        get("/api/games").body,
        R"j({"games":[{"dir":".","id":"engine","label":"Engine (alles)"},{"dir":"spiele/Alpha","id":"Alpha","label":"Alpha"},)j"
        R"({"dir":"spiele/zeta","id":"zeta","label":"zeta"}],"status":"ok"})");
}

TEST_F(FilesApi, ListsTheTreeWithCategoriesForFilesOnly) {
    fs::create_directories(dir_ / "empty");
    dir_.write("a/catalog.ron", "");
    dir_.write("README", "");
    auto r = get("/api/tree");
    EXPECT_EQ(r.status, 200);
    const std::string name = fs::canonical(dir_.path()).filename().string();
    EXPECT_EQ(
        r.body,
        R"({"root":{"children":[{"children":[{"category":"catalog","kind":"file","name":"catalog.ron",)"
        R"("path":"a/catalog.ron"}],"kind":"dir","name":"a","path":"a"},{"children":[],"kind":"dir",)"
        R"("name":"empty","path":"empty"},{"category":"other","kind":"file","name":"README","path":"README"}],)"
        R"("kind":"dir","name":")" +
            name + R"(","path":""},"status":"ok"})");
}

TEST(FilesApiParts, DecodeQueriesAndWriteErrorBodies) {
    EXPECT_EQ(project::query_value("a=1&path=x=y&path=z", "path"), "x=y");
    EXPECT_EQ(project::query_value("path", "path"), std::nullopt);
    EXPECT_EQ(project::query_value("path=", "path"), "");
    EXPECT_EQ(project::query_value("Path=1", "path"), std::nullopt);
    EXPECT_EQ(project::percent_decode("a%2fb%2F%4"), "a/b/%4");
    EXPECT_EQ(project::percent_decode("%zz+%"), "%zz %");
    EXPECT_EQ(project::percent_decode("%FF"), "\xEF\xBF\xBD");
    engine_core::EngineError e(engine_core::ErrorCode::IO_WRITE_FAILED, "cannot write x: y");
    EXPECT_EQ(
        project::error_reply(500, e).body,
        R"({"column":null,"error":"IO_WRITE_FAILED","file":null,"hint":null,"line":null,"message":"cannot write x: y"})");
}

}  // namespace
}  // namespace engine_editor
