#include "engine/project/validation.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "build_paths.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_project {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;
using ::testing::HasSubstr;

std::string shipped(std::string_view relative) {
    std::ifstream in(fs::path(ENGINE_SOURCE_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileCategory, ComesFromThePathAlone) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"data/catalog.ron", "catalog"},
        {"data/Catalog.ron", "ron"},
        {"a.map", "map"},
        {"t.csv", "csv"},
        {"notes.txt", "text"},
        {"notes.TXT", "other"},
        {"a.PNG", "other"},
        {"m.glb", "binary"},
        {"x.bin", "binary"},
        {"src/main.rs", "rust"},
        {"README.md", "markdown"},
        {"README", "other"},
        {".env", "other"},
        {"s.wgsl", "wgsl"},
        {"Cargo.toml", "toml"},
        {"a.json", "json"},
        {"de.lang", "lang"},
        {"a.Ron", "other"},
        {"dir.v2/file", "other"},
        {"x.\xff", "other"},
    };
    for (const auto& [path, category] : cases) EXPECT_EQ(category_of(path), category) << path;
    const std::pair<std::string_view, std::string_view> languages[] = {{"a.ron", "rust"},  {"a.wgsl", "rust"},
                                                                       {"a.rs", "rust"},   {"a.json", "json"},
                                                                       {"a.toml", "text"}, {"a", "text"}};
    for (const auto& [path, language] : languages) EXPECT_EQ(language_of(path), language) << path;
}

TEST(FirstStruct, LooksAtTheFirstMeaningfulLine) {
    EXPECT_TRUE(first_struct_is("\r\n  // note\n\t Theme (\n", "Theme"));
    EXPECT_TRUE(first_struct_is("Theme(", "Theme"));
    EXPECT_FALSE(first_struct_is("Theme  (", "Theme"));
    EXPECT_FALSE(first_struct_is("Themes(", "Theme"));
    EXPECT_FALSE(first_struct_is("/* c */ Theme(", "Theme"));
    EXPECT_FALSE(first_struct_is("#![enable(implicit_some)]\nTheme(", "Theme"));
    EXPECT_FALSE(first_struct_is("// only a comment", "Theme"));
}

TEST(Validate, ChecksEachKindWithItsReader) {
    TempDir dir("validate");
    const fs::path nowhere = dir / "new.ron";
    struct Case {
        std::string relative;
        std::string content;
        ValidatedKind kind;
    };
    const Case good[] = {
        {"s.ron", "Scene (format: 1, name: \"s\", simulation: Some((game: \"g\", seed: 1, rate_hz: 60)))",
         ValidatedKind::Scene},
        {"s.ron",
         "// a scene\nScene(format: 1, name: \"s\", simulation: Some((game: \"g\", seed: 1, rate_hz: 60)))",
         ValidatedKind::Scene},
        {"ui/theme.ron", shipped("spiele/kalmor3d/ui/theme.ron"), ValidatedKind::Theme},
        {"ui/pause.ron", shipped("spiele/kalmor3d/ui/pause.ron"), ValidatedKind::Ui},
        {"input/standard.ron", shipped("spiele/kalmor3d/input/standard.ron"), ValidatedKind::Eingabe},
        {"maps/m.map", shipped("spiele/kalmor3d/scenes/maps/kalmor-96x96-2p-seed481516.map"),
         ValidatedKind::Map},
        {"hud.ron", "HudFarben(a: 1)", ValidatedKind::Hud},
        {"biome.ron", "Biome(a: [1, 2])", ValidatedKind::Text},
        {"data.ron", "not ron at all (", ValidatedKind::Text},
        {"attr.ron", "#![enable(implicit_some)]\nScene(broken", ValidatedKind::Text},
        {"empty.ron", "", ValidatedKind::Text},
        {"broken.json", "{", ValidatedKind::Text},
        {"a.rs", "fn (", ValidatedKind::Text},
        {"a.png", "\x89PNG", ValidatedKind::Text},
    };
    for (const Case& c : good) {
        auto r = validate_content(nowhere, c.relative, c.content);
        ASSERT_TRUE(r) << c.relative << ": " << r.error().to_text();
        EXPECT_EQ(*r, c.kind) << c.relative;
    }
    // Each error names the line of the offending token, as the reader's position says, so that
    // the page marks that line.
    struct Bad {
        std::string relative;
        std::string content;
        ErrorCode code;
        std::string message_part;
        std::uint32_t line;
    };
    const Bad bad[] = {
        {"s.ron", "Scene(format: 1)", ErrorCode::SCENE_PARSE_FAILED, "", 1},
        {"t.ron", "Theme(bg: 1)", ErrorCode::THEME_PARSE_FAILED, "", 1},
        {"t.ron", "// colours\nTheme(\n    gap: 4,\n\n    bg: 1,\n)", ErrorCode::THEME_PARSE_FAILED, "", 5},
        {"n.ron", "Node(\n    widget: Nope,\n)", ErrorCode::UI_PARSE_FAILED, "", 2},
        {"i.ron", "ActionMap(\n\n    bindings: 3)", ErrorCode::SETTINGS_PARSE_FAILED,
         "the input map (ActionMap) does not read: ", 3},
        {"h.ron", "HudFarben(\n    a: 1,\n    b: )", ErrorCode::INVALID_ARGUMENT,
         "the HUD colours are not valid RON: ", 3},
        {"k.ron", "Klaenge(\n    a: [1,\n    },\n)", ErrorCode::INVALID_ARGUMENT,
         "the data file is not valid RON: ", 3},
        {"b.ron", "BodenMaterial(", ErrorCode::INVALID_ARGUMENT, "the data file is not valid RON: ", 1},
    };
    for (const Bad& c : bad) {
        auto r = validate_content(nowhere, c.relative, c.content);
        ASSERT_THAT(r, FailsWith(c.code)) << c.relative;
        EXPECT_THAT(r.error().message, HasSubstr(c.message_part));
        EXPECT_EQ(r.error().file, c.relative);
        EXPECT_EQ(r.error().line, c.line) << c.relative << ": " << r.error().message;
        if (c.code != ErrorCode::SCENE_PARSE_FAILED) {
            EXPECT_FALSE(r.error().hint);
        }
    }
}

// The game's own scenes are written without the record name, which the reader accepts: a ".ron"
// file in a folder named "scenes" is checked as a scene as well, unless it names another record.
TEST(Validate, AFileInAScenesFolderIsAScene) {
    TempDir dir("validate");
    const fs::path nowhere = dir / "new.ron";
    const std::string gefecht = shipped("spiele/kalmor3d/scenes/gefecht.ron");
    ASSERT_EQ(gefecht.substr(0, 1), "(");
    EXPECT_EQ(validate_content(nowhere, "spiele/kalmor3d/scenes/gefecht.ron", gefecht), ValidatedKind::Scene);
    EXPECT_EQ(validate_content(nowhere, "scenes/a.ron", gefecht), ValidatedKind::Scene);
    auto broken = validate_content(nowhere, "spiele/kalmor3d/scenes/gefecht.ron", "(format: 1, name: 5)");
    EXPECT_THAT(broken, FailsWith(ErrorCode::SCENE_PARSE_FAILED));
    EXPECT_EQ(broken.error().file, "spiele/kalmor3d/scenes/gefecht.ron");
    EXPECT_THAT(validate_content(nowhere, "scenes/notes.ron", "not a scene"),
                FailsWith(ErrorCode::SCENE_PARSE_FAILED));
    // A named record of another kind keeps its own check; elsewhere an unnamed record stays text.
    EXPECT_EQ(validate_content(nowhere, "scenes/look.ron", shipped("spiele/kalmor3d/ui/theme.ron")),
              ValidatedKind::Theme);
    EXPECT_EQ(validate_content(nowhere, "scenes/notes.txt", "not a scene"), ValidatedKind::Text);
    EXPECT_EQ(validate_content(nowhere, "maps/gefecht.ron", gefecht), ValidatedKind::Text);
    EXPECT_EQ(validate_content(nowhere, "myscenes/gefecht.ron", gefecht), ValidatedKind::Text);
}

TEST(Validate, PassesTheMapReadersRefusalOnUnchanged) {
    const std::string map = shipped("spiele/kalmor3d/scenes/maps/kalmor-96x96-2p-seed481516.map");
    ASSERT_NE(map.find("blueten 803,804,"), std::string::npos);
    // This reader already holds every map to its one text form, so a spelling that differs is
    // refused by the reader, with its own line and hint, before the comparison with the writer.
    std::string unsorted = map;
    unsorted.replace(unsorted.find("blueten 803,804,"), 16, "blueten 804,803,");
    auto r = validate_content("/nowhere/m.map", "maps/m.map", unsorted);
    ASSERT_THAT(r, FailsWith(ErrorCode::MAP_PARSE_FAILED));
    EXPECT_EQ(r.error().file, "maps/m.map");
    EXPECT_EQ(r.error().line, 8u);
    EXPECT_EQ(r.error().hint, "a canonical order means one map has exactly one text form");
    EXPECT_THAT(validate_content("/nowhere/m.map", "maps/m.map", map + "\n"),
                FailsWith(ErrorCode::MAP_PARSE_FAILED));
}

TEST(Validate, ASavedFileKeepsItsKindWhileAnEditBreaksItsFirstLine) {
    TempDir dir("validate");
    const fs::path theme = dir.write("theme.ron", shipped("spiele/kalmor3d/ui/theme.ron"));
    EXPECT_THAT(validate_content(theme, "theme.ron", "Node(widget: Container)"),
                FailsWith(ErrorCode::THEME_PARSE_FAILED));
    EXPECT_THAT(validate_content(theme, "theme.ron", ""), FailsWith(ErrorCode::THEME_PARSE_FAILED));
    EXPECT_EQ(validate_content(dir / "new.ron", "new.ron", ""), ValidatedKind::Text);

    // An input map is recognised from the new text; "Theme(" there counts only when the saved file
    // is a theme too.
    const fs::path input = dir.write("input.ron", shipped("spiele/kalmor3d/input/standard.ron"));
    EXPECT_EQ(validate_content(input, "input.ron", "Theme(broken"), ValidatedKind::Text);

    EXPECT_EQ(validate_on_disk(theme, "theme.ron"), "theme");
    EXPECT_THAT(validate_on_disk(dir / "gone.ron", "gone.ron"),
                FailsWith(ErrorCode::IO_READ_FAILED,
                          "cannot read " + (dir / "gone.ron").string() + ": No such file or directory"));
    EXPECT_FALSE(validate_on_disk(dir / "gone.ron", "gone.ron").error().file);
}

// Runs `call` on a thread of its own; a call still blocked after a few seconds counts as a failure
// and is freed by opening the FIFO's writing end (each blocked reader then sees its end).
template <class Call>
auto within_seconds(const fs::path& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked on the FIFO " << fifo;
        while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return result.get();
}

// The saved file decides the kind, and a FIFO (or any file that is not a regular one) in its
// place blocked the read of it, and with it the validate and file routes, for good.
TEST(Validate, ASavedFileThatIsNoRegularFileIsNotWaitedFor) {
    TempDir dir("validate");
    fs::create_directories(dir / "scenes");
    const fs::path fifo = dir / "scenes/pipe.ron";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string scene =
        "Scene(format: 1, name: \"s\", simulation: Some((game: \"g\", seed: 1, rate_hz: 60)))";
    auto kind = within_seconds(fifo, [&] { return validate_content(fifo, "scenes/pipe.ron", scene); });
    EXPECT_EQ(kind, ValidatedKind::Scene);
    auto on_disk = within_seconds(fifo, [&] { return validate_on_disk(fifo, "scenes/pipe.ron"); });
    EXPECT_THAT(on_disk, FailsWith(ErrorCode::IO_READ_FAILED,
                                   "cannot read " + fifo.string() + ": not a regular file"));

    // A saved file past the text editor's size is not read as the detection text either.
    const fs::path big = dir.write("big.ron", "Theme(\n" + std::string(MAX_TEXT_FILE, ' ') + ")");
    EXPECT_EQ(validate_content(big, "big.ron", "(x: 1)"), ValidatedKind::Text);
    EXPECT_THAT(validate_on_disk(big, "big.ron"), FailsWith(ErrorCode::IO_READ_FAILED));
}

}  // namespace
}  // namespace engine_project
