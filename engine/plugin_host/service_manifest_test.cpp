/*
 * Runs literal RON texts through both readers with a fixed plug-in name "p" and library "lib.so",
 * which then show up in the entries and in the messages. The tests cover texts that are read,
 * texts that are absent and texts that are refused.
 */
#include "engine/plugin_host/service_manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_plugin_host {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageThat;
using testing::StartsWith;

// Not a copy: the view's characters must stay alive until the reader returns.
const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

auto services(std::string_view text) {
    return read_services_manifest(bytes(text), text.size(), "p", "lib.so");
}
auto schema(std::string_view text) {
    return read_config_schema(bytes(text), text.size(), "p", "lib.so");
}

// Unknown keys are skipped at the top, where the value is itself nested, and inside an argument.
// The entry "bare" shows that an id alone is enough, with the rest left empty.
TEST(ServiceManifest, ReadsEntriesWithDefaultsAndSkipsUnknownKeys) {
    auto list = services(
        "ServicesManifestRon(version: (a: [1]), services: [(id: \"spawn\", label: \"Spawn\", category: "
        "\"cheat\","
        " description: \"d\", args: [(name: \"n\", typ: \"zahl\", label: \"N\", note: 3)]), (id: "
        "\"bare\")])");
    ASSERT_TRUE(list.has_value()) << list.error().to_text();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], (ServiceManifestEntry{"p", "spawn", "Spawn", "cheat", "d", {{"n", "zahl", "N"}}}));
    EXPECT_EQ((*list)[1], (ServiceManifestEntry{"p", "bare", "", "", "", {}}));

    auto fields = schema("(fields: [(name: \"loud\", typ: \"bool\", default: \"true\")])");
    ASSERT_TRUE(fields.has_value()) << fields.error().to_text();
    EXPECT_EQ(fields->at(0), (ConfigFieldEntry{"p", "loud", "bool", "true", "", ""}));
}

// Either sign of absence suffices by itself: a null pointer with length 5, or a real pointer with
// length 0. The "x" would not parse if it were read.
TEST(ServiceManifest, AbsentTextsAreEmptyLists) {
    EXPECT_TRUE(read_services_manifest(nullptr, 5, "p", "lib.so")->empty());
    EXPECT_TRUE(read_config_schema(bytes("x"), 0, "p", "lib.so")->empty());
    EXPECT_TRUE(services("(services: [])")->empty());
}

TEST(ServiceManifest, RefusesBadTexts) {
    // Two blanks have a length, so they are a faulty text and not an absent one. "()" lacks the
    // required list, and the fifth text lacks a name one level further down.
    const char* bad_services[] = {"  ",
                                  "()",
                                  "(services: [(label: \"x\")])",
                                  "(services: [(id: \"a\", id: \"b\")])",
                                  "(services: [(id: \"a\", args: [(typ: \"t\")])])",
                                  "Other(services: [])",
                                  "(services: []) x"};
    for (const char* text : bad_services)
        EXPECT_THAT(
            services(text),
            AllOf(
                FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH),
                MessageThat(StartsWith("plugin lib.so reports a services_manifest that is not valid RON: "))))
            << text;
    // An unquoted true is not a string, and a field without a name is refused even when its typ is
    // given.
    const char* bad_fields[] = {"(fields: [(name: \"a\", default: true)])", "(fields: [(typ: \"bool\")])"};
    for (const char* text : bad_fields)
        EXPECT_THAT(schema(text),
                    MessageThat(StartsWith("plugin lib.so reports a config_schema that is not valid RON: ")))
            << text;
    EXPECT_THAT(services("(services: [(id: \"\xff\")])"),
                FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                          "plugin lib.so reports a services_manifest that is not valid UTF-8"));
    // The brackets balance and the key x is unknown, so only the depth of 130 lists can be at
    // fault: skipped values are bound by the nesting limit too.
    const std::string deep =
        "(fields: [(name: \"a\", x: " + std::string(130, '[') + std::string(130, ']') + ")])";
    EXPECT_THAT(schema(deep), FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH));
}

}  // namespace
}  // namespace engine_plugin_host
