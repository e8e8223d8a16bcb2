/*
 * Builds the home screen's view model and palette, and turns the model into RON and back.
 * build_talvex_config takes the configured rows one by one, gives each a status from the running
 * download or else from the last check, and only then derives the counts and the developer tab
 * from the finished rows. The model owns copies of its texts, so it can be drawn after the state
 * lock is released. One record describes the document for both to_ron and from_ron, and the demo
 * values are fixed samples of the same model.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/text.hpp"
#include "launcher/branding.hpp"
#include "launcher/config.hpp"
#include "launcher/state.hpp"
#include "launcher/talvex.hpp"
#include "launcher/talvex_ron.hpp"

namespace launcher::talvex {
namespace {

using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;

const Record<Branding>& branding_record() {
    static const Record<Branding> record{"Branding",
                                         {
                                             required("product_name", &Branding::product_name),
                                             required("version", &Branding::version),
                                             field("logo", &Branding::logo),
                                         }};
    return record;
}

const Record<NavTab>& nav_tab_record() {
    static const Record<NavTab> record{"NavTab",
                                       {
                                           required("id", &NavTab::id),
                                           required("label", &NavTab::label),
                                           field("dev", &NavTab::dev),
                                       }};
    return record;
}

// A member of TalvexConfig that is not listed here is neither written nor read, so a new one needs
// a line. Giving it as field rather than required keeps older documents without it readable.
const Record<TalvexConfig>& talvex_record() {
    using T = TalvexConfig;
    static const Record<T> record{
        "TalvexConfig",
        {
            required("branding", &T::branding, branding_record()),
            required("updates", &T::updates, updates_summary_record()),
            required("components", &T::components, platform_ron::list_of(component_record())),
            required("engine_name", &T::engine_name),
            required("engine_version", &T::engine_version),
            required("tabs", &T::tabs, platform_ron::list_of(nav_tab_record())),
            required("active_tab", &T::active_tab),
            field("updating", &T::updating, platform_ron::optional_of(updating_summary_record())),
            field("check_failed", &T::check_failed),
            field("updates_configured", &T::updates_configured),
        }};
    return record;
}

// The development revision the demo's game-source row runs, and the one it could get.
constexpr const char* DEMO_REVISION = "3f9c2a1";
// Has to differ from DEMO_REVISION, since the row that shows both is marked UpdateAvailable.
constexpr const char* DEMO_NEXT_REVISION = "8d4e7b0";
// Shared by both demos: demo_updating finds its row by this id, and a mismatch would leave every
// row without progress.
constexpr const char* DEMO_TOOLCHAIN_ID = "cpp";

// Moves from base towards c by the share t. The subtraction is done in float because c may be the
// smaller one. With c 91, base 10 and t 0.5 it gives 81 * 0.5 + 10 = 50.5, rounded to 51.
std::uint8_t blend_channel(std::uint8_t c, std::uint8_t base, float t) {
    const float v =
        std::round((static_cast<float>(c) - static_cast<float>(base)) * t + static_cast<float>(base));
    // Converting a float outside 0 to 255 to a byte is undefined behaviour, so the value is
    // limited before the cast.
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

engine_core::Result<std::string, clients::LauncherError> TalvexConfig::to_ron() const {
    platform_ron::Writer w(platform_ron::pretty("\r\n", false));
    // A fault while writing is not looked at here; it comes out of finish below, which yields
    // either the text or the error.
    talvex_record().write(w, *this);
    auto text = w.finish();
    if (!text)
        return std::unexpected(clients::LauncherError{"talvex launcher config could not be serialised: " +
                                                      text.error().message()});
    return std::move(*text);
}

engine_core::Result<TalvexConfig, clients::LauncherError> TalvexConfig::from_ron(std::string_view text) {
    // The document goes through the same record that wrote it. A reader error keeps its position
    // in the text and gets the prefix in front, so the message names both the document and the
    // place.
    auto value =
        platform_ron::read_document<TalvexConfig>(text, [](Reader& r) { return talvex_record().read(r); });
    if (!value)
        return std::unexpected(
            clients::LauncherError{"talvex launcher config is invalid: " + value.error().to_string()});
    return std::move(*value);
}

// Shows a row of each status but Updating, and one developer row. Nothing is computed, so a change
// to the rows must be carried over by hand to the summary and the tabs further down.
TalvexConfig TalvexConfig::demo() {
    using S = ComponentStatus;
    TalvexConfig v;
    v.branding = {"Ostrun Talvex Launcher", std::string("0.1.0+") + DEMO_REVISION + "-dirty", ""};
    v.components = {
        {"studio",
         "Ostrun Talvex Studio",
         "Engine and editor",
         "OT",
         "0.2.0",
         "0.2.0",
         ComponentKind::Engine,
         {S::Current{}},
         false},
        {DEMO_TOOLCHAIN_ID,
         "C++ toolchain",
         "g++, apt and libstdc++",
         "Cp",
         "1.91.0",
         "1.92.0",
         ComponentKind::Toolchain,
         {S::UpdateAvailable{}},
         false},
        {"launcher",
         "Launcher",
         "This application",
         "La",
         "0.1.0",
         "0.1.1",
         ComponentKind::Launcher,
         {S::UpdateAvailable{}},
         false},
        {"kalmor",
         "Kalmor3D",
         "Game source, branch main",
         "K3",
         DEMO_REVISION,
         DEMO_NEXT_REVISION,
         ComponentKind::GameSource,
         {S::UpdateAvailable{}},
         true},
    };
    v.engine_name = "Ostrun Talvex Studio";
    v.engine_version = "0.2.0";
    v.tabs = {{"home", "HOME", false},       {"news", "UPDATE NEWS", false},  {"store", "STORE", false},
              {"options", "OPTIONS", false}, {"feedback", "FEEDBACK", false}, {"guide", "GUIDE", false},
              {"dev", "DEV", true}};
    v.active_tab = "home";
    // The 3 matches the three rows marked UpdateAvailable above: toolchain, launcher and game
    // source.
    v.updates = {3, 368};
    return v;
}

TalvexConfig TalvexConfig::demo_updating() {
    TalvexConfig v = demo();
    // 347 of 412 MiB. At the 61 MiB per second given below, the remaining 65 MiB take a little
    // over one second, shown as 2.
    constexpr std::uint64_t done = 363855872, total = 432013312;
    for (Component& c : v.components)
        if (c.id == DEMO_TOOLCHAIN_ID) c.status = {ComponentStatus::Updating{done, total, 63963136, 2}};
    // One component is still short of its total, and as it is the only one, its bytes are also the
    // overall figures.
    v.updating = UpdatingSummary{1, done, total};
    return v;
}

Rgba Palette::over_bg(Rgba colour, float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    // std::clamp hands a NaN back unchanged, since every comparison with it is false. As 0 it
    // gives the plain background instead of reaching the byte conversion.
    if (std::isnan(t)) t = 0.0f;
    return {blend_channel(colour[0], bg[0], t), blend_channel(colour[1], bg[1], t),
            blend_channel(colour[2], bg[2], t), 255};
}

Palette home_palette(const config::LauncherConfig& config) {
    Palette p;
    auto set = [](Rgba& slot, const std::string& text) {
        // A text that does not parse, an empty one for instance, leaves the slot's default, so one
        // bad setting costs only its own colour. Border, tile, line, on_accent and warn are not
        // configurable here.
        if (auto c = branding::parse_hex_color(text)) slot = *c;
    };
    set(p.accent, config.accent);
    set(p.bg, config.background_color);
    set(p.surface, config.surface);
    set(p.text, config.text);
    set(p.muted, config.muted);
    return p;
}

TalvexConfig build_talvex_config(const config::LauncherConfig& config, const state::LauncherState& state,
                                 std::string_view engine_version, std::string_view active_tab) {
    const std::string game_version = state.version.empty() ? "dev" : state.version;
    // A version installed by an update in this session wins over the one the caller passes in:
    // with 2.0 in the state and 1.9 passed, 2.0 is shown. Only when both are empty does it fall
    // back to dev.
    const std::string engine = !state.engine_version.empty() ? state.engine_version
                               : engine_version.empty()      ? "dev"
                                                             : std::string(engine_version);

    TalvexConfig v;
    v.branding = {config.title.empty() ? "Ostrun Talvex Launcher" : config.title, game_version, config.logo};

    // Null when there is no progress or it lists no components; the rows then take their status
    // from the check. It points into the state, which is one reason the caller's lock must last
    // for the whole call.
    const auto* progress = state.update_progress && !state.update_progress->components.empty()
                               ? &*state.update_progress
                               : nullptr;
    for (const config::ComponentConfig& c : config::effective_components(config)) {
        // The values follow the member order of Component. newest and status start out empty and
        // are filled by one of the two branches below.
        Component row{c.id, c.label, c.sublabel, c.mono, c.version.resolve(game_version, engine),
                      {},   c.kind,  {},         c.dev};
        const state::ComponentByteProgress* bytes =
            progress ? state::component_byte_progress(*progress, c.id) : nullptr;
        // Progress goes before the check's result: a row being downloaded shows Updating even
        // while the summary still offers its new version.
        if (bytes) {
            row.status = {ComponentStatus::Updating{bytes->done_bytes, bytes->total_bytes,
                                                    bytes->bytes_per_sec, bytes->eta_seconds}};
            row.newest = row.current;
        } else {
            auto [newest, available] =
                state::component_update_view(c.kind, row.current, state.update_summary);
            row.newest = std::move(newest);
            row.status = available ? ComponentStatus{ComponentStatus::UpdateAvailable{}}
                                   : ComponentStatus{ComponentStatus::Current{}};
        }
        v.components.push_back(std::move(row));
    }

    // Counted from the finished rows, so the number agrees with what they show. A row that is
    // already updating is not counted as waiting.
    v.updates.count = static_cast<std::uint32_t>(
        std::count_if(v.components.begin(), v.components.end(), [](const Component& c) {
            return std::holds_alternative<ComponentStatus::UpdateAvailable>(c.status.state);
        }));
    // Taken from the summary and not tied to the count. Once finish_update has applied a release
    // the summary is gone and this returns to 0.
    v.updates.megabytes = state.update_summary ? state.update_summary->download_mib : 0;

    // Tests the progress itself, not the pointer used for the rows: with an empty component list
    // the screen still shows a running update, with 0 in progress.
    if (state.update_progress) {
        const auto& p = *state.update_progress;
        // Entries at 1 of 2, 3 of 3 and 0 of 0 bytes give 1: a finished component does not count,
        // nor does one without bytes to fetch. The byte totals are copied from the progress, not
        // summed up here.
        const auto running = std::count_if(p.components.begin(), p.components.end(),
                                           [](const auto& e) { return e.done_bytes < e.total_bytes; });
        v.updating = UpdatingSummary{static_cast<std::uint32_t>(running), p.done_bytes, p.total_bytes};
    }

    // Without a check result the state of every row is unknown, not current.
    if (state.check_failure && !state.update_summary && !state.update_progress)
        v.check_failed = state.check_failure->message;

    // A source made up of spaces counts as none.
    v.updates_configured = !engine_core::trim_space(config.update_source).empty();

    v.engine_name = "Ostrun Talvex Studio";
    v.engine_version = engine;
    v.tabs = {{"home", "HOME", false},
              {"news", "UPDATE NEWS", false},
              {"options", "OPTIONS", false},
              {"feedback", "FEEDBACK", false},
              {"guide", "GUIDE", false}};
    // The developer tab appears only when at least one row belongs in it, so this must come after
    // the rows are built.
    if (std::any_of(v.components.begin(), v.components.end(), [](const Component& c) { return c.dev; }))
        v.tabs.push_back({"dev", "DEV", true});
    v.active_tab = std::string(active_tab);
    return v;
}

}  // namespace launcher::talvex
