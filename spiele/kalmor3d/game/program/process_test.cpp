// The `kalmor` program as the editor and a player run it: the catalog forms it answers itself and
// the engine's command line with the game attached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/settings/file.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/game/program/entry.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;

using Args = std::vector<std::string>;

// The program with its standard input read from `input`.
Ran kalmor_with_input(const std::filesystem::path& input, const std::string& args) {
    return run_program("/bin/sh",
                       {"-c", "exec \"$0\" " + args + " < \"$1\"", KALMOR_PROGRAM, input.string()});
}

std::filesystem::path write(const TempDir& dir, std::string_view name, std::string_view text) {
    const auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(CatalogFlag, FirstFlagDecidesAndEveryFlagGoes) {
    struct Case {
        Args args;
        std::optional<std::string> value;
        Args stripped;
    };
    const Case cases[] = {
        {{"kalmor", "check", "--catalog"}, std::nullopt, {"kalmor", "check"}},
        {{"kalmor", "check", "--catalog="}, "", {"kalmor", "check"}},
        {{"kalmor", "check", "--catalog=-"}, "-", {"kalmor", "check"}},
        {{"kalmor", "shot", "--catalog", "a", "--catalog=b"}, "a", {"kalmor", "shot"}},
        {{"kalmor", "shot", "--catalog", "--json", "x"}, "--json", {"kalmor", "shot", "x"}},
        {{"kalmor", "shot", "--scene", "s", "--catalog", "-", "--out", "o", "--json"},
         "-",
         {"kalmor", "shot", "--scene", "s", "--out", "o", "--json"}},
        {{"--catalog=first", "check"}, "first", {"check"}},
        {{"kalmor", "check", "--catalogue", "x"}, std::nullopt, {"kalmor", "check", "--catalogue", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_flag_value(c.args), c.value);
        EXPECT_EQ(strip_catalog_flag(c.args), c.stripped);
    }
}

TEST(KalmorProgram, PrintsTheCatalogSchemaAsItsFirstWord) {
    const Ran schema = run_program(KALMOR_PROGRAM, {"catalog-schema", "--json"});
    EXPECT_EQ(schema.status, 0);
    ASSERT_FALSE(schema.out.empty());
    EXPECT_EQ(schema.out.back(), '\n');
    EXPECT_EQ(std::count(schema.out.begin(), schema.out.end(), '\n'), 1);
    const auto parsed = nlohmann::json::parse(schema.out);
    EXPECT_TRUE(parsed.contains("buildings"));

    const Ran later = run_program(KALMOR_PROGRAM, {"play", "catalog-schema"});
    EXPECT_NE(later.out, schema.out);
    EXPECT_NE(later.status, 0);
}

// The global switches may stand before any subcommand, the catalog forms' words too; in the shot
// form they stay for the engine.
TEST(KalmorProgram, AnswersTheCatalogFormsAfterTheGlobalSwitches) {
    TempDir dir;
    const auto good = write(dir, "good.ron", catalog::shipped_catalog_text());
    const Ran schema = run_program(KALMOR_PROGRAM, {"catalog-schema"});
    const Ran ok = kalmor_with_input(good, "check --catalog -");
    ASSERT_EQ(nlohmann::json::parse(ok.out)["status"], "ok") << ok.out << ok.err;
    struct Case {
        std::string args;
        std::string out;
    };
    const Case cases[] = {
        {"--json catalog-schema", schema.out},
        {"--no-plugins catalog-schema --json", schema.out},
        {"--no-plugins check --catalog -", ok.out},
        {"--json --no-plugins check --catalog=-", ok.out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran ran = kalmor_with_input(good, c.args);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.out, c.out);
    }
    // The shot form reaches the engine's shot, whose --json answer is one JSON object.
    const auto out = dir.path() / "shot.png";
    const Ran shot = kalmor_with_input(good, "--json --no-plugins shot --catalog - --scene " +
                                                 std::string(ENGINE_SOURCE_DIR) +
                                                 "/spiele/kalmor3d/kalmor-match.ron --out " + out.string());
    EXPECT_EQ(shot.status, 0) << shot.out << shot.err;
    EXPECT_EQ(nlohmann::json::parse(shot.out)["status"], "written") << shot.out;
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(KalmorProgram, ChecksACatalogFromStandardInputOrAFile) {
    TempDir dir;
    const auto good = write(dir, "good.ron", catalog::shipped_catalog_text());
    const auto bad = write(dir, "bad.ron", "( entries: [ ( id: \"tank\" ) ] )");
    const auto not_text = write(dir, "binary.ron", "\xff\xfe( entries: [] )");

    const Ran ok = kalmor_with_input(good, "check --catalog - --json");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(nlohmann::json::parse(ok.out)["status"], "ok");
    EXPECT_FALSE(nlohmann::json::parse(ok.out)["canonical"].get<std::string>().empty());

    const Ran refused = kalmor_with_input(bad, "check --catalog=-");
    EXPECT_EQ(refused.status, 0);  // the verdict is the report's
    const auto report = nlohmann::json::parse(refused.out);
    EXPECT_EQ(report["status"], "error");
    EXPECT_TRUE(report["code"].get<std::string>().starts_with("CATALOG_"));

    const Ran unreadable = kalmor_with_input(not_text, "check --catalog -");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "could not read the catalog from stdin\n");

    // A file path; the scene arguments beside it are ignored.
    const Ran from_file =
        run_program(KALMOR_PROGRAM, {"check", "--scene", "nowhere.ron", "--catalog", good.string()});
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.out, ok.out);
}

TEST(KalmorProgram, CatalogFilesThatCannotBeReadAreReportedAsJson) {
    TempDir dir;
    const auto missing = (dir.path() / "missing.ron").string();
    const Ran ran = run_program(KALMOR_PROGRAM, {"check", "--catalog", missing});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out,
              "{\"code\":\"IO_READ_FAILED\",\"file\":null,\"hint\":null,\"line\":null,"
              "\"message\":\"could not read catalog file \\\"" +
                  missing + "\\\": No such file or directory\",\"status\":\"error\"}\n");
    const Ran empty = run_program(KALMOR_PROGRAM, {"check", "--catalog="});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(nlohmann::json::parse(empty.out)["code"], "IO_READ_FAILED");

    const Ran no_value = run_program(KALMOR_PROGRAM, {"check", "--catalog"});
    EXPECT_EQ(no_value.status, 2);
    EXPECT_EQ(no_value.err, "check --catalog needs a path (or - to read the catalog from stdin)\n");
    const Ran shot_no_value = run_program(KALMOR_PROGRAM, {"shot", "--catalog"});
    EXPECT_EQ(shot_no_value.status, 2);
    EXPECT_EQ(shot_no_value.err, "shot --catalog needs a path (or - to read the catalog from stdin)\n");
}

// A catalog path that names no regular file is an unreadable catalog like a missing one: a
// folder, a FIFO without a writer and a device without an end. The program runs with a time
// and memory bound, since a reader that blocks or reads on would never answer.
TEST(KalmorProgram, ACatalogPathThatIsNoFileIsReportedAsJson) {
    TempDir dir;
    const auto fifo = dir.path() / "catalog.ron";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.path().string(), "Is a directory"},
        {fifo.string(), "Invalid argument"},
        {"/dev/zero", "Invalid argument"},
    };
#if defined(__SANITIZE_ADDRESS__)
    const std::string memory_bound;  // the sanitizer's shadow memory needs the address space
#else
    const std::string memory_bound = "ulimit -v 4000000; ";
#endif
    for (const Case& c : cases) {
        for (const std::string form : {"check", "shot"}) {
            SCOPED_TRACE(form + " " + c.path);
            const Ran ran =
                run_program("/bin/sh", {"-c", memory_bound + "exec timeout 20 \"$0\" \"$1\" --catalog \"$2\"",
                                        KALMOR_PROGRAM, form, c.path});
            // No picture without a catalog: the shot form fails, the check answers.
            EXPECT_EQ(ran.status, form == "check" ? 0 : 1) << ran.err;
            EXPECT_EQ(ran.out,
                      "{\"code\":\"IO_READ_FAILED\",\"file\":null,\"hint\":null,\"line\":null,"
                      "\"message\":\"could not read catalog file \\\"" +
                          c.path + "\\\": " + c.reason + "\",\"status\":\"error\"}\n");
        }
    }
}

TEST(KalmorProgram, AShotWithARefusedCatalogMakesNoPictureAndFails) {
    TempDir dir;
    const auto bad = write(dir, "bad.ron", "( entries: [ ( id: \"tank\" ) ] )");
    const auto out = dir.path() / "shot.png";
    const Ran ran = kalmor_with_input(bad, "shot --catalog - --out " + out.string());
    EXPECT_EQ(ran.status, 1);
    const auto report = nlohmann::json::parse(ran.out);
    EXPECT_EQ(report["status"], "error");
    EXPECT_FALSE(std::filesystem::exists(out));

    const Ran missing =
        run_program(KALMOR_PROGRAM, {"shot", "--catalog", (dir.path() / "none.ron").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(nlohmann::json::parse(missing.out)["code"], "IO_READ_FAILED");
}

// The catalog given to a shot, as the editor's scene preview gives it on standard input, is the
// one the drawn match is built with: the shipped text draws the shipped picture, a base of
// another footprint another one.
TEST(KalmorProgram, AShotDrawsTheMatchBuiltWithTheGivenCatalog) {
    TempDir dir;
    const std::string scene =
        std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/game/program/testdata/vorposten.ron";
    const std::string game_folder = std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d";
    std::string small_base(catalog::shipped_catalog_text());
    const std::string footprint =
        "id: \"base\", category: Building, cost: 0, health: 1500,\n            width: 3, height: 3,";
    ASSERT_NE(small_base.find(footprint), std::string::npos);
    small_base.replace(
        small_base.find(footprint), footprint.size(),
        "id: \"base\", category: Building, cost: 0, health: 1500,\n            width: 2, height: 2,");
    const auto shot = [&](std::string_view name, std::string_view text) {
        const auto out = dir.path() / (std::string(name) + ".png");
        const Ran ran = kalmor_with_input(write(dir, std::string(name) + ".ron", text),
                                          "shot --scene " + scene + " --mod " + game_folder +
                                              " --frame 900 --catalog - --out " + out.string());
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        auto image = engine_core::Rgba8Image::load(out);
        EXPECT_TRUE(image) << image.error().to_text();
        return image ? *image : engine_core::Rgba8Image{};
    };
    const engine_core::Rgba8Image shipped = shot("shipped", catalog::shipped_catalog_text());
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/program/testdata/shot_scene3d.png",
                                                    shipped));
    EXPECT_NE(shot("small-base", small_base).pixels, shipped.pixels);
}

TEST(KalmorProgram, EverythingElseIsTheEngineWithTheGame) {
    const Ran help = run_program(KALMOR_PROGRAM, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Operation Kalmor 3D")) << help.out;
    EXPECT_NE(help.out.find("Usage:"), std::string::npos);

    const Ran check = run_program(KALMOR_PROGRAM, {"check"});  // the engine's scene check, unchanged
    EXPECT_NE(check.err.find("--scene <SCENE>"), std::string::npos) << check.err;

    const Ran play =
        run_program(KALMOR_PROGRAM, {"play", "--scene",
                                     std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/scenes/gefecht.ron",
                                     "--ticks", "120"});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_TRUE(play.out.starts_with("played: Operation Kalmor 3D for 120 steps, checksum 0x")) << play.out;
}

// The README's line, run where it says: inside the game project, whose catalogs match its code.
TEST(KalmorProgram, LocCheckInsideTheGameProjectFindsItsCatalogsConsistent) {
    const Ran check = run_program(KALMOR_PROGRAM, {"loc", "check"},
                                  {.cwd = std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "check: all catalogs are consistent\n");
}

// The program in a folder of its own, so its settings file sits there: a hard link where the
// file system allows one (the program is large), else a copy.
struct ProgramCopy {
    TempDir dir{"kalmor-settings", ENGINE_BINARY_DIR};  // /tmp may be mounted noexec
    std::filesystem::path program = dir / "kalmor";
    std::filesystem::path settings = dir / "kalmor-einstellungen.ron";
    ProgramCopy() {
        std::error_code ec;
        std::filesystem::create_hard_link(KALMOR_PROGRAM, program, ec);
        if (ec) std::filesystem::copy_file(KALMOR_PROGRAM, program);
    }
};

TEST(KalmorProgram, TheSettingsFileComesBackClampedAndABrokenOneIsLeftAlone) {
    ProgramCopy p;
    engine_settings::Settings stored;
    stored.controls = kalmor_default_controls();
    stored.controls.rebind("repair", engine_input::Key::letter(U'j'));
    stored.graphics.ui_scale = 7;
    stored.audio.music = 150;
    stored.language = "de";
    write(p.dir, "kalmor-einstellungen.ron", *engine_settings::settings_file_text(stored));

    const Ran help = run_program(p.program, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    auto back = engine_settings::Settings::load(p.settings);
    ASSERT_TRUE(back) << back.error().to_text();
    engine_settings::Settings want = stored;
    want.graphics.ui_scale = 3;
    want.audio.music = 100;
    EXPECT_EQ(*back, want);

    const std::string broken = "Settings(language: \"de\" audio: ())";
    write(p.dir, "kalmor-einstellungen.ron", broken);
    const Ran refused = run_program(p.program, {"--help"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("[SETTINGS_PARSE_FAILED]"), std::string::npos) << refused.err;
    EXPECT_EQ(p.dir.read("kalmor-einstellungen.ron"), broken);
    // The program, its settings file and the lock file its hold of the installation left.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(p.dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".update-lock", "kalmor", "kalmor-einstellungen.ron"}));
}

}  // namespace
}  // namespace kalmor3d::game
