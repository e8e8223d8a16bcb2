/*
 * Feeds literal RON texts to parse_plugin_manifest and checks the entries or the error that comes
 * back. One test covers what the reader tolerates, the other what it refuses and how the message
 * is worded.
 */
#include "engine/plugin_host/plugin_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_plugin_host {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::MessageThat;
using testing::StartsWith;

// The first entry has its keys shuffled. The second leaves out the record name and brings escaped
// characters, the largest 64-bit hash, an unknown nested key and a trailing comma.
TEST(PluginList, ReadsEntriesInTextOrderWhateverTheKeyOrder) {
    auto list = parse_plugin_manifest(
        "PluginManifest(plugins: [ManifestEntry(build_compat_hash: 9147, version: \"0.1.0\", kind: 1, id: "
        "\"zeta\"),"
        " (id: \"a\\\"b\\\\c\", kind: 0, version: \"2\", build_compat_hash: 18446744073709551615, note: "
        "(any: [1, 2])),])  // done\n",
        "plugins.ron");
    ASSERT_TRUE(list.has_value()) << list.error().to_text();
    ASSERT_EQ(list->plugins.size(), 2u);
    EXPECT_EQ(list->plugins[0], (ManifestEntry{"zeta", 1, "0.1.0", 9147}));
    EXPECT_EQ(list->plugins[1], (ManifestEntry{"a\"b\\c", 0, "2", 18446744073709551615ull}));
    EXPECT_TRUE(parse_plugin_manifest("(plugins: [])", "p")->plugins.empty());
}

TEST(PluginList, RefusesEveryFaultWithOneMessage) {
    // Completes the entry with two ids, so that the repeated key is its only fault.
    const char* entry_rest = "kind: 0, version: \"1\", build_compat_hash: 1";
    const std::vector<std::string> bad = {
        "(plugins: [(id: \"a\", kind: 0, version: \"1\")])",
        std::string("(plugins: [(id: \"a\", kind: 256, version: \"1\", build_compat_hash: 1)])"),
        std::string("(plugins: [(id: \"a\", kind: -1, version: \"1\", build_compat_hash: 1)])"),
        std::string("(plugins: [(id: \"a\", kind: 0, version: 1, build_compat_hash: 1)])"),
        std::string("(plugins: [(id: \"a\", id: \"b\", ") + entry_rest + ")])",
        "Plugins(plugins: [])",
        "(plugins: []) (plugins: [])",
        "(plugins: []) x",
        "   ",
    };
    for (const std::string& text : bad) {
        // The path is just a label here; no such file has to exist.
        auto list = parse_plugin_manifest(text, "dir/plugins.ron");
        EXPECT_THAT(list, FailsWith(engine_core::ErrorCode::PLUGIN_MANIFEST_MISMATCH)) << text;
        EXPECT_THAT(list, MessageThat(StartsWith("dir/plugins.ron is not a valid plugin manifest: ")))
            << text;
    }
    EXPECT_THAT(parse_plugin_manifest("(plugins: [\n(id: \"a\")])", "p"), MessageContains("2:"));
}

}  // namespace
}  // namespace engine_plugin_host
