/*
 * Turns the input of each frame into a draw list and into actions. frame() picks the home screen
 * or the page tree by active_tab_; clicks found in either lead to the same start, tab, page and
 * quit code. Work that takes long goes to background threads or a separate process, which report
 * through the shared state and its waker slot. That state is guarded by p_.state->mutex; helpers
 * such as set_page() and start_game() take the lock themselves, so they are called with it
 * released.
 */
#include "launcher/app.hpp"

#include <charconv>
#include <cstdio>

#include "launcher/localization.hpp"
#include "launcher/pages.hpp"
#include "launcher/process.hpp"
#include "update_core/road.hpp"

namespace launcher {
namespace {

namespace ev = engine_input::event;
using engine_input::Key;
using engine_input::MouseButton;
using home::HomeAction;

// "home" and unknown names give nothing, so the caller handles "home" first and ignores the rest.
std::optional<state::Page> page_of_tab(std::string_view tab) {
    if (tab == "news") return state::Page::News;
    if (tab == "options") return state::Page::Options;
    if (tab == "feedback") return state::Page::Feedback;
    if (tab == "guide") return state::Page::Guide;
    return std::nullopt;
}

// These ids come from the page tree. A click on one changes the shared page but not active_tab_:
// opened as "options", the tab stays "options" while the feedback page shows. frame() needs to
// know no more than whether the tab is "home".
std::optional<state::Page> page_of_nav(std::string_view id) {
    if (id == "nav_neuigkeiten") return state::Page::News;
    if (id == "nav_optionen") return state::Page::Options;
    if (id == "nav_feedback") return state::Page::Feedback;
    if (id == "nav_anleitung") return state::Page::Guide;
    return std::nullopt;
}

// "note_" and a decimal index (a leading "+" allowed, nothing beyond 64 bits).
std::optional<std::uint64_t> note_index(std::string_view id) {
    if (!id.starts_with("note_")) return std::nullopt;
    std::string_view digits = id.substr(5);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Emptiness is tested before front() is read. "note_" and "note_+" fail on it, "note_++2" and
    // "note_x1" on the digit test.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit, so "note_1x" would read as 1 without the check of
    // end; a number beyond 64 bits sets ec.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

LauncherApp::LauncherApp(LauncherParts parts) : p_(std::move(parts)) {}

bool LauncherApp::title_bar_hit(std::int32_t, std::int32_t y) {
    return y < 52;
}

// Background work is given the slot rather than the waker, so the waker can be replaced here under
// the slot's own mutex.
void LauncherApp::set_waker(engine_app::UiWaker waker) {
    std::lock_guard lock(p_.waker_slot->mutex);
    p_.waker_slot->waker = std::move(waker);
}

std::vector<engine_render::Overlay> LauncherApp::frame(const engine_input::InputState& input,
                                                       const engine_render::UiFrame& ui, std::uint32_t width,
                                                       std::uint32_t height, float) {
    // Escape changes the tab without setting acted_, so the old tab is kept for comparison.
    const std::string before = active_tab_;
    acted_ = false;
    auto items =
        active_tab_ == "home" ? home_frame(input, width, height) : page_frame(input, ui, width, height);
    // What a click changed (the other view, a page, the language, the status) shows fully only in
    // the next frame, with its own hit regions, and the shell draws on demand.
    if (acted_ || active_tab_ != before) wake(p_.waker_slot);
    return items;
}

// Copies what it needs out of the shared state, composes the screen, matches the events against
// the hit regions of that same composition and runs the action last. A new tab therefore shows in
// the next frame.
std::vector<engine_render::Overlay> LauncherApp::home_frame(const engine_input::InputState& input,
                                                            std::uint32_t width, std::uint32_t height) {
    talvex::TalvexConfig view;
    bool play_enabled = false;
    std::optional<clients::LauncherError> failure;
    {
        std::lock_guard lock(p_.state->mutex);
        view = talvex::build_talvex_config(p_.config, p_.state->state, p_.engine_version, active_tab_);
        play_enabled = p_.state->state.play_allowed();
        failure = p_.state->state.check_failure;
    }
    // The view decides whether a failure is shown; the copied error supplies its wording in the
    // current language, such as "Error: keine Verbindung" in English.
    if (view.check_failed && failure) {
        const std::string detail = localization::error_text(p_.localization, *failure);
        view.check_failed = p_.localization.t_args("launcher.status.error", {{"detail", detail}}).str();
    }
    const talvex::Palette palette = talvex::home_palette(p_.config);
    home::HomeComposition home = home::compose_home(view, palette, play_enabled, width, height);

    std::optional<HomeAction> hovered;
    for (const home::HomeHit& h : home.hits)
        if (h.contains(input.pointer.first, input.pointer.second)) {
            hovered = h.action;
            break;
        }
    std::optional<HomeAction> clicked;
    // All events of a frame are judged at its one pointer position. A press on empty space stores
    // nothing, so a later release on a target is no click.
    for (const auto& e : input.events) {
        if (const auto* down = std::get_if<ev::MouseDown>(&e); down && down->button == MouseButton::Left) {
            pressed_ = hovered;
        } else if (const auto* up = std::get_if<ev::MouseUp>(&e); up && up->button == MouseButton::Left) {
            // Moving from an optional leaves it engaged, hence the reset. A release ends the press
            // even when it lands on another target.
            std::optional<HomeAction> was = std::move(pressed_);
            pressed_.reset();
            if (was && hovered && *was == *hovered) clicked = std::move(was);
        }
    }
    home::draw_interaction(home.overlays, home.hits, {hovered, pressed_}, palette);

    if (clicked) {
        acted_ = true;
        struct Act {
            LauncherApp& app;
            void operator()(const HomeAction::Start&) const { app.start_game(); }
            void operator()(const HomeAction::UpdateAll&) const { app.start_update(); }
            void operator()(const HomeAction::UpdateComponent&) const { app.start_update(); }
            void operator()(const HomeAction::Tab& t) const {
                if (t.id == "home") {
                    app.active_tab_ = "home";
                } else if (auto page = page_of_tab(t.id)) {
                    app.active_tab_ = t.id;
                    app.set_page(*page);
                }
            }
            void operator()(const HomeAction::Quit&) const { app.close_ = true; }
        };
        // Runs with the state mutex free, because start_game() and set_page() lock it.
        std::visit(Act{*this}, clicked->value);
    }
    return std::move(home.overlays);
}

std::vector<engine_render::Overlay> LauncherApp::page_frame(const engine_input::InputState& input,
                                                            const engine_render::UiFrame& ui,
                                                            std::uint32_t width, std::uint32_t height) {
    p_.ui.viewport = {0, 0, width, height};
    bool play_allowed = false;
    {
        // Read once and released before the events, since several branches of activate() lock the
        // same mutex.
        std::lock_guard lock(p_.state->mutex);
        play_allowed = p_.state->state.play_allowed();
    }
    // Input meets what the last frame drew, so the tree is built after it: this frame already
    // shows the page, language or note a click chose.
    for (const engine_ui::UiEvent& e : p_.ui.update(ui, input))
        if (e.kind == engine_ui::UiEvent::Kind::Clicked) {
            activate(e.id, play_allowed);
            acted_ = true;
        }
    // Checkboxes have no branch in activate(); comparing them with the settings after the events
    // picks up their changes.
    save_options();
    for (const auto& e : input.events)
        if (const auto* key = std::get_if<ev::KeyDown>(&e); key && key->key == Key(Key::Kind::Escape))
            active_tab_ = "home";
    {
        std::lock_guard lock(p_.state->mutex);
        p_.ui.set_root(ui::build_root(p_.state->state, p_.config.title, p_.localization, p_.logo,
                                      {p_.ui.viewport.w, p_.ui.theme.text_scale, p_.ui.theme.font}));
    }
    std::vector<engine_render::Overlay> items;
    p_.ui.emit(items);
    return items;
}

// Ids without a branch do nothing. The caller must not hold the state mutex.
void LauncherApp::activate(const std::string& id, bool play_allowed) {
    if (id == "spielen") {
        // start_game() does not ask whether play is allowed, so the check has to happen here.
        if (play_allowed) start_game();
    } else if (id == "beenden") {
        close_ = true;
    } else if (id == "lang_en" || id == "lang_de") {
        const std::string code = id.substr(5);
        // The language switches first; a click on the one already stored writes no file. If saving
        // fails, the choice still holds for this run.
        if (p_.localization.set_language(code) && p_.settings.language != code) {
            p_.settings.language = code;
            if (auto saved = p_.settings.save(p_.settings_path); !saved)
                localization::warn("die Sprache ließ sich nicht speichern", saved.error().message());
        }
    } else if (auto page = page_of_nav(id)) {
        set_page(*page);
    } else if (auto index = note_index(id)) {
        std::lock_guard lock(p_.state->mutex);
        // An index past the end keeps the old selection: with five notes, 12 changes nothing.
        if (*index < p_.state->state.patch_notes.size()) p_.state->state.selected_note = *index;
    } else if (id == "feedback_senden") {
        std::string text(p_.ui.text("feedback"));
        if (!text.empty())
            spawn_feedback_thread(*p_.threads, p_.feedback_client, std::move(text), p_.state, p_.waker_slot);
    }
}

// The checkboxes are the source, so they must be set from the settings before the first page
// frame, or that frame overwrites the saved options. The settings change before the save, so a
// failed save warns once and is not retried in each frame.
void LauncherApp::save_options() {
    const bool auto_update = p_.ui.checked("opt_auto_update");
    const bool keep_open = p_.ui.checked("opt_nach_start_offen");
    if (auto_update == p_.settings.auto_update && keep_open == p_.settings.nach_start_offen) return;
    p_.settings.auto_update = auto_update;
    p_.settings.nach_start_offen = keep_open;
    if (auto saved = p_.settings.save(p_.settings_path); !saved)
        localization::warn("die Einstellungen ließen sich nicht speichern", saved.error().message());
}

void LauncherApp::set_page(state::Page page) {
    std::lock_guard lock(p_.state->mutex);
    p_.state->state.page = page;
}

// The launcher:: prefix is needed because this method hides the free function of the same name.
// The status is not checked here; the shared state goes along.
void LauncherApp::start_update() {
    updater::InProcessOptions in_process;
    in_process.game_program = p_.game_exe.filename().string();
    launcher::start_update(*p_.threads, p_.state, p_.waker_slot,
                           {p_.game_dir, p_.config.update_source, p_.specs, p_.update_client, p_.restart,
                            std::move(in_process)});
}

void LauncherApp::start_game() {
    std::filesystem::path dir = p_.game_exe.parent_path();
    // A bare file name has an empty parent path, which would be no usable working directory.
    if (dir.empty()) dir = ".";
    // The game never starts on a mix of two releases that a killed update left, nor while an
    // update of the installation runs; it keeps the installation held for its life, so that no
    // update swaps files under it.
    std::optional<std::string> refused;
    // Holds success until a start is tried. After a refusal it has no error to read, which is why
    // refused is tested first below.
    std::expected<void, std::error_code> started;
    if (auto held = update_core::hold_for_game(p_.game_dir); !held) {
        refused = held.error().message;
    } else {
        if (held->finished()) std::fprintf(stderr, "Launcher: %s\n", held->finished()->text().c_str());
        // The game is given the descriptor of the hold. The launcher's own hold ends with this
        // block, and the installation stays held through the game.
        started = process::spawn_detached({p_.game_exe, {}, dir, {}, held->descriptor()});
    }
    // Locked only after the file work and the process start, so that neither keeps other users of
    // the state waiting.
    std::lock_guard lock(p_.state->mutex);
    if (refused) {
        // The home card says why, with what the user can do: the installation is not known to be
        // one release, so no earlier check result stands.
        p_.state->state.check_failure = clients::LauncherError{*refused};
        p_.state->state.update_summary.reset();
    }
    if (refused || !started) {
        const std::string path = p_.game_exe.string();
        const std::string error = refused ? *refused : started.error().message();
        const std::vector<std::pair<std::string, std::string>> args = {{"path", path}, {"error", error}};
        p_.state->state.status = state::status::Error{
            localization::error_text(p_.localization,
                                     clients::LauncherError{"", "launcher.error.start_failed", args}),
            "launcher.error.start_failed", args};
        // close_ is untouched, so the window stays open and can show the error.
        return;
    }
    if (p_.settings.nach_start_offen) {
        // The game runs; a launcher that stays open is ready again at once.
        p_.state->state.status = state::status::Ready{};
    } else {
        p_.state->state.status = state::status::Starting{};
        close_ = true;
    }
}

}  // namespace launcher
