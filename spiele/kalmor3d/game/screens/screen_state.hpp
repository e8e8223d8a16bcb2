#pragma once
// The state of the game's screens between frames: the button under the pointer, the pause menu
// and the controls screen over it, the controls screen over the title, the computer's difficulty
// chosen on the title, and a quit asked for on the pause menu, handed out once.

#include <cstdint>
#include <optional>
#include <utility>

namespace kalmor3d::game {

class ScreenState {
public:
    // The button under the pointer in the last frame of a screen.
    const std::optional<std::uint32_t>& hovered() const { return hovered_; }
    void hover(std::optional<std::uint32_t> button) { hovered_ = button; }

    // --- the pause menu ---
    bool paused() const { return paused_; }
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool pause_controls_open() const { return pause_controls_open_; }
    void open_pause_controls() { pause_controls_open_ = true; }
    void close_pause_controls() { pause_controls_open_ = false; }

    // --- the title ---
    bool title_controls_open() const { return title_controls_open_; }
    void open_title_controls() { title_controls_open_ = true; }
    void close_title_controls() { title_controls_open_ = false; }
    // 0 easy, 1 medium, 2 hard.
    std::uint8_t difficulty() const { return difficulty_; }
    void set_difficulty(std::uint8_t difficulty) { difficulty_ = difficulty; }

    // --- leaving the match ---
    bool quit_requested() const { return quit_requested_; }
    void request_quit() { quit_requested_ = true; }
    bool take_quit() { return std::exchange(quit_requested_, false); }

private:
    std::optional<std::uint32_t> hovered_;
    bool paused_ = false;
    bool pause_controls_open_ = false;
    bool title_controls_open_ = false;
    bool quit_requested_ = false;
    std::uint8_t difficulty_ = 1;
};

}  // namespace kalmor3d::game
