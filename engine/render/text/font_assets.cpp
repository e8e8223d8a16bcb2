/*
 * Gives access to the font files linked into the program and decodes them on request. One macro
 * list names every file and is expanded twice, first into symbol declarations and then into the
 * table FILES. embedded_font_file searches that table by name, and the public functions pass the
 * bytes it finds to the readers in engine_assets. A new file needs an entry in the list and a
 * matching pair of symbols in font_data.S.
 */
#include "engine/render/text/font_assets.hpp"

#include <array>

#include "engine/assets/image_bake.hpp"

// Placed by the generated font_data.S: each file's first byte and one past its last.
#define ENGINE_FONT_SYMBOLS(X)                                \
    X(dejavu_mono_image, "dejavu-mono.image")                 \
    X(jetbrains_mono_image, "jetbrains-mono.image")           \
    X(dejavu_sans_image, "dejavu-sans.image")                 \
    X(manrope_image, "manrope.image")                         \
    X(plex_sans_image, "plex-sans.image")                     \
    X(manrope_2x_image, "manrope-2x.image")                   \
    X(plex_sans_2x_image, "plex-sans-2x.image")               \
    X(jetbrains_mono_2x_image, "jetbrains-mono-2x.image")     \
    X(manrope_px_uifont, "manrope-px.uifont")                 \
    X(manrope_bold_px_uifont, "manrope-bold-px.uifont")       \
    X(manrope_regular_px_uifont, "manrope-regular-px.uifont") \
    X(plex_sans_px_uifont, "plex-sans-px.uifont")             \
    X(jetbrains_mono_px_uifont, "jetbrains-mono-px.uifont")

// C linkage keeps the names unmangled, so they match the labels in the assembly file. The arrays
// have no size here; only the end symbol tells the length.
#define ENGINE_FONT_DECLARE(symbol, name)                 \
    extern "C" const std::uint8_t engine_font_##symbol[]; \
    extern "C" const std::uint8_t engine_font_##symbol##_end[];
ENGINE_FONT_SYMBOLS(ENGINE_FONT_DECLARE)
#undef ENGINE_FONT_DECLARE

namespace engine_render {

namespace {

// Points into the linked data and owns nothing.
struct EmbeddedFile {
    std::string_view name;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

#define ENGINE_FONT_ENTRY(symbol, name) EmbeddedFile{name, engine_font_##symbol, engine_font_##symbol##_end},
// The element count follows from the list, so it needs no upkeep.
const std::array FILES = {ENGINE_FONT_SYMBOLS(ENGINE_FONT_ENTRY)};
#undef ENGINE_FONT_ENTRY

// The name is passed twice, once to find the bytes and once for the reader. An unknown name hands
// the reader an empty span.
SheetImage image(std::string_view name) {
    return engine_assets::read_baked_image(embedded_font_file(name), name);
}

// The same path for the .uifont files, which need a different reader and yield PxSheets.
PxSheets px_sheets(std::string_view name) {
    return engine_assets::read_ui_px_font(embedded_font_file(name), name);
}

}  // namespace

// The span refers to data that lives as long as the program, so callers may keep it. Names must
// match exactly, ending included; otherwise the span is empty.
std::span<const std::uint8_t> embedded_font_file(std::string_view name) {
    for (const EmbeddedFile& f : FILES)
        if (f.name == name) return {f.begin, f.end};
    return {};
}

// Despite the general name this is DejaVu Mono. Nothing is stored here between calls, so a caller
// that needs the image often should keep it.
SheetImage ttf_font_sheet_image() {
    return image("dejavu-mono.image");
}
SheetImage jetbrains_mono_font_sheet_image() {
    return image("jetbrains-mono.image");
}
SheetImage sans_font_sheet_image() {
    return image("dejavu-sans.image");
}
SheetImage manrope_font_sheet_image() {
    return image("manrope.image");
}
SheetImage plex_sans_font_sheet_image() {
    return image("plex-sans.image");
}
// The 2x images are files of their own, not scaled from the ones above.
SheetImage manrope_2x_font_sheet_image() {
    return image("manrope-2x.image");
}
SheetImage plex_sans_2x_font_sheet_image() {
    return image("plex-sans-2x.image");
}
SheetImage jetbrains_mono_2x_font_sheet_image() {
    return image("jetbrains-mono-2x.image");
}

PxSheets manrope_px_sheets() {
    return px_sheets("manrope-px.uifont");
}
PxSheets manrope_bold_px_sheets() {
    return px_sheets("manrope-bold-px.uifont");
}
PxSheets manrope_regular_px_sheets() {
    return px_sheets("manrope-regular-px.uifont");
}
PxSheets plex_sans_px_sheets() {
    return px_sheets("plex-sans-px.uifont");
}
PxSheets jetbrains_mono_px_sheets() {
    return px_sheets("jetbrains-mono-px.uifont");
}

}  // namespace engine_render
