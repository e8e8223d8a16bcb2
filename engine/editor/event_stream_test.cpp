/*
 * Checks the exact bytes of the compact form, the emitted line and the shortened texts. The emit
 * test uses a real pipe, first with its reader open and then closed, so that the second write
 * fails as it does when a page goes away.
 */
#include "engine/editor/event_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/json/tree.hpp"

namespace engine_editor::claude {
namespace {

using platform_json::json_object;
using platform_json::TextValue;

TEST(EventStream, WritesCompactJsonWithSortedKeysAndMinimalEscapes) {
    struct Case {
        std::string line;  // as a program might print it
        std::string compact;
    };
    // Besides blanks and key order, the cases fix how numbers come out: 1e300 gains a plus sign,
    // and 18446744073709551615, the greatest unsigned 64-bit value, keeps every digit. Keys sort
    // by byte, so Z (5A) precedes a (61) and é (C3 A9) comes last.
    const Case cases[] = {
        {R"({"z": 1, "m": {"y": true, "b": null}, "a": [3, 2]})",
         R"({"a":[3,2],"m":{"b":null,"y":true},"z":1})"},
        {"42", "42"},
        {R"("just a string")", R"("just a string")"},
        {R"({"t": "q\" b\\ \b\f\n\r\t \u0001\u001f / ä €"})",
         "{\"t\":\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f / ä €\"}"},
        {R"([1.5, -7, 1e300, 0.1, 18446744073709551615])", "[1.5,-7,1e+300,0.1,18446744073709551615]"},
        {R"({"é": 1, "Z": 2, "a": 3})", R"({"Z":2,"a":3,"é":1})"},
    };
    for (const Case& c : cases) {
        auto value = platform_json::parse_tree(c.line);
        ASSERT_TRUE(value.has_value()) << c.line;
        EXPECT_EQ(compact_json(*value), c.compact) << c.line;
    }
}

TEST(EventStream, EmitsWholeLinesAndReportsAReaderThatWentAway) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_TRUE(emit(p[1], json_object({{"kind", TextValue::of_text("claude_text")},
                                        {"text", TextValue::of_text("say \"hi\"")}})));
    char buffer[256];
    // One read is enough: emit has returned, so the whole line is in the pipe, and it is shorter
    // than the buffer.
    ssize_t n = ::read(p[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
              "{\"kind\":\"claude_text\",\"text\":\"say \\\"hi\\\"\"}\n");
    ::close(p[0]);
    // The reader is gone: an error, not the end of the process by SIGPIPE.
    auto failed = emit(p[1], json_object({{"kind", TextValue::of_text("editor")}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::errc::broken_pipe);
    ::close(p[1]);
}

TEST(EventStream, ShortensTextsOnCharacterBoundaries) {
    const std::string ascii(5000, 'a');
    EXPECT_EQ(truncate(ascii, 4000), "\u2026" + std::string(4000, 'a'));
    EXPECT_EQ(truncate(std::string(4000, 'b'), 4000), std::string(4000, 'b'));
    // The cut 1000 bytes in falls inside a two-byte character: the text goes on after it.
    const std::string mixed = std::string(999, 'x') + "ä" + std::string(3999, 'y');
    // 5000 bytes cut to 4000 begin at byte 1000, the second byte of ä; the start moves to 1001 and
    // 3999 bytes remain.
    EXPECT_EQ(truncate(mixed, 4000), "\u2026" + std::string(3999, 'y'));

    EXPECT_EQ(tail("zehn zeich", 300), "zehn zeich");
    std::string long_text;
    // 300 one-byte and 1200 two-byte characters, 2700 bytes in all. Keeping 1200 characters means
    // keeping 2400 bytes, so a count of bytes would fail here.
    for (int i = 0; i < 1500; ++i) long_text += i < 300 ? "a" : "ö";
    std::string last;
    for (int i = 0; i < 1200; ++i) last += "ö";
    EXPECT_EQ(tail(long_text, 1200), last);
    EXPECT_EQ(tail("aöb", 2), "öb");
}

}  // namespace
}  // namespace engine_editor::claude
