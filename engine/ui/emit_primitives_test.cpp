#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "engine/render/text/font_sheets.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/print_fixture_test.hpp"

namespace engine_ui {
namespace {

namespace ov = engine_render::overlay;
using engine_render::OverlayFont;
using ::testing::ElementsAre;

const Colour RED{200, 0, 0, 255}, BLUE{0, 0, 200, 255};

Overlay prim_fill(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, Colour c) {
    return ov::Rect{x, y, w, h, c};
}

TEST(EmitPrimitives, BoxesDrawABorderOnlyWhenThereIsRoomAndItShows) {
    struct Case {
        Rect r;
        Colour border;
        std::vector<Overlay> items;
    };
    const Case cases[] = {
        {{5, 6, 2, 40}, BLUE, {prim_fill(5, 6, 2, 40, RED)}},
        {{5, 6, 40, 2}, BLUE, {prim_fill(5, 6, 40, 2, RED)}},
        {{5, 6, 40, 40}, RED, {prim_fill(5, 6, 40, 40, RED)}},
        {{5, 6, 3, 3}, BLUE, {prim_fill(5, 6, 3, 3, BLUE), prim_fill(6, 7, 1, 1, RED)}},
    };
    for (const Case& c : cases) {
        std::vector<Overlay> out;
        push_box(out, c.r, RED, c.border);
        EXPECT_EQ(out, c.items);
    }
}

TEST(EmitPrimitives, SkinPicturesReplaceTheThemeDrawingByTheStateRule) {
    const SkinImage pic{2, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}}};
    const Overlay image = ov::Image{1, 2, 30, 40, 2, 1, pic.pixels};
    const Rect r{1, 2, 30, 40};
    std::vector<Overlay> out;
    box_or_skin(out, SkinSet{{}, pic, {}, {}}, WidgetState::Focused, r, RED, BLUE);
    EXPECT_THAT(out, ElementsAre(image));
    out.clear();
    box_or_skin(out, SkinSet{{}, {}, pic, {}}, WidgetState::Focused, r, RED, BLUE);
    EXPECT_THAT(out, ElementsAre(prim_fill(1, 2, 30, 40, BLUE), prim_fill(2, 3, 28, 38, RED)));
    out.clear();
    fill_or_skin(out, SkinSet{pic, {}, {}, {}}, WidgetState::Disabled, r, RED);
    fill_or_skin(out, SkinSet{}, WidgetState::Normal, r, RED);
    EXPECT_THAT(out, ElementsAre(image, prim_fill(1, 2, 30, 40, RED)));
    out.clear();

    const Colour orange{200, 100, 50, 255};
    indicator_or_skin(out, SkinSet{}, WidgetState::Hover, r, orange, true);
    indicator_or_skin(out, SkinSet{}, WidgetState::Hover, r, orange, false);
    indicator_or_skin(out, SkinSet{{}, {}, {}, pic}, WidgetState::Disabled, r, orange, true);
    EXPECT_THAT(out, ElementsAre(prim_fill(1, 2, 30, 40, {255, 164, 114, 255}),
                                 prim_fill(2, 3, 28, 38, orange), prim_fill(1, 2, 30, 40, orange), image));
}

TEST(EmitPrimitives, StyleRolesMatchExactlyAndYieldToDisabled) {
    const Colour accent{1, 1, 1, 255}, danger{2, 2, 2, 255};
    struct Case {
        std::optional<std::string> style;
        std::optional<Colour> colour;
    };
    for (const Case& c :
         {Case{"danger", danger}, Case{"accent", accent}, Case{"Danger", {}}, Case{"dange", {}},
          Case{"dangers", {}}, Case{"accent ", {}}, Case{std::nullopt, {}}})
        EXPECT_EQ(role_color(accent, danger, c.style), c.colour) << c.style.value_or("(none)");

    Node n;
    n.style = "accent";
    EXPECT_EQ(themed_bg(accent, danger, n, RED, WidgetState::Hover), accent);
    EXPECT_EQ(themed_bg(accent, danger, n, RED, WidgetState::Disabled), RED);
    n.style = "plain";
    EXPECT_EQ(themed_bg(accent, danger, n, RED, WidgetState::Normal), RED);
}

TEST(EmitPrimitives, SwitchTrackColourFollowsCheckedAndDisabled) {
    const Theme t = Theme::dark();
    Node plain, danger;
    danger.style = "danger";
    EXPECT_EQ(switch_track_color(t, plain, true, false), t.accent);
    EXPECT_EQ(switch_track_color(t, danger, true, false), t.danger);
    EXPECT_EQ(switch_track_color(t, plain, false, false), t.muted);
    EXPECT_EQ(switch_track_color(t, plain, true, true), (Colour{44, 100, 59, 255}));
    EXPECT_EQ(switch_track_color(t, danger, true, true), (Colour{110, 40, 38, 255}));
    EXPECT_EQ(switch_track_color(t, danger, false, true), t.field.disabled.bg);
}

std::vector<Overlay> selection(SelectionStyle style, Rect row, Colour* text = nullptr) {
    Theme t = Theme::dark();
    t.selection = style;
    std::vector<Overlay> out;
    const Colour c = push_selection(out, row, t);
    if (text) *text = c;
    return out;
}

TEST(EmitPrimitives, SelectionStylesDrawTheirHighlights) {
    const Theme t = Theme::dark();
    Colour text{};
    EXPECT_THAT(selection(SelectionStyle::LeftBar, {3, 4, 4, 9}, &text),
                ElementsAre(prim_fill(3, 4, 4, 9, t.accent)));
    EXPECT_EQ(text, t.text);
    EXPECT_THAT(selection(SelectionStyle::LeftBar, {3, 4, 0, 9}),
                ElementsAre(prim_fill(3, 4, 1, 9, t.accent)));
    EXPECT_THAT(selection(SelectionStyle::LeftBar, {3, 4, 90, 9}),
                ElementsAre(prim_fill(3, 4, 6, 9, t.accent)));
    EXPECT_THAT(selection(SelectionStyle::Solid, {3, 4, 90, 9}, &text),
                ElementsAre(prim_fill(3, 4, 90, 9, t.accent)));
    EXPECT_EQ(text, t.bg);

    EXPECT_TRUE(selection(SelectionStyle::LeftFade, {3, 4, 0, 9}, &text).empty());
    EXPECT_EQ(text, t.text);
    // Accent red 88 toward bg red 18 over ten columns: five solid, then one step short of bg.
    std::vector<int> reds, xs;
    for (const Overlay& o : selection(SelectionStyle::LeftFade, {3, 4, 10, 9})) {
        const auto& f = std::get<ov::Rect>(o);
        reds.push_back(f.color[0]);
        xs.push_back(f.x);
        EXPECT_EQ(f.width, 1u);
        EXPECT_EQ(f.color[3], 255);
    }
    EXPECT_THAT(reds, ElementsAre(88, 88, 88, 88, 88, 88, 74, 60, 46, 32));
    EXPECT_THAT(xs, ElementsAre(3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    // An absurd width cannot produce billions of items.
    EXPECT_EQ(selection(SelectionStyle::LeftFade, {0, 0, 4000000000u, 9}).size(), MAX_SELECTION_COLUMNS);
}

TEST(EmitPrimitives, CenterGlowSlicesTheRowIntoAtMost64Parts) {
    const Theme t = Theme::dark();
    const auto wide = selection(SelectionStyle::CenterGlow, {10, 0, 100, 5});
    ASSERT_EQ(wide.size(), 64u);
    std::uint32_t total = 0;
    std::int32_t next = 10;
    for (const Overlay& o : wide) {
        const auto& f = std::get<ov::Rect>(o);
        EXPECT_TRUE(f.width == 1 || f.width == 2);
        EXPECT_EQ(f.x, next);
        next += f.width;
        total += f.width;
    }
    EXPECT_EQ(total, 100u);
    const auto narrow = selection(SelectionStyle::CenterGlow, {0, 0, 5, 5});
    ASSERT_EQ(narrow.size(), 5u);
    EXPECT_EQ(std::get<ov::Rect>(narrow[2]).color, t.accent);
    // d = 4 of 5 toward bg at the edges: 88 + (18 - 88) * 4 / 5 = 32.
    EXPECT_EQ(std::get<ov::Rect>(narrow[0]).color[0], 32);
    EXPECT_EQ(std::get<ov::Rect>(narrow[4]).color[0], 32);
    EXPECT_EQ(selection(SelectionStyle::CenterGlow, {0, 0, 0, 5}).size(), 1u);
}

TEST(EmitPrimitives, LabelsAreCentredVerticallyByTheGlyphBoxOfTheirFont) {
    std::vector<Overlay> out;
    push_left_label(out, 2, OverlayFont::Bitmap, {10, 100, 200, 30}, "Go", RED);
    push_left_label(out, 2, OverlayFont::Sans, {10, 100, 200, 30}, "Go", RED);
    push_left_label(out, 0, OverlayFont::Bitmap, {10, 100, 200, 4}, "Go", RED);
    EXPECT_THAT(out, ElementsAre(Overlay{ov::Text{OverlayFont::Bitmap, 16, 107, 2, RED, "Go"}},
                                 Overlay{ov::Text{OverlayFont::Sans, 16, 105, 2, RED, "Go"}},
                                 Overlay{ov::Text{OverlayFont::Bitmap, 16, 100, 1, RED, "Go"}}));
    out.clear();
    const std::string accented = "\xc3\xa9\xc3\xa0\xc3\xbc";  // 18 pixels at scale 1, not 36
    push_centered_label(out, 1, OverlayFont::Bitmap, {0, 0, 100, 8}, accented, RED);
    push_centered_label(out, 1, OverlayFont::Bitmap, {50, 0, 10, 8}, "too wide", RED);
    const std::uint32_t sans = engine_render::manrope_text_width("Menu", 2);
    push_centered_label(out, 2, OverlayFont::Manrope, {0, 0, 300, 36}, "Menu", RED);
    EXPECT_THAT(out, ElementsAre(Overlay{ov::Text{OverlayFont::Bitmap, 41, 0, 1, RED, accented}},
                                 Overlay{ov::Text{OverlayFont::Bitmap, 50, 0, 1, RED, "too wide"}},
                                 Overlay{ov::Text{OverlayFont::Manrope, std::int32_t((300 - sans) / 2), 5, 2,
                                                  RED, "Menu"}}));
}

TEST(EmitPrimitives, KeysInternIdsOrNumberTheAnonymousAndInertDropsOnlyHits) {
    std::vector<Overlay> out;
    const Theme t = Theme::dark();
    const Skin skin;
    Ctx ctx{{}, {}, {}, {}, t, skin, out, {}, 0, false, false};
    UiState state;
    state.intern("first");
    EXPECT_EQ(ctx.id(state, std::nullopt), 1u);
    EXPECT_EQ(ctx.id(state, "named"), 2u);
    ctx.inert = true;
    EXPECT_EQ(ctx.id(state, std::nullopt), 3u);  // still interned while inert
    EXPECT_EQ(ctx.id(state, "__anon_0"), 1u);    // an id in the generated form shares its key
    EXPECT_THAT(state.ids, ElementsAre("first", "__anon_0", "named", "__anon_1"));
    ctx.register_(1, interaction::Click{1});
    EXPECT_TRUE(ctx.hits.empty());
    ctx.inert = false;
    ctx.register_(2, interaction::SelectTab{2, 5});
    EXPECT_THAT(ctx.hits, ElementsAre(Hit{2, interaction::SelectTab{2, 5}}));
}

}  // namespace
}  // namespace engine_ui
