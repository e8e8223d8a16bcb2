/*
 * Runs the command on a small scene inside a temporary folder, then checks the returned value, the
 * exact printed text and the files left in the golden folder. The `Golden` fixture supplies the
 * scene, the arguments and the expected reference path. The tests provoke a mismatch by editing
 * the saved reference, not the scene, so the size of each difference is known exactly.
 */
#include "engine/cli/cmd_test.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/image.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::cmd_test {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::Rgba8Image;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::StartsWith;

// One command set-up per test. The temporary folder is a member, so the scene and the golden
// folder share the fixture's lifetime.
struct Golden {
    TempDir dir;
    Test args;
    bool json = false;
    fs::path reference;

    Golden() {
        args.scene = engine_test_support::write_shot_scene(dir, "s.ron", "ansicht",
                                                           engine_test_support::DEMO_SIMULATION);
        // Neither "referenz" nor "tief" exists yet, so accepting a reference has to create both
        // levels.
        args.golden = dir.path() / "referenz" / "tief";
        // The file name comes from the scene's name "ansicht", not from its file "s.ron".
        reference = args.golden / "ansicht-soll.png";
    }
    // `printed` is replaced on every call, even when the run fails, so a test can check that an
    // error printed nothing. The game is null: this scene is drawn without one.
    Result<bool> run_once(std::string& printed) {
        std::ostringstream out;
        auto r = run(args, nullptr, json, out);
        printed = out.str();
        return r;
    }
};

TEST(TestCommand, CreatesAMissingReferenceThenFindsTheSamePictureEqual) {
    Golden g;
    g.args.accept_new = true;
    std::string printed;
    ASSERT_EQ(g.run_once(printed), true);
    EXPECT_EQ(printed,
              "created: {\"note\":\"no reference existed, the current render was accepted as the "
              "reference\",\"reference\":\"" +
                  g.reference.string() + "\",\"status\":\"created\"}\n");
    ASSERT_TRUE(fs::exists(g.reference));
    g.json = true;
    ASSERT_EQ(g.run_once(printed), true);
    EXPECT_EQ(printed, "{\"differing_pixels\":0,\"status\":\"equal\",\"total_pixels\":3072}\n");
    // The reference is the only file in the folder: a match writes neither "-ist" nor "-diff".
    EXPECT_EQ(std::distance(fs::directory_iterator(g.args.golden), {}), 1);
}

TEST(TestCommand, AMissingReferenceFailsAndWritesNothingWithoutAcceptNew) {
    Golden g;
    std::string printed;
    EXPECT_THAT(
        g.run_once(printed),
        AllOf(FailsWith(ErrorCode::GOLDEN_MISSING, "no reference image exists at " + g.reference.string()),
              HasHint("run again with --accept-new to create it from the current render")));
    EXPECT_EQ(printed, "");
    // Even the folder must be absent, because it is made only when a reference is accepted.
    EXPECT_FALSE(fs::exists(g.args.golden));
}

TEST(TestCommand, AChangedPictureWritesTheCurrentAndTheDifferenceBesideTheReference) {
    Golden g;
    g.args.accept_new = true;
    std::string printed;
    ASSERT_EQ(g.run_once(printed), true);
    auto reference = Rgba8Image::load(g.reference);
    ASSERT_TRUE(reference);
    // The reference was just accepted from the render, so this copy, taken before the edits below,
    // holds the pixels every later run draws.
    const Rgba8Image current = *reference;
    // Flipping the single bit 0x40 moves the channel by exactly 64, up or down, without wrapping.
    // That is the `max_channel_delta` expected below.
    reference->pixels[0] = static_cast<std::uint8_t>(reference->pixels[0] ^ 0x40);
    // With four bytes per pixel, index 4 * 10 + 1 = 41 is the second channel of pixel 10. It is
    // moved by 3, which a tolerance of 3 will later let through.
    reference->pixels[4 * 10 + 1] = static_cast<std::uint8_t>(reference->pixels[4 * 10 + 1] + 3);
    ASSERT_TRUE(reference->save(g.reference));

    // Accepting new references never replaces an existing one.
    ASSERT_EQ(g.run_once(printed), false);
    EXPECT_EQ(printed, "different: {\"differing_pixels\":2,\"max_channel_delta\":64,\"reference\":\"" +
                           g.reference.string() + "\",\"status\":\"different\",\"total_pixels\":3072}\n");
    EXPECT_EQ(Rgba8Image::load(g.reference), *reference);
    EXPECT_EQ(Rgba8Image::load(g.args.golden / "ansicht-ist.png"), current);
    auto diff = Rgba8Image::load(g.args.golden / "ansicht-diff.png");
    ASSERT_TRUE(diff);
    // Pixel 0 differs and is therefore painted opaque red.
    EXPECT_EQ(std::vector<std::uint8_t>(diff->pixels.begin(), diff->pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // Pixel (5, 5) was not edited. Unchanged pixels appear as a grey of a quarter of their mean
    // brightness: channels 120, 120, 120 give 360 / 12 = 30.
    const std::size_t same = diff->offset(5, 5);
    const unsigned grey =
        (unsigned{current.pixels[same]} + current.pixels[same + 1] + current.pixels[same + 2]) / 12;
    EXPECT_EQ(diff->pixels[same], grey);

    // A tolerance of 3 lets the small change pass; the large one still fails, and the difference
    // picture marks both.
    fs::remove(g.args.golden / "ansicht-diff.png");
    g.args.tolerance = 3;
    ASSERT_EQ(g.run_once(printed), false);
    EXPECT_THAT(printed, StartsWith("different: {\"differing_pixels\":1,"));
    // The old difference picture was removed before this run, so a successful load proves that the
    // run wrote a new one.
    diff = Rgba8Image::load(g.args.golden / "ansicht-diff.png");
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->pixels[4 * 10], 255);
    // With pixel 0 restored only the change of 3 in pixel 10 is left, and at tolerance 3 the
    // pictures count as equal.
    reference->pixels[0] = current.pixels[0];
    ASSERT_TRUE(reference->save(g.reference));
    ASSERT_EQ(g.run_once(printed), true);
    EXPECT_EQ(printed, "equal: {\"differing_pixels\":0,\"status\":\"equal\",\"total_pixels\":3072}\n");
}

TEST(TestCommand, AReferenceOfAnotherSizeFailsWithTheSizeErrorAndWritesNothing) {
    Golden g;
    fs::create_directories(g.args.golden);
    // Two by two pixels of four bytes make the 16 bytes. The file is a valid picture, so loading
    // succeeds and the comparison is what refuses it.
    ASSERT_TRUE(Rgba8Image(2, 2, std::vector<std::uint8_t>(16, 9)).save(g.reference));
    std::string printed;
    EXPECT_THAT(g.run_once(printed), FailsWith(ErrorCode::IMAGE_SIZE_MISMATCH));
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(fs::exists(g.args.golden / "ansicht-ist.png"));
    EXPECT_FALSE(fs::exists(g.args.golden / "ansicht-diff.png"));
}

TEST(TestCommand, AGoldenFolderThatCannotBeMadeIsReported) {
    Golden g;
    // A regular file takes the place of the parent folder, so "referenz/tief" cannot be created.
    // The unnamed stream closes at the end of the statement, which puts the file on disk before
    // the run.
    std::ofstream(g.dir.path() / "referenz") << "a file";
    g.args.accept_new = true;
    std::string printed;
    EXPECT_THAT(g.run_once(printed), AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                                           HasHint("does the parent directory exist and is it writable?")));
}

TEST(TestCommand, ReferenceNamesStayPlainFileNames) {
    for (std::string_view good : {"ansicht", "modell3d", "arm.v2", "a-b_c"})
        EXPECT_TRUE(check_reference_name(good)) << good;
    // "../x" breaks two rules and is reported for its separator, because the characters are
    // checked before the search for "..". The backslash and the newline appear escaped in the
    // messages, since the name is quoted.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"", "the picture's name \"\" cannot name a reference image: it is empty"},
        {"../x", "the picture's name \"../x\" cannot name a reference image: it holds a path separator"},
        {"/etc/passwd",
         "the picture's name \"/etc/passwd\" cannot name a reference image: it holds a path "
         "separator"},
        {"a\\b", "the picture's name \"a\\\\b\" cannot name a reference image: it holds a path separator"},
        {"..", "the picture's name \"..\" cannot name a reference image: it holds \"..\""},
        {"a\nb", "the picture's name \"a\\nb\" cannot name a reference image: it holds a control character"},
    };
    for (const auto& [name, message] : bad)
        EXPECT_THAT(check_reference_name(name), FailsWith(ErrorCode::INVALID_ARGUMENT, message)) << name;
}

}  // namespace
}  // namespace engine_cli::cmd_test
