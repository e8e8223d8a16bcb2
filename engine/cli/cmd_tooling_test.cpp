// The tooling requests without a game: argument checks, the envelope's form, the names that get
// no reply, and the host table slot.
#include "engine/cli/cmd_tooling.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/plugin_host/host.hpp"

namespace engine_cli::cmd_tooling {
namespace {

using nlohmann::json;

TEST(Tooling, RefusalsComeBackInTheEnvelope) {
    struct Case {
        const char* op;
        const char* args;
        const char* code;
        const char* message_start;
    };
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
        EXPECT_TRUE(reply->starts_with("{\"error\":{")) << *reply;
        EXPECT_TRUE(reply->ends_with(",\"ok\":false}")) << *reply;
        const json r = json::parse(*reply);
        EXPECT_EQ(r["error"]["code"], c.code) << *reply;
        EXPECT_TRUE(r["error"]["message"].get<std::string>().starts_with(c.message_start)) << *reply;
    }
}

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

TEST(Tooling, UnknownNamesGetNoReply) {
    for (const char* op : {"", "Bench_Adapter", "bench_adapter ", "profile"})
        EXPECT_EQ(tooling_reply(nullptr, op, "{}"), std::nullopt) << op;
}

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
    const auto slice = [](std::string_view s) {
        return RawSlice{reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    };
    const RawSlice reply = t.tooling(&t, slice("profile_scene"), slice("{}"));
    ASSERT_NE(reply.data, nullptr);
    const std::string text(reinterpret_cast<const char*>(reply.data), reply.len);
    EXPECT_EQ(json::parse(text)["error"]["code"], "GAME_MISSING");
    const RawSlice none = t.tooling(&t, slice("nothing"), RawSlice{nullptr, 0});
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.len, 0u);
}

}  // namespace
}  // namespace engine_cli::cmd_tooling
