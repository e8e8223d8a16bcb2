#pragma once
// What `shot` and `test` both draw: one of a demo, a model or a scene, and how. The defaults here
// are the command line's: the definitions read their option defaults from them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine_cli {

struct RenderFields {
    std::optional<std::string> demo;
    std::optional<std::filesystem::path> glb;
    std::optional<std::filesystem::path> scene;
    std::vector<std::filesystem::path> mods;
    std::optional<std::filesystem::path> baked;
    std::string camera = "perspective";
    std::uint32_t width = 960;
    std::uint32_t height = 540;
    std::uint64_t frame = 0;
    float anim_time = 0.4f;
    bool ground = false;
    bool operator==(const RenderFields&) const = default;
};

}  // namespace engine_cli
