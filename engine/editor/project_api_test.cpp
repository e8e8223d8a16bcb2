/*
 * Drives a live editor service over HTTP in a temporary project folder and compares the status and
 * JSON body of its replies with what is then on disk. Most tests lay out files, send a request
 * with the shared token, then check the reply and that a refused save left the files as they were.
 * Many bodies are compared as whole strings, so a change to a message, a key or the key order
 * shows here. The save routes are also run in sequence through the hash handshake, where the hash
 * a read answers comes back as the base of the next save. The last test calls the query and error
 * helpers directly, without a service.
 */
#include "engine/editor/project_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>

#include "build_paths.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/editor/theme_form.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/ui/theme.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_project::sha256_hex;
using engine_test_support::Headers;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

// Has to carry the same token that `options_for` is given below; the two are written out
// separately, so change them together.
const Headers PROJECT_TOKEN = {{"X-Editor-Token", "t0k"}};

// Binary mode keeps the bytes as they are, since callers compare sizes and hashes of the result. A
// file that cannot be opened gives an empty string and no error of its own.
std::string shipped(std::string_view relative) {
    std::ifstream in(fs::path(ENGINE_SOURCE_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the body without a `base` key, so a save made with it writes over whatever stands there.
// `dump()` throws on text that is not UTF-8, so such bytes have to reach the disk through
// `dir_.write` instead.
std::string file_payload(std::string_view path, std::string_view content) {
    return nlohmann::json{{"path", path}, {"content", content}}.dump();
}

// GoogleTest builds a new fixture for each test, so no test sees the files or the service of
// another.
class FilesApi : public ::testing::Test {
protected:
    FilesApi() : dir_("files"), service_(options_for(dir_.path(), "t0k")) {}
    engine_test_support::HttpReply get(std::string_view target) const {
        return service_.get(target, PROJECT_TOKEN);
    }
    engine_test_support::HttpReply post(std::string_view target, std::string_view body) const {
        return service_.post(target, body, PROJECT_TOKEN);
    }
    // Declared before `service_` on purpose: members are built in this order and destroyed in
    // reverse, so the folder exists before the service starts on it and outlasts the service.
    TempDir dir_;
    RunningService service_;
};

TEST_F(FilesApi, ReadsTextFilesByTheirDecodedPath) {
    dir_.write("a/b.ron", "(x: 1)\n");
    // The byte order mark has to come back as part of the content; dropping it on a read would
    // make the next save change the file.
    dir_.write("my file.txt", "\xEF\xBB\xBFmit BOM");
    // The name ends in a bare "%". With no two hex digits after it, the decoder leaves it alone,
    // so `path=100%` finds this file.
    dir_.write("100%", "percent");
    // 0xE9 opens a three-byte sequence in UTF-8 but nothing follows it, so the text is invalid and
    // the read answers 415.
    dir_.write("latin1.txt", "caf\xe9");
    // The file really exists, so the refusal further down comes from the path rule and not from a
    // missing file.
    dir_.write(".git/config", "[core]");
    // `x=1` stands first to show that the search passes over other parameters, and `%2F` has to
    // become "/" before the path is resolved.
    auto reply = get("/api/file?x=1&path=a%2Fb.ron");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(
        reply.body,
        R"({"category":"ron","content":"(x: 1)\n","language":"rust","locked":false,"path":"a/b.ron",)"
        R"("sha256":"629f440a14e108f392994db771a4916afbdfafb8aa0e905bf796b82f631ed3ed","status":"ok"})");
    EXPECT_EQ(nlohmann::json::parse(get("/api/file?path=my+file.txt").body)["content"],
              "\xEF\xBB\xBFmit BOM");
    EXPECT_EQ(nlohmann::json::parse(get("/api/file?path=100%").body)["content"], "percent");
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // An empty `path=` and a missing `path` are different mistakes with different messages. The
    // "./a/b.ron" row gets the longer body with null members, because that refusal is an engine
    // error and not a plain code and message.
    const Case cases[] = {
        {"/api/file?path=a", 400,
         R"({"error":"IS_DIRECTORY","message":"that path is a directory, not a file"})"},
        {"/api/file?path=nope.ron", 404, R"({"error":"NOT_FOUND","message":"no such file in the project"})"},
        {"/api/file?path=../x", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {"/api/file?path=.git/config", 400,
         R"({"error":"PATH_ESCAPE","message":"that path leaves the project tree"})"},
        {"/api/file?path=./a/b.ron", 400,
         R"({"column":null,"error":"INVALID_ARGUMENT","file":null,"hint":null,"line":null,)"
         R"("message":"the path ./a/b.ron starts with \".\": a project path begins with a name, as the )"
         R"x(project tree writes it (a/b.ron)"})x"},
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
    // The limit itself is allowed: MAX_TEXT_FILE bytes are read, one byte more is 413.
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
    // The parenthesis is never closed, so the theme cannot be parsed. The error names the
    // project's path and the line, and leaves the column null.
    auto refused = post("/api/file", file_payload("ui/theme.ron", "Theme(broken"));
    EXPECT_EQ(refused.status, 422);
    auto body = nlohmann::json::parse(refused.body);
    EXPECT_EQ(body["error"], "THEME_PARSE_FAILED");
    EXPECT_TRUE(body["column"].is_null());
    EXPECT_EQ(body["file"], "ui/theme.ron");
    EXPECT_EQ(body["line"], 1);
    // The check has to run before the write; the earlier theme is still there in full.
    EXPECT_EQ(dir_.read("ui/theme.ron"), theme);

    auto saved = post("/api/file", file_payload("ui/notes.txt", "Grüße"));
    EXPECT_EQ(saved.status, 200);
    // `bytes` counts encoded bytes, not characters: "Grüße" has five letters, of which ü and ß
    // take two bytes each, giving 7.
    EXPECT_EQ(saved.body, R"({"bytes":7,"kind":"text","path":"ui/notes.txt","sha256":")" +
                              sha256_hex("Grüße") + R"(","status":"saved"})");
    EXPECT_EQ(dir_.read("ui/notes.txt"), "Grüße");
    EXPECT_EQ(post("/api/file", file_payload("ui/theme.ron", theme)).body,
              R"({"bytes":)" + std::to_string(theme.size()) +
                  R"(,"kind":"theme","path":"ui/theme.ron","sha256":")" + sha256_hex(theme) +
                  R"(","status":"saved"})");

    auto missing = post("/api/file", R"({"path":"a.txt"})");
    EXPECT_EQ(missing.status, 400);
    EXPECT_THAT(nlohmann::json::parse(missing.body)["message"].get<std::string>(),
                StartsWith("the body is not {path, content}: missing field `content`"));
    // `target` does not exist here, yet the answer is 400 and not the 404 of a missing folder: the
    // path is refused before the folder is looked for.
    EXPECT_EQ(post("/api/file", file_payload("target/debug/kalmor", "#!/bin/sh")).status, 400);
    // Said as it is: the folder is missing, or the path names a folder; nothing is written.
    auto no_folder = post("/api/file", file_payload("nodir/a.txt", "x"));
    EXPECT_EQ(no_folder.status, 404);
    EXPECT_EQ(no_folder.body, R"({"error":"NOT_FOUND","message":"the folder nodir does not exist"})");
    // The trailing slash is not trimmed to reach the existing file; the path is refused and the
    // file keeps its text.
    auto folder_path = post("/api/file", file_payload("ui/notes.txt/", "over"));
    EXPECT_EQ(folder_path.status, 400);
    EXPECT_EQ(nlohmann::json::parse(folder_path.body)["error"], "INVALID_ARGUMENT");
    EXPECT_EQ(dir_.read("ui/notes.txt"), "Grüße");
    // A save does not create missing parent folders, and neither refused path left one behind.
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
    EXPECT_FALSE(fs::exists(dir_ / "target"));
}

// Every route that saves the open file writes only over the file its sender last read or saved
// when it names that file's hash as `base`: a file changed meanwhile (by another tab, another
// program) is refused with 409 naming it, and stays as it is. Without a base a save writes as it
// always has.
TEST(SavesOverASeenFile, RefuseAFileChangedSinceAndWriteOverTheOneSeen) {
    TempDir dir("seen");
    EditorOptions options = options_for(dir.path(), "t0k");
    options.game_binary = fs::path(TEST_GAME_PROGRAM);
    RunningService service(options);
    const std::string theme = "// a look\n" + std::string(engine_ui::dark_theme_ron());
    // The theme route takes a form, not text. Turning the RON into that form here, and the same
    // form back into RON in the table below, gives the exact text a successful save has to leave.
    const nlohmann::json form = nlohmann::json::parse(*preview::theme_ron_to_input(theme));
    struct Case {
        std::string route;
        std::string path;
        std::string seen;
        // An empty optional leaves `base` out of the body altogether. That differs from a `base`
        // of null, which states that no file was seen.
        std::function<nlohmann::json(std::optional<std::string>)> body;
        std::string written;  // what a save that is made leaves in the file
        int gone;             // the answer when the file went since (the theme save needs one to read)
    };
    auto content = [](std::string path, std::string text) {
        // Captures by copy because the returned function outlives the parameters `path` and
        // `text`.
        return [=](std::optional<std::string> base) {
            nlohmann::json b{{"path", path}, {"content", text}};
            if (base) b["base"] = *base;
            return b;
        };
    };
    // `written` can differ from what was sent: the catalog route receives "ok b a" and leaves
    // "b\na\n". Comparing the file with the sent text would therefore be wrong for that route.
    const Case cases[] = {
        {"/api/file", "notes.txt", "seen\n", content("notes.txt", "mine\n"), "mine\n", 409},
        {"/api/catalog-save", "data/catalog.ron", "a\n", content("data/catalog.ron", "ok b a"), "b\na\n",
         409},
        {"/api/theme-save", "ui/theme.ron", theme,
         [&](std::optional<std::string> base) {
             // This body refers to `form` instead of copying it; `form` lives until the end of the
             // test, longer than the table.
             nlohmann::json b{{"path", "ui/theme.ron"}, {"theme", form}};
             if (base) b["base"] = *base;
             return b;
         },
         *preview::theme_input_to_ron(form.dump()), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        auto save = [&](std::optional<std::string> base) {
            return service.post(c.route, c.body(std::move(base)).dump(), PROJECT_TOKEN);
        };
        // A base in another form than the read's names no file's hash: the field is named and
        // nothing is written, whatever stands on disk.
        dir.write(c.path, c.seen);
        std::string upper = sha256_hex(c.seen);
        // The cast to unsigned char is needed because `std::toupper` is undefined for negative
        // values other than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Three near misses: the right digits in upper case, the right hash with a 65th character,
        // and an empty string, which counts as a given base and not as none.
        for (const std::string& malformed : {upper, sha256_hex(c.seen) + " ", std::string()}) {
            auto r = save(malformed);
            EXPECT_EQ(r.status, 400) << malformed;
            EXPECT_EQ(r.body, R"({"error":"BAD_REQUEST","message":"base is not a SHA-256 as the file read )"
                              R"(answers it: 64 lower-case hexadecimal digits"})");
        }
        // The file still matched the hash that two of these bases spell, so the form is judged
        // strictly and not repaired before the comparison.
        EXPECT_EQ(dir.read(c.path), c.seen);
        // Changed by someone else since it was read: refused, named, untouched.
        const std::string theirs = c.seen + "// theirs\n";
        dir.write(c.path, theirs);
        // The base is the hash of the text before the other program's line was added, so it no
        // longer matches the file.
        auto refused = save(sha256_hex(c.seen));
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.body, R"({"error":"CONFLICT","message":")" + c.path +
                                    R"( changed on disk since it was read; nothing was written"})");
        EXPECT_EQ(dir.read(c.path), theirs);
        // Gone since: the same.
        fs::remove(dir / c.path);
        // A missing file must not be created again by a save that expected to replace it. The
        // theme route answers 404 instead of 409 because it needs the existing file to read.
        EXPECT_EQ(save(sha256_hex(c.seen)).status, c.gone);
        EXPECT_FALSE(fs::exists(dir / c.path));
        // Seen gone (a base of null): only made where none stands; one made since is named and
        // left as it is.
        const auto save_over_none = [&] {
            nlohmann::json body = c.body(std::nullopt);
            // Assigning nullptr puts the key in the body with a JSON null; `c.body(std::nullopt)`
            // alone would have left the key out.
            body["base"] = nullptr;
            return service.post(c.route, body.dump(), PROJECT_TOKEN);
        };
        dir.write(c.path, theirs);
        auto appeared = save_over_none();
        EXPECT_EQ(appeared.status, 409);
        EXPECT_EQ(appeared.body, R"({"error":"CONFLICT","message":")" + c.path +
                                     R"( was made on disk since it was seen gone; nothing was written"})");
        EXPECT_EQ(dir.read(c.path), theirs);
        fs::remove(dir / c.path);
        // With nothing on disk a null base lets the file and catalog routes create the file, hence
        // 200. The theme route still has no file to read and keeps its 404.
        EXPECT_EQ(save_over_none().status, c.gone == 409 ? 200 : c.gone);
        if (c.gone == 409) {
            EXPECT_EQ(dir.read(c.path), c.written);
        }
        // As it was seen: written.
        dir.write(c.path, c.seen);
        auto made = save(sha256_hex(c.seen));
        EXPECT_EQ(made.status, 200) << made.body;
        EXPECT_EQ(dir.read(c.path), c.written);
        // No base: written over whatever is there, as before.
        dir.write(c.path, theirs);
        // Without a base the other program's text is replaced and no conflict is raised, the same
        // file state that gave 409 above.
        EXPECT_EQ(save(std::nullopt).status, 200);
        EXPECT_EQ(dir.read(c.path), c.written);
        // What the read hands out is what the next save gives back.
        auto read = nlohmann::json::parse(service.get("/api/file?path=" + c.path, PROJECT_TOKEN).body);
        EXPECT_EQ(read["sha256"], sha256_hex(c.written));
        // Closes the circle: the hash comes from the read's reply, not from the test's own
        // calculation, and the save accepts it unchanged.
        EXPECT_EQ(save(read["sha256"].get<std::string>()).status, 200);
    }
    // Each check's answer says how the file stands on disk, for the page to see it changed.
    dir.write("notes.txt", "on disk\n");
    auto checked = nlohmann::json::parse(
        service.post("/api/validate", file_payload("notes.txt", "in the page"), PROJECT_TOKEN).body);
    // The hash is that of the file on disk, not of the text sent for checking; the two differ here
    // so that a mix-up would show.
    EXPECT_EQ(checked["sha256"], sha256_hex("on disk\n"));
}

// A path the system cannot take is said to be wrong as it is, with a 4xx, on every route that
// takes one; a file the service cannot read is not "no such file". Nothing is written.
TEST_F(FilesApi, SaysWhatIsWrongWithAPathTheSystemCannotTake) {
    dir_.write("notes.txt", "kept");
    // 300 bytes is above the 255 the message gives as the limit for one name, and both numbers
    // appear in the expected text.
    const std::string long_name(300, 'n');
    const std::string file_in_the_way = "notes.txt is a file, not a folder";
    const std::string too_long = "a name in the path is 300 bytes long; the system allows at most 255";
    struct Case {
        std::string route;  // "GET" reads ?path=, else a POST route given {path, content}
        std::string path;
        std::string message;
    };
    // The obstacle is tried directly above the last name and one level higher, and the long name
    // both as the file and as a folder. The message has to name the part that is wrong, not the
    // whole path.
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
        // The path is cut to 40 characters so that a failure does not print the whole 300-byte
        // name.
        EXPECT_EQ(r.status, 400) << c.route << " " << c.path.substr(0, 40);
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_EQ(body.value("error", ""), "BAD_REQUEST") << r.body;
        EXPECT_THAT(body.value("message", ""), ::testing::HasSubstr(c.message)) << c.route;
    }
    EXPECT_EQ(dir_.read("notes.txt"), "kept");
    // One entry means that `notes.txt` is still alone in the folder: none of the refused saves
    // made a file or a folder. This count has to come before the socket is added.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

    // A socket is there but cannot be opened, not even by root.
    const fs::path socket_path = dir_ / "editor.sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `sun_path` is a small fixed array. Strictly less leaves room for the terminating NUL that
    // `strcpy` writes as well.
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the entry in the folder; a later `open` on a socket file fails
    // whatever the permissions are.
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    auto unreadable = get("/api/file?path=editor.sock");
    ::close(s);
    // The file is there, so 404 would be untrue: the failure is the service's own and answers 500
    // with the read error.
    EXPECT_EQ(unreadable.status, 500);
    auto body = nlohmann::json::parse(unreadable.body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), "IO_READ_FAILED") << unreadable.body;
    EXPECT_THAT(body.value("message", ""), StartsWith("cannot read the file: ")) << unreadable.body;
}

// A folder's path is the sender's mistake, said with the project's own path and not the service's
// folder; with any base, the one of a file seen gone too.
TEST_F(FilesApi, ASaveToAFoldersPathIsRefusedWithItsRelativePath) {
    dir_.write("scenes/gefecht.ron", "Scene(format: 1, name: \"a\")\n");
    dir_.write("build/kalmor", "program");
    for (const std::string folder : {"scenes", "build"})
        for (const bool seen_gone : {false, true}) {
            nlohmann::json body{{"path", folder}, {"content", "x"}};
            if (seen_gone) body["base"] = nullptr;
            auto r = post("/api/file", body.dump());
            EXPECT_EQ(r.status, 400) << folder;
            EXPECT_EQ(r.body, R"({"error":"IS_DIRECTORY","message":")" + folder +
                                  R"( is a folder, not a file; nothing was written"})");
            // The service's own absolute folder must not leak into the message; the sender knows
            // the project's relative path.
            EXPECT_THAT(r.body, Not(HasSubstr(dir_.path().string())));
        }
    EXPECT_TRUE(fs::is_directory(dir_ / "scenes"));
    EXPECT_EQ(dir_.read("build/kalmor"), "program");
}

// One file, one path text: every other spelling of it is refused on reads and writes alike,
// naming the one the tree shows, and nothing is written.
TEST_F(FilesApi, TakesAPathOnlyAsTheTreeWritesIt) {
    const std::string scene = "Scene(format: 1, name: \"a\")\n";
    dir_.write("scenes/gefecht.ron", scene);
    // A leading ".", a "." in the middle and a doubled slash would all open the same file if
    // handed to the system, so the refusal has to come from the path text.
    for (const std::string spelled :
         {"./scenes/gefecht.ron", "scenes/./gefecht.ron", "scenes//gefecht.ron"}) {
        for (const bool read : {true, false}) {
            auto r = read ? get("/api/file?path=" + spelled) : post("/api/file", file_payload(spelled, "x"));
            EXPECT_EQ(r.status, 400) << spelled;
            EXPECT_EQ(nlohmann::json::parse(r.body).value("error", ""), "INVALID_ARGUMENT") << r.body;
            // The closing parenthesis is part of the match: the suggested path must end there, in
            // the form the tree uses.
            EXPECT_THAT(r.body, HasSubstr("(scenes/gefecht.ron)")) << spelled;
        }
    }
    EXPECT_EQ(dir_.read("scenes/gefecht.ron"), scene);
    EXPECT_EQ(get("/api/file?path=scenes/gefecht.ron").status, 200);
}

TEST_F(FilesApi, WriteRefusesALinkOutOfTheTree) {
    TempDir outside("outside");
    outside.write("victim.txt", "safe");
    // As text "out/victim.txt" stays inside the project; only following the link shows that it
    // leaves. A check on the spelling alone would let this write through.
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
    // The same NUL arrives here through the percent decoding of the query, so the path has to be
    // checked after decoding.
    auto read = get("/api/file?path=scenes/broken.ron%00.txt");
    EXPECT_EQ(read.status, 400);
    EXPECT_EQ(read.body, escape);
    EXPECT_EQ(dir_.read("scenes/broken.ron"), scene);
    EXPECT_FALSE(fs::exists(dir_ / ".git"));
}

TEST_F(FilesApi, ValidatesWithoutWriting) {
    dir_.write("ui/theme.ron", shipped("spiele/kalmor3d/ui/theme.ron"));
    // Checking a file that does not exist yet is allowed; its `sha256` is null, which a later save
    // can hand back as its base.
    EXPECT_EQ(post("/api/validate", file_payload("new.ron", "")).body,
              R"({"kind":"text","sha256":null,"status":"ok"})");
    // Empty text passes for "new.ron" but not for the theme: the path decides which check the text
    // has to pass.
    auto r = post("/api/validate", file_payload("ui/theme.ron", ""));
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(nlohmann::json::parse(r.body)["error"], "THEME_PARSE_FAILED");
    EXPECT_FALSE(fs::exists(dir_ / "new.ron"));
    EXPECT_EQ(dir_.read("ui/theme.ron"), shipped("spiele/kalmor3d/ui/theme.ron"));
}

TEST_F(FilesApi, ShowsAGamesProjectRecord) {
    const std::string null_body = R"({"status":"ok","project":null})";
    // Leaves out the optional members on purpose (`config`, `features`, `use`, `min_entries`), so
    // that the reply further down shows what stands in for them: null, or an empty list for
    // `features`.
    dir_.write("spiele/k/project.ron",
               R"((launcher: (title: "K", game_exe: "k", update_source: "", news_url: "",
        feedback_url: ""), plugins: [(crate: "plugins/cheat", kind: 1)], assets: [(pack: "d.pack", from: "a", mode: entries)],
        build_env: {"B": "2"}))");
    dir_.write("spiele/bad/project.ron", "(");
    // A game folder without a project.ron is not an error; it answers a null project, as the
    // engine scope and a missing scope do.
    fs::create_directories(dir_ / "spiele/empty");
    for (std::string_view target : {"/api/project", "/api/project?game=engine", "/api/project?game=empty"})
        EXPECT_EQ(get(target).body, null_body) << target;
    // A scope is one plain folder name; trailing and repeated "/" and "." parts after the name
    // pass. The project record and the launcher block judge it alike.
    struct Scope {
        std::string_view scope;
        int status;
    };
    // The "." parts count only after the name: "k/./" is the folder k, while "./k" is refused even
    // though it would lead to the same place. "k/.." and the empty scope are refused too.
    const Scope scopes[] = {
        {"k", 200},       {"k%2F", 200}, {"k%2F%2F", 200}, {"k%2F.", 200}, {"k%2F.%2F", 200},
        {"a/b", 400},     {"..", 400},   {"./..", 400},    {"./k", 400},   {"%2Fk", 400},
        {"%2F%2Fk", 400}, {".", 400},    {"k/..", 400},    {"", 400},
    };
    for (const Scope& c : scopes)
        for (std::string_view route : {"/api/project?game=", "/api/launcher-config?game="}) {
            const std::string target = std::string(route) + std::string(c.scope);
            auto r = get(target);
            EXPECT_EQ(r.status, c.status) << target << " " << r.body;
            if (c.status == 400) {
                EXPECT_EQ(
                    r.body,
                    R"({"error":"BAD_REQUEST","message":"the game scope must be a single folder name"})")
                    << target;
            }
        }
    auto bad = get("/api/project?game=bad");
    EXPECT_EQ(bad.status, 422);
    EXPECT_THAT(nlohmann::json::parse(bad.body)["message"].get<std::string>(),
                StartsWith("cannot parse project file "));
    auto good = get("/api/project?game=k%2F");
    EXPECT_EQ(good.status, 200);
    auto body = nlohmann::json::parse(good.body);
    // Members missing from the record appear in the reply with their defaults, and the keys are in
    // byte order, not in the order of the RON text.
    EXPECT_EQ(body["project"]["plugins"].dump(),
              R"([{"config":null,"crate":"plugins/cheat","features":[],"kind":1,"use":null}])");
    EXPECT_EQ(body["project"]["assets"].dump(),
              R"([{"from":"a","min_entries":null,"mode":"entries","pack":"d.pack"}])");
    EXPECT_EQ(body["project"]["build_env"].dump(), R"({"B":"2"})");
    EXPECT_EQ(body["project"]["launcher"]["title"], "K");
}

TEST_F(FilesApi, ListsGamesAfterTheEngine) {
    // The engine entry does not depend on any folder: it is there even with no `spiele` folder at
    // all.
    EXPECT_EQ(get("/api/games").body,
              R"j({"games":[{"dir":".","id":"engine","label":"Engine (alles)"}],"status":"ok"})j");
    // "zeta" is made before "Alpha" and uses the other of the two entry layouts, so the list shows
    // sorting by name and that both layouts count. "common" has no main.cpp in either place and
    // stays out.
    dir_.write("spiele/zeta/src/main.cpp", "");
    dir_.write("spiele/Alpha/game/main.cpp", "");
    dir_.write("spiele/common/lib.cpp", "");
    EXPECT_EQ(
        get("/api/games").body,
        R"j({"games":[{"dir":".","id":"engine","label":"Engine (alles)"},{"dir":"spiele/Alpha","id":"Alpha","label":"Alpha"},)j"
        R"({"dir":"spiele/zeta","id":"zeta","label":"zeta"}],"status":"ok"})");
}

TEST_F(FilesApi, ListsTheTreeWithCategoriesForFilesOnly) {
    // An empty folder still has to be listed, with an empty `children` array.
    fs::create_directories(dir_ / "empty");
    dir_.write("a/catalog.ron", "");
    dir_.write("README", "");
    auto r = get("/api/tree");
    EXPECT_EQ(r.status, 200);
    // The expected root name is taken from the resolved path, so the test holds even when the
    // temporary folder is reached through a link.
    const std::string name = fs::canonical(dir_.path()).filename().string();
    // Folders carry no `category` member. README follows both folders although its capital R is
    // below "a" in byte order, so the children are not in plain byte order.
    EXPECT_EQ(
        r.body,
        R"({"root":{"children":[{"children":[{"category":"catalog","kind":"file","name":"catalog.ron",)"
        R"("path":"a/catalog.ron"}],"kind":"dir","name":"a","path":"a"},{"children":[],"kind":"dir",)"
        R"("name":"empty","path":"empty"},{"category":"other","kind":"file","name":"README","path":"README"}],)"
        R"("kind":"dir","name":")" +
            name + R"(","path":""},"status":"ok"})");
}

TEST(FilesApiParts, DecodeQueriesAndWriteErrorBodies) {
    // The value runs to the next "&" and may itself contain "=", and the first of two `path`
    // parameters wins.
    EXPECT_EQ(project::query_value("a=1&path=x=y&path=z", "path"), "x=y");
    // A key without "=" counts as absent, while "path=" is present and empty; the read endpoint's
    // two different messages rest on this distinction.
    EXPECT_EQ(project::query_value("path", "path"), std::nullopt);
    EXPECT_EQ(project::query_value("path=", "path"), "");
    EXPECT_EQ(project::query_value("Path=1", "path"), std::nullopt);
    // Hex digits are taken in either case. The final "%4" has one digit too few and stays as
    // written.
    EXPECT_EQ(project::percent_decode("a%2fb%2F%4"), "a/b/%4");
    EXPECT_EQ(project::percent_decode("%zz+%"), "%zz %");
    // The byte 0xFF occurs nowhere in UTF-8, so it is replaced by U+FFFD, whose encoding is EF BF
    // BD. The result can then go into JSON, which must be valid UTF-8.
    EXPECT_EQ(project::percent_decode("%FF"), "\xEF\xBF\xBD");
    // Only a code and a message are set; the members without a value still appear, as null, so the
    // page finds the same keys in each such error.
    engine_core::EngineError e(engine_core::ErrorCode::IO_WRITE_FAILED, "cannot write x: y");
    EXPECT_EQ(
        project::error_reply(500, e).body,
        R"({"column":null,"error":"IO_WRITE_FAILED","file":null,"hint":null,"line":null,"message":"cannot write x: y"})");
}

}  // namespace
}  // namespace engine_editor
