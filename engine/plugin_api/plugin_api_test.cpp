#include "engine/plugin_api/plugin_api.h"
#include "engine/plugin_api/game_render.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

std::uint64_t hash_of(std::string_view text) {
    return build_compat_hash_for(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The layouts themselves are checked at compile time in the header; these are the values that
// host, plug-ins and the written plugins.ron must agree on.
TEST(BuildCompatHash, MatchesTheKnownValues) {
    EXPECT_EQ(hash_of(""), 0x0E68971995744CA4ull);
    EXPECT_EQ(hash_of("x86_64-pc-windows-gnu"), 0x685749508EBBB6C4ull);
    EXPECT_EQ(hash_of(ENGINE_BUILD_TARGET_TRIPLE), ENGINE_BUILD_COMPAT_HASH);
    EXPECT_EQ(ENGINE_BUILD_COMPAT_HASH, 0x7ECED675C412FFF0ull);
}

TEST(PluginApiLayout, HostFormsAndRecordsHaveTheirSizes) {
    EXPECT_EQ(sizeof(EnginePluginRegistration), 200u);
    EXPECT_EQ(offsetof(EngineAbiHost, game_name), ENGINE_ABI_HOST_ENGINE_SIZE);
    EXPECT_EQ(sizeof(EngineAbiHost), ENGINE_ABI_HOST_GAME_SIZE);
    EXPECT_EQ(offsetof(EnginePluginRegistration, engine_services), 168u);
}

}  // namespace
