/*
 * Builds the small node trees that show a controller button: a row panel with one child, either a
 * text label or a tinted glyph image. A button is turned into a cell number, the cell into
 * recoloured pixels and the pixels into an image node, and the frame goes around it last. Nothing
 * is kept between calls, so a change of style or tint needs a newly built tree.
 */
#include "engine/ui/prompt.hpp"

#include <array>

#include "engine/input/prompt_labels.hpp"
#include "engine/render/text/controller_glyphs.hpp"

namespace engine_ui {
namespace {

using engine_input::ControllerStyle;
using engine_input::GamepadButton;

Node chip_frame(Node child) {
    Node n;
    n.widget = widget::Panel{};
    n.layout.dir = Dir::Row;
    n.layout.justify = Justify::Center;
    n.layout.align = Align::Center;
    n.layout.padding = 4;
    n.children.push_back(std::move(child));
    return n;
}

Node prompt_label(std::string text, Align align) {
    Node n;
    n.widget = widget::Label{std::move(text), align, false};
    return n;
}

}  // namespace

Node button_chip(GamepadButton button, ControllerStyle style) {
    return chip_frame(prompt_label(std::string(engine_input::glyph_label(button, style)), Align::Center));
}

Node glyph_image(std::uint8_t cell, ControllerStyle style, Pixel tint) {
    // The glyph sheets have the shapes set and one default set the other styles share.
    const std::uint8_t shapes = style == ControllerStyle::Symbolic ? 1 : 0;
    std::vector<Pixel> pixels = engine_render::controller_glyph_cell(cell, shapes);
    // Only the glyph's alpha is tested and its own colour is dropped: a pixel with alpha 1 gets
    // the whole tint, the tint's alpha included.
    for (Pixel& p : pixels) p = p[3] == 0 ? Pixel{0, 0, 0, 0} : tint;
    Node n;
    n.widget = widget::Image{engine_render::CONTROLLER_GLYPH_SIZE, engine_render::CONTROLLER_GLYPH_SIZE,
                             std::move(pixels)};
    return n;
}

std::uint8_t glyph_cell_of(GamepadButton button) {
    // In the button enumeration's order: South, East, North, West, the shoulders, Select, Start,
    // then the pad.
    static constexpr std::array<std::uint8_t, 12> CELLS = {0, 1, 3, 2, 8, 9, 13, 12, 4, 5, 6, 7};
    // North has the value 2 and gives cell 3, West has 3 and gives cell 2. The value must stay
    // below 12, so a button added to the enumeration needs its entry in the table too.
    return CELLS[static_cast<std::size_t>(button)];
}

Node button_image_chip(GamepadButton button, ControllerStyle style, Pixel tint) {
    return chip_frame(glyph_image(glyph_cell_of(button), style, tint));
}

std::optional<Node> input_image_chip(const engine_input::RawInput& input, ControllerStyle style, Pixel tint) {
    if (const auto* b = std::get_if<GamepadButton>(&input)) return button_image_chip(*b, style, tint);
    return std::nullopt;
}

Node row_with_chip(Node content, std::string text) {
    Node n;
    n.widget = widget::Container{};
    n.layout.dir = Dir::Row;
    n.layout.gap = 8;
    n.layout.align = Align::Center;
    n.children.push_back(std::move(content));
    n.children.push_back(prompt_label(std::move(text), Align::Start));
    return n;
}

}  // namespace engine_ui
