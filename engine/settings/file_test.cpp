/*
 * Pins the settings file down from both sides: the exact bytes the writer produces, and the
 * values, messages and positions the reader gives back. The text tests pass settings_file_text and
 * read_settings_text to each other without touching the disk, while the load and save tests use
 * real files, in a TempDir or, in one test, beside the test program. Expected errors are compared
 * as whole strings or by their start, so rewording a message breaks a test here. The last test
 * covers how a quality preset and its five switches determine each other.
 */
#include "engine/settings/file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/input/names.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_settings {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_input::Key;

// Joins the lines with CR LF but ends the text with a lone line feed, as the writer does:
// crlf({"a", "b"}) gives "a\r\nb\n".
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) {
        // The first line is recognised by out still being empty, so a list has to start with a
        // non-empty line to get its first break.
        if (!out.empty()) out += "\r\n";
        out += l;
    }
    return out + "\n";
}

using engine_test_support::TempDir;

// Binary mode writes the bytes unchanged. The temporary stream is closed at the end of the
// statement, so the content is in the file before the caller goes on to load it.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Binary mode keeps the CR LF pairs as they are on disk, which the comparison with
// settings_file_text depends on. A file that cannot be opened yields an empty string, not an
// error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The full literal fixes field order, indentation, trailing commas and default values at once, so
// a new field or a changed default has to be entered here as well.
TEST(SettingsFile, DefaultsAreWrittenInTheFixedLayout) {
    const std::string expected = crlf({
        "Settings(",
        "    schema_version: 1,",
        "    graphics: GraphicsSettings(",
        "        width: 1280,",
        "        height: 720,",
        "        fullscreen: false,",
        "        vsync: Fifo,",
        "        frame_limit: None,",
        "        resolution_chosen: false,",
        "        bloom: true,",
        "        lighting: true,",
        "        particle_density: 100,",
        "        ui_scale: 0,",
        "        render_quality: RenderQualitySettings(",
        "            preset: Ultra,",
        "            anti_aliasing: true,",
        "            environment: true,",
        "            ambient_occlusion: true,",
        "            bloom: true,",
        "            tonemap: true,",
        "        ),",
        "    ),",
        "    audio: AudioSettings(",
        "        master: 100,",
        "        music: 50,",
        "        effects: 90,",
        "        speech: 100,",
        "    ),",
        "    camera: CameraSettings(",
        "        edge_scroll_speed: 35,",
        "    ),",
        "    controls: ActionMap(",
        "        bindings: [",
        "            Binding(",
        "                input: Key(Escape),",
        "                action: \"menü\",",
        "            ),",
        "            Binding(",
        "                input: Key(Space),",
        "                action: \"feuern\",",
        "            ),",
        "            Binding(",
        "                input: Key(Left),",
        "                action: \"links\",",
        "            ),",
        "            Binding(",
        "                input: Key(Right),",
        "                action: \"rechts\",",
        "            ),",
        "            Binding(",
        "                input: Key(Up),",
        "                action: \"vor\",",
        "            ),",
        "            Binding(",
        "                input: Key(Down),",
        "                action: \"zurück\",",
        "            ),",
        "            Binding(",
        "                input: MouseButton(Left),",
        "                action: \"wählen\",",
        "            ),",
        "        ],",
        "    ),",
        "    language: \"en\",",
        ")",
    });
    auto text = settings_file_text(Settings{});
    // A failed ASSERT leaves the test function, so the result is dereferenced below only when it
    // holds a value; EXPECT would carry on into an empty one.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, expected);
    auto back = read_settings_text(*text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, Settings{});
}

// The values differ from the defaults on purpose: a field the writer dropped would otherwise come
// back right through its default.
TEST(SettingsFile, WrittenValuesReadBackUnchanged) {
    Settings s;
    s.schema_version = 0;
    s.graphics.frame_limit = 144;
    s.graphics.vsync = VsyncSetting::Immediate;
    // Sets the preset and its switches together. Medium turns environment and tonemap on and the
    // other three off, so both true and false make the round trip.
    s.graphics.render_quality.apply_preset(QualityPreset::Medium);
    s.audio.master = 200;
    s.controls.bindings.clear();
    // The action holds characters that need care inside a quoted string: double quotes, a
    // backslash, single quotes and a tab.
    s.controls.bind(Key::letter(U'q'), "sag \"hallo\" \\ 'du'\t");
    s.controls.bind(
        engine_input::AxisInput{engine_input::GamepadAxis::RightY, engine_input::AxisDirection::Positive},
        "zoom");
    // A line feed inside a value must come back as a lone line feed, although the layout itself
    // breaks lines with CR LF.
    s.language = "de\n";
    auto text = settings_file_text(s);
    ASSERT_TRUE(text);
    // The search string includes the indentation and the CR LF, so it also checks the depth: eight
    // spaces for a field two records deep.
    EXPECT_NE(text->find("        frame_limit: Some(144),\r\n"), std::string::npos);
    EXPECT_NE(text->find("                input: Key(Letter('q')),\r\n"), std::string::npos);
    // An axis input is broken over several lines, where a key such as Key(Letter('q')) stays on
    // one.
    EXPECT_NE(text->find("GamepadAxis(\r\n"), std::string::npos);
    auto back = read_settings_text(*text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, s);

    s.controls.bindings.clear();
    text = settings_file_text(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\r\n        bindings: [],\r\n"), std::string::npos);
}

// The expected values start from the defaults and change at most two fields, so comparing whole
// records also shows that no other field moved.
TEST(SettingsFile, ReaderDefaultsAndKeepsValuesAsRead) {
    struct Case {
        const char* text;
        Settings expected;
    };
    Settings lang;
    lang.language = "fr";
    Settings quality;
    quality.graphics.render_quality.anti_aliasing = false;  // the preset stays Ultra
    Settings audio;
    // A zero in the text has to be told apart from a missing field, which would give the default
    // of 50.
    audio.audio.music = 0;
    Settings wide;
    // 255 is the largest value an 8-bit field holds, and 200 is twice the default master volume.
    // Both come back as read, so the reader does not clamp.
    wide.graphics.particle_density = 255;
    wide.audio.master = 200;
    Settings limit;
    limit.graphics.frame_limit = 60;
    Settings zero;
    zero.schema_version = 0;
    // Record names may be left out at any level, and unknown fields such as gamma and extra are
    // skipped. The last case has bloom in both graphics and render_quality: duplicates are judged
    // per record, so this is not one.
    const Case cases[] = {
        {"()", Settings{}},
        {"Settings()", Settings{}},
        {"// nothing but defaults\nSettings(graphics: (), audio: AudioSettings(), camera: (),)", Settings{}},
        {"Settings(language: \"fr\")", lang},
        {"(graphics: (render_quality: (anti_aliasing: false)))", quality},
        {"(audio: (music: 0))", audio},
        {"(graphics: (particle_density: 255, gamma: [1, 2, (3)]), audio: (master: 200))", wide},
        {"(graphics: (frame_limit: Some(60)))", limit},
        {"#![enable(implicit_some)]\n(graphics: (frame_limit: 60))", limit},
        {"(schema_version: 0, extra: Foo(bar: 1))", zero},
        {"(graphics: (bloom: true, render_quality: (bloom: true)))", Settings{}},
    };
    for (const Case& c : cases) {
        auto s = read_settings_text(c.text);
        ASSERT_TRUE(s) << c.text << ": " << s.error().to_string();
        EXPECT_EQ(*s, c.expected) << c.text;
    }
}

// Compares message() alone, without the position that to_string() puts in front of it.
TEST(SettingsFile, ReaderMessagesAreExact) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The large numbers sit just past the limit: 4294967296 is one more than a 32-bit unsigned
    // field holds, 256 one more than an 8-bit one. In the last case gamma is unknown and would be
    // skipped, but its value still has to be well formed, so the list closed by a parenthesis
    // fails.
    const Case cases[] = {
        {"", "Expected opening `(` for struct `Settings`"},
        {"5", "Expected opening `(` for struct `Settings`"},
        {"[]", "Expected opening `(` for struct `Settings`"},
        {"Probe(schema_version: 1)", "Expected struct `Settings` but found `Probe`"},
        {"(graphics: AudioSettings())", "Expected struct `GraphicsSettings` but found `AudioSettings`"},
        {"(graphics: 5)", "Expected opening `(` for struct `GraphicsSettings`"},
        {"(\"language\": \"en\")", "Expected identifier"},
        {"(language \"en\")", "Expected colon"},
        {"(audio: (master: 1 music: 2))", "Expected comma"},
        {"(language: \"en\"", "Expected comma"},
        {"(language: \"en\", language: \"de\")", "Unexpected duplicate field named `language` in `Settings`"},
        {"(graphics: (bloom: true, bloom: false))",
         "Unexpected duplicate field named `bloom` in `GraphicsSettings`"},
        {"() x", "Non-whitespace trailing characters"},
        {"(", "Unexpected end of RON"},
        {"(schema_version: \"1\")", "Expected integer"},
        {"(schema_version: 4294967296)", "Integer is out of bounds"},
        {"(language: 5)", "Expected string"},
        {"() /* open", "Unclosed block comment"},
        {"#![enable(no_such_thing)]\n()", "No RON extension named `no_such_thing`"},
        {"(graphics: (vsync: fifo))",
         "Unexpected variant named `fifo` in enum `VsyncSetting`, expected one of `Fifo`, `Mailbox`, or "
         "`Immediate` instead"},
        {"(graphics: (render_quality: (preset: Best)))",
         "Unexpected variant named `Best` in enum `QualityPreset`, expected one of `Low`, `Medium`, `High`, "
         "`Ultra`, or `Custom` instead"},
        {"(graphics: (vsync: 0))",
         "Found invalid std identifier \"0\", try the raw identifier `r#0` instead"},
        {"(graphics: (vsync: \"Fifo\"))", "Expected identifier"},
        {"(graphics: (fullscreen: 1))", "Expected boolean"},
        {"(graphics: (width: \"wide\"))", "Expected integer"},
        {"(graphics: (particle_density: 256))", "Integer is out of bounds"},
        {"(graphics: (width: -1))", "Integer is out of bounds"},
        {"(graphics: (frame_limit: 60))", "Expected option"},
        {"(graphics: (gamma: [1, 2)))", "Expected comma"},
    };
    for (const Case& c : cases) {
        auto s = read_settings_text(c.text);
        ASSERT_FALSE(s) << c.text;
        EXPECT_EQ(s.error().message(), c.message) << c.text;
    }
}

TEST(SettingsFile, HandWrittenTextsRead) {
    // Only the parentheses, with or without the name, and fields in any order.
    auto a = read_settings_text("()");
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_EQ(*a, Settings{});
    // Blanks between the name and the parenthesis are allowed, and so is a comma after the last
    // field.
    auto b = read_settings_text("Settings ( language: \"de\", )");
    ASSERT_TRUE(b) << b.error().to_string();
    EXPECT_EQ(b->language, "de");

    // Nested records, options, enums, comments of both kinds, skipped fields of any shape.
    auto c = read_settings_text(R"(// settings
/* block /* nested */ comment */
Settings(
    graphics: (
        gamma: [1, (2, "x"), { "k": Some(r#"raw"#) }],
        render_quality: RenderQualitySettings(anti_aliasing: false),
        frame_limit: Some(60),
        vsync: r#Mailbox,
        particle_density: 255,
    ),
    audio: AudioSettings(music: 0),
    camera: (edge_scroll_speed: 0x10),
    schema_version: 0,
)
// trailing comment)");
    // Success here means that the comment nesting was counted and that gamma was skipped as a
    // structure: its list, tuple, map and raw string contain commas and brackets, so looking for
    // the next comma would not do.
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(c->schema_version, 0u);
    EXPECT_EQ(c->graphics.frame_limit, std::optional<std::uint32_t>(60));
    // r#Mailbox is the raw identifier form in RON and names the same variant as Mailbox.
    EXPECT_EQ(c->graphics.vsync, VsyncSetting::Mailbox);
    EXPECT_EQ(c->graphics.particle_density, 255);
    EXPECT_FALSE(c->graphics.render_quality.anti_aliasing);
    // The text does not mention tonemap; a nested record fills its missing fields from its own
    // defaults.
    EXPECT_TRUE(c->graphics.render_quality.tonemap);
    // Reading does not bring the preset into line with the switches. sync_preset would turn this
    // record into Custom, because anti_aliasing is off while the other four are on.
    EXPECT_EQ(c->graphics.render_quality.preset, QualityPreset::Ultra);
    // The initialiser order is master, music, effects, speech, and music is the one value taken
    // from the text.
    EXPECT_EQ(c->audio, (AudioSettings{100, 0, 90, 100}));
    EXPECT_EQ(c->camera.edge_scroll_speed, 16u);

    // A bare number for an option only with implicit Some switched on by the text.
    auto d = read_settings_text("#![enable(implicit_some)]\n(graphics: (frame_limit: 30))");
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->graphics.frame_limit, std::optional<std::uint32_t>(30));
}

TEST(SettingsFile, ReaderErrorsCarryTheirPositions) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    // Positions are line:column, counted from 1, and the end of a range is exclusive: Setings
    // fills columns 1 to 7 and is reported as 1:1-1:8. Blanks before a value belong to its range,
    // so for the version that is too big it starts at the space in column 17, and the digits end
    // in column 27, giving 1:17-1:28.
    const Case cases[] = {
        {"empty", "", "1:1: Expected opening `(` for struct `Settings`"},
        {"a number", "5", "1:1: Expected opening `(` for struct `Settings`"},
        {"only comments", "// nothing\n", "1:1-2:1: Expected opening `(` for struct `Settings`"},
        {"other name", "Setings()", "1:1-1:8: Expected struct `Settings` but found `Setings`"},
        {"ends after (", "(", "1:2: Unexpected end of RON"},
        {"ends after comma", "(language: \"x\",", "1:16: Unexpected end of RON"},
        {"ends after value", "(language: \"x\"", "1:15: Expected comma"},
        {"quoted name", "(\"language\": \"x\")", "1:2: Expected identifier"},
        {"no colon", "(language \"x\")", "1:10-1:11: Expected colon"},
        {"no comma", "(schema_version: 1 language: \"x\")", "1:19-1:20: Expected comma"},
        {"duplicate", "(language: \"de\", language: \"fr\")",
         "1:17-1:26: Unexpected duplicate field named `language` in `Settings`"},
        {"trailing", "() x", "1:3-1:4: Non-whitespace trailing characters"},
        {"second record", "()\n()", "1:3-2:1: Non-whitespace trailing characters"},
        {"text not string", "(language: 5)", "1:11-1:12: Expected string"},
        {"bare word not string", "(language: en)", "1:11-1:12: Expected string"},
        {"version as text", "(schema_version: \"1\")", "1:17-1:18: Expected integer"},
        {"version too big", "(schema_version: 4294967296)", "1:17-1:28: Integer is out of bounds"},
        {"bad digit", "(schema_version: 1e5)", "1:17-1:19: Invalid digit 'e' for base 10 integers"},
        {"unclosed comment", "/* open", "1:1-1:8: Unclosed block comment"},
        {"unknown extension", "#![enable(nope)]\n()", "1:11-1:15: No RON extension named `nope`"},
        {"bad attribute", "#[enable(implicit_some)]\n()", "1:2: Expected an `#![enable(...)]` attribute"},
        {"skipped value malformed", "(extra: [1 2])", "1:11-1:12: Expected comma"},
        {"unexpected char", "(extra: @)", "1:8-1:9: Unexpected char '@'"},
        {"unclosed string", "(language: \"x)", "1:11-1:13: Expected end of string"},
        {"bad escape", "(language: \"\\q\")", "1:11-1:15: Unknown escape character"},
        // Nested records word their own failures.
        {"record number", "(graphics: 5)", "1:11-1:12: Expected opening `(` for struct `GraphicsSettings`"},
        {"nested other name", "(graphics: AudioSettings())",
         "1:11-1:25: Expected struct `GraphicsSettings` but found `AudioSettings`"},
        {"unknown variant", "(graphics: GraphicsSettings(vsync: fifo))",
         "1:35-1:40: Unexpected variant named `fifo` in enum `VsyncSetting`, expected one of `Fifo`, "
         "`Mailbox`, or `Immediate` instead"},
        {"variant as number", "(graphics: (vsync: 0))",
         "1:19-1:20: Found invalid std identifier \"0\", try the raw identifier `r#0` instead"},
        {"variant as text", "(graphics: (vsync: \"Fifo\"))", "1:19-1:20: Expected identifier"},
        {"preset unknown", "(graphics: (render_quality: (preset: Best)))",
         "1:37-1:42: Unexpected variant named `Best` in enum `QualityPreset`, expected one of `Low`, "
         "`Medium`, `High`, `Ultra`, or `Custom` instead"},
        {"bare limit", "(graphics: (frame_limit: 60))", "1:25-1:26: Expected option"},
        {"flag", "(graphics: (bloom: 1))", "1:19-1:20: Expected boolean"},
        {"duplicate nested", "(graphics: (bloom: true, bloom: false))",
         "1:25-1:31: Unexpected duplicate field named `bloom` in `GraphicsSettings`"},
        {"u8 too big", "(graphics: (particle_density: 256))", "1:30-1:34: Integer is out of bounds"},
        {"negative", "(graphics: (width: -1))", "1:19-1:22: Integer is out of bounds"},
    };
    for (const Case& c : cases) {
        auto s = read_settings_text(c.text);
        ASSERT_FALSE(s) << c.what;
        // The label names the row in the failure output, since the text itself may be empty or run
        // over several lines.
        EXPECT_EQ(s.error().to_string(), c.error) << c.what;
    }
}

TEST(SettingsFile, WriterEscapesTextsAndLaysOutEmptyLists) {
    Settings s;
    s.graphics.frame_limit = 144;
    s.controls.bindings.clear();
    auto empty = settings_file_text(s);
    ASSERT_TRUE(empty);
    EXPECT_NE(empty->find("\r\n        frame_limit: Some(144),\r\n"), std::string::npos);
    EXPECT_NE(empty->find("\r\n    controls: ActionMap(\r\n        bindings: [],\r\n    ),\r\n"),
              std::string::npos);

    // The list was cleared above, so this becomes bindings[0]. Its action a"b\c' is written as
    // a\"b\\c\', with the single quote escaped too, although the string is delimited by double
    // quotes.
    s.controls.bind(Key(Key::Kind::Escape), "a\"b\\c'");
    auto text = settings_file_text(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"(action: "a\"b\\c\'",)"), std::string::npos) << *text;
    auto back = read_settings_text(*text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(back->controls.bindings[0].action, "a\"b\\c'");
}

TEST(SettingsFile, ProbeFindsTheVersionOfWellFormedText) {
    // The version is found although graphics: 5 cannot be read as a Settings record. This lets
    // load name a newer engine as the cause when a file's layout has changed, instead of reporting
    // a parse error.
    EXPECT_EQ(schema_version_of("Settings(schema_version: 2, graphics: 5)"), 2u);
    EXPECT_EQ(schema_version_of("(graphics: [1], schema_version: 3)"), 3u);
    // A record without the field counts as version 1, while a text that is no record at all gives
    // nothing.
    EXPECT_EQ(schema_version_of("()"), 1u);
    EXPECT_EQ(schema_version_of(""), std::nullopt);
    EXPECT_EQ(schema_version_of("Probe(schema_version: 2)"), std::nullopt);
    // The text has to be well formed to its end: the missing value after graphics spoils the
    // result even though the version stands before it.
    EXPECT_EQ(schema_version_of("(schema_version: 2, graphics: )"), std::nullopt);
}

TEST(SettingsFile, LoadResults) {
    TempDir dir("settings");
    const fs::path p = dir.path() / "spiel-einstellungen.ron";
    const std::string ps = p.string();
    const std::string parse_hint = "delete the file to fall back to the defaults, or fix the RON by hand";
    const std::string newer_hint = "update the engine, or delete the file to fall back to the defaults";
    struct Case {
        std::string content;
        ErrorCode code;
        std::string message;
        std::optional<std::string> hint;
    };
    // Syntax errors and newer versions share SETTINGS_PARSE_FAILED and differ in message and hint.
    // Bytes that are not valid UTF-8 count as a read failure instead and carry no hint.
    const Case cases[] = {
        {"", ErrorCode::SETTINGS_PARSE_FAILED,
         "cannot read the settings file " + ps + ": 1:1: Expected opening `(` for struct `Settings`",
         parse_hint},
        {"// only a comment\n", ErrorCode::SETTINGS_PARSE_FAILED,
         "cannot read the settings file " + ps + ": 1:1-2:1: Expected opening `(` for struct `Settings`",
         parse_hint},
        {"Settings(schema_version: 2, graphics: 5)", ErrorCode::SETTINGS_PARSE_FAILED,
         "the settings file " + ps + " was written by a newer engine (schema version 2, this engine reads 1)",
         newer_hint},
        {"(schema_version: 2, graphics: 5)", ErrorCode::SETTINGS_PARSE_FAILED,
         "the settings file " + ps + " was written by a newer engine (schema version 2, this engine reads 1)",
         newer_hint},
        {"Settings(schema_version: 7)", ErrorCode::SETTINGS_PARSE_FAILED,
         "the settings file " + ps + " was written by a newer engine (schema version 7, this engine reads 1)",
         newer_hint},
        {"(language: \"\xff\")", ErrorCode::IO_READ_FAILED,
         "cannot read the settings file " + ps + ": stream did not contain valid UTF-8", std::nullopt},
    };
    for (const Case& c : cases) {
        write_file(p, c.content);
        auto s = Settings::load(p);
        ASSERT_FALSE(s) << c.content;
        EXPECT_EQ(s.error().code, c.code) << c.content;
        EXPECT_EQ(s.error().message, c.message) << c.content;
        EXPECT_EQ(s.error().hint, c.hint) << c.content;
        EXPECT_FALSE(s.error().file);
    }

    // The wrong record name makes schema_version_of give nothing, so the 2 in this text does not
    // lead to the newer-engine message; the reader's own error is reported.
    write_file(p, "Probe(schema_version: 2)");
    auto probe = Settings::load(p);
    ASSERT_FALSE(probe);
    EXPECT_EQ(probe.error().message, "cannot read the settings file " + ps +
                                         ": 1:1-1:6: Expected struct `Settings` but found `Probe`");

    auto missing = Settings::load(dir.path() / "nope.ron");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Settings{});

    // Something exists at this path, so it is not the missing-file case that gives the defaults,
    // but a read failure.
    auto folder = Settings::load(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, ErrorCode::IO_READ_FAILED);

    // One input bound twice keeps the action that sorts first; the list comes back sorted.
    write_file(
        p,
        "(controls: (bindings: [(input: Key(Up), action: \"vor\"), (input: Key(Space), action: \"x\"), "
        "(input: Key(Up), action: \"feuern\")]))");
    // Up is bound to "vor" and "feuern", and "feuern" sorts first, so it stays. Space then comes
    // before Up in the sorted list, which gives "x" followed by "feuern".
    auto dup = Settings::load(p);
    ASSERT_TRUE(dup) << dup.error().to_text();
    ASSERT_EQ(dup->controls.bindings.size(), 2u);
    EXPECT_EQ(dup->controls.bindings[0].action, "x");
    EXPECT_EQ(dup->controls.bindings[1].action, "feuern");
}

TEST(SettingsFile, SaveCreatesFoldersAndLeavesOnlyTheFile) {
    TempDir dir("settings");
    const fs::path p = dir.path() / "a" / "b" / "spiel-einstellungen.ron";
    Settings s;
    s.language = "zurück";
    ASSERT_TRUE(s.save(p));
    ASSERT_TRUE(s.save(p));  // replacing an existing file
    auto text = read_file(p);
    // The file has to hold the writer's text byte for byte, with nothing added or converted by
    // save.
    EXPECT_EQ(text, *settings_file_text(s));
    // A count of 1 shows that the temporary file written beside the target is gone after both
    // saves.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
    auto back = Settings::load(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);

    // A folder where the file belongs cannot be replaced; nothing is left behind.
    const fs::path blocked = dir.path() / "blocked";
    fs::create_directories(blocked / "inner");
    auto r = s.save(blocked);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ErrorCode::IO_WRITE_FAILED);
    // rfind with position 0 tests for a prefix. The reason after the colon is deliberately not
    // compared, only printed on failure.
    EXPECT_EQ(r.error().message.rfind("cannot write " + blocked.string() + ": ", 0), 0u) << r.error().message;
    // The two entries are "a" from the saves above and "blocked"; a third would be a leftover
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A regular file cannot have folders below it, so save fails while creating them, and the
    // message names the parent folder instead of the settings file.
    write_file(dir.path() / "file", "x");
    auto parent = s.save(dir.path() / "file" / "sub" / "s.ron");
    ASSERT_FALSE(parent);
    EXPECT_EQ(parent.error().message.rfind(
                  "cannot create " + (dir.path() / "file" / "sub").string() + " for the settings: ", 0),
              0u)
        << parent.error().message;
}

TEST(SettingsFile, PathBesideTheExecutable) {
    EXPECT_EQ(settings_path_for_executable("/opt/spiel/kalmor"),
              fs::path("/opt/spiel/kalmor-einstellungen.ron"));
    // Only the last extension is dropped, so the stem of a.b.exe is a.b.
    EXPECT_EQ(settings_path_for_executable("/opt/a.b.exe"), fs::path("/opt/a.b-einstellungen.ron"));
    // The byte \xff is not valid UTF-8 and becomes the replacement character U+FFFD, which is ef
    // bf bd in UTF-8.
    EXPECT_EQ(settings_path_for_executable("/opt/k\xff"), fs::path("/opt/k\xef\xbf\xbd-einstellungen.ron"));
    // A bare name has no folder and "/" has no stem. Both give nothing, so no path relative to the
    // current folder is made up.
    EXPECT_EQ(settings_path_for_executable("kalmor"), std::nullopt);
    EXPECT_EQ(settings_path_for_executable("/"), std::nullopt);
    auto own = settings_path_beside_executable();
    ASSERT_TRUE(own);
    // This is the name of the test program itself, so renaming that executable means changing this
    // string.
    EXPECT_EQ(own->filename(), "engine_settings_tests-einstellungen.ron");
}

// The file beside this test program: none there gives the defaults, one there is read, a broken
// one fails as `load` words it.
TEST(SettingsFile, LoadBesideTheExecutableReadsTheFileThere) {
    const auto path = settings_path_beside_executable();
    ASSERT_TRUE(path);
    // Deletes the file when the test ends, also when an ASSERT returns early, so it has to be set
    // up before the first write. The error_code overload keeps the destructor from throwing if the
    // removal fails.
    struct Removed {
        fs::path p;
        ~Removed() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } removed{*path};
    std::error_code ec;
    // Clears a file left by an interrupted run, which the first load would otherwise read instead
    // of giving the defaults.
    fs::remove(*path, ec);

    auto none = Settings::load_beside_executable();
    ASSERT_TRUE(none) << none.error().to_text();
    EXPECT_EQ(*none, Settings{});

    // "xx" differs from the default "en", so finding it proves that the file was read.
    write_file(*path, "(language: \"xx\")");
    auto read = Settings::load_beside_executable();
    ASSERT_TRUE(read) << read.error().to_text();
    EXPECT_EQ(read->language, "xx");

    // Opening for writing truncates, so the earlier text is gone. An empty file is a parse error,
    // unlike a missing one.
    write_file(*path, "");
    auto broken = Settings::load_beside_executable();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, ErrorCode::SETTINGS_PARSE_FAILED);
    EXPECT_EQ(broken.error().message, "cannot read the settings file " + path->string() +
                                          ": 1:1: Expected opening `(` for struct `Settings`");
}

TEST(RenderQuality, PresetsAndSwitchesFollowEachOther) {
    struct Row {
        QualityPreset preset;
        bool aa, env, ao, bloom, tone;
    };
    // The columns follow the member order after preset. Going down, a row keeps the switches of
    // the one above and adds its own: Medium environment and tonemap, High anti_aliasing and
    // bloom, Ultra ambient_occlusion.
    const Row rows[] = {
        {QualityPreset::Low, false, false, false, false, false},
        {QualityPreset::Medium, false, true, false, false, true},
        {QualityPreset::High, true, true, false, true, true},
        {QualityPreset::Ultra, true, true, true, true, true},
    };
    for (const Row& row : rows) {
        RenderQualitySettings q;
        q.apply_preset(row.preset);
        EXPECT_EQ(q, (RenderQualitySettings{row.preset, row.aa, row.env, row.ao, row.bloom, row.tone}));
        // Overwriting the preset forces sync_preset to work it out from the switches; otherwise a
        // version that did nothing would pass.
        q.preset = QualityPreset::Custom;
        q.sync_preset();
        EXPECT_EQ(q.preset, row.preset);
    }
    // Every other combination of the switches is Custom.
    int custom = 0;
    // Five switches give 32 combinations, and four of them are presets: bits 0 is Low, 18 Medium,
    // 27 High and 31 Ultra. The other 28 must be Custom.
    for (int bits = 0; bits < 32; ++bits) {
        RenderQualitySettings q{QualityPreset::Low, (bits & 1) != 0, (bits & 2) != 0,
                                (bits & 4) != 0,    (bits & 8) != 0, (bits & 16) != 0};
        q.sync_preset();
        custom += q.preset == QualityPreset::Custom;
    }
    EXPECT_EQ(custom, 28);

    RenderQualitySettings q;
    // Applying Custom turns all five switches on, which is the pattern of Ultra, so the next
    // sync_preset replaces Custom with Ultra.
    q.apply_preset(QualityPreset::Custom);
    EXPECT_EQ(q, (RenderQualitySettings{QualityPreset::Custom, true, true, true, true, true}));
    q.sync_preset();
    EXPECT_EQ(q.preset, QualityPreset::Ultra);

    q.apply_preset(QualityPreset::High);
    // High without bloom matches none of the four rows, hence Custom.
    q.bloom = false;
    q.sync_preset();
    EXPECT_EQ(q.preset, QualityPreset::Custom);
}

}  // namespace
}  // namespace engine_settings
