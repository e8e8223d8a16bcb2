/*
 * Defines the draw items as plain values, one struct per kind, and gathers them in the Overlay
 * variant. Positions are signed, so an item may begin left of or above the screen, while sizes are
 * unsigned. Every item compares member by member, so whole draw lists can be compared with ==. The
 * font enum and its name table run in the same order, and the RON form depends on that.
 */
#pragma once
// Overlay draw items: the one screen-space 2D draw list of HUDs, menus, UI screens and debug
// pictures, in pixels from the top left. Producers push items in drawing order.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform_ron {
// A forward declaration is enough for returning a reference and spares users of this header the
// RON reader.
struct EnumSpec;
}

namespace engine_render {

using Rgba = std::array<std::uint8_t, 4>;

// The numeric value is the index into OVERLAY_FONT_NAMES, for example Manrope = 5, and reading RON
// casts the index straight back. A font added or moved here must be added or moved at the same
// place there.
enum class OverlayFont : std::uint8_t {
    Bitmap,
    Ttf,
    Sans,
    UiSans,
    Mono,
    Manrope,
    ManropeBold,
    ManropeRegular
};

// The length is written out: with fewer than 8 names the array would still compile and end in
// empty ones.
inline constexpr std::array<std::string_view, 8> OVERLAY_FONT_NAMES = {
    "Bitmap", "Ttf", "Sans", "UiSans", "Mono", "Manrope", "ManropeBold", "ManropeRegular"};

// The RON form (the bare variant name, exactly as above) for platform_ron's unit enum reading and
// writing, as themes store a font.
const platform_ron::EnumSpec& overlay_font_spec();

namespace overlay {
struct Text {
    OverlayFont font = OverlayFont::Bitmap;
    std::int32_t x = 0, y = 0;
    std::uint32_t scale = 1;  // 0 draws as 1
    Rgba color{255, 255, 255, 255};
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Bar {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    bool operator==(const Bar&) const = default;
};
struct Rect {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    Rgba color{255, 255, 255, 255};
    bool operator==(const Rect&) const = default;
};
struct Button {
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::string text;
    OverlayFont font = OverlayFont::Bitmap;
    bool operator==(const Button&) const = default;
};
struct HitRect {
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    bool operator==(const HitRect&) const = default;
};
struct Icon {
    std::int32_t x = 0, y = 0;
    std::uint32_t size = 0;
    std::uint32_t cell = 0;
    bool operator==(const Icon&) const = default;
};
// The drawn size and the picture's own size are separate. Whoever fills the item keeps
// pixels.size() at source_width * source_height, so a 2 x 1 picture has two entries. The item owns
// its pixels: copying it copies them, and == may compare them all.
struct Image {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t source_width = 0, source_height = 0;
    std::vector<Rgba> pixels;  // source_width x source_height, rows from the top
    bool operator==(const Image&) const = default;
};
// `max` is 0 by default, so code that turns value / max into a fraction has to treat 0 separately.
struct Slider {
    std::uint8_t invisible = 0;  // 1 keeps the bitmap pass from drawing it
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t value = 0, max = 0;
    bool operator==(const Slider&) const = default;
};
struct TextField {
    bool focused = false;
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    // Not a byte offset: behind "aé" in UTF-8 the caret is 2 while the byte position is 3.
    std::uint64_t caret = 0;  // in characters
    std::string text;
    bool operator==(const TextField&) const = default;
};
// The fields are unsigned, so content_height - height wraps when the content is shorter than the
// area, as in 100 - 300. less_at_least_0 in overlay_math.hpp yields 0 there.
struct ScrollArea {
    std::uint32_t id = 0;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t offset = 0, content_height = 0;
    bool operator==(const ScrollArea&) const = default;
};
struct TextBlock {
    OverlayFont font = OverlayFont::Bitmap;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, scale = 1;
    Rgba color{255, 255, 255, 255};
    std::string text;
    bool operator==(const TextBlock&) const = default;
};
// Sized by a fractional pixel height where Text has a whole-number scale. As px and tracking are
// floats, an item holding a NaN is unequal even to itself.
struct TextPx {
    OverlayFont font = OverlayFont::UiSans;
    std::int32_t x = 0, y = 0;
    float px = 16.0f;
    Rgba color{255, 255, 255, 255};
    float tracking = 0.0f;
    std::string text;
    bool operator==(const TextPx&) const = default;
};
struct TextBlockPx {
    OverlayFont font = OverlayFont::UiSans;
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0;
    float px = 16.0f;
    Rgba color{255, 255, 255, 255};
    float tracking = 0.0f;
    std::string text;
    bool operator==(const TextBlockPx&) const = default;
};
struct NineSlice {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t corner = 0, first_cell = 0;
    bool operator==(const NineSlice&) const = default;
};
// The nested Text and Icon hide the overlay items of the same names inside this struct and carry
// no position. A default span is an empty white Text, the variant's first alternative.
struct RichSpan {
    struct Text {
        std::string text;
        Rgba color{255, 255, 255, 255};
        bool operator==(const Text&) const = default;
    };
    struct Icon {
        std::uint32_t cell = 0, size = 0;
        bool operator==(const Icon&) const = default;
    };
    std::variant<Text, Icon> value;
    bool operator==(const RichSpan&) const = default;
};
// Only the whole run has a position, so the order of the spans matters. Text spans have no scale
// of their own, whereas an icon span brings its own size.
struct RichText {
    std::int32_t x = 0, y = 0;
    std::uint32_t scale = 1;
    std::vector<RichSpan> spans;
    bool operator==(const RichText&) const = default;
};
}  // namespace overlay

// The alternative's index is the kind's number.
using Overlay =
    std::variant<overlay::Text, overlay::Bar, overlay::Rect, overlay::Button, overlay::HitRect, overlay::Icon,
                 overlay::Image, overlay::Slider, overlay::TextField, overlay::ScrollArea, overlay::TextBlock,
                 overlay::TextPx, overlay::TextBlockPx, overlay::NineSlice, overlay::RichText>;

}  // namespace engine_render
