#pragma once
// Where the time of one 3D frame of a scene goes: the carried game's world built for a tick and
// drawn once offscreen, each CPU phase timed. The draw writes no GPU timestamps, so the passes
// are named without times and the note says so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/render/2d/profiler.hpp"

namespace engine_cli::cmd_profile {

inline constexpr const char* SCENE_TIMESTAMP_NOTE =
    "die Szene wird ueber den Referenz-Renderpfad gezeichnet, der keine timestamp-queries schreibt; die "
    "GPU-Zeiten je Pass sind daher nicht verfuegbar. Der CPU-Abschnitt colour_render enthaelt die Gesamtzeit "
    "aus Zeichnen, Absenden und Zuruecklesen.";

// Everything built lives only for the call; the game is borrowed.
engine_core::Result<engine_render::FrameProfile> scene3d_profile(
    const std::filesystem::path& scene, std::span<const std::filesystem::path> mods,
    const std::optional<std::filesystem::path>& baked, engine_app::Game& game, std::uint64_t frame);

}  // namespace engine_cli::cmd_profile
