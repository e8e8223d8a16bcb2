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

TEST(Tooling, DefaultsWhenTheArgumentsAreNoObject) {
    // "null" and "[]" are read, and the default demo is asked for; until the demo renderer is
    // built its refusal is the reply.
    for (const char* args : {"null", "[]", "{\"width\":-4,\"demo\":7}"}) {
        const auto reply = tooling_reply(nullptr, "bench_render", args);
        ASSERT_TRUE(reply);
        const json r = json::parse(*reply);
        if (r["ok"] == true) continue;
        EXPECT_NE(r["error"]["message"].get<std::string>().find("demo"), std::string::npos) << *reply;
    }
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
