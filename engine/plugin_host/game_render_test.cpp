#include "engine/plugin_host/game_render.hpp"

#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_plugin_host {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::MessageContains;

std::filesystem::path library(std::string_view variant) {
    return std::filesystem::path(TEST_PLUGIN_DIR) / variant / "engine_plugin_game_render.so";
}

TEST(GameRenderRequest, RoundTripsAndDecodesShortInput) {
    const GameRenderRequest r{3, 640, 480, "dir/x", "s.ron", 2};
    const auto bytes = r.encode();
    EXPECT_EQ(bytes.size(), 5u + 5u + 21u);
    EXPECT_EQ(GameRenderRequest::decode(bytes), r);
    EXPECT_EQ(GameRenderRequest::decode(std::span(bytes).first(15)), std::nullopt);
    EXPECT_EQ(GameRenderRequest::decode(std::span(bytes).first(16)),
              (GameRenderRequest{3, 640, 480, "", "", 1}));
    auto q9 = bytes;
    q9.back() = 9;
    EXPECT_EQ(GameRenderRequest::decode(q9)->quality, 1);
    auto long_dir = bytes;
    long_dir[12] = 200;
    EXPECT_EQ(GameRenderRequest::decode(long_dir), (GameRenderRequest{3, 640, 480, "", "", 1}));
    auto bad = GameRenderRequest{3, 1, 1, "a\xff", "", 0}.encode();
    EXPECT_EQ(GameRenderRequest::decode(bad)->dir, "a\xEF\xBF\xBD");
}

TEST(PlayFrameRequest, RoundTripsAndKeepsWholeElementsOfShortLists) {
    PlayFrameRequest r;
    r.tag = 1;
    r.steps = 2;
    r.has_camera = 1;
    r.camera = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.pointer_x = -3;
    r.wheel = -1;
    r.button_changes = {{1, 1}};
    r.key_changes = {{1065, 1}, {4, 0}};
    r.held_keys = {2000005};
    const auto bytes = r.encode();
    EXPECT_EQ(bytes.size(), 79u + 2u + 10u + 4u);
    EXPECT_EQ(PlayFrameRequest::decode(bytes), r);

    const auto short52 = PlayFrameRequest::decode(std::span(bytes).first(52));
    ASSERT_TRUE(short52.has_value());
    EXPECT_EQ(short52->has_camera, 0);
    EXPECT_EQ(short52->pointer_x, 0);
    EXPECT_TRUE(short52->button_changes.empty());

    PlayFrameRequest lists;
    lists.key_changes = {{1, 1}, {2, 0}};
    auto cut = lists.encode();
    const std::size_t key_count_at = 67 + 4;
    cut[key_count_at] = 0xE8;  // 1000 elements claimed, two present
    cut[key_count_at + 1] = 0x03;
    cut.resize(key_count_at + 4 + 10);
    const auto decoded = PlayFrameRequest::decode(cut);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->key_changes, lists.key_changes);
    EXPECT_TRUE(decoded->held_keys.empty());
}

TEST(GameRenderer, LoadsAndWrapsEveryCall) {
    auto renderer = load_game_renderer(library("render_good"));
    ASSERT_TRUE(renderer.has_value()) << renderer.error().to_text();
    auto frame = renderer->render(64, 32, "/games/k", 2);
    ASSERT_TRUE(frame.has_value());
    // The library echoed the request it got.
    EXPECT_EQ(GameRenderRequest::decode(std::span(frame->pixels).first(frame->width)),
              (GameRenderRequest{3, 64, 32, "/games/k", "", 2}));
    EXPECT_EQ(renderer->play_start(7, 1, "/g", {}, 0), 7);
    EXPECT_EQ(renderer->play_start(0, 1, "/g", {}, 0), std::nullopt);
    EXPECT_EQ(renderer->play_start(0xFFFFFFFFu, 1, "/g", {}, 0), std::nullopt);
    EXPECT_FALSE(renderer->play_step(0).has_value());
    EXPECT_FALSE(renderer->play_step(1).has_value());
    EXPECT_TRUE(renderer->play_step(2).has_value());
    EXPECT_FALSE(renderer->play_pick(0, 5).has_value());
    EXPECT_EQ(renderer->play_pick(1, 5)->tile_y, 5u);
    EXPECT_EQ(renderer->play_entities(), (std::vector<std::uint8_t>{'[', ']'}));
    EXPECT_EQ(renderer->play_camera()->at(8), 9.0f);
    renderer->play_stop();
}

TEST(GameRenderer, RefusesForeignLibraries) {
    EXPECT_THAT(load_game_renderer(library("render_old")),
                AllOf(FailsWith(ErrorCode::PLUGIN_ABI_MISMATCH),
                      MessageContains("it reports abi_version 1 / build_compat_hash 0xf71e7e91af1cca40 / "
                                      "contract_type_hash 0x0000000000000001, but this host expects 2 / "
                                      "0xf71e7e91af1cca40 / 0xcbae915483e23fce")));
    EXPECT_THAT(load_game_renderer(std::filesystem::path(ENGINE_SOURCE_DIR) / "README.md"),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                      HasHint("check the path points at the game's built cdylib (.so/.dll)")));
    EXPECT_THAT(
        load_game_renderer(std::filesystem::path(TEST_PLUGIN_DIR) / "alpha" / "engine_plugin_alpha.so"),
        FailsWith(ErrorCode::PLUGIN_SYMBOL_MISSING));
}

}  // namespace
}  // namespace engine_plugin_host
