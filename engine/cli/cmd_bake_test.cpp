/*
 * Runs the bake command on a temporary source tree and checks three things: what it prints, what
 * it leaves on disk and which error it returns. The fixture writes valid sources of all four kinds
 * along with names that must be passed over; a test then changes that tree, calls `bake`, and
 * reads the result back through the JSON report, the file system or the asset loaders. The
 * expected counts and orders rest on the fixture's five sources, so a source added there changes
 * the numbers in several tests. Links and FIFOs are made for real, which needs a POSIX file
 * system.
 */
#include "engine/cli/cmd_bake.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "engine/assets/bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/assets/terrain_bake.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/glb.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::TempDir;

// A map of 3 x 1 tiles, so `ground_row` must be exactly three digits, one per tile: "014" gives
// the tiles the ground values 0, 1 and 4. The row after `kalmor` has the same width and stays at
// zero.
std::string map_text(std::string_view ground_row) {
    return "# operation-kalmor kartenformat v1\nbreite 3\nhoehe 1\nspieler 1\nstartwert 7\nstartplaetze 0\n"
           "blueten 1\nboden\n" +
           std::string(ground_row) + "\nkalmor\n000\n";
}

// Saves an image through the engine and reads the file back, so the bytes are a real PNG. The
// scratch file lands beside `src`, not in it, so a bake of `src` does not find it.
std::string png_bytes(TempDir& dir) {
    const fs::path path = dir / "scratch.png";
    // Two pixels of four bytes each: opaque red, then blue with alpha 128. The check is an EXPECT
    // because ASSERT macros return without a value and cannot be used in a function that returns a
    // string.
    EXPECT_TRUE(engine_core::Rgba8Image(2, 1, {255, 0, 0, 255, 0, 0, 255, 128}).save(path));
    return dir.read("scratch.png");
}

// Appends the value lowest byte first, as RIFF demands, whatever the byte order of the host: 22050
// is 0x5622 and comes out as 22 56 00 00.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Mono 16-bit PCM at 22 050 Hz.
std::string wav_bytes(std::initializer_list<std::int16_t> samples) {
    std::string fmt_chunk = "fmt ";
    put32(fmt_chunk, 16);
    // Two 16-bit fields go out in one call. The low half is written first, so the format tag
    // belongs in the low half and the channel count in the high one.
    put32(fmt_chunk, 0x00010001);  // PCM, one channel
    put32(fmt_chunk, 22050);
    // Bytes per second: 22050 samples of two bytes.
    put32(fmt_chunk, 44100);
    put32(fmt_chunk, 0x00100002);  // block align 2, 16 bits
    std::string data = "data";
    // The size counts the samples alone, without the tag and the size field. At two bytes a sample
    // it is even, so the chunk needs no padding byte.
    put32(data, static_cast<std::uint32_t>(samples.size() * 2));
    for (std::int16_t s : samples) {
        // Low byte first again; a negative sample keeps its two's complement bits, so -1000
        // (0xFC18) becomes 18 FC.
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    std::string out = "RIFF";
    // The RIFF size covers all that follows it: 4 for "WAVE" plus both chunks with their headers.
    // Four samples give 4 + 24 + 16 = 44, in a file of 52 bytes.
    put32(out, static_cast<std::uint32_t>(4 + fmt_chunk.size() + data.size()));
    return out + "WAVE" + fmt_chunk + data;
}

// Copies by iterator range, so zero bytes inside the binary model do not cut the string short.
std::string glb_bytes() {
    const std::vector<std::uint8_t> glb = engine_test_support::cube_glb();
    return std::string(glb.begin(), glb.end());
}

// The outcome together with all that was printed, so that a failing run can also be checked for
// having printed nothing.
struct Baked {
    engine_core::Result<Outcome> outcome;
    std::string out;
};

Baked bake(const fs::path& in, const fs::path& out_dir, bool json) {
    std::ostringstream out;
    auto outcome = cmd_bake::run(Bake{in, out_dir}, json, out);
    return {std::move(outcome), out.str()};
}

// GoogleTest builds a new fixture object for each test, so every test starts from a tree of its
// own and may damage it freely.
class BakeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("src/maps/insel.map", map_text("014"));
        dir_.write("src/sprites/flag.png", png_bytes(dir_));
        // Silence, both signs and the largest 16-bit sample.
        dir_.write("src/audio/boom.wav", wav_bytes({0, 1000, -1000, 32767}));
        dir_.write("src/models/cube.glb", glb_bytes());
        // Not sources: wrong case, a bare extension, a longer ending, a folder named like a file.
        dir_.write("src/TITLE.PNG", "x");
        // std::filesystem reads a name that is just a leading dot and letters as a stem with no
        // extension.
        dir_.write("src/.png", "x");
        dir_.write("src/x.glb.bak", "x");
        // The folder is no image, but the walk still enters it, and the sound inside is the fifth
        // source.
        dir_.write("src/textures.png/inner.wav", wav_bytes({5}));
    }
    // Must stay declared ahead of the two paths below, which are initialised from it.
    TempDir dir_{"bake"};
    fs::path src_ = dir_ / "src";
    // Not created here: the bake has to make both levels, `out` and `baked`.
    fs::path out_ = dir_ / "out/baked";
};

TEST_F(BakeCommand, BakesEveryKindInPathOrderAndWritesTheManifest) {
    const Baked r = bake(src_, out_, true);
    ASSERT_TRUE(r.outcome) << r.outcome.error().to_text();
    // The first newline is also the last character, so the report is a single line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    // The ordered variant keeps the keys as printed; plain nlohmann::json would sort them and hide
    // a changed order.
    const nlohmann::ordered_json report = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "input", "output", "baked", "source_bytes",
                                              "baked_bytes", "manifest", "entries"}));
    EXPECT_EQ(report["status"], "baked");
    EXPECT_EQ(report["input"], src_.string());
    EXPECT_EQ(report["manifest"], (out_ / "manifest.ron").string());
    EXPECT_EQ(report["baked"], 5);

    // One order over all kinds, by source path: the two sounds stand first and last, not next to
    // each other.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"audio/boom.wav", "sound"},   {"maps/insel.map", "terrain"},       {"models/cube.glb", "model"},
        {"sprites/flag.png", "image"}, {"textures.png/inner.wav", "sound"},
    };
    std::uint64_t source_total = 0, baked_total = 0;
    ASSERT_EQ(report["entries"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = report["entries"][i];
        EXPECT_EQ(e["source"], expected[i].first);
        EXPECT_EQ(e["kind"], expected[i].second);
        const fs::path baked = out_ / e["baked"].get<std::string>();
        EXPECT_TRUE(fs::is_regular_file(baked)) << baked;
        EXPECT_EQ(e["baked_bytes"], fs::file_size(baked));
        EXPECT_EQ(e["source_bytes"], fs::file_size(src_ / expected[i].first));
        // The totals are summed from entries already compared with the sizes on disk, so the
        // report's own sums are checked against the files.
        source_total += e["source_bytes"].get<std::uint64_t>();
        baked_total += e["baked_bytes"].get<std::uint64_t>();
    }
    EXPECT_EQ(report["source_bytes"], source_total);
    EXPECT_EQ(report["baked_bytes"], baked_total);

    const std::string manifest = dir_.read("out/baked/manifest.ron");
    // The manifest has CRLF line ends inside, yet its last line closes with a bare newline and
    // nothing after it.
    EXPECT_NE(manifest.find("\r\n"), std::string::npos);
    EXPECT_TRUE(manifest.ends_with(")\n")) << manifest;
    EXPECT_EQ(manifest.find("\n\n"), std::string::npos);
    auto loaded = engine_assets::BakeManifest::load(out_);
    ASSERT_TRUE(loaded) << loaded.error().to_text();
    ASSERT_EQ(loaded->entries.size(), 5u);
    EXPECT_TRUE(engine_assets::load_baked_image(out_ / "sprites/flag.image"));
    EXPECT_TRUE(
        engine_assets::load_baked_model_from_manifest(out_, "models/cube.glb", src_ / "models/cube.glb"));

    // A second bake into the same folder, over the files of the first. It has to succeed and give
    // the same totals.
    const Baked prose = bake(src_, out_, false);
    ASSERT_TRUE(prose.outcome);
    EXPECT_EQ(prose.out, "baked 5 asset(s), " + std::to_string(source_total) + " bytes of source into " +
                             std::to_string(baked_total) + " bytes\n");
}

TEST_F(BakeCommand, AReBakeNoticesTheOneChangedSource) {
    ASSERT_TRUE(bake(src_, out_, false).outcome);
    // Has to be loaded before the second bake replaces the manifest.
    const auto before = *engine_assets::BakeManifest::load(out_);
    // The new text is as long as the old one, so the file size does not give the change away.
    dir_.write("src/maps/insel.map", map_text("520"));
    // The manifest still describes the former source, so loading through it must fail until the
    // next bake.
    EXPECT_THAT(engine_assets::load_baked_from_manifest(out_, "maps/insel.map", src_ / "maps/insel.map"),
                FailsWith(ErrorCode::BAKED_ASSET_STALE));

    ASSERT_TRUE(bake(src_, out_, false).outcome);
    const auto after = *engine_assets::BakeManifest::load(out_);
    ASSERT_EQ(after.entries.size(), before.entries.size());
    for (std::size_t i = 0; i < after.entries.size(); ++i) {
        const bool changed = after.entries[i].source == "maps/insel.map";
        // Checks both directions: the edited map's entry must differ and the other four must be
        // equal. Comparing by index works because the set of sources, and so their order, is
        // unchanged.
        EXPECT_EQ(after.entries[i] != before.entries[i], changed) << after.entries[i].source;
    }
    auto terrain = engine_assets::load_baked_from_manifest(out_, "maps/insel.map", src_ / "maps/insel.map");
    ASSERT_TRUE(terrain) << terrain.error().to_text();
    // The first digit of "520", so the terrain loaded is the newly baked one.
    EXPECT_EQ(static_cast<int>(terrain->ground()[0]), 5);
}

TEST_F(BakeCommand, RefusesInputsThatAreNoFolderOrHoldNoSources) {
    // A path that does not exist and one that names a file get the same error, and in both cases
    // the output folder is not even created.
    for (const fs::path& input : {dir_ / "missing", src_ / "maps/insel.map"}) {
        const Baked r = bake(input, dir_ / "never", false);
        EXPECT_THAT(r.outcome, AllOf(FailsWith(ErrorCode::IO_READ_FAILED,
                                               "the input " + input.string() + " is not a directory"),
                                     HasHint("bake reads a directory of sources, not one file")));
        EXPECT_FALSE(fs::exists(dir_ / "never"));
    }
    fs::create_directories(dir_ / "empty/sub");
    dir_.write("empty/sub/readme.txt", "no sources");
    const Baked r = bake(dir_ / "empty", dir_ / "made", false);
    EXPECT_THAT(r.outcome,
                AllOf(FailsWith(ErrorCode::ASSET_MISSING,
                                "no .map, .png, .wav or .glb files under " + (dir_ / "empty").string()),
                      HasHint("a bake that baked nothing and reported success would be worse than useless")));
    // Here the input is a folder, so the output folder already exists when the bake finds nothing
    // to do; the manifest does not.
    EXPECT_TRUE(fs::is_directory(dir_ / "made"));
    EXPECT_FALSE(fs::exists(dir_ / "made/manifest.ron"));
    EXPECT_EQ(r.out, "");
}

TEST_F(BakeCommand, AFailingSourceKeepsEarlierBakesAndTheOldManifest) {
    dir_.write("old/manifest.ron", "old manifest");
    // Leaves four sources, taken in the order audio, maps, models, sprites. The third one is
    // broken below.
    fs::remove_all(src_ / "textures.png");
    dir_.write("src/models/cube.glb", "not a glb");
    const Baked r = bake(src_, dir_ / "old", true);
    ASSERT_FALSE(r.outcome);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(dir_ / "old/audio/boom.sound"));
    EXPECT_TRUE(fs::exists(dir_ / "old/maps/insel.terrain"));
    // Sorts after the broken model, so the bake stops before reaching it.
    EXPECT_FALSE(fs::exists(dir_ / "old/sprites/flag.image"));
    EXPECT_EQ(dir_.read("old/manifest.ron"), "old manifest");
}

TEST_F(BakeCommand, TheWalkVisitsEachRealFolderOnceAndSkipsNamesThatAreNoText) {
    // A cycle: followed blindly it would give maps/back/maps/back and so on without end.
    fs::create_directory_symlink(src_, src_ / "maps/back");
    // The byte 0xFF cannot occur in UTF-8, so this name has no text form to list in a report or
    // manifest.
    dir_.write("src/maps/\xff.map", map_text("000"));
    auto maps = cmd_bake::sources_under(src_, "map");
    ASSERT_TRUE(maps) << maps.error().to_text();
    EXPECT_EQ(*maps, std::vector<std::string>{"maps/insel.map"});
    // Upper case sorts first because the order is by bytes: 'Z' is 0x5A and 'a' is 0x61.
    dir_.write("src/Z.png", png_bytes(dir_));
    dir_.write("src/a/z.wav", wav_bytes({1}));
    dir_.write("src/b.map", map_text("000"));
    EXPECT_EQ(*cmd_bake::sources_under(src_, "png"), (std::vector<std::string>{"Z.png", "sprites/flag.png"}));
    const Baked r = bake(src_, out_, true);
    ASSERT_TRUE(r.outcome) << r.outcome.error().to_text();
    std::vector<std::string> order;
    const nlohmann::json report = nlohmann::json::parse(r.out);
    for (const auto& e : report["entries"]) order.push_back(e["source"]);
    // The walk lists one extension at a time, while the bake orders all of them together: b.map
    // stands between a sound and another map.
    EXPECT_EQ(order,
              (std::vector<std::string>{"Z.png", "a/z.wav", "audio/boom.wav", "b.map", "maps/insel.map",
                                        "models/cube.glb", "sprites/flag.png", "textures.png/inner.wav"}));
}

// A FIFO named like a source would hold the bake for good waiting for a writer; only regular
// files are sources.
TEST_F(BakeCommand, OnlyRegularFilesAreSources) {
    ASSERT_EQ(::mkfifo((src_ / "sprites/pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((src_ / "maps/pipe.map").c_str(), 0644), 0);
    // The pipe is left out without an error, unlike a link that leads outside.
    EXPECT_EQ(*cmd_bake::sources_under(src_, "png"), std::vector<std::string>{"sprites/flag.png"});
    const Baked r = bake(src_, out_, true);
    ASSERT_TRUE(r.outcome) << r.outcome.error().to_text();
    EXPECT_EQ(nlohmann::json::parse(r.out)["baked"], 5);
}

// Links inside the input are followed; one that leads out of it is refused, whether it names a
// file or a folder, before anything is baked.
TEST_F(BakeCommand, ALinkThatLeavesTheInputIsRefused) {
    dir_.write("outside/secret.png", png_bytes(dir_));
    dir_.write("outside/more/a.map", map_text("000"));
    // A link that stays inside the input counts as a source under its own name, so the same
    // picture is listed twice.
    fs::create_symlink(src_ / "sprites/flag.png", src_ / "sprites/same.png");
    auto inside = cmd_bake::sources_under(src_, "png");
    ASSERT_TRUE(inside) << inside.error().to_text();
    EXPECT_EQ(*inside, (std::vector<std::string>{"sprites/flag.png", "sprites/same.png"}));

    struct Case {
        fs::path target;
        fs::path link;
    };
    for (const Case& c : {Case{dir_ / "outside/secret.png", src_ / "sprites/secret.png"},
                          Case{dir_ / "outside/more", src_ / "maps/more"}}) {
        SCOPED_TRACE(c.link);
        if (fs::is_directory(c.target))
            fs::create_directory_symlink(c.target, c.link);
        else
            fs::create_symlink(c.target, c.link);
        const Baked r = bake(src_, out_, false);
        EXPECT_THAT(r.outcome,
                    AllOf(FailsWith(ErrorCode::BAKE_REFUSED, "refusing to bake " + c.link.string() +
                                                                 ": the link leads to " + c.target.string() +
                                                                 ", outside " + src_.string()),
                          HasHint("bake reads only what lies under --in")));
        EXPECT_FALSE(fs::exists(out_ / "manifest.ron"));
        // Removes the link itself and not its target, so the next case meets its own link alone.
        fs::remove(c.link);
    }
    EXPECT_FALSE(fs::exists(out_ / "sprites/secret.image"));
}

// The output folder takes regular files only: a link planted in it is refused with its path, not
// written through to where it points, and a FIFO is refused at once instead of holding the bake.
TEST_F(BakeCommand, ALinkOrAFifoInTheOutputFolderIsRefusedNotWrittenThrough) {
    dir_.write("outside/victim", "victim");
    // Carries the very name the bake would write through a linked `maps` folder, so following that
    // link would overwrite it.
    dir_.write("outside/maps/insel.terrain", "victim");
    struct Case {
        std::string planted;  // under the output folder
        bool fifo;
        // The path the message must name. For a linked folder that is the folder, not the file
        // that was to go into it, and the verb is "create" instead of "write".
        fs::path named;
        std::string verb;
    };
    const Case cases[] = {
        {"sprites/flag.image", false, out_ / "sprites/flag.image", "write"},
        {"maps", false, out_ / "maps", "create"},
        {"manifest.ron", false, out_ / "manifest.ron", "write"},
        {"manifest.ron", true, out_ / "manifest.ron", "write"},
        {"audio/boom.sound", true, out_ / "audio/boom.sound", "write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        // Clears what the previous case planted and baked. remove_all deletes a link without
        // following it, so the files under `outside` survive.
        fs::remove_all(dir_ / "out");
        fs::create_directories((out_ / c.planted).parent_path());
        if (c.fifo)
            ASSERT_EQ(::mkfifo((out_ / c.planted).c_str(), 0644), 0);
        else if (c.planted == "maps")
            fs::create_directory_symlink(dir_ / "outside/maps", out_ / c.planted);
        else
            fs::create_symlink(dir_ / "outside/victim", out_ / c.planted);
        const Baked r = bake(src_, out_, false);
        ASSERT_FALSE(r.outcome);
        EXPECT_EQ(r.outcome.error().code, ErrorCode::IO_WRITE_FAILED);
        // What follows the colon is the reason for the failure, which is not compared.
        EXPECT_NE(r.outcome.error().message.find("cannot " + c.verb + " " + c.named.string() + ": "),
                  std::string::npos)
            << r.outcome.error().message;
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases, since no case rewrites these files: any write through a link
    // would still show here.
    EXPECT_EQ(dir_.read("outside/victim"), "victim");
    EXPECT_EQ(dir_.read("outside/maps/insel.terrain"), "victim");
}

}  // namespace
}  // namespace engine_cli
