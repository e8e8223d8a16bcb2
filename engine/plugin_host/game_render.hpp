#pragma once
// The host side of the game-render interface: the two request byte forms and `GameRenderer`,
// which loads a game library, checks its registration and wraps every call. Calls never fail:
// a malformed result or a fault inside the library gives no result.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/plugin_api/game_render.h"

namespace engine_plugin_host {

struct GameRenderRequest {
    std::uint32_t tag = 3;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string dir;
    std::string scene;
    std::uint8_t quality = 1;

    std::vector<std::uint8_t> encode() const;
    // Nothing only for fewer than 16 bytes; a short tail leaves texts empty and quality 1.
    static std::optional<GameRenderRequest> decode(std::span<const std::uint8_t> bytes);
    bool operator==(const GameRenderRequest&) const = default;
};

struct PlayFrameRequest {
    std::uint32_t tag = 0;
    std::uint32_t steps = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t has_camera = 0;
    std::array<float, 9> camera{};
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    std::uint8_t held_buttons = 0;
    std::uint8_t modifiers = 0;
    std::int32_t wheel = 0;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> button_changes;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> key_changes;
    std::vector<std::uint32_t> held_keys;

    std::vector<std::uint8_t> encode() const;
    static std::optional<PlayFrameRequest> decode(std::span<const std::uint8_t> bytes);
    bool operator==(const PlayFrameRequest&) const = default;
};

// The host's own copy of a frame.
struct FrameRgba {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class GameRenderer {
public:
    GameRenderer(GameRenderer&&) noexcept = default;
    GameRenderer& operator=(GameRenderer&&) noexcept = default;
    ~GameRenderer();

    std::optional<FrameRgba> render(std::uint32_t width, std::uint32_t height,
                                    const std::filesystem::path& dir, std::uint8_t quality);
    std::optional<std::int32_t> play_start(std::uint32_t width, std::uint32_t height,
                                           const std::filesystem::path& dir,
                                           std::span<const std::uint8_t> scene, std::uint8_t quality);
    std::optional<FrameRgba> play_step(std::uint32_t ticks);
    std::optional<FrameRgba> play_frame(const PlayFrameRequest& request);
    std::optional<PickResult> play_pick(std::uint32_t x, std::uint32_t y);
    std::optional<std::vector<std::uint8_t>> play_entities();
    std::optional<std::array<float, 9>> play_camera();
    void play_stop();

private:
    friend engine_core::Result<GameRenderer> load_game_renderer(const std::filesystem::path& path);
    GameRenderer(void* library, const GameRenderRegistration& reg) : library_(library), reg_(reg) {}

    struct Close {
        void operator()(void* library) const;
    };
    std::unique_ptr<void, Close> library_;
    GameRenderRegistration reg_{};
};

engine_core::Result<GameRenderer> load_game_renderer(const std::filesystem::path& path);

}  // namespace engine_plugin_host
