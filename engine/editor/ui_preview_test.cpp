/*
 * Posts preview requests to a running service and checks the status, headers and pixels that come
 * back. Screens are built as node trees, written as RON and wrapped into a JSON body by `body_of`;
 * the reply is decoded and compared with a golden picture, by counting pixels of one exact colour,
 * or byte for byte with another reply. Each test makes its own fixture and so its own service,
 * whose GPU slot starts empty; the tests that look into the slot depend on that. The tests that
 * draw need a machine where a headless context can be created.
 */
#include "engine/editor/ui_preview.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "engine/core/image.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/lock.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/ui/node.hpp"

namespace engine_editor::preview {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using engine_ui::Node;
using ::testing::HasSubstr;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

// The same token as the "t" the fixture starts its service with.
const engine_test_support::Headers UI_TOKEN = {{"X-Editor-Token", "t"}};

using Pixel = std::array<std::uint8_t, 4>;

// Makes an empty container and swaps its widget, so layout and the other members keep the
// container's defaults.
Node leaf(engine_ui::Widget widget) {
    Node n = Node::container({});
    n.widget = std::move(widget);
    return n;
}

// Pins both sides, so the drawn size does not depend on the content; the icon's pixel count needs
// that.
Node fixed(Node n, std::uint32_t w, std::uint32_t h) {
    n.layout.sizing.width = engine_ui::Size::fixed(w);
    n.layout.sizing.height = engine_ui::Size::fixed(h);
    return n;
}

// A small settings-like screen: a heading, a picture, an icon, a switch and two buttons.
std::string screen() {
    namespace w = engine_ui::widget;
    // The picture has four clearly different pixels, red, green, blue and near white, stretched
    // from 2 x 2 to 32 x 32, so swapped channels or a flipped image would change the golden
    // picture.
    Node row = Node::container({
        fixed(leaf(w::Image{
                  2, 2, {{230, 40, 40, 255}, {40, 200, 60, 255}, {40, 80, 230, 255}, {250, 250, 250, 255}}}),
              32, 32),
        fixed(leaf(w::Icon{3, 16}), 16, 16),
        leaf(w::Label{"Hafen", engine_ui::Align::Start, false}),
    });
    row.layout.dir = engine_ui::Dir::Row;
    row.layout.gap = 8;
    Node root = Node::container({
        leaf(w::Label{"Vorschau", engine_ui::Align::Start, false}),
        row,
        leaf(w::Switch{"Ton"}).with_id("ton"),
        Node::button("ok", "Weiter"),
        Node::button("zurueck", "Zurueck"),
    });
    root.layout.padding = 10;
    root.layout.gap = 6;
    return root.to_ron().value();
}

// Nothing in it is visible, so the whole picture is the clear colour.
std::string empty_screen() {
    return Node::container({}).to_ron().value();
}

// `json_string` adds the quotes and escapes those inside the RON text. `more` starts with its own
// comma, as in `,"width":240`.
std::string body_of(const std::string& ron, const std::string& more = {}) {
    return R"({"ron":)" + engine_core::json_string(ron) + more + "}";
}

// Each of the six colours differs from the dark theme's, so a preview that ignored the form could
// not match.
constexpr std::string_view FORM =
    R"("bg":"#1b2a3a","surface":"#26394d","text":"#f2e9d8","accent":"#e0a030","muted":"#7d8a99","danger":"#d04040")";

// After a failed decode this returns an empty image, so the caller's size and count checks fail
// instead of reading missing pixels.
engine_core::Rgba8Image decoded_png(const std::string& png) {
    auto image = engine_core::Rgba8Image::from_png_bytes(
        {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    EXPECT_TRUE(image) << image.error().to_text();
    return image.value_or(engine_core::Rgba8Image{});
}

// All four channels must match exactly, so blended glyph edges are not counted. The bound `i + 3 <
// size` makes an empty image count 0.
std::size_t count_of(const engine_core::Rgba8Image& image, Pixel p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        if (image.pixels[i] == p[0] && image.pixels[i + 1] == p[1] && image.pixels[i + 2] == p[2] &&
            image.pixels[i + 3] == p[3])
            ++n;
    return n;
}

struct UiPreviewFixture {
    // Declared before the service and so destroyed after it: the directory is removed only when
    // the service that works in it is gone.
    TempDir dir{"ui-preview"};
    RunningService service{options_for(fs::canonical(dir.path()), "t")};
    engine_test_support::HttpReply post(const std::string& body) const {
        return service.post("/api/ui-preview", body, UI_TOKEN);
    }
};

TEST(UiPreview, DrawsAScreenInTheBuiltInDarkTheme) {
    UiPreviewFixture f;
    auto reply = f.post(body_of(screen(), R"(,"width":240,"height":160)"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(*reply.header("Content-Type"), "image/png");
    const auto names = reply.header_names();
    const auto at = std::find(names.begin(), names.end(), "X-Preview-Width");
    ASSERT_NE(at, names.end());
    // Makes sure three names remain, so that `at + 3` below stays inside the range.
    ASSERT_GE(names.end() - at, 3);
    // Compares neighbouring names, which fixes the order of the three headers and not only their
    // presence.
    EXPECT_EQ(std::vector<std::string>(at, at + 3),
              (std::vector<std::string>{"X-Preview-Width", "X-Preview-Height", "Cache-Control"}));
    EXPECT_EQ(*reply.header("Cache-Control"), "no-store");
    const auto picture = decoded_png(reply.body);
    // An exact count also shows that nothing is drawn over the square and that no other part of
    // the screen uses this grey.
    EXPECT_EQ(count_of(picture, {120, 120, 130, 255}), 16u * 16u);  // the icon as a grey square
    EXPECT_TRUE(engine_test_support::matches_golden("engine/editor/testdata/ui_preview_dark.png", picture));
}

TEST(UiPreview, DrawsTheSameScreenWithAnEditedThemeInASheetFont) {
    UiPreviewFixture f;
    // The sans font sends the text through a sheet pass instead of the bitmap one. "gap" is not a
    // form member, so the 40 must have no effect on the picture.
    auto reply = f.post(body_of(screen(), R"(,"width":240,"height":160,"theme":{)" + std::string(FORM) +
                                              R"(,"font":"sans","toggle_style":"Checkbox","gap":40})"));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(engine_test_support::matches_golden("engine/editor/testdata/ui_preview_form.png",
                                                    decoded_png(reply.body)));
}

TEST(UiPreview, ClampsEachSideAndReportsWhatWasRendered) {
    UiPreviewFixture f;
    struct Case {
        std::string more;
        std::uint32_t width, height;
    };
    // Absent sides give 480 x 320. A 0 is raised to 16 while the null beside it takes the default
    // of 320, and 100000 and 5000 are both cut to 4096. Only one side is large at a time, which
    // keeps the pictures small.
    const Case cases[] = {
        {"", 480, 320},
        {R"(,"width":0,"height":null)", 16, 320},
        {R"(,"width":100000,"height":17)", 4096, 17},
        {R"(,"width":17,"height":5000)", 17, 4096},
    };
    for (const Case& c : cases) {
        auto reply = f.post(body_of(empty_screen(), c.more));
        ASSERT_EQ(reply.status, 200) << c.more << reply.body;
        EXPECT_EQ(*reply.header("X-Preview-Width"), std::to_string(c.width)) << c.more;
        EXPECT_EQ(*reply.header("X-Preview-Height"), std::to_string(c.height)) << c.more;
        const auto picture = decoded_png(reply.body);
        // The decoded picture must agree with the headers; either could be wrong alone.
        EXPECT_EQ(picture.width, c.width) << c.more;
        EXPECT_EQ(picture.height, c.height) << c.more;
    }
}

TEST(UiPreview, AnEmptyScreenIsAllThemeBackgroundAndANullThemeIsTheDarkOne) {
    UiPreviewFixture f;
    const std::string size = R"(,"width":40,"height":30)";
    auto dark = f.post(body_of(empty_screen(), size));
    auto null_theme = f.post(body_of(empty_screen(), size + R"(,"theme":null)"));
    ASSERT_EQ(dark.status, 200) << dark.body;
    // Equal bytes, not just equal pixels: an explicit null must take the same path as a missing
    // theme.
    EXPECT_EQ(null_theme.body, dark.body);
    // All 1200 pixels are the dark background, so no pixel is left uncleared and no edge is
    // blended.
    EXPECT_EQ(count_of(decoded_png(dark.body), {18, 20, 24, 255}), 40u * 30u);
    // The form's bg "#1b2a3a" must be the clear colour, so the theme reaches the background as
    // well as the widgets.
    auto form = f.post(body_of(empty_screen(), size + R"(,"theme":{)" + std::string(FORM) + "}"));
    EXPECT_EQ(count_of(decoded_png(form.body), {0x1b, 0x2a, 0x3a, 255}), 40u * 30u);
}

TEST(UiPreview, TextInAFontWithoutASheetIsLeftOut) {
    UiPreviewFixture f;
    namespace w = engine_ui::widget;
    const std::string ron = Node::container({leaf(w::Label{"Hallo Welt", engine_ui::Align::Start, false}),
                                             Node::button("ok", "OK")})
                                .to_ron()
                                .value();
    // A text colour nothing else in the picture has.
    const std::string form =
        R"("bg":"#000000","surface":"#102030","text":"#ff00ff","accent":"#00ff00","muted":"#808080","danger":"#ff0000")";
    // The control: the same screen in the bitmap font must show the text colour, otherwise a count
    // of zero in the other picture would prove nothing.
    auto bitmap = f.post(body_of(ron, R"(,"width":200,"height":80,"theme":{)" + form + "}"));
    // "manrope-bold" is a valid font word, so the request succeeds, but no sheet pass draws text
    // in that font.
    auto bold =
        f.post(body_of(ron, R"(,"width":200,"height":80,"theme":{)" + form + R"(,"font":"manrope-bold"})"));
    ASSERT_EQ(bitmap.status, 200) << bitmap.body;
    ASSERT_EQ(bold.status, 200) << bold.body;
    // "#ff00ff" is 255, 0, 255; one fully covered pixel is enough.
    EXPECT_GT(count_of(decoded_png(bitmap.body), {255, 0, 255, 255}), 0u);
    EXPECT_EQ(count_of(decoded_png(bold.body), {255, 0, 255, 255}), 0u);
    // A plain button is its label and its hit area only, so nothing of this screen is left.
    EXPECT_EQ(bold.body,
              f.post(body_of(empty_screen(), R"(,"width":200,"height":80,"theme":{)" + form + "}")).body);
}

TEST(UiPreview, AnswersBadRequestsThemesAndDocuments) {
    UiPreviewFixture f;
    struct Case {
        std::string body;
        int status;
        std::string start;  // of the body
        std::string inside;
    };
    // Only bg is wrong, so the message can name no other colour.
    const std::string bad_bg =
        R"(,"theme":{"bg":"schwarz","surface":"#000000","text":"#000000","accent":"#000000",)"
        R"("muted":"#000000","danger":"#000000"})";
    // 400 covers bodies that do not read as a request, including a theme with a missing colour;
    // 422 covers those that read well but hold a bad colour or a bad document. The case with both
    // a broken document and a bad bg shows that the theme is checked first. The expected starts
    // include the error code, and `inside` holds the reader's own detail.
    const Case cases[] = {
        {R"({"width":10})", 400,
         R"({"error":"BAD_REQUEST","message":"the body is not a UI preview request: )",
         "missing field `ron`"},
        {body_of(empty_screen(), R"(,"width":-1)"), 400, R"({"error":"BAD_REQUEST")",
         "invalid value: integer `-1`"},
        {body_of(empty_screen(), R"(,"width":2.5)"), 400, R"({"error":"BAD_REQUEST")", "2.5"},
        {body_of(empty_screen()) + " {}", 400, R"({"error":"BAD_REQUEST")", "trailing characters"},
        {body_of(empty_screen(), R"(,"theme":{"surface":"#000000"})"), 400, R"({"error":"BAD_REQUEST")",
         "missing field `bg`"},
        {R"(["x"])", 400, R"({"error":"BAD_REQUEST")", "invalid type: sequence"},
        {body_of("Node(kaputt", bad_bg), 422,
         R"({"error":"UI_PREVIEW_THEME_INVALID","message":"die Theme-Farbe bg ist kein gültiger Hex-Wert: schwarz"})",
         ""},
        {body_of("Node(kaputt"), 422,
         R"({"error":"UI_PREVIEW_INVALID","message":"UI-RON ungültig: UI-RON unlesbar: )", ""},
    };
    for (const Case& c : cases) {
        auto reply = f.post(c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_THAT(reply.body, StartsWith(c.start)) << c.body;
        EXPECT_THAT(reply.body, HasSubstr(c.inside)) << c.body;
    }
    // None of these needed the GPU.
    EXPECT_FALSE(f.service.served().preview->gpu);
}

TEST(UiPreview, AnUnavailableGpuIsTriedAgainByTheNextPreview) {
    UiPreviewFixture f;
    // With a timeout of 0 the attempt to get the GPU gives up at once, so the refusal below does
    // not have to wait for it.
    engine_test_support::ScopedEnv no_wait("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    {
        // Another context holds the process's GPU.
        auto held = engine_gpu::gpu_lock();
        // Without the lock in hand the request below could succeed, and the test would say
        // nothing.
        ASSERT_TRUE(held);
        auto refused = f.post(body_of(empty_screen()));
        EXPECT_EQ(refused.status, 503);
        EXPECT_THAT(
            refused.body,
            StartsWith(
                R"({"error":"UI_PREVIEW_GPU_UNAVAILABLE","message":"kein Renderkontext für die Vorschau verfügbar: [)"));
        // A refused creation must not leave a half-made context in the slot.
        EXPECT_FALSE(f.service.served().preview->gpu);
    }
    // The lock was released at the end of the block, so the same service can now create its
    // context without a restart.
    EXPECT_EQ(f.post(body_of(empty_screen())).status, 200);
    EXPECT_TRUE(f.service.served().preview->gpu);
}

TEST(UiPreview, PreviewsFromEveryWorkerShareTheOneContext) {
    UiPreviewFixture f;
    const std::string body = body_of(screen(), R"(,"width":120,"height":90)");
    // Sent alone, so exactly this request creates the context; its bytes are the reference for all
    // later ones.
    auto first = f.post(body);
    ASSERT_EQ(first.status, 200) << first.body;
    // Kept only for comparison at the end and never dereferenced.
    const auto* context = f.service.served().preview->gpu.get();
    std::vector<std::future<engine_test_support::HttpReply>> at_once;
    // std::launch::async forces real threads; with the default policy the calls could be deferred
    // and run one by one in `get`.
    for (int i = 0; i < 4; ++i)
        at_once.push_back(std::async(std::launch::async, [&] { return f.post(body); }));
    for (auto& reply : at_once) {
        auto r = reply.get();
        EXPECT_EQ(r.status, 200) << r.body;
        // Equal bytes show that simultaneous previews do not draw into each other's target.
        EXPECT_EQ(r.body, first.body);
    }
    // Six more, one after another: a worker that takes one of them can draw only if the thread
    // before it let the context go.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.post(body).body, first.body);
    // The same address means that no request replaced the context.
    EXPECT_EQ(f.service.served().preview->gpu.get(), context);
}

TEST(UiPreview, ARepeatBombIsDrawnWithinTheExpansionBound) {
    UiPreviewFixture f;
    // Three nested repeat blocks of 60 example rows each would be 216000 copies.
    engine_ui::Repeat rows{"zeilen", std::vector<engine_ui::DataRow>(60, engine_ui::DataRow{{"n", "x"}}),
                           std::nullopt};
    // "{n}" names the field of the example rows, so each copy of the label would show "x".
    Node inner = Node::container({leaf(engine_ui::widget::Label{"{n}", engine_ui::Align::Start, false})});
    // The repeat sits on the child at each level, so the three counts of 60 multiply instead of
    // adding up.
    Node middle = Node::container({std::move(inner).with_repeat(rows)});
    Node outer = Node::container({std::move(middle).with_repeat(rows)});
    Node root = Node::container({std::move(outer).with_repeat(rows)});
    auto reply = f.post(body_of(root.to_ron().value(), R"(,"width":64,"height":64)"));
    // The oversized tree is drawn and not refused: the reply is 200, and the picture itself is
    // left unchecked.
    EXPECT_EQ(reply.status, 200) << reply.body;
}

}  // namespace
}  // namespace engine_editor::preview
