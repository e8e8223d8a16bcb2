/*
 * Builds the RON description of the font enum from OVERLAY_FONT_NAMES on first call and returns
 * that one object ever after.
 */
#include "engine/render/2d/overlay.hpp"

#include "platform/ron/reader.hpp"

namespace engine_render {

const platform_ron::EnumSpec& overlay_font_spec() {
    static const platform_ron::EnumSpec spec{
        "OverlayFont", std::vector<std::string>(OVERLAY_FONT_NAMES.begin(), OVERLAY_FONT_NAMES.end())};
    return spec;
}

}  // namespace engine_render
