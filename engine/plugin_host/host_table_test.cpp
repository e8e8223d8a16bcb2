/*
 * Builds host tables in both forms and calls the callbacks through the table's own function
 * pointers, as a plug-in would. Each test keeps its HostTable alive while it reads the answers,
 * because the texts are views into the context that the table owns. text_of copies an answer out,
 * slice wraps an argument, and write_skm lays down the manifest from which a game version is read.
 */
#include "engine/plugin_host/host_table.hpp"

#include <gtest/gtest.h>

#include "engine/pack/skm.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_plugin_host {
namespace {

// A null slice and an empty one both read as "", so the expectations below do not tell the two
// apart.
std::string text_of(RawSlice s) {
    return s.data == nullptr ? "" : std::string(reinterpret_cast<const char*>(s.data), s.len);
}

// Borrows the text, which must outlive the call. slice("") has length 0 but a pointer that is not
// null.
RawSlice slice(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void write_skm(const engine_test_support::TempDir& dir, const std::string& game_version) {
    engine_pack::manifest::Manifest m;
    m.engine_version = "0.1.0";
    m.game_version = game_version;
    auto bytes = engine_pack::skm::write_skm(m);
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the
    // calling test runs on without start.skm.
    ASSERT_TRUE(bytes.has_value());
    dir.write("start.skm", std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

TEST(HostTable, EngineFormHasNoGameSlots) {
    HostTable t = build_host_table("/opt/game", std::nullopt);
    EXPECT_FALSE(t.is_game);
    EXPECT_EQ(t.table->abi_version, 1u);
    EXPECT_EQ(t.table->build_compat_hash, ENGINE_BUILD_COMPAT_HASH);
    EXPECT_EQ(text_of(t.table->engine_version(t.table.get())), "0.1.0");
    EXPECT_EQ(text_of(t.table->exe_dir(t.table.get())), "/opt/game");
    EXPECT_EQ(t.table->game_name, nullptr);
    EXPECT_EQ(t.table->enqueue_command, nullptr);
    EXPECT_EQ(t.context->package_dir, "");
    // A null host is answered with empty text, and so are tooling and profile on this engine form.
    EXPECT_EQ(text_of(t.table->engine_version(nullptr)), "");
    EXPECT_EQ(text_of(t.table->tooling(t.table.get(), slice("bench_render"), slice("{}"))), "");
    EXPECT_EQ(text_of(t.table->profile(t.table.get(), 64, 64, 1)), "");
}

TEST(HostTable, GameVersionComesFromTheReleaseManifestThenVersionTxt) {
    struct Case {
        std::optional<std::string> skm_version;
        std::optional<std::string> version_txt;
        std::string expected;
    };
    // Versions are trimmed, and the manifest wins unless nothing is left of it: "  1.2.3\n" beats
    // "9.9", while " \n " gives way to version.txt and yields "4.5".
    const Case cases[] = {
        {"  1.2.3\n", "9.9", "1.2.3"},
        {" \n ", " 4.5\n", "4.5"},
        {std::nullopt, "", ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        engine_test_support::TempDir dir;
        if (c.skm_version) write_skm(dir, *c.skm_version);
        if (c.version_txt) dir.write("version.txt", *c.version_txt);
        HostTable t = build_host_table(dir.path().string(), GameHostInfo{"Kalmor", "/s.ron"});
        ASSERT_TRUE(t.is_game);
        EXPECT_EQ(text_of(t.table->game_version(t.table.get())), c.expected);
        EXPECT_EQ(text_of(t.table->game_name(t.table.get())), "Kalmor");
        EXPECT_EQ(text_of(t.table->settings_path(t.table.get())), "/s.ron");
        EXPECT_EQ(text_of(t.table->package_dir(t.table.get())), dir.path().string());
    }
}

TEST(HostTable, EnqueueCopiesCommandsInOrderAndRefusesEmptyOnes) {
    HostTable t = build_host_table("", GameHostInfo{"g", ""});
    EngineAbiHost* h = t.table.get();
    EXPECT_EQ(h->enqueue_command(nullptr, slice("x")), 0);
    // Null data is refused even with length 3; the next call refuses length 0 behind a real
    // pointer.
    EXPECT_EQ(h->enqueue_command(h, RawSlice{nullptr, 3}), 0);
    EXPECT_EQ(h->enqueue_command(h, slice("")), 0);
    std::string first = "{\"a\":1}";
    EXPECT_EQ(h->enqueue_command(h, slice(first)), 1);
    first[0] = 'X';  // the queue holds its own copy
    EXPECT_EQ(h->enqueue_command(h, slice("second")), 1);
    ASSERT_EQ(t.command_sink->commands.size(), 2u);
    EXPECT_EQ(std::string(t.command_sink->commands[0].begin(), t.command_sink->commands[0].end()),
              "{\"a\":1}");
    // The callback takes its queue from the table it is handed, so a copy with a null sink refuses
    // a command although the function pointer is the same.
    EngineAbiHost no_sink = *h;
    no_sink.command_sink = nullptr;
    EXPECT_EQ(h->enqueue_command(&no_sink, slice("x")), 0);
    EXPECT_TRUE(t.table->restore_world(h, slice("x")) == 0);
    EXPECT_EQ(text_of(t.table->snapshot_world(h)), "");
}

TEST(HostTable, LogWritesOneLineWithTheLevelName) {
    HostTable t = build_host_table("", std::nullopt);
    testing::internal::CaptureStderr();
    // Levels 0, 1 and 2 print as info, warn and error, and the unknown 7 as log. Null data with
    // length 4 still gives a line, with nothing after the prefix.
    t.table->log(t.table.get(), 1, reinterpret_cast<const std::uint8_t*>("careful"), 7);
    t.table->log(t.table.get(), 7, reinterpret_cast<const std::uint8_t*>("a\xff"), 2);
    t.table->log(t.table.get(), 0, nullptr, 4);
    // A sequence cut short is one invalid sequence, not one per byte.
    t.table->log(t.table.get(), 2, reinterpret_cast<const std::uint8_t*>("\xE2\x82!"), 3);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[plugin:warn] careful\n[plugin:log] a\xEF\xBF\xBD\n[plugin:info] \n[plugin:error] \xEF\xBF\xBD!\n");
}

}  // namespace
}  // namespace engine_plugin_host
