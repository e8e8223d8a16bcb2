// The tooling requests without a game: argument checks, the envelope's form, the names that get
// no reply, and the host table slot.
#include "engine/cli/cmd_tooling.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <latch>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/fault.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::cmd_tooling {
namespace {

using nlohmann::json;

// Borrows the text without copying it, so the string must live until the request returns.
RawSlice slice(std::string_view s) {
    return RawSlice{reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string reply_of(RawSlice reply) {
    return reply.data == nullptr ? "<none>"
                                 : std::string(reinterpret_cast<const char*>(reply.data), reply.len);
}

TEST(Tooling, RefusalsComeBackInTheEnvelope) {
    struct Case {
        const char* op;
        const char* args;
        const char* code;
        const char* message_start;
    };
    // The first two rows fail while parsing, once for empty text and once for a cut-off object.
    // The others parse, and the null game then stops them.
    const Case cases[] = {
        {"bench_render", "", "INVALID_ARGUMENT", "bench_render args: "},
        {"profile_scene", "{\"scene\":", "INVALID_ARGUMENT", "profile_scene args: "},
        // Without a game the scene is not even looked at.
        {"profile_scene", "{}", "GAME_MISSING",
         "this build carries no game, so there is no match to profile"},
        {"profile_scene", "[]", "GAME_MISSING", "this build carries no game"},
    };
    for (const Case& c : cases) {
        const auto reply = tooling_reply(nullptr, c.op, c.args);
        ASSERT_TRUE(reply) << c.op;
        // The brace after "error" shows that the error is embedded as an object and not as a
        // quoted string.
        EXPECT_TRUE(reply->starts_with("{\"error\":{")) << *reply;
        EXPECT_TRUE(reply->ends_with(",\"ok\":false}")) << *reply;
        const json r = json::parse(*reply);
        EXPECT_EQ(r["error"]["code"], c.code) << *reply;
        EXPECT_TRUE(r["error"]["message"].get<std::string>().starts_with(c.message_start)) << *reply;
    }
}

// Most rows set one side to 0, so the refusal quotes the size that was taken. {"width":0} shows
// the default height as 0x1080, while -4 and 2.5 are no unsigned numbers and leave the width at
// 1920. 4294967297 is 2^32 + 1, of which the 32-bit width keeps 1. A demo of 7 is no string, so
// the default demo stays and the camera is what gets refused.
TEST(Tooling, BenchRenderReadsItsArgumentsWithDefaults) {
    // The size refusals show which width and height were taken; they come before any GPU work.
    const std::pair<const char*, const char*> refused[] = {
        {"{\"width\":0}", "got 0x1080"},
        {"{\"height\":0,\"width\":-4}", "got 1920x0"},
        {"{\"height\":0,\"width\":4294967297}", "got 1x0"},
        {"{\"height\":0,\"width\":2.5}", "got 1920x0"},
        {"{\"demo\":\"modell3d\",\"height\":8,\"width\":8}", "unknown demo scene: modell3d"},
        {"{\"camera\":\"oben\",\"demo\":7,\"height\":8,\"width\":8}", "unknown camera: oben"},
    };
    for (const auto& [args, message] : refused) {
        const auto reply = tooling_reply(nullptr, "bench_render", args);
        ASSERT_TRUE(reply) << args;
        const json r = json::parse(*reply);
        EXPECT_EQ(r["ok"], false) << *reply;
        EXPECT_NE(r["error"]["message"].get<std::string>().find(message), std::string::npos) << *reply;
    }
    // "null" and "[]" are no objects: the default cube at 1920 x 1080, really drawn.
    for (const char* args : {"null", "[]",
                             "{\"camera\":\"isometric\",\"demo\":\"textured\",\"height\":9,"
                             "\"width\":16}"})
        EXPECT_EQ(tooling_reply(nullptr, "bench_render", args), "{\"ok\":true}") << args;
}

// Case, a trailing blank and a mere prefix each keep a name from matching.
TEST(Tooling, UnknownNamesGetNoReply) {
    for (const char* op : {"", "Bench_Adapter", "bench_adapter ", "profile"})
        EXPECT_EQ(tooling_reply(nullptr, op, "{}"), std::nullopt) << op;
}

// The exact text pins the order at both depths: code, hint, level, message inside, and error
// before ok outside.
TEST(Tooling, TheEnvelopeSortsTheErrorsKeys) {
    const auto e = engine_core::EngineError(engine_core::ErrorCode::IO_READ_FAILED, "m").with_hint("h");
    EXPECT_EQ(error_envelope(e),
              "{\"error\":{\"code\":\"IO_READ_FAILED\",\"hint\":\"h\",\"level\":\"error\","
              "\"message\":\"m\"},\"ok\":false}");
}

TEST(Tooling, TheHostSlotAnswersAndKeepsTheReply) {
    auto host = engine_plugin_host::PluginHost::empty();
    install_tooling(host.table(), nullptr);
    EngineAbiHost& t = host.table();
    // The request goes through the table's function pointer, the way a plug-in makes it, and not
    // through a direct call.
    const RawSlice reply = t.tooling(&t, slice("profile_scene"), slice("{}"));
    ASSERT_NE(reply.data, nullptr);
    // Copied at once, because the next request on this thread may replace the text behind the
    // slice.
    const std::string text(reinterpret_cast<const char*>(reply.data), reply.len);
    EXPECT_EQ(json::parse(text)["error"]["code"], "GAME_MISSING");
    const RawSlice none = t.tooling(&t, slice("nothing"), RawSlice{nullptr, 0});
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.len, 0u);
}

// A game whose `view_mode`, the first thing "profile_scene" asks of it once the scene has loaded,
// runs `asked` first.
class AskedGame final : public engine_app::Game {
public:
    // Must be set before a request reaches `view_mode`: calling an empty std::function throws.
    std::function<void()> asked;

    std::string_view name() const override { return "Asked"; }
    std::uint32_t player_count() const override { return 1; }
    // This and the other overrides exist to make the class concrete. The requests in these tests
    // end at `view_mode`.
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup&) override {
        return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT, "not built");
    }
    engine_core::Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    void commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, engine_core::PlayerId,
                  std::vector<engine_sim::PlayerCommand>&) override {}
    void computer_commands(const engine_sim::World&, std::vector<engine_sim::PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_sim::World&) override { return engine_app::outcome::Running{}; }
    engine_app::ViewMode view_mode() const override {
        asked();
        // An answer other than 3D makes the profile request refuse the scene, so these tests get a
        // definite error reply without drawing a frame.
        return engine_app::ViewMode::IsoSprites;
    }
};

// Faults outside a request reach the process's hook; this one records them and unwinds.
thread_local std::vector<std::string> t_process_faults;
// A fault hook must not return, so it leaves by throwing. The record it writes to is thread_local,
// so each thread sees just its own faults.
[[noreturn]] void recording_hook(const engine_core::FaultInfo& f) {
    t_process_faults.emplace_back(f.message.value_or(""));
    throw engine_core::FaultUnwound{};
}
// Catches the unwinding of `recording_hook`, so the test can go on after a fault raised outside a
// request.
void fault_outside_a_request(std::string_view text) {
    try {
        engine_core::fault(text);
    } catch (const engine_core::FaultUnwound&) {
    }
}

class ToolingFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // The record belongs to the thread and outlives a single test, so entries of an earlier
        // test must be dropped.
        t_process_faults.clear();
        std::ofstream(scene_)
            << "(format: 1, name: \"view\", view: Some((terrain: \"m.txt\", tile_size: (64, 32), "
               "center_tile: (0, 0), size: (320, 200), layers: [Ground], background: (0, 0, 0))))\n";
        install_tooling(game_host_.table(), &game_);
    }
    // The hook is process-wide, and the one found at construction is put back so that later tests
    // do not run with the recording one.
    void TearDown() override { engine_core::set_fault_hook(previous_); }

    RawSlice profile() {
        return game_host_.table().tooling(&game_host_.table(), slice("profile_scene"), slice(args_));
    }

    // The order of these members matters: initialisers run in declaration order, the scene path is
    // built from `dir_`, and the arguments from the scene path.
    engine_test_support::TempDir dir_{"tooling"};
    std::filesystem::path scene_ = dir_.path() / "view.ron";
    // The JSON library builds the text, so characters in the path that need escaping cannot break
    // the arguments.
    std::string args_ = json{{"scene", scene_.string()}}.dump();
    AskedGame game_;
    engine_plugin_host::PluginHost game_host_ = engine_plugin_host::PluginHost::empty();
    // Installs the recording hook while the fixture is being constructed, and keeps the hook it
    // replaced.
    engine_core::FaultHook previous_ = engine_core::set_fault_hook(recording_hook);
};

TEST_F(ToolingFaults, EveryFaultInARequestIsCaughtAndLaterOnesOutsideReachTheProcessHook) {
    int asked = 0;
    game_.asked = [&] {
        ++asked;
        engine_core::fault("broken bookkeeping");
    };
    // The second round shows that a caught fault leaves the slot usable. `asked` reaching 2 proves
    // that both requests really got as far as the game.
    for (int request = 0; request < 2; ++request) EXPECT_EQ(reply_of(profile()), "<none>") << request;
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(t_process_faults.empty());
    // Once the requests are over, a fault on this same thread must reach the process hook again,
    // so the boundary may not leave its own handling installed.
    fault_outside_a_request("after the requests");
    EXPECT_EQ(t_process_faults, std::vector<std::string>{"after the requests"});
    // A request that does not fault still answers.
    game_.asked = [] {};
    EXPECT_TRUE(reply_of(profile()).find("stellt nicht in 3D dar") != std::string::npos)
        << reply_of(profile());
}

TEST_F(ToolingFaults, TwoRequestsAtOnceKeepTheirRepliesAndOtherThreadsTheirHooks) {
    // The first request waits inside until a second thread has had its own request answered and
    // faulted outside one.
    std::latch inside(1);
    std::latch other_done(1);
    // Runs on the waiting thread in the middle of its request: it announces itself, then blocks
    // until the main thread has finished its part.
    game_.asked = [&] {
        inside.count_down();
        other_done.wait();
    };
    std::string first;
    // The reply is copied inside the thread, because the buffer behind it is thread_local and is
    // gone once the thread ends.
    std::thread waiting([&] { first = reply_of(profile()); });

    // From here on the first request is known to be open, which makes the overlap certain instead
    // of a matter of timing.
    inside.wait();
    auto bare_host = engine_plugin_host::PluginHost::empty();
    install_tooling(bare_host.table(), nullptr);
    // This table has no game, so the request is answered at once and never enters the blocking
    // `view_mode`.
    const RawSlice second =
        bare_host.table().tooling(&bare_host.table(), slice("profile_scene"), slice("{}"));
    // Raised while the other thread is inside a request. It must land in this thread's record,
    // which shows that catching faults is bound to the requesting thread.
    fault_outside_a_request("beside a request");
    // Has to come before the join: the other thread waits for this latch, and joining first would
    // block both for good.
    other_done.count_down();
    waiting.join();

    EXPECT_EQ(t_process_faults, std::vector<std::string>{"beside a request"});
    // `second` is read only now, after the other request has stored its own reply. It is still
    // intact because each thread keeps its own text and this one made no further request.
    EXPECT_EQ(json::parse(reply_of(second))["error"]["code"], "GAME_MISSING") << reply_of(second);
    EXPECT_EQ(json::parse(first)["error"]["code"], "INVALID_ARGUMENT") << first;
}

}  // namespace
}  // namespace engine_cli::cmd_tooling
