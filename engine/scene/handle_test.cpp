/*
 * Checks scene loading and reloading against real files in a temporary directory that holds a base
 * root and two mod roots. Helpers produce map and scene texts, the fixture writes them, and the
 * tests go through load, load_scene_only or SceneHandle and compare paths, terrain sizes and error
 * details. The reload test is one long sequence on a single handle, so its steps build on the
 * files and fingerprint left by the earlier ones. The hint test stands apart and opens a scene
 * from the source tree.
 */
#include "engine/scene/handle.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_scene {
namespace {

using engine_test_support::AtLine;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using engine_test_support::HasNoLine;
using engine_test_support::InFile;
using engine_test_support::TempDir;
using ::testing::AllOf;

using engine_core::ErrorCode;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// An all-earth map of the given size in the text map form.
std::string map_text(std::uint32_t width, std::uint32_t height) {
    std::string out = "# operation-kalmor kartenformat v1\nbreite " + std::to_string(width) + "\nhoehe " +
                      std::to_string(height) + "\nspieler 1\nstartwert 0\nstartplaetze 0\nblueten 1\nboden\n";
    // One '0' per tile. A 4x4 map has four rows of 0000 in each of its two grids, so both grids
    // match the size in the header.
    const std::string row = std::string(width, '0') + "\n";
    for (std::uint32_t y = 0; y < height; ++y) out += row;
    out += "kalmor\n";
    for (std::uint32_t y = 0; y < height; ++y) out += row;
    return out;
}

// Only the x of the centre tile varies; y stays 0. The default lies on the maps used here, while 4
// is the first column outside a map four tiles wide.
std::string scene_text(const std::string& name, const std::string& terrain, std::uint32_t centre = 0) {
    return "(format: 1, name: \"" + name + "\", view: Some((terrain: \"" + terrain +
           "\", tile_size: (64, 32), center_tile: (" + std::to_string(centre) +
           ", 0), size: (320, 200), layers: [Ground], background: (0, 0, 0))))\n";
}

// Has no view, so loading it looks up no terrain and the tests that use it need no map file.
const std::string SIM_ONLY =
    "(format: 1, name: \"headless\", simulation: Some((demo: \"skirmish\", seed: 3, rate_hz: 30)))\n";

// Each test gets its own directory, so files written by one are not seen by another.
class SceneLoading : public ::testing::Test {
protected:
    // The roots are made up front because a root that does not exist is an error, even when
    // nothing is looked up in it. The reload test relies on mod-a being there while still empty.
    void SetUp() override {
        fs::create_directories(root_ / "base");
        fs::create_directories(root_ / "mod-a");
        fs::create_directories(root_ / "mod-b");
    }

    fs::path write(const fs::path& relative, const std::string& content) {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        // Binary mode keeps the bytes as given, and an existing file is replaced. The stream is a
        // temporary that closes at the end of this statement, so the content is on disk before the
        // path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    // Must stay declared before root_, which is initialised from it.
    TempDir temp_{"engine_scene"};
    fs::path root_ = temp_.path();
};

// The scene that the reader's hint sends a writer to opens with its map, as the tools open it.
TEST(SceneHint, NamesASceneThatOpens) {
    // The record is left open to force a parse error, since the hint under test comes with that
    // error.
    auto refused = Scene::parse("(format: 1,", "a.ron");
    ASSERT_FALSE(refused);
    const std::string hint = refused.error().hint.value_or("");
    const std::size_t from = hint.find("see ");
    const std::size_t to = hint.find(" for a working one");
    ASSERT_NE(from, std::string::npos) << hint;
    ASSERT_NE(to, std::string::npos) << hint;
    // "see " is four characters long, so the path starts at from + 4 and runs for to - from - 4
    // characters.
    const fs::path named = fs::path(ENGINE_SOURCE_DIR) / hint.substr(from + 4, to - from - 4);
    auto loaded = load(named, {});
    ASSERT_TRUE(loaded) << loaded.error().to_text();
    EXPECT_TRUE(loaded->terrain);
    EXPECT_TRUE(loaded->scene.simulation);
}

TEST_F(SceneLoading, ASceneWithoutAViewReadsNoTerrain) {
    const fs::path scene = write("base/headless.ron", SIM_ONLY);
    auto loaded = load(scene, {});
    ASSERT_TRUE(loaded.has_value()) << loaded.error().to_text();
    EXPECT_EQ(loaded->path, scene);
    EXPECT_FALSE(loaded->terrain);
    EXPECT_FALSE(loaded->terrain_path);
    EXPECT_EQ(loaded->files(), Paths{scene});
    EXPECT_EQ(loaded->watched(), Paths{scene});
    // The entry the headless commands use.
    auto sim = loaded->require_simulation();
    ASSERT_TRUE(sim.has_value());
    EXPECT_EQ((*sim)->demo, "skirmish");
    EXPECT_EQ((*sim)->rate_hz, 30u);
    // Asking for the part the scene lacks gives an error that names the scene file.
    auto view = loaded->require_view();
    EXPECT_THAT(view, InFile(scene.string()));

    // A bare file name has the current directory as its base root.
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process. It is put back before the assertion
    // below, which would leave the test early on failure.
    fs::current_path(root_ / "base");
    auto bare = load_scene_only("headless.ron", {});
    fs::current_path(before);
    ASSERT_TRUE(bare.has_value()) << bare.error().to_text();
    EXPECT_EQ(bare->roots.base(), fs::path("."));
}

TEST_F(SceneLoading, LaterModRootsShadowEarlierOnesAndTheBase) {
    const fs::path scene = write("base/view.ron", scene_text("view", "maps/m.txt"));
    // The three maps differ in size so that the width shows which root was used: 4 for the base, 5
    // for mod-a, 6 for mod-b.
    write("base/maps/m.txt", map_text(4, 4));
    write("mod-a/maps/m.txt", map_text(5, 5));
    const fs::path b = write("mod-b/maps/m.txt", map_text(6, 6));
    const Paths mods = {root_ / "mod-a", root_ / "mod-b"};

    auto both = load(scene, mods);
    ASSERT_TRUE(both.has_value()) << both.error().to_text();
    EXPECT_EQ(both->terrain_path, b);
    EXPECT_EQ(both->terrain->width(), 6u);
    // Search order is the reverse of the mods list, with the base last.
    const Paths candidates = {root_ / "mod-b/maps/m.txt", root_ / "mod-a/maps/m.txt",
                              root_ / "base/maps/m.txt"};
    EXPECT_EQ(both->terrain_candidates, candidates);
    EXPECT_EQ(both->watched(), (Paths{scene, candidates[0], candidates[1], candidates[2]}));
    // files() names just the map that was used, while watched() above also names the two it
    // shadows.
    EXPECT_EQ(both->files(), (Paths{scene, b}));

    auto one_mod = load(scene, Paths{root_ / "mod-a"});
    ASSERT_TRUE(one_mod.has_value());
    EXPECT_EQ(one_mod->terrain_path, root_ / "mod-a/maps/m.txt");
    auto base_only = load(scene, {});
    ASSERT_TRUE(base_only.has_value());
    EXPECT_EQ(base_only->terrain_path, root_ / "base/maps/m.txt");

    // A missing mod root fails even for a scene that looks nothing up.
    const fs::path headless = write("base/headless.ron", SIM_ONLY);
    auto missing = SceneHandle::open(headless, {root_ / "no-such-mod"});
    EXPECT_THAT(missing, AllOf(FailsWith(ErrorCode::ASSET_ROOT_MISSING),
                               HasHint("a mod is a directory; stack only directories that exist")));
}

TEST_F(SceneLoading, LoadFailuresNameWhatIsWrong) {
    // An empty message means that only the error code is checked.
    struct Case {
        std::string what;
        std::string scene;
        ErrorCode code;
        std::string message;
    };
    // The good map lets the centre tile case get as far as the check against the terrain, and the
    // broken one resolves to a file but fails to parse.
    write("base/maps/m.txt", map_text(4, 4));
    write("base/maps/broken.txt", "not a map\n");
    const fs::path file = root_ / "base/s.ron";
    const std::vector<Case> cases = {
        {"centre off the map", scene_text("s", "maps/m.txt", 4), ErrorCode::SCENE_INVALID,
         "the centre tile (4,0) is outside this 4x4 map"},
        {"terrain nowhere", scene_text("s", "maps/none.txt"), ErrorCode::ASSET_MISSING,
         "no root holds the asset \"maps/none.txt\""},
        {"terrain outside the roots", scene_text("s", "../secret.txt"), ErrorCode::ASSET_PATH_ESCAPES_ROOT,
         ""},
        {"terrain not a map", scene_text("s", "maps/broken.txt"), ErrorCode::MAP_PARSE_FAILED, ""},
        {"not UTF-8", "(format: 1, name: \"\xff\")", ErrorCode::IO_READ_FAILED,
         "cannot read scene " + file.string() + ": the file is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, so the expected messages can name one path worked
        // out beforehand.
        write("base/s.ron", c.scene);
        auto loaded = load(file, {});
        ASSERT_THAT(loaded, FailsWith(c.code)) << c.what;
        if (!c.message.empty()) {
            EXPECT_THAT(loaded, HasMessage(c.message)) << c.what;
        }
        if (c.code == ErrorCode::SCENE_INVALID) {
            EXPECT_THAT(loaded, AllOf(InFile(file.string()), AtLine(1u)));
        }
    }
    // The end of this message is the system's own text for a missing file, passed on by the read
    // error.
    auto absent = load(root_ / "base/absent.ron", {});
    EXPECT_THAT(absent, AllOf(FailsWith(ErrorCode::IO_READ_FAILED, "cannot read scene " +
                                                                       (root_ / "base/absent.ron").string() +
                                                                       ": No such file or directory"),
                              HasNoFile(), HasNoHint()));
}

TEST_F(SceneLoading, AFailedReloadKeepsTheLastGoodSceneUntilTheFileIsRestored) {
    const std::string good = scene_text("first", "maps/m.txt");
    const fs::path scene = write("base/s.ron", good);
    write("base/maps/m.txt", map_text(4, 4));
    auto handle = SceneHandle::open(scene, {root_ / "mod-a"});
    ASSERT_TRUE(handle.has_value()) << handle.error().to_text();
    // A copy, not a reference, so it still holds the opening fingerprint after the handle has
    // tried to reload.
    const engine_assets::Fingerprint first = handle->fingerprint();

    auto quiet = handle->reload_if_changed();
    ASSERT_TRUE(quiet.has_value());
    EXPECT_TRUE(quiet->empty());

    // The terrain value is missing on the second line of this text, which is where the error must
    // point.
    write("base/s.ron", "(format: 1, name: \"first\",\n  view: Some((terrain: )))\n");
    // The second round proves that the fingerprint was put back. Had the first failure kept the
    // new one, the next call would find nothing changed and return an empty list instead of the
    // error.
    for (int round = 0; round < 2; ++round) {
        auto broken = handle->reload_if_changed();
        EXPECT_THAT(broken, AllOf(FailsWith(ErrorCode::SCENE_PARSE_FAILED), AtLine(2u))) << round;
        EXPECT_EQ(handle->loaded().scene.name, "first");
        EXPECT_EQ(handle->fingerprint(), first) << round;
    }
    // The same bytes match the kept fingerprint again, so no change is reported although the file
    // was written twice in between.
    write("base/s.ron", good);
    auto restored = handle->reload_if_changed();
    ASSERT_TRUE(restored.has_value()) << restored.error().to_text();
    EXPECT_TRUE(restored->empty());

    // A terrain that appears in the mod root is reported and taken from there.
    const fs::path modded = write("mod-a/maps/m.txt", map_text(8, 8));
    auto appeared = handle->reload_if_changed();
    ASSERT_TRUE(appeared.has_value()) << appeared.error().to_text();
    EXPECT_EQ(*appeared, Paths{modded});
    EXPECT_EQ(handle->loaded().terrain_path, modded);
    EXPECT_EQ(handle->loaded().terrain->width(), 8u);

    // An edit that loads replaces the scene and reports the scene file.
    write("base/s.ron", scene_text("second", "maps/m.txt"));
    auto edited = handle->reload_if_changed();
    ASSERT_TRUE(edited.has_value()) << edited.error().to_text();
    EXPECT_EQ(*edited, Paths{scene});
    EXPECT_EQ(handle->loaded().scene.name, "second");

    // The terrain in use vanishes and no other root holds one.
    fs::remove(modded);
    // Both maps have to go: with only the mod's map removed, the lookup would fall back to the
    // base and the reload would succeed.
    fs::remove(root_ / "base/maps/m.txt");
    auto gone = handle->reload_if_changed();
    EXPECT_THAT(gone, FailsWith(ErrorCode::ASSET_MISSING));
    // The handle still describes the terrain it loaded, even though that file no longer exists.
    EXPECT_EQ(handle->loaded().terrain_path, modded);
}

TEST_F(SceneLoading, ChangedSinceHexComparesWithAPrintedFingerprint) {
    const fs::path scene = write("base/headless.ron", SIM_ONLY);
    auto handle = SceneHandle::open(scene, {});
    ASSERT_TRUE(handle.has_value());
    const std::string printed = handle->fingerprint().to_hex();
    std::string upper = printed;
    // Starts at 2 to leave the 0x prefix as it is. The cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    for (std::size_t i = 2; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));

    // Comparing the Result with a bool also fails when it holds an error, so no separate has_value
    // check is needed.
    EXPECT_EQ(handle->changed_since_hex(printed), false);
    EXPECT_EQ(handle->changed_since_hex(upper), false);

    // The added comment changes the file's bytes but not the scene they describe, so the
    // fingerprint follows the text and not the parsed values.
    write("base/headless.ron", "// seed raised\n" + SIM_ONLY);
    // Nothing is re-read until the handle reloads.
    EXPECT_EQ(handle->changed_since_hex(printed), false);
    ASSERT_TRUE(handle->reload_if_changed().has_value());
    // The reload has moved the handle to the new fingerprint, so the one printed earlier now
    // differs.
    EXPECT_EQ(handle->changed_since_hex(printed), true);

    // Three digits after the prefix instead of sixteen.
    auto bad = handle->changed_since_hex("0x123");
    EXPECT_THAT(
        bad, AllOf(FailsWith(ErrorCode::SCENE_INVALID,
                             "\"0x123\" is not a fingerprint: expected 0x followed by exactly 16 hex digits, "
                             "got \"0x123\""),
                   HasHint("pass the fingerprint a previous engine check printed, 0x and sixteen hex digits"),
                   HasNoFile(), HasNoLine()));
}

}  // namespace
}  // namespace engine_scene
