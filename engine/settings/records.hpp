#pragma once
// The player's preference records: graphics, audio and camera. Plain values with their
// defaults, shared by the settings file that stores them and the settings screens that edit
// them; reading and writing the file is not done here.

#include <cstdint>
#include <optional>

namespace engine_settings {

// Increasing quality; `Custom` stands last.
enum class QualityPreset : std::uint8_t { Low, Medium, High, Ultra, Custom };
enum class VsyncSetting : std::uint8_t { Fifo, Mailbox, Immediate };

struct RenderQualitySettings {
    QualityPreset preset = QualityPreset::Ultra;
    bool anti_aliasing = true;
    bool environment = true;
    bool ambient_occlusion = true;
    bool bloom = true;
    bool tonemap = true;

    // The preset the five switches match, or Custom; the switches stay.
    void sync_preset();
    // The preset and the switches that belong to it (Custom turns all five on).
    void apply_preset(QualityPreset p);

    bool operator==(const RenderQualitySettings&) const = default;
};

struct GraphicsSettings {
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    bool fullscreen = false;
    VsyncSetting vsync = VsyncSetting::Fifo;
    std::optional<std::uint32_t> frame_limit;
    bool resolution_chosen = false;
    bool bloom = true;
    bool lighting = true;
    std::uint8_t particle_density = 100;
    std::uint8_t ui_scale = 0;
    RenderQualitySettings render_quality;

    bool operator==(const GraphicsSettings&) const = default;
};

struct AudioSettings {
    std::uint8_t master = 100;
    std::uint8_t music = 50;
    std::uint8_t effects = 90;
    std::uint8_t speech = 100;
    bool operator==(const AudioSettings&) const = default;
};

struct CameraSettings {
    std::uint32_t edge_scroll_speed = 35;
    bool operator==(const CameraSettings&) const = default;
};

}  // namespace engine_settings
