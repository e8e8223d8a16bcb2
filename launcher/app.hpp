#pragma once
// The launcher behind the window: the shell asks it for each frame's draw list, and it shows the
// home screen while the active tab is "home" and the page tree for every other tab, and acts on
// clicks: start the game, start an update, switch tab or page, pick a patch note, change the
// language or the options, send feedback, quit.
//
//     LauncherApp app(std::move(parts));
//     engine_app::run_ui_app(app, options, &plugins);

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/ui_shell.hpp"
#include "engine/core/locale.hpp"
#include "engine/ui/ui.hpp"
#include "launcher/background.hpp"
#include "launcher/branding.hpp"
#include "launcher/config.hpp"
#include "launcher/home.hpp"
#include "launcher/settings.hpp"

namespace launcher {

// What the start-up hands the application.
struct LauncherParts {
    restart::RestartFacts restart;
    engine_ui::Ui ui;
    config::LauncherConfig config;
    std::filesystem::path game_exe;
    std::shared_ptr<const clients::FeedbackClient> feedback_client;
    settings::Settings settings;
    std::filesystem::path settings_path;
    engine_core::Localization localization;
    std::string engine_version;
    update::SubprocessUpdateClient update_client{"", ""};
    std::filesystem::path game_dir;
    std::vector<config::ComponentSpec> specs;
    std::optional<branding::PixelImage> logo;
    SharedStatePtr state;
    WakerSlotPtr waker_slot;
    // Shared with the program, which ends the threads after the window, when the application
    // may already be gone.
    std::shared_ptr<BackgroundThreads> threads = std::make_shared<BackgroundThreads>();
};

class LauncherApp final : public engine_app::UiApp {
public:
    explicit LauncherApp(LauncherParts parts);

    std::vector<engine_render::Overlay> frame(const engine_input::InputState& input,
                                              const engine_render::UiFrame& ui, std::uint32_t width,
                                              std::uint32_t height, float scale_factor) override;
    bool should_close() override { return close_; }
    // The top 52 pixel rows drag the window.
    bool title_bar_hit(std::int32_t x, std::int32_t y) override;
    void set_waker(engine_app::UiWaker waker) override;
    float ui_zoom() override { return 1.0f; }

    void start_game();
    // What an activated node of the page tree does, by its id; "spielen" only with play allowed.
    void activate(const std::string& id, bool play_allowed);

    const std::string& active_tab() const { return active_tab_; }
    const settings::Settings& settings() const { return p_.settings; }
    const engine_ui::Ui& ui() const { return p_.ui; }
    engine_ui::Ui& ui() { return p_.ui; }
    const engine_core::Localization& localization() const { return p_.localization; }

private:
    std::vector<engine_render::Overlay> home_frame(const engine_input::InputState& input, std::uint32_t width,
                                                   std::uint32_t height);
    std::vector<engine_render::Overlay> page_frame(const engine_input::InputState& input,
                                                   const engine_render::UiFrame& ui, std::uint32_t width,
                                                   std::uint32_t height);
    void start_update();
    void set_page(state::Page page);
    void save_options();

    LauncherParts p_;
    std::string active_tab_ = "home";
    std::optional<home::HomeAction> pressed_;
    bool close_ = false;
    bool acted_ = false;  // this frame handled a click
};

}  // namespace launcher
