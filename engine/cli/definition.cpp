#include "engine/cli/definition.hpp"

#include <array>
#include <charconv>

#include "engine/cli/record_fields.hpp"

namespace engine_cli {
namespace {

using namespace fields;
using platform_cli::Group;

// Typed defaults become texts once per process (once per form) and are parsed like typed values.
struct DefaultTexts {
    std::string match_seed, match_rate, match_max_ticks;
    std::string camera, shot_width, shot_height, shot_zoom, frame, anim_time, off;
    std::string tolerance, tick, play_ticks, checkpoint_every, load_ticks;
    std::string studio_width, studio_height;
};

std::string decimal(std::uint64_t v) {
    return std::to_string(v);
}

std::string shortest(float v) {
    std::array<char, 32> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}

DefaultTexts make_defaults() {
    DefaultTexts d;
    const Match match;
    d.match_seed = decimal(match.seed);
    d.match_rate = decimal(match.tick_rate_hz);
    d.match_max_ticks = decimal(match.max_ticks);
    const RenderFields render;
    d.camera = render.camera;
    d.shot_width = decimal(render.width);
    d.shot_height = decimal(render.height);
    d.shot_zoom = decimal(Shot{}.zoom);
    d.frame = decimal(render.frame);
    d.anim_time = shortest(render.anim_time);
    d.off = "false";
    d.tolerance = decimal(0);
    d.tick = decimal(0);
    d.play_ticks = decimal(600);
    d.checkpoint_every = decimal(100);
    d.load_ticks = decimal(0);
    d.studio_width = decimal(1440);
    d.studio_height = decimal(940);
    return d;
}

const DefaultTexts& defaults(bool for_update) {
    static const DefaultTexts normal = make_defaults();
    static const DefaultTexts update = make_defaults();
    return for_update ? update : normal;
}

// Texts that several subcommands share word for word.
const std::string DEMO_HELP =
    "A built in demo to draw: the mesh demos cube and textured, or the neutral 3D model demo modell3d. "
    "Exactly one of --demo, --glb and --scene";
const std::string SCENE_DRAW_HELP = "A scene file to draw. Exactly one of --demo, --glb and --scene";
const std::string MOD_HELP = "A mod directory, searched before the scene's own";
const std::string BAKED_HELP =
    "Draw the scene's terrain from this baked directory instead of from its text source";
const std::string GROUND_HELP =
    "Add a neutral ground plane under a --glb model so its cast shadow has a receiver. The --demo modell3d "
    "demo always stands on one";
const std::string SCENE_RUN_HELP =
    "The scene to run. Required: a default path would depend on which directory the command was started from";
const std::string SEED_OVERRIDE_HELP = "Override the scene's own seed";
const std::string RATE_OVERRIDE_HELP = "Override the scene's own rate";
const std::string INPUT_FILE_HELP = "A recorded input file, one JSON object per line";

// Each built-in record's definition is `sub_of(Of<Record>{}, defaults)`, found by its type.
template <class R>
using Of = std::type_identity<R>;

template <class R>
Field<R> mods(std::vector<Path> R::*member, const std::string& help) {
    return field(option("mods", "mod", ValueType::Path, help).set_repeatable(), member);
}

Sub<Match> sub_of(Of<Match>, const DefaultTexts& d) {
    return {
        "match",
        "Play one match headless, from the first step to the decision",
        "Match",
        {
            field(option("map", "map", ValueType::Path,
                         "The map to play on. Omitted means the one built into this binary, so that a "
                         "shipped game plays without any file beside it"),
                  &Match::map),
            field(option("seed", "seed", ValueType::U64).set_default(d.match_seed), &Match::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32).set_default(d.match_rate),
                  &Match::tick_rate_hz),
            field(
                option("max_ticks", "max-ticks", ValueType::U64,
                       "The step at which an undecided match is given up on. Reaching it is a finding, not a "
                       "result: it means nobody won")
                    .set_default(d.match_max_ticks),
                &Match::max_ticks),
            field(
                option("computer", "computer", ValueType::Text,
                       "Which players the computer plays, repeatable, each optionally with a difficulty: "
                       "`--computer 1` or `--computer 1:schwer`. The level is `leicht`, `mittel` or `schwer` "
                       "(or 0, 1, 2), and the default is `mittel`. A player named neither here nor by a "
                       "recording does nothing at all")
                    .set_repeatable(),
                &Match::computer),
            field(option("input", "input", ValueType::Path, "A recorded order list for the other side"),
                  &Match::input),
            field(flag("swap_starts", "swap-starts", "Hand the map's start positions out rotated by one")
                      .set_long_help(
                          "Hand the map's start positions out rotated by one.\n\n"
                          "The only meaning \"swap sides\" can have in a match both sides play with the same "
                          "code: what changes hands is the ground, not the opponent. G43 needs it, and "
                          "without it that safeguard cannot be carried out at all."),
                  &Match::swap_starts),
        }};
}

Sub<Shot> sub_of(Of<Shot>, const DefaultTexts& d) {
    return {
        "shot",
        "Render one frame into a png",
        "Shot",
        {
            field(option("demo", "demo", ValueType::Text, DEMO_HELP), &Shot::demo),
            field(option("glb", "glb", ValueType::Path,
                         "A glTF/GLB model file to render, lit by the engine's default sun and shadowed. "
                         "Exactly one of --demo, --glb and --scene"),
                  &Shot::glb),
            field(option("scene", "scene", ValueType::Path, SCENE_DRAW_HELP), &Shot::scene),
            mods(&Shot::mods, MOD_HELP),
            field(option("baked", "baked", ValueType::Path, BAKED_HELP), &Shot::baked),
            field(option("camera", "camera", ValueType::Text).set_default(d.camera), &Shot::camera),
            field(option("width", "width", ValueType::U32).set_default(d.shot_width), &Shot::width),
            field(option("height", "height", ValueType::U32).set_default(d.shot_height), &Shot::height),
            field(option("frame", "frame", ValueType::U64,
                         "Which step of the scene's match to draw. Zero is the untouched starting world, so "
                         "a scene that draws terrain alone renders exactly as it did before this flag "
                         "existed")
                      .set_default(d.frame),
                  &Shot::frame),
            field(option("zoom", "zoom", ValueType::U32,
                         "The integer zoom for the picture, one is neutral. Threaded to IsoView::with_zoom; "
                         "a scene at zoom one renders exactly as it did before this flag existed")
                      .set_default(d.shot_zoom),
                  &Shot::zoom),
            field(flag("bloom", "bloom",
                       "Draw the scene through the AAA bloom compositor. A view tool, not a golden path: "
                       "needs a --scene that names the carried game")
                      .set_default(d.off),
                  &Shot::bloom),
            field(flag("light", "light",
                       "Draw the scene's 2D lighting too, through the same compositor. Like --bloom, a view "
                       "tool over a scene that names the carried game")
                      .set_default(d.off),
                  &Shot::light),
            field(
                option(
                    "anim_time", "anim-time", ValueType::F32,
                    "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A "
                    "parameter, never a clock, so the picture is reproducible; ignored by a model with no "
                    "animation and by every mesh demo and scene")
                    .set_default(d.anim_time),
                &Shot::anim_time),
            field(flag("ground", "ground", GROUND_HELP).set_default(d.off), &Shot::ground),
            field(
                flag("menu", "menu",
                     "Draw the carried game's pre-match menu, world-free (principle 7: any UI headless as an "
                     "image). Needs only a game with a `GameMenu` role, no scene; --scene/--demo/--glb are "
                     "ignored when it is set")
                    .set_default(d.off),
                &Shot::menu),
            field(option("out", "out", ValueType::Path).set_required(), &Shot::out),
        }};
}

Sub<Test> sub_of(Of<Test>, const DefaultTexts& d) {
    return {
        "test",
        "Render one frame and compare it against its reference image",
        "Test",
        {
            field(option("demo", "demo", ValueType::Text, DEMO_HELP), &Test::demo),
            field(
                option(
                    "glb", "glb", ValueType::Path,
                    "A glTF/GLB model file to render and compare. Exactly one of --demo, --glb and --scene"),
                &Test::glb),
            field(option("scene", "scene", ValueType::Path, SCENE_DRAW_HELP), &Test::scene),
            mods(&Test::mods, MOD_HELP),
            field(option("baked", "baked", ValueType::Path, BAKED_HELP), &Test::baked),
            field(option("camera", "camera", ValueType::Text).set_default(d.camera), &Test::camera),
            field(option("width", "width", ValueType::U32).set_default(d.shot_width), &Test::width),
            field(option("height", "height", ValueType::U32).set_default(d.shot_height), &Test::height),
            field(option(
                      "frame", "frame", ValueType::U64,
                      "Which step of the scene's match to draw. The reference image of a match is taken at a "
                      "step, so comparing it needs the same one")
                      .set_default(d.frame),
                  &Test::frame),
            field(
                option(
                    "anim_time", "anim-time", ValueType::F32,
                    "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A "
                    "parameter, never a clock, so the comparison is reproducible; ignored by a model with no "
                    "animation and by every mesh demo and scene")
                    .set_default(d.anim_time),
                &Test::anim_time),
            field(flag("ground", "ground", GROUND_HELP).set_default(d.off), &Test::ground),
            field(option("golden", "golden", ValueType::Path).set_required(), &Test::golden),
            field(option("tolerance", "tolerance", ValueType::U8,
                         "Largest per channel difference that still counts as unchanged")
                      .set_default(d.tolerance),
                  &Test::tolerance),
            field(flag("accept_new", "accept-new",
                       "Create the reference image when it is missing, instead of failing"),
                  &Test::accept_new),
        }};
}

Sub<Bake> sub_of(Of<Bake>, const DefaultTexts&) {
    return {"bake",
            "Turn the sources under one directory into a fast loading form",
            "Bake",
            {
                field(option("input", "in", ValueType::Path).set_required(), &Bake::input),
                field(option("output", "out", ValueType::Path).set_required(), &Bake::output),
            }};
}

Sub<ServiceManifest> sub_of(Of<ServiceManifest>, const DefaultTexts&) {
    return {"service-manifest",
            "Print the functions the loaded plugins expose (the service manifest) as JSON, so the editor's "
            "function picker can offer them on a button. Uses the plugins discovered beside this binary; "
            "always JSON, never panics",
            "",
            {}};
}

Sub<PluginConfig> sub_of(Of<PluginConfig>, const DefaultTexts&) {
    return {"plugin-config",
            "Print each loaded plugin's config schema as JSON, so the editor can show an editable config "
            "form grouped by plugin (wave 6). Uses the plugins discovered beside this binary; always JSON, "
            "never panics",
            "",
            {}};
}

Sub<Szenario> sub_of(Of<Szenario>, const DefaultTexts&) {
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

Sub<New> sub_of(Of<New>, const DefaultTexts&) {
    return {
        "new",
        "Scaffold a new game project: the smallest `Game` plus the presentation role and a `main`, ready to "
        "fill in. Writes a CMake project that links the engine's libraries; configure it with "
        "`-DTalvex_DIR=<the engine's build folder>`",
        "New",
        {
            field(positional("path", ValueType::Path,
                             "The target directory of the new project, e.g. `spiele/meinspiel`")
                      .set_required(),
                  &New::path),
            field(
                option("name", "name", ValueType::Text,
                       "The game's name (its program and CMake targets). Defaults to the last path segment"),
                &New::name),
            field(flag("three_d", "3d",
                       "Scaffold the 3D presentation (`ViewMode::Scene3D` plus a `scene_3d` stub) instead of "
                       "the default isometric 2D sprites. The sim core is the same either way; this only "
                       "switches the presentation defaults"),
                  &New::three_d),
            field(
                flag(
                    "rts", "rts",
                    "Scaffold the RTS genre starter: a 2D game that ships an `input/` content folder with an "
                    "example key binding and wires it as the start controls. Implies 2D (the presentation "
                    "default of a genre)"),
                &New::rts),
            field(flag("menu", "menu",
                       "Scaffold the menu genre starter: a 2D game that ships `ui/` and `themes/` content "
                       "folders and wires a small title menu (engine_ui RON plus a theme) through the "
                       "`GameMenu` role. Both files are editable in the editor (theme panel, ui preview). "
                       "Implies 2D; conflicts with --rts")
                      .conflicts_with("rts"),
                  &New::menu),
        }};
}

Sub<Check> sub_of(Of<Check>, const DefaultTexts&) {
    return {"check",
            "Read a scene and everything it names, and say whether it is usable",
            "Check",
            {
                field(option("scene", "scene", ValueType::Path).set_required(), &Check::scene),
                mods(&Check::mods,
                     "A mod directory, searched before the scene's own. Repeatable; the last one given wins "
                     "over the ones before it"),
                field(option("since", "since", ValueType::Text,
                             "A fingerprint from an earlier run. Reports whether anything changed"),
                      &Check::since),
            }};
}

Sub<State> sub_of(Of<State>, const DefaultTexts& d) {
    return {
        "state",
        "Run a scene to a step and print the simulation state as JSON",
        "State",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &State::scene),
            mods(&State::mods, MOD_HELP),
            field(option("tick", "tick", ValueType::U64,
                         "Which step to stop at. Zero means the untouched starting world")
                      .set_default(d.tick),
                  &State::tick),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &State::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &State::tick_rate_hz),
            field(option("input", "input", ValueType::Path, INPUT_FILE_HELP), &State::input),
            field(option("out", "out", ValueType::Path, "Write the report here instead of to stdout"),
                  &State::out),
        }};
}

Sub<Play> sub_of(Of<Play>, const DefaultTexts& d) {
    return {
        "play",
        "Run a scene for a number of steps, optionally along a recording",
        "Play",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &Play::scene),
            mods(&Play::mods, MOD_HELP),
            field(option("ticks", "ticks", ValueType::U64).set_default(d.play_ticks), &Play::ticks),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &Play::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &Play::tick_rate_hz),
            field(option("input", "input", ValueType::Path), &Play::input),
            field(option("snapshot", "snapshot", ValueType::Text,
                         "Steps at which to write a state report, separated by commas")
                      .set_default(""),
                  &Play::snapshot),
            field(option("snapshot_dir", "snapshot-dir", ValueType::Path).set_default("snapshots"),
                  &Play::snapshot_dir),
            field(option("record", "record", ValueType::Path, "Write a run record here, for engine replay"),
                  &Play::record),
            field(option("checkpoint_every", "checkpoint-every", ValueType::U64)
                      .set_default(d.checkpoint_every),
                  &Play::checkpoint_every),
        }};
}

Sub<Replay> sub_of(Of<Replay>, const DefaultTexts&) {
    return {
        "replay",
        "Recompute a recorded run and compare it against the record",
        "Replay",
        {
            field(option("record", "record", ValueType::Path).set_required(), &Replay::record),
            field(
                option(
                    "scenario", "scenario", ValueType::Text,
                    "Refuse unless the record was made with this scenario. Not a scene: this is a check "
                    "against the demo name stored in the record, so a scene file is neither needed nor read"),
                &Replay::scenario),
            field(option("seed", "seed", ValueType::U64, "Refuse unless the record was made with this seed"),
                  &Replay::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32,
                         "Refuse unless the record was made at this rate"),
                  &Replay::tick_rate_hz),
            field(option("input", "input", ValueType::Path,
                         "Use this recording instead of the one the record names"),
                  &Replay::input),
            field(option("require_distinct", "require-distinct", ValueType::Size,
                         "Refuse unless at least this many different checksums appear"),
                  &Replay::require_distinct),
        }};
}

Sub<Save> sub_of(Of<Save>, const DefaultTexts& d) {
    return {
        "save",
        "Save a snapshot: the recipe that rebuilds this run's world at one step",
        "Save",
        {
            field(option("scene", "scene", ValueType::Path, SCENE_RUN_HELP).set_required(), &Save::scene),
            mods(&Save::mods, MOD_HELP),
            field(option("tick", "tick", ValueType::U64,
                         "Which step to snapshot. Zero is the untouched starting world")
                      .set_default(d.tick),
                  &Save::tick),
            field(option("seed", "seed", ValueType::U64, SEED_OVERRIDE_HELP), &Save::seed),
            field(option("tick_rate_hz", "rate", ValueType::U32, RATE_OVERRIDE_HELP), &Save::tick_rate_hz),
            field(option("input", "input", ValueType::Path, INPUT_FILE_HELP), &Save::input),
            field(option("out", "out", ValueType::Path, "Where to write the snapshot").set_required(),
                  &Save::out),
            field(flag("full", "full",
                       "Write the full state dump (Weg 2) instead of the replay recipe. The file then "
                       "carries the whole world state and loads even when the run could not be replayed from "
                       "the start"),
                  &Save::full),
        }};
}

Sub<Load> sub_of(Of<Load>, const DefaultTexts& d) {
    return {
        "load",
        "Load a snapshot, rebuild its world, and optionally continue the run",
        "Load",
        {
            field(option("snapshot", "snapshot", ValueType::Path).set_required(), &Load::snapshot),
            field(option("input", "input", ValueType::Path,
                         "Use this recording instead of the one the snapshot names"),
                  &Load::input),
            field(
                option(
                    "ticks", "ticks", ValueType::U64,
                    "How many steps to continue after resuming. Zero only rebuilds and verifies the snapshot")
                    .set_default(d.load_ticks),
                &Load::ticks),
            field(
                flag("full", "full",
                     "Load a full state dump written by `save --full` (Weg 2). The world comes back from the "
                     "bytes alone, so `--input` is ignored here"),
                &Load::full),
        }};
}

Sub<Editor> sub_of(Of<Editor>, const DefaultTexts&) {
    return {
        "editor",
        "Start the web editor service (alias `serve`). A loopback-bound HTTP service with token auth that "
        "serves the built web UI and a version/health JSON API. Wave E0 of the web editor (spec 2026-10-08): "
        "the scaffold. The editor is additive tooling and never in the golden or simulation path",
        "Editor",
        {
            field(option("bind", "bind", ValueType::Text,
                         "The address to bind, loopback only (the service refuses anything else). Caddy "
                         "reaches it from outside; the default matches engine_editor::DEFAULT_BIND")
                      .set_default("127.0.0.1:8310"),
                  &Editor::bind),
            field(option("project", "project", ValueType::Path,
                         "The root of the project to edit. Default: the current directory")
                      .set_default("."),
                  &Editor::project),
            field(option("token", "token", ValueType::Text,
                         "The shared secret every /api request must present. Exactly one of --token and "
                         "--token-file")
                      .set_secret(),
                  &Editor::token),
            field(
                option("token_file", "token-file", ValueType::Path,
                       "A file holding the token, read and trimmed. Exactly one of --token and --token-file"),
                &Editor::token_file),
            field(flag("no_token", "no-token",
                       "Run without a token. Only sound when something in front already authenticates the "
                       "caller, such as Cloudflare Access. Excludes --token and --token-file. Without this "
                       "flag and without a token the editor does not start")
                      .conflicts_with("token")
                      .conflicts_with("token_file"),
                  &Editor::no_token),
            field(
                option(
                    "static_dir", "static-dir", ValueType::Path,
                    "Serve the web UI from this directory instead of the one built beside the editor crate"),
                &Editor::static_dir),
            field(flag("open", "open",
                       "Print the URL to open. There is no browser to open on a headless host, so this only "
                       "prints; the service listens either way"),
                  &Editor::open),
            field(
                option("game_binary", "game-binary", ValueType::Path,
                       "The game binary the catalog inspector shells out to (wave E2). The editor links no "
                       "game, so catalog validation, the form schema and the canonical form are produced by "
                       "running this binary with --json. Default: this program when it carries the game "
                       "(`kalmor editor`), else the program the project's own build made (`build/<project "
                       "folder>`), else `kalmor` on PATH; if none is found the inspector says so and names "
                       "this option"),
                &Editor::game_binary),
            field(
                option(
                    "claude_binary", "claude-binary", ValueType::Path,
                    "The local Claude Code binary the Claude bridge invokes (wave E4). The editor uses the "
                    "user's SUBSCRIPTION through this CLI, not a paid API key, so no key is ever configured. "
                    "Default: `claude` on PATH. Where Claude Code is absent (as on the build server) the "
                    "panel shows a clear \"not found\" state rather than failing"),
                &Editor::claude_binary),
            field(
                option(
                    "engine_context", "engine-context", ValueType::Path,
                    "The engine context file fed to Claude as an appended system prompt (wave E4). Default: "
                    "the shipped `engine-claude.md` at the project root if present, otherwise the turn runs "
                    "without an appended context"),
                &Editor::engine_context),
        }};
}

Sub<Studio> sub_of(Of<Studio>, const DefaultTexts& d) {
    return {
        "studio",
        "Starts the native editor Ostrun Talvex Studio (opens a window). Studio Stage 0: the window shows "
        "only a base rectangle; later stages fill in the editor layout",
        "Studio",
        {
            field(option("shot", "shot", ValueType::Path,
                         "Render the editor frame to this PNG headless (no window, software GPU) and exit, "
                         "instead of opening a window. Additive review tooling, never on the golden or "
                         "simulation path"),
                  &Studio::shot),
            field(option("project", "project", ValueType::Path,
                         "The root of the project to open. Default: the current directory. Stufe 1a (spec "
                         "2026-10-18): the studio loads this project's `project.ron`, its top-level scene "
                         "files and `data/catalog.ron` into its hierarchy and inspector panels")
                      .set_default("."),
                  &Studio::project),
            field(option("width", "width", ValueType::U32, "The width of the headless `--shot` render")
                      .set_default(d.studio_width),
                  &Studio::width),
            field(option("height", "height", ValueType::U32, "The height of the headless `--shot` render")
                      .set_default(d.studio_height),
                  &Studio::height),
        }};
}

const std::string LOC_ABOUT =
    "The offline localization tools (wave 3 of the localization plan): scan the source for `ENGINE_T` calls, "
    "keep the translator facing CSV tables, and write the runtime `key = value` tables. Pure data "
    "conversion, no graphics and no game";
const std::string PACK_ABOUT =
    "The private packaging tool (wave 2 of the pack-format plan): build and edit the engine's encrypted "
    "`.sk2` archives. Never shipped with a game; it reads and writes files and keeps the entry set, while "
    "`engine-pack` does the packing. Keyed per game through `--game <id>`";
const std::string PROJECT_ABOUT =
    "The per-game package build driver (wave W2b of the project-file plan): build one game's package payload "
    "from its `project.ron`. Game neutral; everything game specific is read from the project file, and the "
    "platform mechanics stay in the build script (see `engine project build --help`)";

// One built-in subcommand: how its command is made, read and updated in place.
struct Entry {
    std::string word;
    std::function<Command()> make;
    std::function<Result<Commands::Variant, UsageError>(Matches&)> read;
    std::function<Result<void, UsageError>(Commands::Variant&, Matches&)>
        update;  // the variant holds this word
};

template <class R>
Entry definition_entry(Sub<R> sub, bool for_update) {
    auto shared = std::make_shared<const Sub<R>>(std::move(sub));
    std::string word = shared->word;
    return {std::move(word), [shared, for_update] { return build(*shared, for_update); },
            [shared](Matches& m) -> Result<Commands::Variant, UsageError> {
                auto r = ENGINE_TRY(read(*shared, m));
                return Commands::Variant(std::move(r));
            },
            [shared](Commands::Variant& v, Matches& m) { return update(*shared, std::get<R>(v), m); }};
}

// `loc`, `pack` and `project`: a word whose subcommands come from the tree `Tree`.
template <class Word, class Tree>
struct SubTree {
    std::string word;
    std::string group;
    const std::string& about;
};

// The word with its empty group, the sub-tree's subcommands, the requirement of a subcommand
// and the help on a bare call, then the word's own about text.
template <class Word, class Tree>
Entry definition_entry(SubTree<Word, Tree> tree, bool for_update) {
    auto make = [word = tree.word, group = tree.group, about = tree.about, for_update] {
        Command c(word);
        c.add_group(Group{group, {}, true, false});
        Tree::define(c);
        if (!for_update) {
            c.subcommand_required = true;
            c.help_on_empty = true;
        }
        c.about = about;
        c.long_about.clear();
        return c;
    };
    auto read = [](Matches& m) -> Result<Commands::Variant, UsageError> {
        auto r = ENGINE_TRY(Tree::from_matches(m));
        return Commands::Variant(Word{std::move(r)});
    };
    auto update = [](Commands::Variant& v, Matches& m) {
        return std::get<Word>(v).command.update_from_matches(m);
    };
    return {std::move(tree.word), make, read, update};
}

SubTree<Loc, LocCommands> sub_of(Of<Loc>, const DefaultTexts&) {
    return {"loc", "Loc", LOC_ABOUT};
}
SubTree<Pack, PackCommands> sub_of(Of<Pack>, const DefaultTexts&) {
    return {"pack", "Pack", PACK_ABOUT};
}
SubTree<Project, ProjectCommands> sub_of(Of<Project>, const DefaultTexts&) {
    return {"project", "Project", PROJECT_ABOUT};
}

// Every alternative of `Commands::Variant` before the catch-all, in its order: the order of
// `--help`, and the index of an entry is the index of its record.
constexpr std::size_t BUILTIN_COUNT = std::variant_size_v<Commands::Variant> - 1;
static_assert(std::is_same_v<std::variant_alternative_t<BUILTIN_COUNT, Commands::Variant>, External>,
              "the plug-in catch-all stays the last alternative");

template <std::size_t... I>
std::vector<Entry> entries_of(const DefaultTexts& d, bool for_update, std::index_sequence<I...>) {
    std::vector<Entry> e;
    (e.push_back(
         definition_entry(sub_of(Of<std::variant_alternative_t<I, Commands::Variant>>{}, d), for_update)),
     ...);
    return e;
}

std::vector<Entry> make_entries(bool for_update) {
    return entries_of(defaults(for_update), for_update, std::make_index_sequence<BUILTIN_COUNT>{});
}

const std::vector<Entry>& entries(bool for_update) {
    static const std::vector<Entry> normal = make_entries(false);
    static const std::vector<Entry> update = make_entries(true);
    return for_update ? update : normal;
}

Command& define_commands(Command& cmd, bool for_update) {
    for (const Entry& e : entries(for_update)) {
        Command sub = e.make();
        if (e.word == "editor") sub.add_hidden_alias("serve");
        cmd.add_subcommand(std::move(sub));
    }
    // Any other first word goes to the plug-ins with its arguments untouched.
    cmd.catch_all = true;
    return cmd;
}

Command& define_cli(Command& cmd, bool for_update) {
    cmd.add_group(Group{"Cli", {"json", "no_plugins"}, true, false});
    cmd.add_arg(flag("json", "json", "Print machine readable output instead of prose").set_global());
    cmd.add_arg(
        flag("no_plugins", "no-plugins",
             "Load no plugins, whatever sits in the `plugins/` directory beside the executable. A golden run "
             "is plugin free by construction (the golden path never asks the host), and this switch makes "
             "that explicit for a run that wants to be sure (plugin system spec section 3.5)")
            .set_global());
    define_commands(cmd, for_update);
    cmd.about = "Headless engine tooling";
    cmd.after_help =
        "With no subcommand: opens a window and plays, in a binary that carries a game. The engine's own "
        "binary carries none and says so.";
    return cmd;
}

const Entry* entry_for(std::string_view word) {
    for (const Entry& e : entries(false))
        if (e.word == word) return &e;
    return nullptr;
}

Result<void, UsageError> read_flags(Cli& cli, const Matches& m, bool only_present) {
    for (auto [id, member] : {std::pair{"json", &Cli::json}, std::pair{"no_plugins", &Cli::no_plugins}}) {
        if (only_present && !m.contains(id)) continue;
        std::optional<bool> v = m.get_one<bool>(id);
        if (!v) return std::unexpected(missing_argument(id));
        cli.*member = *v;
    }
    return {};
}

}  // namespace

std::string_view Commands::word() const {
    if (const auto* ext = std::get_if<External>(&value))
        return ext->args.empty() ? "" : std::string_view(ext->args[0]);
    return entries(false)[value.index()].word;
}

Command& Commands::define(Command& cmd) {
    return define_commands(cmd, false);
}
Command& Commands::define_for_update(Command& cmd) {
    return define_commands(cmd, true);
}

Result<Commands, UsageError> Commands::from_matches(Matches& matches) {
    auto chosen = matches.take_subcommand();
    if (!chosen) return std::unexpected(missing_subcommand());
    auto& [word, sub] = *chosen;
    const Entry* e = sub.is_external() ? nullptr : entry_for(word);
    if (e == nullptr) {
        External ext;
        ext.args.push_back(word);
        ext.args.insert(ext.args.end(), sub.raw().begin(), sub.raw().end());
        return Commands{std::move(ext)};
    }
    auto v = ENGINE_TRY(e->read(sub));
    return Commands{std::move(v)};
}

Result<void, UsageError> Commands::update_from_matches(Matches& matches) {
    auto name = matches.subcommand_name();
    if (!name) return {};
    const Matches* sub = matches.subcommand_matches();
    if (!sub->is_external() && !std::holds_alternative<External>(value) && *name == word()) {
        const Entry* e = entry_for(*name);
        return e->update(value, *matches.subcommand_matches());
    }
    auto fresh = ENGINE_TRY(from_matches(matches));
    *this = std::move(fresh);
    return {};
}

Command Cli::definition() {
    Command cmd("engine");
    return define(cmd);
}

Command Cli::definition_for_update() {
    Command cmd("engine");
    return define_for_update(cmd);
}

Command& Cli::define(Command& cmd) {
    return define_cli(cmd, false);
}
Command& Cli::define_for_update(Command& cmd) {
    return define_cli(cmd, true);
}

Result<Cli, UsageError> Cli::from_matches(const Matches& matches) {
    Matches copy = matches;
    return from_matches(std::move(copy));
}

Result<Cli, UsageError> Cli::from_matches(Matches&& matches) {
    Cli cli;
    ENGINE_TRY(read_flags(cli, matches, false));
    if (matches.subcommand_name()) {
        auto c = ENGINE_TRY(Commands::from_matches(matches));
        cli.command = std::move(c);
    }
    return cli;
}

Result<void, UsageError> Cli::update_from_matches(const Matches& matches) {
    ENGINE_TRY(read_flags(*this, matches, true));
    if (!matches.subcommand_name()) return {};
    Matches copy = matches;
    if (command) return command->update_from_matches(copy);
    auto c = ENGINE_TRY(Commands::from_matches(copy));
    command = std::move(c);
    return {};
}

Result<Cli, UsageError> parse_cli(std::span<const std::string> args) {
    Command def = Cli::definition();
    auto m = ENGINE_TRY(platform_cli::parse(def, args));
    return Cli::from_matches(std::move(m));
}

}  // namespace engine_cli
