/*
 * Turns the content of hud.ron into a `HudColors` in three layers. `parse_hud_colors` decodes
 * bytes, `hud_colors_from` decides what a failed read or parse means, and `hud_colors` does the
 * reading and keeps the result. The first two take their input as arguments, so they can be run
 * without a file. Colours are not mixed: a result comes wholly from the file or wholly from the
 * defaults.
 */
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"

#include <fmt/format.h>

#include <iostream>
#include <string_view>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "spiele/kalmor3d/game/screens/ui_files.hpp"

namespace kalmor3d::game {

namespace {

using platform_ron::required;

// Ties each field name in the file to its member. A member added to `HudColors` must be listed
// here too; otherwise a file that names it is refused as having an unknown field.
const platform_ron::Record<HudColors>& hud_colors_record() {
    static const platform_ron::Record<HudColors> record{
        "HudFarben",
        {
            required("panel_dark", &HudColors::panel_dark),
            required("rand", &HudColors::rand),
            required("gold", &HudColors::gold),
            required("gruen", &HudColors::gruen),
            required("gelb", &HudColors::gelb),
            required("rot", &HudColors::rot),
            required("schrift", &HudColors::schrift),
            required("schrift_matt", &HudColors::schrift_matt),
            required("vign_edge", &HudColors::vign_edge),
            required("vign_1", &HudColors::vign_1),
            required("vign_2", &HudColors::vign_2),
            required("vign_center", &HudColors::vign_center),
            required("leben_spur", &HudColors::leben_spur),
            required("munition", &HudColors::munition),
            required("auswahl", &HudColors::auswahl),
            required("auswahl_fuellung", &HudColors::auswahl_fuellung),
            required("auswahl_rand_dunkel", &HudColors::auswahl_rand_dunkel),
            required("viewport_rahmen", &HudColors::viewport_rahmen),
            required("bau_ok", &HudColors::bau_ok),
            required("rally_pfeil", &HudColors::rally_pfeil),
            required("bau_sperre", &HudColors::bau_sperre),
            required("bau_reichweite", &HudColors::bau_reichweite),
        },
        platform_ron::RecordOptions{.deny_unknown_fields = true},
    };
    return record;
}

}  // namespace

std::optional<HudColors> parse_hud_colors(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Checked before the reader sees the text, so a stray byte such as 0xff makes the file
    // unusable.
    if (!engine_core::is_valid_utf8(text)) return std::nullopt;
    auto colors = platform_ron::read_document<HudColors>(
        text, [](platform_ron::Reader& r) { return hud_colors_record().read(r); });
    if (!colors) return std::nullopt;
    return *colors;
}

HudColors hud_colors_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read, std::ostream& err) {
    if (!read) {
        // A missing file is the normal case without recolouring, so it gives no message. Other
        // errors go on to the fault, which must not return: the code below reads `*read` as a
        // success.
        if (read.error().code == engine_core::ErrorCode::ENTITY_NOT_FOUND) return HudColors{};
        engine_core::fault(fmt::format("kalmor3d: hud.ron nicht ladbar ({}): {}",
                                       engine_core::variant_name(read.error().code), read.error().message));
    }
    if (auto colors = parse_hud_colors(*read)) return *colors;
    err << "kalmor3d: hud.ron nicht lesbar, nutze die Standard-HUD-Farben\n";
    return HudColors{};
}

const HudColors& hud_colors() {
    // The language runs this initializer once, even when several threads call first, so the
    // returned reference stays valid and unchanged.
    static const HudColors colors = [] {
        const engine_pack::fs::PackFs fs = ui_fs();
        return hud_colors_from(fs.read("hud.ron"), std::cerr);
    }();
    return colors;
}

}  // namespace kalmor3d::game
