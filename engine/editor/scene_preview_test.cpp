#include "engine/editor/scene_preview.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor::preview {
namespace {

namespace fs = std::filesystem;
using engine_test_support::read_whole;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using testing::options_for;
using testing::RunningService;
using ::testing::StartsWith;

const fs::path PREVIEW_GAME = TEST_GAME_PROGRAM;
// The value has to match the "t" handed to options_for where the services are set up.
const engine_test_support::Headers PREVIEW_TOKEN = {{"X-Editor-Token", "t"}};

// Flattens pixels in row order into the layout of RenderedImage::rgba. The size is given
// separately by the caller, so a case can pair the bytes with a width and height that do not fit
// them.
std::vector<std::uint8_t> pixels(std::initializer_list<std::array<std::uint8_t, 4>> list) {
    std::vector<std::uint8_t> out;
    for (const auto& p : list) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Counts newline characters, so a last line without one does not count. On the run log this gives
// the number of child runs.
std::size_t lines_in(const fs::path& path) {
    const std::string text = read_whole(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

engine_core::Rgba8Image decoded(const std::string& png) {
    auto image = engine_core::Rgba8Image::from_png_bytes(
        {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    // The streamed text is evaluated just when the check fails, so error() is not touched on a
    // good image. EXPECT does not stop the test: after a failure the caller goes on with an empty
    // image.
    EXPECT_TRUE(image) << image.error().to_text();
    return image.value_or(engine_core::Rgba8Image{});
}

// Temporary pictures this process left behind.
std::vector<fs::path> leftovers() {
    std::vector<fs::path> out;
    // The service runs inside the test process, so its pictures carry this pid. Matching on it
    // keeps folders of other test processes running at the same time out of the result.
    const std::string prefix = "engine-editor-preview-" + std::to_string(::getpid()) + "-";
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
}

// A project with the stand-in as its game program and a run log.
struct Fixture {
    // Member order matters: root needs dir, log needs root, and the variable must be set before
    // the service can start a child that inherits it. Destruction runs the other way, so the
    // service goes first, while the variable and the folder still exist.
    TempDir dir{"preview"};
    // Resolved because the log is compared with absolute scene paths; a temporary folder reached
    // through a symlink would otherwise spell them differently.
    fs::path root = fs::canonical(dir.path());
    fs::path log = root / "runs.log";
    ScopedEnv env{"EDITOR_TEST_RUNLOG", log.c_str()};
    RunningService service{[&] {
        EditorOptions o = options_for(root, "t");
        o.game_binary = PREVIEW_GAME;
        return o;
    }()};

    engine_test_support::HttpReply post(std::string_view body) const {
        return service.post("/api/preview", body, PREVIEW_TOKEN);
    }
    PreviewState& state() const { return *service.served().preview; }
    // Takes the gate's lock because request threads of the service change the counter while the
    // test reads it.
    std::uint64_t generation() const {
        std::lock_guard lock(state().gate_lock);
        return state().gate.generation;
    }
    // Polls for up to 2000 times 5 ms, about 10 seconds. A request takes its ticket after missing
    // the cache, so reaching n shows that n such requests have arrived. The final check is for
    // equality, so an unexpected extra ticket fails too. ASSERT leaves this helper alone; the
    // calling test continues.
    void wait_for_generation(std::uint64_t n) const {
        for (int i = 0; i < 2000 && generation() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(generation(), n);
    }
};

TEST(ScenePreview, HalvesByAveragingTheCoveredPixels) {
    struct Case {
        const char* name;
        RenderedImage in;
        std::uint32_t width, height;
        std::vector<std::uint8_t> out;
    };
    // Worked means, with integer division: in the 3x3 case red is (0+4+8+4)/4 = 4, green
    // (0+8+0+4)/4 = 3 and blue (0+0+4+4)/4 = 2, while the 99s in the odd column and row must not
    // leak in. In 1x5 a side of 1 stays 1, so two pixels are averaged: (30+41)/2 = 35, and the row
    // of 200 is dropped. In 5x1, (1+2)/2 = 1. The last case gives 7/4 = 1 in every channel, alpha
    // included.
    const Case cases[] = {
        {"3x3 keeps the top-left block",
         {pixels({{0, 0, 0, 255},
                  {4, 8, 0, 255},
                  {99, 99, 99, 99},
                  {8, 0, 4, 255},
                  {4, 4, 4, 255},
                  {99, 99, 99, 99},
                  {99, 99, 99, 99},
                  {99, 99, 99, 99},
                  {99, 99, 99, 99}}),
          std::nullopt, 3, 3},
         1,
         1,
         pixels({{4, 3, 2, 255}})},
        {"1x5 averages rows in pairs",
         {pixels({{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}, {41, 0, 0, 0}, {200, 0, 0, 0}}), std::nullopt,
          1, 5},
         1,
         2,
         pixels({{15, 0, 0, 0}, {35, 0, 0, 0}})},
        {"5x1 drops the odd last pixel",
         {pixels({{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {255, 0, 0, 0}}), std::nullopt, 5,
          1},
         2,
         1,
         pixels({{1, 0, 0, 0}, {2, 0, 0, 0}})},
        {"integer part of the mean, alpha too",
         {pixels({{1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}}), std::nullopt, 2, 2},
         1,
         1,
         pixels({{1, 1, 1, 1}})},
    };
    for (const Case& c : cases) {
        auto half = downscale(c.in);
        ASSERT_TRUE(half) << c.name;
        EXPECT_EQ(half->width, c.width) << c.name;
        EXPECT_EQ(half->height, c.height) << c.name;
        EXPECT_EQ(half->rgba, c.out) << c.name;
        EXPECT_FALSE(half->png) << c.name;
    }
    // A 2x1 picture needs 8 bytes and this one has 4, so the result is empty instead of a read
    // past the end.
    EXPECT_FALSE(downscale({pixels({{1, 2, 3, 4}}), std::nullopt, 2, 1}));
    // With a side of 0 the size stays 0x7, not 0x3, yet the carried PNG is still dropped, as for
    // other halved pictures.
    auto empty = downscale({{}, std::string("png"), 0, 7});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->height, 7u);
    EXPECT_FALSE(empty->png);
}

TEST(ScenePreview, TheCacheKeepsTheSixteenMostRecentlyUsed) {
    Cache cache;
    for (int i = 0; i < 16; ++i) cache.put({std::to_string(i), "png" + std::to_string(i), "c", 1, 1});
    ASSERT_TRUE(cache.get("0"));  // refreshed: now the newest
    // The seventeenth key pushes out the least recently used one. Key 0 was the oldest until the
    // lookup above moved it to the back, so key 1 goes instead.
    cache.put({"16", "png16", "c", 1, 1});
    EXPECT_EQ(cache.entries.size(), 16u);
    EXPECT_FALSE(cache.get("1"));
    EXPECT_EQ(cache.get("0")->png, "png0");
    // Putting a key that is already held replaces its entry and moves it to the back, so the count
    // stays at 16 and nothing else is evicted.
    cache.put({"5", "again", "c", 2, 2});
    EXPECT_EQ(cache.entries.size(), 16u);
    EXPECT_EQ(cache.entries.back().png, "again");
    EXPECT_EQ(cache.get("5")->width, 2u);
    // Hashing no bytes leaves the starting value of fnv1a, which is what appears here in hex.
    EXPECT_EQ(image_checksum({}), "cbf29ce484222325");
    EXPECT_EQ(hex16(0xa), "000000000000000a");
}

TEST(ScenePreview, TheKeyChangesWithEveryInputOfThePicture) {
    TempDir dir("preview-key");
    const std::string scene_text =
        "(format: 1, name: \"k\", simulation: None, view: Some((terrain: \"m.map\", grid_kind: Iso, "
        "tile_size: (32, 16), center_tile: (1, 1), size: (64, 48), layers: [Ground], background: (1, 2, "
        "3))))";
    const fs::path scene = dir.write("scenes/k.ron", scene_text);
    dir.write("scenes/m.map", "karte 1");
    const fs::path program = dir.write("kalmor", "v1");
    // The defaults let a call vary one input at a time. Files are read anew on each call, so
    // rewriting one between two calls shows in the key.
    auto key = [&](std::optional<std::string> catalog = std::nullopt, bool sharp = false,
                   std::uint64_t frame = 0, std::optional<fs::path> game = std::nullopt) {
        return cache_key(scene, catalog, sharp, frame, game);
    };
    const std::string base = key();
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(key(), base);
    // An empty catalog and an absent one share a key, so they also share a cached picture.
    EXPECT_EQ(key(""), base);
    EXPECT_NE(key("a"), key("b"));
    EXPECT_NE(key(std::nullopt, true), base);
    EXPECT_NE(key(std::nullopt, false, 1), base);
    EXPECT_NE(key(std::nullopt, false, 0, program), base);
    const std::string with_program = key(std::nullopt, false, 0, program);
    // The pause sets the two modification times apart. The new content also differs in length, 10
    // bytes against 2, so the program counts as rebuilt whether its time or its size is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dir.write("kalmor", "v2 rebuilt");
    EXPECT_NE(key(std::nullopt, false, 0, program), with_program);

    dir.write("scenes/m.map", "karte 2");
    const std::string new_terrain = key();
    EXPECT_NE(new_terrain, base);
    // The scene enters the key as raw bytes, so one trailing space is enough to change it although
    // the parsed scene is the same. The comparison is with new_terrain because the map has changed
    // since base was taken.
    dir.write("scenes/k.ron", scene_text + " ");
    EXPECT_NE(key(), new_terrain);
    // A scene that does not parse still has a key, and the terrain no longer enters it.
    dir.write("scenes/k.ron", "kaputt");
    const std::string broken = key();
    dir.write("scenes/m.map", "karte 3");
    EXPECT_EQ(key(), broken);
}

TEST(ScenePreview, ATicketOvertakenBeforeTheGateIsSupersededAtOnce) {
    auto state = PreviewState::create("/", std::nullopt);
    const std::uint64_t first = take_ticket(*state);
    const std::uint64_t second = take_ticket(*state);
    // Runs on a single thread, so this call must return without blocking: ticket 2 already exists,
    // and ticket 1 is refused even though the slot is free.
    EXPECT_FALSE(wait_for_slot(*state, first));
    {
        auto slot = wait_for_slot(*state, second);
        ASSERT_TRUE(slot);
        EXPECT_TRUE(state->gate.busy);
    }
    // The slot's destructor at the end of the block has cleared busy. The generation stays at 2,
    // since releasing the slot takes no ticket.
    EXPECT_FALSE(state->gate.busy);
    EXPECT_EQ(state->gate.generation, 2u);
}

TEST(ScenePreview, RendersOnceAndServesTheRepeatFromTheCache) {
    Fixture f;
    f.dir.write("scenes/a.ron", "size:6x3");
    // The unknown field "other" is accepted and ignored. Without a resolution the picture is
    // halved, so 6x3 becomes 3x1, the odd third row being dropped.
    auto first = f.post(R"({"path":"scenes/a.ron","frame":7,"other":1})");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(*first.header("Content-Type"), "image/png");
    const engine_core::Rgba8Image quick = decoded(first.body);
    EXPECT_EQ(quick.width, 3u);
    EXPECT_EQ(quick.height, 1u);
    EXPECT_EQ(quick.pixels[2], 7);  // the frame reached the child
    EXPECT_EQ(*first.header("X-Preview-Checksum"), image_checksum(quick.pixels));
    EXPECT_EQ(*first.header("X-Preview-Width"), "3");
    EXPECT_EQ(*first.header("X-Preview-Height"), "1");
    EXPECT_EQ(*first.header("Cache-Control"), "no-store");
    // Checks the order of the headers as well as their values: the four must follow one another
    // directly, starting at the checksum.
    const auto names = first.header_names();
    const auto at = std::find(names.begin(), names.end(), "X-Preview-Checksum");
    ASSERT_NE(at, names.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4),
              (std::vector<std::string>{"X-Preview-Checksum", "X-Preview-Width", "X-Preview-Height",
                                        "Cache-Control"}));

    // The same request in other words: fields swapped, the default resolution spelled out, the
    // unknown field gone. The key comes from the parsed values, so this must hit the cache and
    // leave the log at one line.
    auto second = f.post(R"({"frame":7,"path":"scenes/a.ron","resolution":"quick"})");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(second.headers, first.headers);
    EXPECT_EQ(lines_in(f.log), 1u);
    EXPECT_THAT(read_whole(f.log),
                StartsWith("shot --scene " + (f.root / "scenes/a.ron").string() + " --out " +
                           fs::temp_directory_path().string() + "/engine-editor-preview-" +
                           std::to_string(::getpid()) + "-preview-"));
    // The log shows the child's standard input between angle brackets; it is empty here because
    // the request has no catalog.
    EXPECT_THAT(read_whole(f.log), HasSubstr(".png --frame 7 --json <>"));
    EXPECT_TRUE(leftovers().empty());
}

// Another user of the machine could plant links at the names a preview writes its pictures to
// in the shared temporary folder; the pictures go into a folder of the service's own instead.
TEST(ScenePreview, TemporaryPicturesCannotBeRedirectedByPlantedLinks) {
    Fixture f;
    TempDir outside("victim");
    const fs::path victim = outside.write("victim.txt", "untouched");
    std::vector<fs::path> planted;
    const std::string prefix = "engine-editor-preview-" + std::to_string(::getpid()) + "-";
    // Plants up to 800 links directly in the temporary folder, 400 numbers for each of two tags. A
    // name that is already taken is skipped and not recorded, so the cleanup removes just the
    // links made here.
    for (std::string_view tag : {"preview", "rescale"})
        for (int n = 0; n < 400; ++n) {
            fs::path link =
                fs::temp_directory_path() / (prefix + std::string(tag) + "-" + std::to_string(n) + ".png");
            std::error_code ec;
            fs::create_symlink(victim, link, ec);
            if (!ec) planted.push_back(link);
        }
    f.dir.write("scenes/a.ron", "size:4x2");
    auto quick = f.post(R"({"path":"scenes/a.ron"})");
    auto full = f.post(R"({"path":"scenes/a.ron","resolution":"full"})");
    // The links have to go before leftovers() is checked, because their names start with the same
    // prefix and would be counted.
    for (const auto& link : planted) {
        std::error_code ec;
        fs::remove(link, ec);
    }
    EXPECT_EQ(quick.status, 200) << quick.body;
    EXPECT_EQ(full.status, 200) << full.body;
    EXPECT_EQ(outside.read("victim.txt"), "untouched");
    // The child was handed a picture inside a folder made for this render alone.
    const std::string log = read_whole(f.log);
    // Seven is the length of " --out ". The path is cut at the next space, which relies on the
    // temporary folder's path containing none. The first match belongs to the quick request, whose
    // run was logged first.
    const std::size_t at = log.find(" --out ") + 7;
    const fs::path out = log.substr(at, log.find(' ', at) - at);
    EXPECT_NE(out.parent_path(), fs::temp_directory_path()) << out;
    EXPECT_THAT(out.parent_path().filename().string(), StartsWith(prefix + "preview-"));
    EXPECT_TRUE(leftovers().empty());
}

TEST(ScenePreview, FullAndSharpSendTheChildsOwnPictureUnderOneKey) {
    Fixture f;
    f.dir.write("scenes/a.ron", "size:5x3");
    auto full = f.post(R"({"path":"scenes/a.ron","resolution":"full"})");
    ASSERT_EQ(full.status, 200) << full.body;
    const engine_core::Rgba8Image picture = decoded(full.body);
    EXPECT_EQ(picture.width, 5u);
    EXPECT_EQ(*full.header("X-Preview-Checksum"), image_checksum(picture.pixels));
    // Full and sharp are one resolution class and a null catalog counts as none, so this is the
    // same key and no second child runs.
    auto sharp = f.post(R"({"path":"scenes/a.ron","resolution":"sharp","catalog":null})");
    EXPECT_EQ(sharp.body, full.body);
    EXPECT_EQ(lines_in(f.log), 1u);
    // Exact words only: "Full" is quick.
    auto capital = f.post(R"({"path":"scenes/a.ron","resolution":"Full"})");
    // Half of 5 rounded down is 2. The quick class has its own key, hence the second run in the
    // log.
    EXPECT_EQ(*capital.header("X-Preview-Width"), "2");
    EXPECT_EQ(lines_in(f.log), 2u);
}

TEST(ScenePreview, HandsTheCatalogTextToTheChildOnItsInput) {
    Fixture f;
    f.dir.write("scenes/a.ron", "size:2x2");
    // The raw string needs the delimiter j because the body contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    ASSERT_EQ(f.post(R"j({"path":"scenes/a.ron","catalog":"(preis: 3)"})j").status, 200);
    ASSERT_EQ(f.post(R"j({"path":"scenes/a.ron","catalog":"(preis: 4)"})j").status, 200);
    ASSERT_EQ(f.post(R"j({"path":"scenes/a.ron","catalog":"(preis: 4)"})j").status, 200);
    const std::string log = read_whole(f.log);
    // Three posts but two runs: the changed price gives a new key, and the third post repeats the
    // second.
    EXPECT_EQ(lines_in(f.log), 2u);
    EXPECT_THAT(log, HasSubstr("--json --catalog - <(preis: 3)>\n"));
    EXPECT_THAT(log, HasSubstr("--json --catalog - <(preis: 4)>\n"));
}

// A newer request answers the older waiters at once, while the render still runs; only the newest
// renders next.
TEST(ScenePreview, ANewerRequestSupersedesTheWaitersAtOnce) {
    Fixture f;
    const fs::path gate = f.root / "go";
    // The child given this scene does not finish until the gate file exists, so the test decides
    // when the render ends.
    f.dir.write("scenes/slow.ron", "wait:" + gate.string());
    f.dir.write("scenes/b.ron", "size:2x2");
    auto running = std::async(std::launch::async, [&] { return f.post(R"({"path":"scenes/slow.ron"})"); });
    f.wait_for_generation(1);
    std::vector<std::future<engine_test_support::HttpReply>> waiting;
    for (int frame = 1; frame <= 3; ++frame) {
        // The frame is captured by value because the loop variable moves on while the request is
        // in flight. Capturing f by reference works because the futures are destroyed before it,
        // and a future from std::async waits for its thread on destruction.
        waiting.push_back(std::async(std::launch::async, [&f, frame] {
            return f.post(R"({"path":"scenes/b.ron","frame":)" + std::to_string(frame) + "}");
        }));
        // Waiting for the ticket before the next post fixes the order: frames 1, 2 and 3 hold
        // tickets 2, 3 and 4, so frame 3 is the newest.
        f.wait_for_generation(1 + static_cast<std::uint64_t>(frame));
    }
    // These get() calls return although the gate file does not exist yet, so the two older
    // requests were answered without waiting for the running render.
    for (int i = 0; i < 2; ++i) {
        auto reply = waiting[static_cast<std::size_t>(i)].get();
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.body, R"({"status":"superseded"})");
        EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    }
    // The render is still held by its gate file, so nothing else can have been answered yet.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(waiting[2].wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    std::ofstream(gate) << "";
    EXPECT_EQ(running.get().status, 200);
    auto newest = waiting[2].get();
    EXPECT_EQ(newest.status, 200);
    // The test program writes the frame number into the blue channel, so byte 2 shows that the
    // picture belongs to frame 3.
    EXPECT_EQ(decoded(newest.body).pixels[2], 3);
    // One run for the slow scene and one for frame 3; the superseded requests started no child.
    EXPECT_EQ(lines_in(f.log), 2u);
    EXPECT_FALSE(f.state().gate.busy);
}

TEST(ScenePreview, ACachedPictureIsServedWhileARenderRuns) {
    Fixture f;
    const fs::path gate = f.root / "go";
    f.dir.write("scenes/slow.ron", "wait:" + gate.string());
    f.dir.write("scenes/b.ron", "size:2x2");
    ASSERT_EQ(f.post(R"({"path":"scenes/b.ron"})").status, 200);
    auto running = std::async(std::launch::async, [&] { return f.post(R"({"path":"scenes/slow.ron"})"); });
    // Filling the cache with b.ron took ticket 1, so the slow request is the second.
    f.wait_for_generation(2);
    // Were this request to queue for the slot, it would hang here, since the gate file is created
    // on the next line. An answer shows that the cache is consulted before the gate.
    EXPECT_EQ(f.post(R"({"path":"scenes/b.ron"})").status, 200);
    std::ofstream(gate) << "";
    EXPECT_EQ(running.get().status, 200);
}

TEST(ScenePreview, AnswersEveryFailureAndCachesNone) {
    Fixture f;
    struct Case {
        const char* scene;
        int status;
        std::string
            body;  // exact, or the start of the message after {"error":"PREVIEW_RENDER_FAILED","message":"
    };
    const Case cases[] = {
        {"report-error", 422,
         R"({"column":null,"error":"SCENE_INVALID","file":"s.ron","hint":null,"line":3,"message":"the scene has no view"})"},
        {"report-error-0", 422,
         R"({"column":null,"error":"SCENE_INVALID","file":"s.ron","hint":null,"line":3,"message":"the scene has no view"})"},
        {"exit-1", 502,
         R"({"error":"PREVIEW_RENDER_FAILED","message":"the render failed; stderr: the GPU said no"})"},
        {"no-png", 502, "the render wrote no readable image: "},
        {"not-png", 502, "the render output is not a readable PNG: "},
    };
    for (const Case& c : cases) {
        f.dir.write(std::string("scenes/") + c.scene + ".ron", c.scene);
        const std::string body = std::string(R"({"path":"scenes/)") + c.scene + R"(.ron"})";
        // Each failing request is sent twice. A cached failure would skip the second run, so the
        // log must reach 2 times 5 = 10 lines.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto reply = f.post(body);
            EXPECT_EQ(reply.status, c.status) << c.scene;
            // Bodies starting with a brace are compared whole. The others end in text from the
            // system or the PNG reader, so just the beginning is fixed.
            if (c.body.starts_with("{"))
                EXPECT_EQ(reply.body, c.body) << c.scene;
            else
                EXPECT_THAT(reply.body,
                            StartsWith(R"({"error":"PREVIEW_RENDER_FAILED","message":")" + c.body))
                    << c.scene;
        }
    }
    EXPECT_EQ(lines_in(f.log), 2 * std::size(cases));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(f.state().gate.busy);
    EXPECT_TRUE(f.state().cache.entries.empty());

    // Two JSON values are no report: the exit code decides, and it was 0.
    f.dir.write("scenes/two.ron", "two-json size:2x2");
    EXPECT_EQ(f.post(R"({"path":"scenes/two.ron"})").status, 200);
}

TEST(ScenePreview, RefusesBodiesAndPathsBeforeAnyRun) {
    Fixture f;
    // A null frame is refused, unlike a null catalog, and a repeated field is an error instead of
    // the last value winning.
    const std::pair<std::string, std::string> bodies[] = {
        {R"({"frame":1})", "missing field `path`"},
        {R"({"path":"a.ron","frame":-1})", "invalid value: integer `-1`"},
        {R"({"path":"a.ron","frame":null})", "invalid type: null"},
        {R"({"path":"a.ron","path":"b.ron"})", "duplicate field `path`"},
        {R"({"path":"a.ron"} {})", "trailing characters"},
        {R"(["a.ron"])", "invalid type: sequence"},
        {R"({"path":5})", "invalid type: integer `5`"},
    };
    for (const auto& [body, text] : bodies) {
        auto reply = f.post(body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_THAT(reply.body,
                    StartsWith(R"({"error":"BAD_REQUEST","message":"the body is not a preview request: )"))
            << body;
        EXPECT_THAT(reply.body, HasSubstr(text)) << body;
    }
    auto escape = f.post(R"({"path":"../outside.ron"})");
    EXPECT_EQ(escape.status, 400);
    EXPECT_THAT(escape.body, HasSubstr("PATH_ESCAPE"));
    // The first child run would create the log, so its absence shows that none started. A
    // generation of 0 shows that the requests were turned away before taking a ticket.
    EXPECT_FALSE(fs::exists(f.log));
    EXPECT_EQ(f.generation(), 0u);
}

TEST(ScenePreview, ReportsAMissingGameProgram) {
    TempDir dir("preview");
    const fs::path root = fs::canonical(dir.path());
    dir.write("a.ron", "x");
    EditorOptions o = options_for(root, "t");
    o.game_binary = root / "nowhere";
    RunningService service(std::move(o));
    auto reply = service.post("/api/preview", R"({"path":"a.ron"})", PREVIEW_TOKEN);
    EXPECT_EQ(reply.status, 503);
    // The preview must answer with the same body as the other game calls, so the text is taken
    // from their function instead of being repeated here.
    EXPECT_EQ(reply.body, project::game_binary_missing().body);
    EXPECT_FALSE(service.served().preview->gate.busy);
}

TEST(ScenePreview, AChildThatCannotStartOrEndInTimeIsAFailedRender) {
    TempDir dir("preview");
    // The first line names an interpreter that does not exist, so starting the file fails and the
    // error must come back as a reply naming the program.
    const fs::path not_a_program = dir.write("kalmor", "#!/nowhere\n");
    auto spawn = render_native(not_a_program, dir / "a.ron", 0, std::nullopt);
    ASSERT_FALSE(spawn);
    EXPECT_EQ(spawn.error().status, 502);
    EXPECT_THAT(spawn.error().body, HasSubstr("cannot run the game binary " + not_a_program.string() + ": "));

    // Nothing creates the file "never", so the child would wait on and it is the 200 ms limit that
    // ends the run.
    const fs::path scene = dir.write("slow.ron", "wait:" + (dir / "never").string());
    ChildLimits limits;
    limits.timeout = std::chrono::milliseconds(200);
    auto slow = render_native(PREVIEW_GAME, scene, 0, std::nullopt, limits);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().status, 502);
    EXPECT_THAT(slow.error().body, HasSubstr("the game binary did not complete: "));
    EXPECT_TRUE(leftovers().empty());
}

// The engine program's own `shot` over a scene with a terrain view, halved for the quick look.
TEST(ScenePreview, PreviewsASceneWithTheEngineProgram) {
    TempDir dir("preview", ENGINE_BINARY_DIR);
    const fs::path root = fs::canonical(dir.path());
    // The map's header and rows must agree: breite 4 and hoehe 3 call for three rows of four
    // digits in both the boden and the kalmor block.
    dir.write(
        "scenes/m.map",
        "# operation-kalmor kartenformat v1\nbreite 4\nhoehe 3\nspieler 1\nstartwert 0\nstartplaetze 5\n"
        "blueten 1\nboden\n0000\n0500\n0000\nkalmor\n0000\n0000\n0000\n");
    dir.write("scenes/ansicht.ron",
              "(format: 1, name: \"ansicht\", simulation: Some((demo: \"skirmish\", seed: 1, rate_hz: 60)), "
              "view: Some((terrain: \"m.map\", grid_kind: Iso, tile_size: (32, 16), center_tile: (1, 1), "
              "size: (96, 64), layers: [Ground, StartMarkers], background: (10, 20, 30))))");
    EditorOptions o = options_for(root, "t");
    o.game_binary = fs::path(ENGINE_PROGRAM);
    RunningService service(std::move(o));
    auto reply = service.post("/api/preview", R"({"path":"scenes/ansicht.ron"})", PREVIEW_TOKEN);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(*reply.header("X-Preview-Width"), "48");
    EXPECT_EQ(*reply.header("X-Preview-Height"), "32");
    // Compares decoded pixels, so a change in PNG compression alone does not fail the test. The
    // size is the view's 96x64 halved.
    EXPECT_TRUE(engine_test_support::matches_golden("engine/editor/testdata/preview_scene_quick.png",
                                                    decoded(reply.body)));
}

}  // namespace
}  // namespace engine_editor::preview
