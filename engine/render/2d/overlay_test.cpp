/*
 * Reads each font name from RON and writes it back, which ties the enum values, the name table and
 * the spec to one order. It also pins the error text for an unknown name.
 */
#include "engine/render/2d/overlay.hpp"

#include <gtest/gtest.h>

#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_render {
namespace {

using platform_ron::Error;

engine_core::Result<OverlayFont, Error> read_font(std::string_view text) {
    return platform_ron::read_document<OverlayFont>(
        text, [](platform_ron::Reader& r) -> engine_core::Result<OverlayFont, Error> {
            // The reader yields the variant's index in the spec, which is the enum value only
            // while both lists share their order. ENGINE_TRY returns early with the error.
            return static_cast<OverlayFont>(ENGINE_TRY(r.read_unit_enum(overlay_font_spec())));
        });
}

TEST(OverlayFontRon, ReadsAndWritesTheBareVariantNames) {
    for (std::size_t i = 0; i < OVERLAY_FONT_NAMES.size(); ++i) {
        auto font = read_font(OVERLAY_FONT_NAMES[i]);
        ASSERT_TRUE(font) << font.error().to_string();
        EXPECT_EQ(static_cast<std::size_t>(*font), i);
        platform_ron::Writer w(platform_ron::compact());
        w.unit_variant(overlay_font_spec().variants.at(i));
        EXPECT_EQ(w.finish().value(), OVERLAY_FONT_NAMES[i]);
    }
}

TEST(OverlayFontRon, RejectsAnyOtherName) {
    auto lower = read_font("manrope");
    ASSERT_FALSE(lower);
    // Names are case-sensitive. The span covers the seven letters, with its end column one past
    // the last.
    EXPECT_EQ(lower.error().to_string(),
              "1:1-1:8: Unexpected variant named `manrope` in enum `OverlayFont`, expected one of `Bitmap`, "
              "`Ttf`, `Sans`, `UiSans`, `Mono`, `Manrope`, `ManropeBold`, or `ManropeRegular` instead");
    // A quoted string is no bare variant name, even when its text matches.
    EXPECT_FALSE(read_font("\"Manrope\""));
}

}  // namespace
}  // namespace engine_render
