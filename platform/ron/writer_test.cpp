#include "platform/ron/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ron/fixture_records_test.hpp"
#include "platform/ron/messages.hpp"

namespace platform_ron {
namespace {

std::string crlf(std::string lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

fixture::Binding key_binding(std::size_t key, const char* action) {
    fixture::Binding b;
    b.input.variant = 0;
    b.input.key.variant = key;
    b.action = action;
    return b;
}

TEST(RonWriter, DefaultSettingsFileByteForByte) {
    fixture::Settings s;
    s.controls.bindings = {key_binding(0, "menü"),   key_binding(1, "feuern"), key_binding(4, "links"),
                           key_binding(5, "rechts"), key_binding(6, "vor"),    key_binding(7, "zurück")};
    fixture::Binding mouse;
    mouse.input.variant = 1;
    mouse.action = "wählen";
    s.controls.bindings.push_back(mouse);
    const std::string expected = crlf(R"(Settings(
    schema_version: 1,
    graphics: GraphicsSettings(
        width: 1280,
        height: 720,
        fullscreen: false,
        vsync: Fifo,
        frame_limit: None,
        resolution_chosen: false,
        bloom: true,
        lighting: true,
        particle_density: 100,
        ui_scale: 0,
        render_quality: RenderQualitySettings(
            preset: Ultra,
            anti_aliasing: true,
            environment: true,
            ambient_occlusion: true,
            bloom: true,
            tonemap: true,
        ),
    ),
    audio: AudioSettings(
        master: 100,
        music: 50,
        effects: 90,
        speech: 100,
    ),
    camera: CameraSettings(
        edge_scroll_speed: 35,
    ),
    controls: ActionMap(
        bindings: [
            Binding(
                input: Key(Escape),
                action: "menü",
            ),
            Binding(
                input: Key(Space),
                action: "feuern",
            ),
            Binding(
                input: Key(Left),
                action: "links",
            ),
            Binding(
                input: Key(Right),
                action: "rechts",
            ),
            Binding(
                input: Key(Up),
                action: "vor",
            ),
            Binding(
                input: Key(Down),
                action: "zurück",
            ),
            Binding(
                input: MouseButton(Left),
                action: "wählen",
            ),
        ],
    ),
    language: "en",
))");
    const std::string written = fixture::write_settings(s);
    EXPECT_EQ(written, expected);
    auto back = fixture::read_settings(written);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, s);

    // Some with the number; an empty list on the field's line; escapes read back unchanged.
    s.graphics.frame_limit = 144;
    s.controls.bindings = {key_binding(0, "a\"b\\c")};
    s.controls.bindings.clear();
    const std::string empty = fixture::write_settings(s);
    EXPECT_NE(empty.find("\r\n        frame_limit: Some(144),\r\n"), std::string::npos);
    EXPECT_NE(empty.find("\r\n    controls: ActionMap(\r\n        bindings: [],\r\n    ),\r\n"),
              std::string::npos);
    s.controls.bindings = {key_binding(0, "a\"b\\c'")};
    auto again = fixture::read_settings(fixture::write_settings(s));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->controls.bindings[0].action, "a\"b\\c'");
    EXPECT_NE(fixture::write_settings(s).find(R"(action: "a\"b\\c\'",)"), std::string::npos);
}

TEST(RonWriter, BindingFileOfEveryInputKind) {
    auto map = fixture::read_bindings(
        "(bindings: [(input: Key(Letter('a')), action: \"build_radar\"), (input: MouseButton(Right), action: "
        "\"rally\"), (input: GamepadButton(South), action: \"auswahl_stop\"), (input: GamepadAxis(axis: "
        "LeftX, "
        "direction: Negative), action: \"kamera_links\"), (input: Key(Digit(3)), action: \"d\")])");
    ASSERT_TRUE(map) << map.error().to_string();
    Writer w(pretty("\r\n", true));
    fixture::write_action_map(w, *map);
    EXPECT_EQ(*w.finish(), crlf(R"(ActionMap(
    bindings: [
        Binding(
            input: Key(Letter('a')),
            action: "build_radar",
        ),
        Binding(
            input: MouseButton(Right),
            action: "rally",
        ),
        Binding(
            input: GamepadButton(South),
            action: "auswahl_stop",
        ),
        Binding(
            input: GamepadAxis(
                axis: LeftX,
                direction: Negative,
            ),
            action: "kamera_links",
        ),
        Binding(
            input: Key(Digit(3)),
            action: "d",
        ),
    ],
))"));
    Writer empty(pretty("\r\n", true));
    fixture::write_action_map(empty, fixture::ActionMap{});
    EXPECT_EQ(*empty.finish(), "ActionMap(\r\n    bindings: [],\r\n)");
}

TEST(RonWriter, SceneLayoutWithOptionsAndTuples) {
    fixture::Scene s;
    s.format = 1;
    s.name = "duel";
    s.simulation = fixture::Simulation{"skirmish", "", 481516, 60};
    fixture::TerrainView v;
    v.terrain = "maps/duel.map";
    v.tile_size[0] = 64, v.tile_size[1] = 32;
    v.size[0] = 960, v.size[1] = 540;
    v.layers = {0};
    v.background[0] = 18, v.background[1] = 20, v.background[2] = 28;
    s.view = v;
    const std::string expected = crlf(R"(Scene(
    format: 1,
    name: "duel",
    simulation: Some(SimulationSpec(
        demo: "skirmish",
        game: "",
        seed: 481516,
        rate_hz: 60,
    )),
    view: Some(TerrainViewSpec(
        terrain: "maps/duel.map",
        grid_kind: Iso,
        tile_size: (64, 32),
        center_tile: (0, 0),
        size: (960, 540),
        layers: [
            Ground,
        ],
        background: (18, 20, 28),
    )),
))") + "\n";
    const std::string written = fixture::write_scene(s);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(fixture::read_scene(written));

    // The starter form reads into the same scene.
    auto starter = fixture::read_scene(R"(// starter scene
(
    format: 1,
    name: "duel",
    simulation: Some((demo: "skirmish", game: "", seed: 481516, rate_hz: 60)),
    view: Some((
        terrain: "maps/duel.map",
        tile_size: (64, 32),
        center_tile: (0, 0),
        size: (960, 540),
        layers: [Ground],
        background: (18, 20, 28),
    )),
)
)");
    ASSERT_TRUE(starter) << starter.error().to_string();
    EXPECT_EQ(fixture::write_scene(*starter), expected);

    s.simulation.reset();
    s.view.reset();
    EXPECT_EQ(fixture::write_scene(s),
              "Scene(\r\n    format: 1,\r\n    name: \"duel\",\r\n    simulation: None,\r\n"
              "    view: None,\r\n)\n");
}

TEST(RonWriter, NamelessRecordsWithLineFeedsAndEscapedTexts) {
    Writer w(pretty("\n", false));
    w.begin_record("Manifest");
    w.field("engine_version"), w.string("1.0");
    w.field("build_compat_hash"), w.integer(std::uint64_t{18446744073709551615u});
    w.field("files");
    w.begin_list();
    w.begin_record("FileEntry");
    w.field("path"), w.string("a/b.txt");
    w.field("size"), w.integer(3);
    w.end_record();
    w.end_list();
    w.field("pack_entries");
    w.begin_list();
    w.end_list();
    w.field("launcher_config");
    w.begin_some();
    w.string("(\n  name: \"Kalmor\",\tü\n)");
    w.end_some();
    w.field("signature"), w.none();
    w.end_record();
    EXPECT_EQ(*w.finish(), R"x((
    engine_version: "1.0",
    build_compat_hash: 18446744073709551615,
    files: [
        (
            path: "a/b.txt",
            size: 3,
        ),
    ],
    pack_entries: [],
    launcher_config: Some("(\n  name: \"Kalmor\",\tü\n)"),
    signature: None,
))x");
}

TEST(RonWriter, EscapingByCategory) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"zurück wählen", "\"zurück wählen\""},
        {std::string("\0\t\n\r\"'\\", 7), R"("\0\t\n\r\"\'\\")"},
        {"a\u200Bb", R"("a\u{200b}b")"},  // format character
        {"e\u0301", R"("e\u{301}")"},     // combining mark
        {"x\u00A0y", R"("x\u{a0}y")"},    // a space other than the plain one
        {"\u2028", R"("\u{2028}")"},      // line separator
        {"\x7f", R"("\u{7f}")"},
        {"\xff", "\"\uFFFD\""},  // not UTF-8
        {"Ωmega 😀", "\"Ωmega 😀\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_ron_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.written;
        if (c.text != "\xff") {
            auto back = read_document<std::string>(out, [](Reader& r) { return r.read_string(); });
            ASSERT_TRUE(back) << back.error().to_string();
            EXPECT_EQ(*back, c.text);
        }
    }
    std::string ch;
    append_ron_char(ch, U'\'');
    EXPECT_EQ(ch, R"('\'')");
}

TEST(RonWriter, CompactFormOnOneLine) {
    Writer w(compact());
    w.begin_record("PluginManifest");
    w.field("plugins");
    w.begin_list();
    for (const char* id : {"update", "cheat\"box"}) {
        w.begin_record("ManifestEntry");
        w.field("id"), w.string(id);
        w.field("kind"), w.integer(0);
        w.field("version"), w.string("0.1.0");
        w.field("build_compat_hash"), w.integer(std::uint64_t{42});
        w.end_record();
    }
    w.end_list();
    w.end_record();
    EXPECT_EQ(
        *w.finish(),
        R"((plugins: [(id: "update", kind: 0, version: "0.1.0", build_compat_hash: 42), (id: "cheat\"box", kind: 0, version: "0.1.0", build_compat_hash: 42)]))");
}

TEST(RonWriter, MapsOptionalRecordsAndNumbers) {
    Writer w(pretty("\n", true));
    w.begin_record("Node");
    w.field("id"), w.none();
    w.field("repeat");
    w.begin_some();
    w.begin_record("Repeat");
    w.field("source"), w.string("rows");
    w.field("example");
    w.begin_list();
    w.begin_map();
    w.string("name"), w.string("a");
    w.string("score"), w.string("7");
    w.end_map();
    w.end_list();
    w.end_record();
    w.end_some();
    w.field("floats");
    w.begin_tuple();
    w.f32(1.0f), w.f32(0.1f), w.f64(1e-7), w.f64(-2.5), w.f32(NAN), w.f64(-INFINITY);
    w.end_tuple();
    w.field("color"), w.begin_newtype("Color"), w.integer(-3), w.end_newtype();
    w.field("a.b"), w.character(U'ü');
    w.end_record();
    EXPECT_EQ(*w.finish(), R"(Node(
    id: None,
    repeat: Some(Repeat(
        source: "rows",
        example: [
            {
                "name": "a",
                "score": "7",
            },
        ],
    )),
    floats: (1.0, 0.1, 0.0000001, -2.5, NaN, -inf),
    color: Color(-3),
    r#a.b: 'ü',
))");
}

TEST(RonWriter, Failures) {
    Writer deep(pretty("\n", false));
    for (int i = 0; i < 129; ++i) deep.begin_list();
    for (int i = 0; i < 129; ++i) deep.end_list();
    auto d = deep.finish();
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(),
              "Exceeded recursion limit, try increasing `WriterSettings::recursion_limit` of the RON writer");

    Writer shallow(pretty("\n", false));
    for (int i = 0; i < 128; ++i) shallow.begin_list();
    for (int i = 0; i < 128; ++i) shallow.end_list();
    EXPECT_TRUE(shallow.finish());

    Writer bad(pretty("\n", true));
    bad.begin_record("Node");
    bad.field("two words");
    bad.integer(1);
    bad.end_record();
    EXPECT_EQ(bad.finish().error(), "Invalid identifier \"two words\"");
}

}  // namespace
}  // namespace platform_ron
