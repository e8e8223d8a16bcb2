/*
 * Pins the exact text of written replies and reads it back, then gives the reader hand-written
 * texts to take or refuse.
 */
#include "plugins/cheat/outcome.hpp"

#include <gtest/gtest.h>

namespace cheatbox {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string text(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

TEST(CheatOutcome, WritesCompactRonWithRustStyleEscapes) {
    struct Case {
        Outcome outcome;
        std::string ron;
    };
    // Each pair must hold both ways: the outcome writes as `ron`, and those bytes read back as an
    // equal outcome. The explicit length 6 keeps the characters after the embedded zero, where a
    // plain literal would end at "a".
    const Case cases[] = {
        {{true, "Enqueued: give 5000 credits.", {}},
         R"((ok:true,meldung:"Enqueued: give 5000 credits.",daten:[]))"},
        {{false, "'-5' is not", {}}, R"((ok:false,meldung:"\'-5\' is not",daten:[]))"},
        {{false, "Gebäude \"a\\b\"", {"x", ""}}, R"((ok:false,meldung:"Gebäude \"a\\b\"",daten:["x",""]))"},
        {{false, std::string("a\0b\t\r\n", 6), {}}, R"((ok:false,meldung:"a\0b\t\r\n",daten:[]))"},
        // A control character and a lone combining mark are spelled out.
        {{false, "\x01\u0301", {}}, R"((ok:false,meldung:"\u{1}\u{301}",daten:[]))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.outcome.bytes()), c.ron);
        const auto back = read_outcome(c.outcome.bytes());
        // An assertion, because the next line dereferences the result.
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, c.outcome);
    }
}

TEST(CheatOutcome, TheReaderTakesAnyFieldOrderAndRefusesWhatIsNoReply) {
    const auto read = [](std::string_view t) { return read_outcome(bytes(t)); };
    // Takes a leading record name, swapped fields, an unknown field and a missing `daten`.
    EXPECT_EQ(*read("Outcome(meldung: \"hi\", extra: (1, 2), ok: true)"), (Outcome{true, "hi", {}}));
    EXPECT_EQ(*read("(ok:false,meldung:\"\",daten:[\"a\"]) // trailing comment"),
              (Outcome{false, "", {"a"}}));

    // The byte 0xFF occurs in no valid UTF-8 text.
    EXPECT_EQ(read("(ok:true,meldung:\"\xFF\")").error().message, "result is not UTF-8");
    // In turn: `ok` missing, `ok` given twice, a number in place of a bool, text after the closing
    // bracket, and empty input.
    for (const std::string_view bad : {"(meldung:\"hi\")", "(ok:true,ok:true,meldung:\"\")",
                                       "(ok:1,meldung:\"\")", "(ok:true,meldung:\"\") x", ""}) {
        const auto r = read(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().message.starts_with("result RON unreadable: ")) << r.error().message;
        // The reader's own reason must follow the prefix.
        EXPECT_GT(r.error().message.size(), std::string_view("result RON unreadable: ").size());
    }
    EXPECT_NE(read("(meldung:\"hi\")").error().message.find("ok"), std::string::npos);
}

}  // namespace
}  // namespace cheatbox
