/*
 * Keeps a quality preset and its five switches in step in both directions: apply_preset sets the
 * switches from a preset, and sync_preset names the preset from the switches.
 */
#include "engine/settings/records.hpp"

namespace engine_settings {

void RenderQualitySettings::sync_preset() {
    const bool on[5] = {anti_aliasing, environment, ambient_occlusion, bloom, tonemap};
    auto is = [&](bool a, bool e, bool o, bool b, bool t) {
        return on[0] == a && on[1] == e && on[2] == o && on[3] == b && on[4] == t;
    };
    if (is(false, false, false, false, false))
        preset = QualityPreset::Low;
    else if (is(false, true, false, false, true))
        preset = QualityPreset::Medium;
    else if (is(true, true, false, true, true))
        preset = QualityPreset::High;
    else if (is(true, true, true, true, true))
        preset = QualityPreset::Ultra;
    else
        preset = QualityPreset::Custom;
}

void RenderQualitySettings::apply_preset(QualityPreset p) {
    preset = p;
    // Relies on the enumerator values rising from Low to Ultra: for High, the switches starting at
    // Medium and High turn on, and ambient_occlusion stays off.
    auto from = [&](QualityPreset lowest) { return static_cast<int>(p) >= static_cast<int>(lowest); };
    environment = from(QualityPreset::Medium);
    tonemap = from(QualityPreset::Medium);
    anti_aliasing = from(QualityPreset::High);
    bloom = from(QualityPreset::High);
    ambient_occlusion = from(QualityPreset::Ultra);
}

}  // namespace engine_settings
