/*
 * Checks the prompt trees field by field, without rendering them: which inputs get a chip, how
 * glyph pixels are tinted, what the text chips and rows carry, and which cell a button maps to.
 * The expected glyphs come from the same cell function that the tested code calls. The tests
 * therefore pin the recolouring and the choice of sheet, not the artwork.
 */
#include "engine/ui/prompt.hpp"

#include <gtest/gtest.h>

#include "engine/render/text/controller_glyphs.hpp"

namespace engine_ui {
namespace {

using engine_input::ControllerStyle;
using engine_input::GamepadButton;

// The reference points into the chip, which has to outlive it. A chip without a child, or with a
// child of another kind, throws here and fails the test.
const widget::Image& image_of(const Node& chip) {
    return std::get<widget::Image>(chip.children.at(0).widget);
}

TEST(Prompt, ImageChipOnlyForGamepadButtons) {
    const Pixel tint{10, 20, 30, 200};
    EXPECT_FALSE(
        input_image_chip(engine_input::Key(engine_input::Key::Kind::Space), ControllerStyle::Lettered, tint));
    EXPECT_FALSE(input_image_chip(engine_input::MouseButton::Left, ControllerStyle::Lettered, tint));
    const auto chip = input_image_chip(GamepadButton::DPadLeft, ControllerStyle::Lettered, tint);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(std::holds_alternative<widget::Panel>(chip->widget));
    EXPECT_EQ(chip->layout.padding, 4u);
    EXPECT_EQ(chip->layout.dir, Dir::Row);
    // DPadLeft is the eleventh button, so it takes entry 10 of the cell table, which is 6.
    EXPECT_EQ(image_of(*chip),
              std::get<widget::Image>(glyph_image(6, ControllerStyle::Lettered, tint).widget));
}

TEST(Prompt, GlyphPixelsAreTransparentOrExactlyTheTint) {
    // The low alpha of 7 shows that the tint's alpha is copied as it is, not raised to 255 or
    // mixed with the glyph's.
    const Pixel tint{200, 100, 50, 7};
    for (const auto style :
         {ControllerStyle::Lettered, ControllerStyle::Symbolic, ControllerStyle::Generic}) {
        const std::uint8_t sheet = style == ControllerStyle::Symbolic ? 1 : 0;
        const auto source = engine_render::controller_glyph_cell(0, sheet);
        const Node glyph = glyph_image(0, style, tint);
        const auto& img = std::get<widget::Image>(glyph.widget);
        // Stops the test before the loop below could index past the end of the pixels.
        ASSERT_EQ(img.pixels.size(), 24u * 24u);
        EXPECT_EQ(img.source_width, 24u);
        std::size_t painted = 0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            EXPECT_EQ(img.pixels[i], (source[i][3] == 0 ? Pixel{0, 0, 0, 0} : tint));
            painted += source[i][3] != 0;
        }
        // A cell with no visible pixel would pass the loop above without ever testing the tint.
        EXPECT_GT(painted, 0u);
    }
    // The shapes style draws other pictures than the default one.
    EXPECT_NE(glyph_image(0, ControllerStyle::Symbolic, tint),
              glyph_image(0, ControllerStyle::Lettered, tint));
    EXPECT_EQ(glyph_image(0, ControllerStyle::Generic, tint),
              glyph_image(0, ControllerStyle::Lettered, tint));
}

TEST(Prompt, TextChipsAndRows) {
    const auto text_of = [](const Node& chip) {
        return std::get<widget::Label>(chip.children.at(0).widget).text;
    };
    EXPECT_EQ(text_of(button_chip(GamepadButton::South, ControllerStyle::Lettered)), "A");
    EXPECT_EQ(text_of(button_chip(GamepadButton::South, ControllerStyle::Symbolic)), "Cross");

    const Node row = row_with_chip(button_chip(GamepadButton::East, ControllerStyle::Lettered), "Zurueck");
    ASSERT_EQ(row.children.size(), 2u);
    EXPECT_EQ(row.layout.gap, 8u);
    EXPECT_EQ(row.layout.align, Align::Center);
    EXPECT_EQ(std::get<widget::Label>(row.children[1].widget),
              (widget::Label{"Zurueck", Align::Start, false}));
}

TEST(Prompt, ButtonCells) {
    // North and West, and Select and Start, are the two pairs whose cells run against the
    // enumeration's order.
    EXPECT_EQ(glyph_cell_of(GamepadButton::North), 3);
    EXPECT_EQ(glyph_cell_of(GamepadButton::West), 2);
    EXPECT_EQ(glyph_cell_of(GamepadButton::Select), 13);
    EXPECT_EQ(glyph_cell_of(GamepadButton::Start), 12);
    EXPECT_EQ(glyph_cell_of(GamepadButton::DPadRight), 7);
}

}  // namespace
}  // namespace engine_ui
