/*
 * Plays a scripted scenario against the carried game and compares the world with what the script
 * expects. The script is read and bounded, then its scene and terrain are loaded and one game
 * instance is started with the scripted inputs. That single instance moves forward through either
 * the checkpoints or the steps; at each one the world is measured, drawn if asked, and judged by
 * check_expect. Steps may also act as a pointer, for which click_commands and pick_commands let
 * the game itself turn a click into player commands. The rows end in one report, and a broken
 * expectation gives the result false while the run itself still counts as completed.
 */
#include "engine/cli/cmd_szenario.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <ostream>

#include "engine/app/ui_resolve.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/input/recording.hpp"
#include "engine/input/state.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/project/safe_write.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/checksum.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_szenario {

using engine_offscreen::Instance;

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_sim::PlayerCommand;
using playthrough::Scenario;

// The longest run a script may ask for, as for every step count the run commands take.
constexpr std::uint64_t MAX_TICK = 1000000000;

// Adds without wrapping round. For a = UINT64_MAX - 1 and b = 3 the test finds a above UINT64_MAX
// - 3 and returns UINT64_MAX; a wrapped sum would be 1 and would slip under the tick limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

EngineError not_3d(std::string_view what) {
    return EngineError(ErrorCode::INVALID_ARGUMENT,
                       fmt::format("ein gerenderter {} braucht derzeit ein Scene3D-Spiel", what))
        .with_hint("lass `render: true` weg, oder rendere ein 3D-Szenen-Spiel");
}

// Frame files are named after the script: a name that could leave the output folder is refused.
Result<void> check_frame_name(const std::string& name) {
    // Two dots are refused anywhere in the name, so a..b fails too.
    bool bad = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
               name.find("..") != std::string::npos;
    // The unsigned type matters: the bytes of a UTF-8 umlaut lie above 0x7f and pass, while as
    // negative char values they would compare below 0x20 and be refused.
    for (unsigned char c : name) bad = bad || c < 0x20 || c == 0x7f;
    if (!bad) return {};
    return engine_core::fail(
        EngineError(
            ErrorCode::INVALID_ARGUMENT,
            fmt::format("the szenario name {} cannot name frame files: it holds a path separator, `..` "
                        "or a control character",
                        engine_core::quoted(name)))
            .with_hint("give the szenario a plain name such as kurz"));
}

// Bounds the run before anything is simulated. With checkpoints the length is the highest tick, so
// 30, 90 and 60 give 90. With steps it is a sum, where a Vorlauf counts its own ticks and any
// other action counts one: a Vorlauf of 60, a Befehl and a Klick give 62. A pick may take no tick
// at all, so the sum is an upper limit.
Result<void> check_length(const Scenario& script, std::string_view shown) {
    std::uint64_t longest = 0;
    if (script.steps.empty()) {
        for (const playthrough::Checkpoint& c : script.checkpoints) longest = std::max(longest, c.tick);
    } else {
        for (const playthrough::Step& s : script.steps) {
            const auto* lead = std::get_if<playthrough::action::Vorlauf>(&s.aktion);
            longest = saturating_add(longest, lead ? lead->count : 1);
        }
    }
    // A sum that reached UINT64_MAX may have been cut off there, which is why the message then
    // says "or more".
    if (longest <= MAX_TICK) return {};
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT,
                    fmt::format("the szenario {} runs to tick {}, beyond the accepted {}", shown,
                                longest == UINT64_MAX ? std::string("18446744073709551615 or more")
                                                      : std::to_string(longest),
                                MAX_TICK))
            .with_hint("check the value for a typo; a run this long was never intended"));
}

// A file the script names, held to the project as the editor's files API holds its paths: made
// canonical (links resolved), it must lie inside the project, and outside its tool folders. What
// is refused is never opened, so neither its bytes nor its kind (a device, a FIFO) reach the run.
Result<Path> inside_project(const Path& project, const Path& file, std::string_view what) {
    std::error_code ec;
    // The project folder must exist, because canonical fails on a missing path. The file below
    // goes through weakly_canonical instead, so a missing file passes this check and is reported
    // by whoever reads it.
    const Path root = std::filesystem::canonical(project, ec);
    if (ec)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("the project folder {} cannot be opened: {}",
                                             run_record::display(project), ec.message()));
    Path real = std::filesystem::absolute(file, ec);
    if (!ec) real = std::filesystem::weakly_canonical(real, ec);
    // With root /p, the file /p/scenario/s.ron becomes scenario/s.ron, while /q/s.ron becomes
    // ../q/s.ron and is refused by its first component. An earlier error leaves the path empty,
    // which is refused the same way. Comparing whole components keeps a folder whose name merely
    // begins with two dots from being caught here.
    const Path relative = ec ? Path() : real.lexically_relative(root);
    auto resolved = relative.empty() || *relative.begin() == ".."
                        ? engine_core::fail(ErrorCode::PROJECT_PATH_ESCAPE, "")
                        : engine_project::resolve_in_project(root, relative.generic_string());
    // Callers that open the file should use this resolved path and not the one they passed in, so
    // that what is opened is what was checked.
    if (resolved) return std::move(resolved->full);
    return engine_core::fail(EngineError(ErrorCode::PROJECT_PATH_ESCAPE,
                                         fmt::format("the {} {} lies outside the project {}", what,
                                                     run_record::display(file), run_record::display(root)))
                                 .with_hint("name a file inside the project, relative to the szenario"));
}

// What is kept of a world at one point. The values are copied out at once because the same world
// moves on to the next checkpoint or step.
struct Measured {
    std::string checksum;
    std::uint32_t entities = 0;
    std::optional<std::string> frame;
};

// The frame stays empty here; it is filled in after a successful draw.
Measured measure(const engine_sim::World& world) {
    const engine_sim::ChecksumReport r = engine_sim::checksum(world);
    return {engine_core::to_hex64(r.checksum), r.entity_count, std::nullopt};
}

// One checkpoint's or step's row of the report.
struct SzenarioEntry {
    std::string aktion;  // steps only
    std::string checksum;
    std::uint32_t entities = 0;
    std::optional<std::string> frame;
    bool ok = true;
    std::uint64_t step = 0;  // steps only
    std::uint64_t tick = 0;
    std::vector<std::string> why;
};

SzenarioEntry entry(const Measured& m, const ExpectResult& e, std::uint64_t tick) {
    // The values are given by position and must follow the member order of SzenarioEntry. The
    // action and step number get placeholders, which step mode overwrites.
    return {{}, m.checksum, m.entities, m.frame, e.ok, 0, tick, e.why};
}

using platform_json::out_field;
using platform_json::out_present;
using platform_json::out_value;

// The table is built on the first call and shared afterwards; szenario_report refers to it for its
// list.
const platform_json::Report<SzenarioEntry>& checkpoint_entry_report() {
    static const platform_json::Report<SzenarioEntry> report{{
        out_field("checksum", &SzenarioEntry::checksum),
        out_field("entities", &SzenarioEntry::entities),
        out_field("frame", &SzenarioEntry::frame),
        out_field("ok", &SzenarioEntry::ok),
        out_field("tick", &SzenarioEntry::tick),
        out_field("why", &SzenarioEntry::why),
    }};
    return report;
}

const platform_json::Report<SzenarioEntry>& step_entry_report() {
    static const platform_json::Report<SzenarioEntry> report{{
        out_field("aktion", &SzenarioEntry::aktion),
        out_field("checksum", &SzenarioEntry::checksum),
        out_field("entities", &SzenarioEntry::entities),
        out_field("frame", &SzenarioEntry::frame),
        out_field("ok", &SzenarioEntry::ok),
        out_field("step", &SzenarioEntry::step),
        out_field("tick", &SzenarioEntry::tick),
        out_field("why", &SzenarioEntry::why),
    }};
    return report;
}

// A szenario has checkpoints or steps; the report holds the list it has.
struct SzenarioReport {
    // Exactly one of the two lists is set by a finished run, and the empty optional is left out of
    // the JSON, while a list that is set but has no rows is still written.
    std::optional<std::vector<SzenarioEntry>> checkpoints;
    std::string name;
    bool ok = true;
    std::string scene;
    std::optional<std::vector<SzenarioEntry>> steps;
};

const platform_json::Report<SzenarioReport>& szenario_report() {
    // The status is a constant because a run that breaks off returns an error and writes no
    // report. Whether the expectations held is told by ok alone.
    static const platform_json::Report<SzenarioReport> report{{
        out_present("checkpoints", &SzenarioReport::checkpoints,
                    platform_json::list_of(checkpoint_entry_report())),
        out_field("name", &SzenarioReport::name),
        out_field("ok", &SzenarioReport::ok),
        out_field("scene", &SzenarioReport::scene),
        out_value<SzenarioReport>(
            "status", [](platform_json::JsonWriter& w, const SzenarioReport&) { w.string("ok"); }),
        out_present("steps", &SzenarioReport::steps, platform_json::list_of(step_entry_report())),
    }};
    return report;
}

// The words are looked up by variant index, so their order must match the order of the
// alternatives in playthrough::Action. A new alternative needs a word here, or the index runs past
// the array.
std::string_view action_word(const playthrough::Action& a) {
    static constexpr std::string_view WORDS[] = {"vorlauf", "befehl", "klick", "pick"};
    return WORDS[a.index()];
}

engine_render::ScenePick scene_pick(engine_app::Game& game, const engine_sim::World& world,
                                    std::uint32_t width, std::uint32_t height) {
    // The camera is taken from the game's own frame for this world, so a projected tile lands
    // where the game would show it.
    const engine_render::Scene3dFrame frame = game.scene_3d(world, 0.0f);
    return engine_render::ScenePick{frame.camera,         width, height, world.nav().width(),
                                    world.nav().height(), 0.0f};
}

// Step mode hands the pointer actions an isometric view; a tile size off that grid is refused.
Result<engine_render::IsoView> iso_view(const engine_scene::TerrainViewSpec& view) {
    // Accepts 64x32, since 32 is a multiple of four and 64 is twice 32. It refuses 60x30, because
    // 30 leaves a remainder of 2, and also a height of zero.
    const auto [tw, th] = view.tile_size;
    if (th == 0 || th % 4 != 0 || tw != 2 * th)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("the steps of a szenario pick on an isometric grid, and the view's tile size "
                            "{}x{} is not one",
                            tw, th))
                .with_hint(
                    "give the scene's view a tile twice as wide as high, its height a multiple of four"));
    // The grid is only made after the check above, so it never receives a tile size that was
    // refused. The view is centred on the scene's own centre tile at zoom 1.
    const engine_render::IsoGrid grid = engine_render::IsoGrid::new_(tw, th);
    return engine_render::IsoView::with_zoom(grid, view.size[0], view.size[1],
                                             static_cast<std::int32_t>(view.center_tile[0]),
                                             static_cast<std::int32_t>(view.center_tile[1]), 1);
}

}  // namespace

// Compares only what the script states: an expected count of zero or an empty expected checksum
// means that the value is not checked. A scene can therefore not be asserted to hold zero entities
// this way. Both differences are collected, so one row can carry two reasons, and ok follows from
// the list being empty.
ExpectResult check_expect(const playthrough::Expect& expect, std::uint32_t entities,
                          std::string_view checksum) {
    ExpectResult r;
    if (expect.entities != 0 && expect.entities != entities)
        r.why.push_back(fmt::format("entities {} != erwartet {}", entities, expect.entities));
    if (!expect.checksum.empty() && expect.checksum != checksum)
        r.why.push_back(fmt::format("checksum {} != erwartet {}", checksum, expect.checksum));
    r.ok = r.why.empty();
    return r;
}

// Presses a HUD widget by its id. The game draws its HUD for the current world, the centre of the
// first button or hit rectangle with that id becomes the click point, and the game then translates
// the resulting UI frame into commands. The world is not changed here; the caller steps it with
// the returned commands.
Result<std::vector<PlayerCommand>> click_commands(engine_app::Game& game, const engine_sim::World& world,
                                                  const engine_render::IsoView& view, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t widget,
                                                  PlayerId player) {
    engine_app::GamePresentation* presentation = game.as_presentation();
    // A game without a presentation has no HUD to search, so the click is refused.
    if (presentation == nullptr)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "ein Klick-Schritt braucht ein Spiel mit HUD (GamePresentation)");
    std::vector<engine_render::Overlay> hud;
    presentation->overlay(world, engine_render::Screen{width, height}, hud);
    std::optional<std::pair<std::int32_t, std::int32_t>> centre;
    for (const engine_render::Overlay& item : hud) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Other overlay kinds are passed over at compile time, since only these two are
                // treated as having an id to click.
                if constexpr (std::is_same_v<T, engine_render::overlay::Button> ||
                              std::is_same_v<T, engine_render::overlay::HitRect>) {
                    // For a widget at x 100 with width 41, the integer division gives 20 and the
                    // centre is 120. The sum is formed in 64 bits and narrowed afterwards.
                    if (!centre && v.id == widget)
                        centre = std::pair{
                            static_cast<std::int32_t>(v.x + static_cast<std::int64_t>(v.width / 2)),
                            static_cast<std::int32_t>(v.y + static_cast<std::int64_t>(v.height / 2))};
                }
            },
            item);
        if (centre) break;
    }
    if (!centre)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("das HUD zeichnet gerade kein Widget mit der id {}", widget))
                .with_hint(
                    "pruefe die Widget-id, oder ob ein vorheriger Schritt die Auswahl/das Menue setzt, das "
                    "dieses Widget zeichnet"));
    // The click is resolved against the same overlay list the centre came from, so both see the
    // same layout.
    const engine_render::UiFrame ui = engine_app::ui_frame_from_click(hud, centre->first, centre->second);
    std::vector<PlayerCommand> out;
    // The input state is empty on purpose: the click reaches the game through the UI frame alone
    // and is not seen a second time as a press on the map.
    game.commands(world, view, engine_input::InputState{}, ui, player, out);
    return out;
}

// Clicks a map cell. The game is asked first for the pixel that stands for the cell; if it gives
// none, a 3D game gets the projection of the tile through its own camera, while a 2D game has no
// such second way and the step is refused. The returned commands may be empty when the game does
// nothing with the click.
Result<std::vector<PlayerCommand>> pick_commands(engine_app::Game& game, const engine_sim::World& world,
                                                 const engine_render::IsoView& view, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t cell_x,
                                                 std::uint32_t cell_y, PlayerId player) {
    const bool in_3d = game.view_mode() == engine_app::ViewMode::Scene3D;
    std::optional<std::pair<std::int32_t, std::int32_t>> pixel =
        game.pick_pixel_for_cell(world, {cell_x, cell_y}, {width, height});
    if (!pixel && in_3d) {
        if (auto p = scene_pick(game, world, width, height)
                         .project_tile(static_cast<float>(cell_x), static_cast<float>(cell_y)))
            pixel = std::pair{p->x, p->y};
    }
    if (!pixel)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        fmt::format("die Kachel ({}, {}) laesst sich nicht auf den Bildschirm abbilden",
                                    cell_x, cell_y))
                .with_hint("ein 3D-Spiel liefert die Position ueber pick_pixel_for_cell"));
    engine_input::InputState input;
    // The pointer is moved before the button goes down, so the press happens at the chosen pixel
    // and not at the initial pointer position.
    input.apply(engine_input::event::PointerMoved{pixel->first, pixel->second});
    input.apply(engine_input::event::MouseDown{engine_input::MouseButton::Left});
    const engine_render::UiFrame ui;
    std::vector<PlayerCommand> out;
    // Both routes get the same input and an untouched UI frame; they differ only in the view that
    // maps the pixel back to the world.
    if (in_3d)
        game.commands_3d(world, scene_pick(game, world, width, height), input, ui, player, out);
    else
        game.commands(world, view, input, ui, player, out);
    return out;
}

// Returns true when every expectation held and false when at least one broke; errors are kept for
// runs that could not be carried out. The report is written only at the end, so an error midway
// leaves the stream empty, though frames already drawn stay on disk.
Result<bool> run(const Szenario& args, engine_app::Game& game, bool json, std::ostream& out) {
    const std::string shown = args.file.string();
    // This comes before read_script, because a file outside the project must not be opened.
    if (args.project) ENGINE_TRY(inside_project(*args.project, args.file, "szenario"));
    auto script = ENGINE_TRY(playthrough::read_script(args.file));
    ENGINE_TRY(check_length(script, shown));

    // A bare file name has no parent path, so the current folder is used. The scene is looked up
    // relative to this folder, and frames go here unless an output folder is given.
    const Path folder = args.file.has_parent_path() ? args.file.parent_path() : Path(".");
    Path scene_path = folder / script.scene;
    if (args.project) scene_path = ENGINE_TRY(inside_project(*args.project, scene_path, "scene"));
    const Path out_folder = args.out ? *args.out : folder;
    auto scene = ENGINE_TRY(engine_scene::load_scene_only(scene_path, {}));
    const std::string scene_shown = run_record::display(scene_path);
    const engine_scene::TerrainViewSpec* view = ENGINE_TRY(scene.scene.require_view(scene_shown));
    auto terrain_path = ENGINE_TRY(scene.roots.resolve(view->terrain));
    auto terrain = ENGINE_TRY(engine_assets::Terrain::load_text(terrain_path));
    const engine_scene::SimulationSpec* sim = ENGINE_TRY(scene.scene.require_simulation(scene_shown));

    std::vector<engine_input::InputRecord> records;
    records.reserve(script.inputs.size());
    for (const playthrough::InputStep& i : script.inputs) records.push_back({i.tick, i.player, i.command});
    // The log is built from records in tick order. The sort is stable because inputs on the same
    // tick must keep the order of the script: ticks 5, 3, 5 become 3, 5, 5 with the first 5 still
    // ahead of the second.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    auto log = ENGINE_TRY(engine_input::InputLog::from_records(std::move(records)));

    // One step is enough to select step mode, and the checkpoints are then not visited. The
    // scripted inputs are part of the instance in both modes.
    const bool step_mode = !script.steps.empty();
    auto instance = ENGINE_TRY(Instance::start(game, terrain, sim->seed, sim->rate_hz, std::move(log)));
    const bool in_3d = game.view_mode() == engine_app::ViewMode::Scene3D;
    const std::uint32_t rate_hz = sim->rate_hz;

    // The renderer, and with it the GPU context, is made at the first drawn frame and kept; the
    // output folder is made only then too.
    std::optional<engine_offscreen::ModelSources> sources;
    std::optional<engine_offscreen::Scene3dShot> renderer;
    // Draws the instance as it stands at the moment of the call and returns the path for the
    // report. It dereferences sources, so each mode has to set that before its first draw.
    auto draw_frame = [&](const std::string& file) -> Result<std::string> {
        const engine_render::Scene3dFrame frame =
            game.scene_3d(instance.world, engine_offscreen::scene_seconds(instance.world.tick, rate_hz));
        // Every quality switch on.
        if (!renderer)
            renderer.emplace(ENGINE_TRY(
                engine_offscreen::Scene3dShot::new_(terrain, *sources, view->size[0], view->size[1])));
        const engine_core::Rgba8Image image = ENGINE_TRY(renderer->render(frame));
        std::error_code ec;
        std::filesystem::create_directories(out_folder, ec);
        if (ec)
            return engine_core::fail(
                ErrorCode::IO_WRITE_FAILED,
                fmt::format("cannot create {}: {}", run_record::display(out_folder), ec.message()));
        const Path written = out_folder / file;
        // Saved atomically, so a reader of the folder does not meet a half-written frame.
        ENGINE_TRY(engine_core::Rgba8Image::save_atomically(image, written));
        return run_record::display(written);
    };

    SzenarioReport report;
    bool all_green = true;
    std::size_t entries = 0;
    if (!step_mode) {
        const auto& checkpoints = script.checkpoints;
        const bool renders =
            std::any_of(checkpoints.begin(), checkpoints.end(), [](const auto& c) { return c.render; });
        // Rendering is ruled out before the first tick, so an unsuitable game does not run to a
        // late checkpoint only to fail there.
        if (renders && !in_3d) return engine_core::fail(not_3d("Pruefpunkt"));
        if (renders) ENGINE_TRY(check_frame_name(script.name));
        sources = game.model_sources();
        // The world only runs forward, so the checkpoints are visited by rising tick through an
        // index list. Ticks 60, 20, 40 give the order 1, 2, 0, while the results are stored under
        // the original index and the report keeps the order of the script.
        std::vector<std::size_t> order(checkpoints.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return checkpoints[a].tick < checkpoints[b].tick;
        });
        // Only the measurements are kept, never a world.
        std::vector<Measured> measured(checkpoints.size());
        for (std::size_t i : order) {
            instance.until(checkpoints[i].tick);
            measured[i] = measure(instance.world);
            if (checkpoints[i].render)
                measured[i].frame =
                    ENGINE_TRY(draw_frame(fmt::format("{}-tick{}.png", script.name, checkpoints[i].tick)));
        }
        report.checkpoints.emplace();
        // Judging happens after the whole run, so a broken expectation does not stop later
        // checkpoints from being measured and reported.
        for (std::size_t i = 0; i < checkpoints.size(); ++i) {
            const ExpectResult e =
                check_expect(checkpoints[i].expect, measured[i].entities, measured[i].checksum);
            all_green = all_green && e.ok;
            report.checkpoints->push_back(entry(measured[i], e, checkpoints[i].tick));
        }
        entries = checkpoints.size();
    }
    report.name = script.name;

    if (step_mode) {
        std::vector<SzenarioEntry>& done = report.steps.emplace();
        // Built for every script with steps, before the first one runs, so the tile size has to
        // fit even if no step uses the pointer.
        const engine_render::IsoView iso = ENGINE_TRY(iso_view(*view));
        const std::uint32_t width = view->size[0];
        const std::uint32_t height = view->size[1];
        done.reserve(script.steps.size());
        sources = game.model_sources();
        for (std::size_t p = 0; p < script.steps.size(); ++p) {
            const playthrough::Step& step = script.steps[p];
            if (const auto* lead = std::get_if<playthrough::action::Vorlauf>(&step.aktion)) {
                // The count is relative to the present tick: at tick 10 a count of 50 runs to tick
                // 60. The sum saturates, in line with check_length.
                instance.until(saturating_add(instance.world.tick, lead->count));
            } else if (const auto* order = std::get_if<playthrough::action::Befehl>(&step.aktion)) {
                const PlayerCommand one{order->player, order->command};
                // A direct command takes exactly one tick and bypasses the HUD and the picking.
                instance.step(std::span(&one, 1));
            } else if (const auto* click = std::get_if<playthrough::action::Klick>(&step.aktion)) {
                auto commands = ENGINE_TRY(
                    click_commands(game, instance.world, iso, width, height, click->widget, click->player));
                // A click always advances the world by one step, even when the game answered with
                // no commands.
                instance.step(commands);
            } else {
                const auto& pick = std::get<playthrough::action::Pick>(step.aktion);
                auto commands = ENGINE_TRY(pick_commands(game, instance.world, iso, width, height,
                                                         pick.cell_x, pick.cell_y, pick.player));
                // A pick without commands, unlike a click, leaves the world on its tick. The step
                // is still measured and gets its row.
                if (!commands.empty()) instance.step(commands);
            }
            // Measured after the action, so the expectation of a step describes the world that the
            // step leaves behind.
            Measured m = measure(instance.world);
            if (step.render) {
                if (!in_3d) return engine_core::fail(not_3d("Schritt"));
                ENGINE_TRY(check_frame_name(script.name));
                // The step number counts from zero, so the first step of a script called kurz
                // draws kurz-step0.png.
                m.frame = ENGINE_TRY(draw_frame(fmt::format("{}-step{}.png", script.name, p)));
            }
            const ExpectResult e = check_expect(step.expect, m.entities, m.checksum);
            all_green = all_green && e.ok;
            // The tick is the one reached by the action, which for a Vorlauf or a pick cannot be
            // told from the step number.
            SzenarioEntry row = entry(m, e, instance.world.tick);
            row.aktion = action_word(step.aktion);
            row.step = p;
            done.push_back(std::move(row));
        }
        entries = script.steps.size();
    }
    report.ok = all_green;
    // The scene is reported as the script spells it, not as the resolved path.
    report.scene = script.scene;

    std::string text;
    if (json)
        text = szenario_report().text(report) + "\n";
    else
        text = fmt::format("szenario {}: {} {}, {}\n", script.name, entries,
                           step_mode ? "Schritte" : "Pruefpunkte", all_green ? "alle gruen" : "FEHLER");
    // A failed write of the report is an error of its own and takes precedence over the result of
    // the expectations.
    ENGINE_TRY(run_record::emit(out, text));
    return all_green;
}

}  // namespace engine_cli::cmd_szenario

namespace engine_cli {

// Only the scenario file is required. Leaving out the project option turns off the containment
// check for both the script and its scene.
fields::Sub<Szenario> definition(Of<Szenario>) {
    using namespace fields;
    return {
        "szenario",
        "Play a playthrough scenario (`scenario/*.ron`): run its scene to each checkpoint, optionally "
        "render a frame and assert the state, emitting a per-checkpoint JSON report (masterplan "
        "principle 7, Claude-first self checkability). Non-zero exit when a checkpoint's expectation "
        "breaks, so a check gate holds it",
        "Szenario",
        {
            field(positional("file", ValueType::Path, "The scenario file to play").set_required(),
                  &Szenario::file),
            field(option("out", "out", ValueType::Path,
                         "Where to write checkpoint frames (default: the scenario file's directory)"),
                  &Szenario::out),
            field(option("project", "project", ValueType::Path,
                         "Refuse a scenario or scene outside this folder (the editor passes its project)"),
                  &Szenario::project),
        }};
}

Result<Outcome> run(const Szenario& options, Context& context) {
    // The game is demanded before the script is read, since every path through the run needs one
    // to build and step the world.
    auto carried = ENGINE_TRY(engine_offscreen::require_game(context.game, "szenario"));
    return outcome_of(cmd_szenario::run(options, *carried, context.json, context.out));
}

}  // namespace engine_cli
