// The headless play session and the game-render interface over it, driven the way a host does:
// through the registration, with encoded requests, against a scene of the built-in map.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/cli/cmd_tooling.hpp"
#include "engine/offscreen/play_session.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/program/render_library.hpp"
#include "spiele/kalmor3d/look/content.hpp"
#include "spiele/kalmor3d/test_support/asset_base_guard.hpp"

namespace kalmor3d::game {
namespace {

using engine_core::ErrorCode;
using engine_input::Key;
using engine_plugin_host::GameRenderRequest;
using engine_plugin_host::PlayFrameRequest;
namespace ev = engine_input::event;

// Binary mode keeps the map's bytes as they are on disk. A file that cannot be opened gives an
// empty string, so a missing map shows up only in the test that uses the text.
std::string map_text() {
    std::ifstream in(
        std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/scenes/maps/kalmor-96x96-2p-seed481516.map",
        std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `simulation` is pasted in verbatim, so it must bring its own parentheses and escaped quotes. The
// map path is fixed, and each caller writes `maps/m.map` beside its scene. The view's 160 by 100
// is the size the still and the profile are later checked against.
std::string scene_text(std::string_view simulation) {
    return "(format: 1, name: \"probe\", simulation: Some(" + std::string(simulation) +
           "), view: Some((terrain: \"maps/m.map\", grid_kind: Iso, tile_size: (32, 16), center_tile: (48, "
           "7), "
           "size: (160, 100), layers: [Ground], background: (18, 20, 26))))";
}

// A data folder holding the default match scene, its map and the game's built models (a request
// naming the folder makes it the asset base, until the folder goes).
struct DataDir {
    // Declared before `dir`, so it is constructed first and destroyed last: the guard spans the
    // folder's whole life. Swapping the two members would end the guard while the folder still
    // exists.
    fixtures::AssetBaseGuard kept;
    engine_test_support::TempDir dir{"kalmor-play"};
    DataDir() {
        dir.write("maps/m.map", map_text());
        // A link instead of a copy, so the built models are not duplicated for each test. This
        // overload throws when the link cannot be made, which fails the test before any scene is
        // started.
        std::filesystem::create_directory_symlink(KALMOR_MODELS_3D, dir / "models-3d");
        dir.write(std::string(DEFAULT_SCENE),
                  scene_text("(game: \"Operation Kalmor 3D\", seed: 481516, rate_hz: 60)"));
    }
};

TEST(PlayInput, KeyCodesMapToTheirKeys) {
    // The gaps matter as much as the hits. Characters sit at 1000 plus their code point, so 1065
    // is 65, the letter A; the surrogate 0xD800 and 0x110000, one past the last Unicode code
    // point, give no key. Function keys start from 2000000 and wrap at 256: 2000261 leaves 261,
    // and 261 - 256 is F5 again.
    const std::pair<std::uint32_t, std::optional<Key>> cases[] = {
        {0, std::nullopt},
        {1, Key(Key::Kind::Escape)},
        {10, Key(Key::Kind::Tab)},
        {11, std::nullopt},
        {99, std::nullopt},
        {100, Key::digit(0)},
        {109, Key::digit(9)},
        {110, std::nullopt},
        {999, std::nullopt},
        {1065, Key::letter(U'A')},
        {1000 + 0xD800, std::nullopt},
        {1000 + 0x110000, std::nullopt},
        {1999999, std::nullopt},
        {2000005, Key::f(5)},
        {2000005 + 256, Key::f(5)},
    };
    for (const auto& [code, key] : cases) EXPECT_EQ(engine_offscreen::key_for_code(code), key) << code;
}

TEST(PlayInput, HeldStateIsDownButOnlyChangesAreEvents) {
    PlayFrameRequest r;
    r.pointer_x = 40;
    r.pointer_y = -3;
    // A bit mask of the buttons held. Middle ends up down because of it, yet the expected events
    // hold nothing for Middle, since holding is not a change.
    r.held_buttons = 1 | 4;
    r.modifiers = 2;
    // Space and, through the modifiers, Shift come out down without a key event. The letter A
    // (1065) is held here and released in `key_changes` below, so the change has the last word.
    r.held_keys = {2, 1065};
    // Each pair is a code and a state, 1 for pressed and 0 for released. Button 9 and key 11 name
    // nothing and are dropped without an event, while the changes around them still count.
    r.button_changes = {{2, 1}, {9, 1}, {1, 0}};
    r.key_changes = {{1065, 0}, {11, 1}};
    r.wheel = -2;
    const auto input = engine_offscreen::frame_input(r);
    EXPECT_TRUE(input.is_button_down(engine_input::MouseButton::Middle));
    EXPECT_TRUE(input.is_button_down(engine_input::MouseButton::Right));
    EXPECT_FALSE(input.is_button_down(engine_input::MouseButton::Left));
    EXPECT_TRUE(input.is_down(Key(Key::Kind::Shift)));
    EXPECT_TRUE(input.is_down(Key(Key::Kind::Space)));
    // Held, then released in the same frame: up at the end.
    EXPECT_FALSE(input.is_down(Key::letter(U'A')));
    // The whole list is compared, so order and number count: pointer first, then buttons in the
    // order sent, then keys, then the wheel.
    const std::vector<engine_input::InputEvent> expected = {
        ev::PointerMoved{40, -3},
        ev::MouseDown{engine_input::MouseButton::Right},
        ev::MouseUp{engine_input::MouseButton::Left},
        ev::KeyUp{Key::letter(U'A')},
        ev::Wheel{-2},
    };
    EXPECT_EQ(input.events, expected);
    EXPECT_EQ(input.pointer, std::make_pair(40, -3));
}

TEST(PlaySession, StartRefusesScenesWithoutOrWithAnotherGame) {
    engine_test_support::TempDir dir("kalmor-play");
    dir.write("maps/m.map", map_text());
    // A simulation that names a demo instead of a game: the scene itself is readable, but there is
    // no world to step.
    const auto none = dir.write("none.ron", scene_text("(demo: \"spinning\", seed: 1, rate_hz: 60)"));
    const auto other =
        dir.write("other.ron", scene_text("(game: \"Tetris \\\"3\\\"\", seed: 1, rate_hz: 60)"));
    const engine_render::RenderQuality quality;

    auto a = engine_offscreen::ScenePlaySession::start(none, std::make_unique<Kalmor>(), 8, 8, quality);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().code, ErrorCode::INVALID_ARGUMENT);
    EXPECT_EQ(a.error().message,
              "the scene " + none.string() + " names no game, and a 3D play session needs a world to step");

    auto b = engine_offscreen::ScenePlaySession::start(other, std::make_unique<Kalmor>(), 8, 8, quality);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().code, ErrorCode::GAME_MISSING);
    // The game's name holds quotes of its own, and the message must show them escaped again inside
    // the quotes it puts around the name.
    EXPECT_EQ(b.error().message, "the scene " + other.string() +
                                     " asks for the game \"Tetris \\\"3\\\"\", but the session was handed "
                                     "\"Operation Kalmor 3D\"");
}

TEST(RenderLibrary, SceneNamesStayInsideTheBaseFolder) {
    // Only paths are composed here, so neither `/data` nor the scenes need to exist. The empty
    // name stands for the default scene.
    EXPECT_EQ(resolve_scene("/data", "").value(), std::filesystem::path("/data/kalmor-match.ron"));
    EXPECT_EQ(resolve_scene("/data", "maps/a.ron").value(), std::filesystem::path("/data/maps/a.ron"));
    // Three ways out of the folder: a leading parent step, an absolute path, and a path that goes
    // down one level and up two, which a look at the first component alone would let through.
    for (const char* name : {"../a.ron", "/etc/passwd", "maps/../../a.ron"}) {
        auto r = resolve_scene("/data", name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().code, ErrorCode::ASSET_PATH_ESCAPES_ROOT) << name;
    }
}

// The slice only borrows the bytes, so the vector must outlive the call that reads it. That is why
// the tests keep each encoded request in a named variable instead of passing a temporary.
RawSlice slice_of(const std::vector<std::uint8_t>& bytes) {
    return RawSlice{bytes.data(), bytes.size()};
}

// Copies a frame at once, as a host must.
std::optional<std::vector<std::uint8_t>> copied(const FrameRgba& f) {
    if (f.data == nullptr || f.byte_len == 0) return std::nullopt;
    // Four bytes per pixel without row padding: 80 by 48 must be 15360 bytes. Starting from a
    // 64-bit value keeps the product from wrapping in 32 bits.
    EXPECT_EQ(f.byte_len, std::uint64_t{f.width} * f.height * 4);
    return std::vector<std::uint8_t>(f.data, f.data + f.byte_len);
}

TEST(RenderLibrary, APlaySessionThroughTheRegistration) {
    // The session slot behind these functions is shared by the whole process. The empty answers
    // below therefore depend on every test that starts a session also stopping it.
    const GameRenderRegistration& reg = *engine_game_render_entry();
    EXPECT_EQ(reg.abi_version, ENGINE_GAME_RENDER_ABI_VERSION);
    EXPECT_EQ(reg.build_compat_hash, ENGINE_GAME_RENDER_BUILD_COMPAT_HASH);
    EXPECT_EQ(reg.contract_type_hash, ENGINE_GAME_RENDER_CONTRACT_TYPE_HASH);

    // No session yet: every play call answers its empty value.
    EXPECT_EQ(reg.play_step(1).data, nullptr);
    EXPECT_EQ(reg.play_camera().present, 0u);
    EXPECT_EQ(reg.play_entities().data, nullptr);
    EXPECT_EQ(reg.play_pick(1, 1).hit, 0u);

    DataDir data;
    const auto request = GameRenderRequest{3, 96, 64, data.dir.path().string(), "", 0}.encode();
    RawSlice start_slice = slice_of(request);
    // The answer is the step rate, here the scene's `rate_hz` of 60. Zero would mean that no
    // session was started.
    ASSERT_EQ(reg.play_start(&start_slice), 60);

    const PlayCamera camera = reg.play_camera();
    ASSERT_EQ(camera.present, 1u);

    // Zero steps still draw, so this is the world as it was loaded.
    auto first = copied(reg.play_step(0));
    ASSERT_TRUE(first);

    // A frame with input, a size and the camera moved away: a new picture of the new size.
    PlayFrameRequest frame;
    frame.steps = 3;
    frame.width = 80;
    frame.height = 48;
    frame.has_camera = 1;
    // The override takes the camera's values in the order `play_camera` reports them. Index 5 is
    // the distance, so the factor 1.5 below moves the camera back and leaves target, angles and
    // lens alone.
    std::memcpy(frame.camera.data(), camera.values, sizeof camera.values);
    frame.camera[5] *= 1.5f;
    frame.pointer_x = 40;
    frame.pointer_y = 24;
    frame.button_changes = {{1, 1}};
    const auto frame_bytes = frame.encode();
    RawSlice frame_slice = slice_of(frame_bytes);
    const FrameRgba answered = reg.play_frame(&frame_slice);
    EXPECT_EQ(answered.width, 80u);
    EXPECT_EQ(answered.height, 48u);
    ASSERT_TRUE(copied(answered));

    // The own camera is still the game's, three ticks on; the override is not kept.
    const PlayCamera after = reg.play_camera();
    ASSERT_EQ(after.present, 1u);
    // Had the override been kept, the distance would now be 1.5 times the old one.
    EXPECT_EQ(after.values[5], camera.values[5]);

    // The middle of the 80 by 48 frame just drawn, not of the 96 by 64 the session started with.
    // The tile must lie on the 96 by 96 map, so both coordinates stay below 96.
    const PickResult centre = reg.play_pick(40, 24);
    EXPECT_EQ(centre.hit, 1u);
    EXPECT_LT(centre.tile_x, 96u);
    EXPECT_LT(centre.tile_y, 96u);
    EXPECT_EQ(centre.reserved, 0u);

    const RawSlice entities = reg.play_entities();
    ASSERT_NE(entities.data, nullptr);
    // The text has no terminating zero, so its length must be passed along with the pointer.
    const auto report =
        nlohmann::json::parse(std::string(reinterpret_cast<const char*>(entities.data), entities.len));
    ASSERT_TRUE(report.is_array());
    EXPECT_FALSE(report.empty());

    reg.play_stop();
    EXPECT_EQ(reg.play_camera().present, 0u);
    EXPECT_EQ(reg.play_step(1).data, nullptr);
    // The stopped session has let go of the GPU: a tooling render gets a context at once.
    EXPECT_EQ(engine_cli::cmd_tooling::tooling_reply(nullptr, "bench_render", R"({"width":32,"height":32})"),
              std::optional<std::string>(R"({"ok":true})"));
}

TEST(RenderLibrary, RefusedStartsLeaveNoSession) {
    const GameRenderRegistration& reg = *engine_game_render_entry();
    DataDir data;
    const auto good = GameRenderRequest{3, 32, 32, data.dir.path().string(), "", 0}.encode();
    RawSlice good_slice = slice_of(good);
    // Asserted, because the empty camera further down proves something only if a session was
    // really running before the refused start.
    ASSERT_GT(reg.play_start(&good_slice), 0);
    // A name that leaves the base folder ends the old session and starts none.
    const auto escaping = GameRenderRequest{3, 32, 32, data.dir.path().string(), "../x.ron", 0}.encode();
    RawSlice bad_slice = slice_of(escaping);
    EXPECT_EQ(reg.play_start(&bad_slice), 0);
    EXPECT_EQ(reg.play_camera().present, 0u);
    // Fewer than 16 bytes, or none at all: the game's own folder, where a start may fail but
    // never crosses the boundary.
    const std::uint8_t short_bytes[3] = {1, 2, 3};
    // Three bytes are too few for a request. The results of this start and the next are not
    // checked, as they depend on the game's own folder; only returning normally counts.
    RawSlice short_slice{short_bytes, sizeof short_bytes};
    (void)reg.play_start(&short_slice);
    (void)reg.play_start(nullptr);
    // Either of the two starts may have left a session, so the slot is emptied before the last
    // check.
    reg.play_stop();
    RawSlice none{nullptr, 0};
    EXPECT_EQ(reg.play_frame(&none).data, nullptr);
}

TEST(RenderLibrary, AStillFrameOfTheDefaultSceneAtItsOwnSize) {
    const GameRenderRegistration& reg = *engine_game_render_entry();
    DataDir data;
    // Only the folder counts for a still. The size of 7 by 7 and a scene that does not exist in
    // the folder must both be without effect, which the 160 by 100 answer shows.
    const auto request = GameRenderRequest{3, 7, 7, data.dir.path().string(), "ignored.ron", 0}.encode();
    RawSlice slice = slice_of(request);
    const FrameRgba f = reg.render(&slice);
    EXPECT_EQ(f.width, 160u);
    EXPECT_EQ(f.height, 100u);
    auto pixels = copied(f);
    ASSERT_TRUE(pixels);
    // The lit scene with every switch on, and no HUD over it.
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/program/testdata/render_still.png",
                                                    engine_core::Rgba8Image(160, 100, std::move(*pixels)),
                                                    {0.01, 3}));
}

TEST(SceneProfile, AFrameOfTheMatchPhaseByPhase) {
    DataDir data;
    Kalmor game;
    // The inner braces become the JSON array `["nowhere",3]`, while the outer pairs become an
    // object, because each of them starts with a string.
    const std::string args = nlohmann::json{
        {"scene", (data.dir / std::string(DEFAULT_SCENE)).string()},
        {"mods", {"nowhere", 3}},
        {"frame", 2}}.dump();
    // A mod folder that does not exist is refused by the scene's roots.
    const auto refused = engine_cli::cmd_tooling::tooling_reply(&game, "profile_scene", args);
    // A refusal is still a reply, with `ok` set to false; an empty optional would be a different
    // outcome.
    ASSERT_TRUE(refused);
    EXPECT_EQ(nlohmann::json::parse(*refused)["ok"], false) << *refused;

    const auto reply = engine_cli::cmd_tooling::tooling_reply(
        &game, "profile_scene",
        nlohmann::json{{"scene", (data.dir / std::string(DEFAULT_SCENE)).string()}, {"frame", 2}}.dump());
    ASSERT_TRUE(reply);
    // Checked on the raw text because parsing loses the order: `nlohmann::json` keeps its keys
    // sorted. The two key checks below thus show only that nothing sorts before `adapter` or after
    // `width`.
    ASSERT_TRUE(reply->starts_with("{\"ok\":true,\"profile\":{\"adapter\":")) << *reply;
    const auto r = nlohmann::json::parse(*reply);
    const auto& p = r["profile"];
    EXPECT_EQ(p.items().begin().key(), "adapter");
    EXPECT_EQ(std::prev(p.end()).key(), "width");
    EXPECT_EQ(p["width"], 160);
    EXPECT_EQ(p["height"], 100);
    EXPECT_EQ(p["timestamps_available"], false);
    EXPECT_TRUE(
        p["timestamp_note"].get<std::string>().starts_with("die Szene wird ueber den Referenz-Renderpfad"));
    // Only the kind of value is checked, not the checksum itself.
    EXPECT_TRUE(p["checksum"].is_number_unsigned());
    std::vector<std::string> cpu, gpu;
    for (const auto& s : p["cpu_sections"]) {
        cpu.push_back(s["name"]);
        EXPECT_GE(s["milliseconds"].get<double>(), 0.0);
    }
    for (const auto& s : p["gpu_passes"]) {
        gpu.push_back(s["name"]);
        // Without timestamps the passes are still listed by name, but their time is null, not
        // zero.
        EXPECT_TRUE(s["milliseconds"].is_null());
    }
    // An exact list, so a phase that is added, renamed or moved must be changed here too.
    EXPECT_EQ(cpu, (std::vector<std::string>{"world_build", "model_sources", "scene_3d", "gpu_context",
                                             "renderer_init", "terrain_surface", "registry_build",
                                             "instances_resolve", "instanced_resolve", "foliage_resolve",
                                             "shadow_map", "colour_render"}));
    EXPECT_EQ(gpu,
              (std::vector<std::string>{"shadow", "colour", "foliage", "billboards", "bloom", "present"}));
}

TEST(SceneProfile, ASceneWithoutTheGameIsRefusedBeforeAnythingIsDrawn) {
    engine_test_support::TempDir dir("kalmor-profile");
    dir.write("maps/m.map", map_text());
    // A demo scene names no game, which is why the expected message quotes an empty name.
    const auto other = dir.write("other.ron", scene_text("(demo: \"spinning\", seed: 1, rate_hz: 60)"));
    Kalmor game;
    const auto reply = engine_cli::cmd_tooling::tooling_reply(
        &game, "profile_scene", nlohmann::json{{"scene", other.string()}}.dump());
    ASSERT_TRUE(reply);
    const auto r = nlohmann::json::parse(*reply);
    EXPECT_EQ(r["error"]["code"], "GAME_MISSING");
    EXPECT_EQ(r["error"]["message"],
              "die Szene " + other.string() +
                  " nennt das Spiel \"\", und dieses Binaer traegt \"Operation Kalmor 3D\"");
}

}  // namespace
}  // namespace kalmor3d::game
