/*
 * Checks the static pages through a running service, from the request target to status, headers
 * and body. The three tests cover the built-in page, files from a web folder on disk and the token
 * redirect. Each makes its own temporary folders and service.
 */
#include "engine/editor/static_files.hpp"

#include <gtest/gtest.h>

#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

using engine_test_support::Headers;
using engine_test_support::TempDir;
using testing::options_for;
using testing::RunningService;

const std::string NOT_FOUND = R"({"error":"NOT_FOUND"})";

// The build may have put the web page in its default place; these tests serve without it.
void without_web_page(Served& served) {
    // With no folder set, static_page goes straight to embedded_or_missing and reads no file.
    served.static_dir.reset();
}

TEST(StaticPage, FallsBackToTheBuiltInPage) {
    TempDir project("editor");
    RunningService service(options_for(project.path(), std::nullopt), without_web_page);
    for (std::string_view target : {"/", "/index.html", "/./index.html"}) {
        auto reply = service.get(target);
        // Refused by its leading "." part, although the built-in page would answer the plain name.
        if (target == "/./index.html") {
            EXPECT_EQ(reply.status, 404);  // a leading "." part
            continue;
        }
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_EQ(*reply.header("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(reply.body, builtin_page());
    }
    // The built-in page stands in for "index.html" alone; a missing script must not come back as
    // HTML with status 200.
    auto missing = service.get("/app.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, NOT_FOUND);
    EXPECT_NE(builtin_page().find("Der Dienst läuft."), std::string_view::npos);
    // It tells how to build the page in this tree.
    for (std::string_view named : {"engine/editor/web", "cmake --build build --target engine_editor_web"})
        EXPECT_NE(builtin_page().find(named), std::string_view::npos) << named;
    EXPECT_EQ(builtin_page().find("crates/"), std::string_view::npos);
}

TEST(StaticPage, ServesOnlyPlainNamesInsideTheWebDirectory) {
    TempDir project("editor");
    TempDir web("editor-web");
    TempDir outside("editor-outside");
    web.write("index.html", "<p>built</p>");
    // Creates a folder "a" holding a file without an extension, which serves both the "a/b" cases
    // and the case that asks for a folder.
    web.write("a/b", "ab");
    web.write("app.js", "js");
    web.write("style.CSS", "css");
    web.write("x.map", "{}");
    web.write(".hidden", "h");
    outside.write("secret.txt", "secret");
    outside.write("index.html", "<p>outside</p>");
    // Both links sit inside the web folder but resolve outside it. The second is named
    // "index.html" in a subfolder, so it also shows that the built-in page does not step in for
    // "sub/index.html".
    std::filesystem::create_symlink(outside / "secret.txt", web / "leak.txt");
    std::filesystem::create_directory(web / "sub");
    std::filesystem::create_symlink(outside / "index.html", web / "sub" / "index.html");
    EditorOptions o = options_for(project.path(), std::nullopt);
    o.static_dir = web.path();
    RunningService service(std::move(o));
    struct Case {
        std::string target;
        int status;
        std::string body;
        std::string type;
    };
    const std::string json_type = "application/json; charset=utf-8";
    // The percent-encoded case is a 404 whether or not the service decodes it: decoded it has a
    // ".." part, undecoded it is one name that does not exist. "style.CSS" is served but gets the
    // general type, because extensions match by case.
    const Case cases[] = {
        {"/", 200, "<p>built</p>", "text/html; charset=utf-8"},
        {"/app.js?v=1", 200, "js", "text/javascript; charset=utf-8"},
        {"/a/./b", 200, "ab", "application/octet-stream"},
        {"//a/b", 200, "ab", "application/octet-stream"},
        {"/style.CSS", 200, "css", "application/octet-stream"},
        {"/x.map", 200, "{}", json_type},
        {"/.hidden", 200, "h", "application/octet-stream"},  // a name, not a "." part
        {"/../secret", 404, NOT_FOUND, json_type},
        {"/a/../b", 404, NOT_FOUND, json_type},
        {"/a%2F..%2Fb", 404, NOT_FOUND, json_type},
        {"/a", 404, NOT_FOUND, json_type},  // a folder cannot be read
        {"/leak.txt", 404, NOT_FOUND, json_type},
        {"/sub/index.html", 404, NOT_FOUND, json_type},
    };
    for (const Case& c : cases) {
        auto reply = service.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        EXPECT_EQ(*reply.header("Content-Type"), c.type) << c.target;
        // The second header is checked for refusals as well as for files, so it has to be on both
        // kinds of reply.
        EXPECT_EQ(reply.header_names()[1], "X-Content-Type-Options") << c.target;
    }
}

TEST(StaticPage, TurnsATokenInThePageAddressIntoTheCookie) {
    TempDir project("editor");
    RunningService service(options_for(project.path(), "s3cret"), without_web_page);
    // The token is the first piece here, and the "x=1" after it is dropped by the redirect.
    auto good = service.get("/?token=s3cret&x=1");
    EXPECT_EQ(good.status, 302);
    EXPECT_EQ(good.body, "");
    // Compares the complete list in order, so adding, removing or moving any header of this reply
    // has to be matched here.
    EXPECT_EQ(good.headers, (Headers{{"Content-Type", "text/plain; charset=utf-8"},
                                     {"X-Content-Type-Options", "nosniff"},
                                     {"Referrer-Policy", "no-referrer"},
                                     {"X-Frame-Options", "SAMEORIGIN"},
                                     {"Location", "./"},
                                     {"Set-Cookie", "editor_token=s3cret; HttpOnly; SameSite=Strict; Path=/"},
                                     {"Content-Length", "0"},
                                     {"Connection", "close"}}));
    // Here the token is the second piece and the path names no file. The redirect still comes,
    // since the query is handled before any lookup, but no cookie is set.
    auto wrong = service.get("/sub/page?a=1&token=nope");
    EXPECT_EQ(wrong.status, 302);
    EXPECT_EQ(*wrong.header("Location"), "./");
    EXPECT_EQ(wrong.header("Set-Cookie"), nullptr);
    // "tok=1" does not begin with "token=", so the page itself is served, without a token, even
    // though this service has one.
    auto other = service.get("/?tok=1");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, builtin_page());
}

}  // namespace
}  // namespace engine_editor
