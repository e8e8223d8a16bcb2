/*
 * Checks the writer's exact output text: layout in both styles from one shared call sequence, and
 * the two 32-bit float forms side by side.
 */
#include "platform/json/writer.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace platform_json {
namespace {

// Covers what the layout rules depend on: escaped text, empty containers of both kinds, an object
// inside an array, and values following a closed container.
void write_sample(JsonWriter& w) {
    w.begin_object();
    w.key("name");
    w.string("a \"b\"\n");
    w.key("empty");
    w.begin_array();
    w.end_array();
    w.key("none");
    w.begin_object();
    w.end_object();
    w.key("list");
    w.begin_array();
    w.signed_number(-1);
    w.begin_object();
    w.key("ok");
    w.boolean(true);
    w.end_object();
    w.null();
    w.end_array();
    w.end_object();
}

TEST(JsonWriter, WritesCompactAndPrettyFromTheSameCalls) {
    JsonWriter compact;
    write_sample(compact);
    EXPECT_EQ(compact.text(), R"({"name":"a \"b\"\n","empty":[],"none":{},"list":[-1,{"ok":true},null]})");

    JsonWriter pretty(JsonStyle::Pretty);
    write_sample(pretty);
    EXPECT_EQ(pretty.text(),
              "{\n"
              "  \"name\": \"a \\\"b\\\"\\n\",\n"
              "  \"empty\": [],\n"
              "  \"none\": {},\n"
              "  \"list\": [\n"
              "    -1,\n"
              "    {\n"
              "      \"ok\": true\n"
              "    },\n"
              "    null\n"
              "  ]\n"
              "}");
}

TEST(JsonWriter, WritesFloatsInBothForms) {
    JsonWriter w;
    w.begin_array();
    ASSERT_TRUE(w.f32(0.1f).has_value());
    ASSERT_TRUE(w.f32(1e10f).has_value());
    // The same float as the line before, but `f32` spells it out as 10000000000 where this form
    // gives 1e+10.
    w.f32_or_null(1e10f);
    w.f32_or_null(std::numeric_limits<float>::quiet_NaN());
    // The refused infinity must add nothing, not even a comma, so the expected text goes straight
    // from null to the closing bracket.
    EXPECT_FALSE(w.f32(std::numeric_limits<float>::infinity()).has_value());
    w.end_array();
    EXPECT_EQ(w.text(), "[0.1,10000000000,1e+10,null]");
}

}  // namespace
}  // namespace platform_json
