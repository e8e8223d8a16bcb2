/*
 * Checks the JSON form of the player command from both sides: what the reader accepts or refuses,
 * with exact wording and position, and what the writer produces. Two helpers, outcome() and
 * record_line(), turn a result into one string, either the refusal's text or the canonical JSON,
 * so that the large tables compare plain strings. outcome() reads a command that is the whole
 * input, record_line() one that sits inside a record, and the two place field errors differently.
 * The later tests start from a Command, go to text and back, and look at float precision and
 * non-finite values.
 */
#include "engine/sim/command_json.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace engine_sim {
namespace {

// Sends accepted input through the writer again, so a table row sees the canonical form and not
// the spelling that was read: `["spawn_unit",1,2]` comes back as an object with named fields. The
// writer's result is dereferenced unchecked, so rows may only use commands with finite numbers;
// the writer refuses infinity and NaN.
std::string outcome(std::string_view bytes) {
    auto r = command_from_json_bytes(bytes);
    if (!r) return r.error().to_text();
    return *command_to_json(*r);
}

// An input-recording line as its reader walks it: the record object, "command" handed over.
std::string record_line(std::string_view line) {
    JsonReader reader(line);
    std::optional<Command> command;
    auto ok = reader.read_object([&](const std::string& key) -> engine_core::Result<void, JsonError> {
        if (key != "command") {
            // A value under another key still has to be consumed, or the reader would not stand at
            // the comma or brace that ends the entry.
            ENGINE_TRY(reader.read_value());
            return {};
        }
        auto c = ENGINE_TRY(read_command_json(reader));
        command = c;
        return {};
    });
    if (!ok) return ok.error().to_text();
    // read_object() stops at the record's closing brace; finish() is what notices leftovers, such
    // as the `x` at column 58 in the last row of the record test.
    auto end = reader.finish();
    if (!end) return end.error().to_text();
    if (!command) return "no command";
    return *command_to_json(*command);
}

std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(CommandJson, GivesTheSentenceAndPositionOfEveryRefusal) {
    // Already in canonical form, so it serves both as input and as expected output. It is 51
    // characters long, which puts an `x` after one blank at column 53.
    const std::string stop = R"({"kind":"stop","entity":{"index":1,"generation":0}})";
    const std::string fly =
        "unknown variant `fly`, expected one of `spawn_unit`, `move_to`, `stop`, `game_verb`";
    struct Case {
        std::string bytes;
        std::string want;
    };
    // Columns count from 1 and name the last character read: `{"kind":"fly"` ends with its closing
    // quote at column 13. At the end of input the column is the number of characters on the last
    // line, so empty input gives column 0. A refused field value, or a missing field other than
    // `kind`, has no position here. In the last two rows the text before the arrays is 37
    // characters long and the command takes one level, so the 127th bracket, at column 164, would
    // open level 128 and is refused.
    const Case cases[] = {
        {stop + " x", "trailing characters at line 1 column 53"},
        {stop + " \n\r\n\t ", stop},
        {R"({"kind":"fly","x":1})", fly + " at line 1 column 13"},
        {"{\n  \"kind\": \"fly\"}", fly + " at line 2 column 15"},
        {R"({"kind":"spawn_unit","x":1})", "missing field `y`"},
        {R"({"kind":3,"x":1,"y":2})",
         "invalid type: integer `3`, expected variant identifier at line 1 column 9"},
        {R"([0,1,2])", "invalid type: integer `0`, expected variant identifier at line 1 column 2"},
        {R"({"kind":[1],"x":1})", "invalid type: sequence, expected variant identifier at line 1 column 8"},
        {R"({"kind": {"a":1}})", "invalid type: map, expected variant identifier at line 1 column 9"},
        {R"({"kind":null})", "invalid type: null, expected variant identifier at line 1 column 12"},
        {R"({"kind":"stop","entity":[1,0],"kind":"stop"})", "duplicate field `kind` at line 1 column 36"},
        {R"({"x":1,"y":2})", "missing field `kind` at line 1 column 13"},
        {R"([ ])", "missing field `kind` at line 1 column 3"},
        {R"("stop")",
         "invalid type: string \"stop\", expected internally tagged enum Command at line 1 column 6"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum Command at line 1 column 1"},
        {R"(false)",
         "invalid type: boolean `false`, expected internally tagged enum Command at line 1 column 5"},
        {R"(["spawn_unit",1,2])", R"({"kind":"spawn_unit","x":1,"y":2})"},
        {R"({"\u006bind":"stop","entity":[1,0]})", stop},
        // Numbers into f32.
        {R"({"kind":"spawn_unit","x":7,"y":-0})", R"({"kind":"spawn_unit","x":7,"y":-0})"},
        {R"({"kind":"spawn_unit","x":1e400,"y":0})", "number out of range at line 1 column 30"},
        {R"({"kind":"spawn_unit","x":null,"y":0})", "invalid type: null, expected f32"},
        {R"({"kind":"spawn_unit","x":"1","y":0})", "invalid type: string \"1\", expected f32"},
        // Integers.
        {R"({"kind":"game_verb","verb":65536,"target":{"kind":"none"}})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"kind":"game_verb","verb":-1,"target":{"kind":"none"}})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"kind":"game_verb","verb":2.5,"target":{"kind":"none"}})",
         "invalid type: floating point `2.5`, expected u16"},
        {R"({"kind":"game_verb","verb":"7","target":{"kind":"none"}})",
         "invalid type: string \"7\", expected u16"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":4294967295}})",
         R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":4294967295}})"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":18446744073709551616}})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
        {R"({"kind":"stop","entity":{"index":2.0,"generation":0}})",
         "invalid type: floating point `2`, expected u32"},
        // Targets.
        {R"({"kind":"game_verb","verb":1,"target":"none"})",
         "invalid type: string \"none\", expected adjacently tagged enum CommandTarget"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"none","at":null}})",
         R"({"kind":"game_verb","verb":1,"target":{"kind":"none"}})"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":3,"at":1234}})",
         "invalid type: integer `3`, expected string or map"},
        {R"({"kind":"game_verb","verb":1,"target":[3,1234]})",
         R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":1234}})"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":{"cell":null},"at":1234}})",
         R"({"kind":"game_verb","verb":1,"target":{"kind":"cell","at":1234}})"},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":"tile"}})",
         "unknown variant `tile`, expected one of `none`, `point`, `entity`, `cell`, `entity_at`"},
        {R"(["stop",[1,0],[1,0]])", "invalid length 2, expected 1 element in sequence"},
        // Syntax.
        {"\xef\xbb\xbf" + stop, "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {R"(["stop")", "EOF while parsing a list at line 1 column 7"},
        {R"(["stop",)", "EOF while parsing a value at line 1 column 8"},
        {R"({"kind")", "EOF while parsing an object at line 1 column 7"},
        {R"({"kind":)", "EOF while parsing a value at line 1 column 8"},
        {R"({"kind":"stop",)", "EOF while parsing a value at line 1 column 15"},
        {R"({"kind":"st)", "EOF while parsing a string at line 1 column 11"},
        {R"({"a":"\u12)", "EOF while parsing a string at line 1 column 10"},
        {R"({"a":-)", "EOF while parsing a value at line 1 column 6"},
        {R"({"a":1.)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1e+)", "EOF while parsing a value at line 1 column 8"},
        {R"({"kind" 1})", "expected `:` at line 1 column 9"},
        {R"({"kind":"stop" 1})", "expected `,` or `}` at line 1 column 16"},
        {R"(["stop" 1])", "expected `,` or `]` at line 1 column 9"},
        {R"({"kind":tru})", "expected ident at line 1 column 12"},
        {R"({"kind":nul)", "EOF while parsing a value at line 1 column 11"},
        {R"({"kind":@})", "expected value at line 1 column 9"},
        {R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        {R"({"a":"\u12x4"})", "invalid escape at line 1 column 11"},
        {R"({"a":01})", "invalid number at line 1 column 7"},
        {R"({"a":-x})", "invalid number at line 1 column 7"},
        {R"({"a":1.x})", "invalid number at line 1 column 8"},
        {R"({"a":1ex})", "invalid number at line 1 column 8"},
        {"{\"a\":\"x\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        {"{\"a\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"a":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 12"},
        {R"({"a":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 18"},
        {R"({"a":"\ud800x"})", "unexpected end of hex escape at line 1 column 12"},
        {R"({"a":"\ud800\n"})", "unexpected end of hex escape at line 1 column 13"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"(["stop",])", "trailing comma at line 1 column 9"},
        // Nesting: the command object is the first level, so 126 arrays fit beneath it.
        {R"({"kind":"stop","entity":[1,0],"deep":)" + nested_arrays(126) + "}", stop},
        {R"({"kind":"stop","entity":[1,0],"deep":)" + nested_arrays(127) + "}",
         "recursion limit exceeded at line 1 column 164"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), c.want) << c.bytes;
}

// A field error such as a missing `entity` has no position when the command is the whole input,
// but gets one when the command sits inside a record.
TEST(CommandJson, PlacesFieldErrorsOfARecordWhereTheRecordReaderStands) {
    struct Case {
        std::string line;
        std::string want;
    };
    // The position depends on what follows the command. In the first row the record's own brace
    // comes next and is the place named: the command ends at column 46, the brace is 47. In the
    // second row a comma comes next, so the place stays on the command's closing brace at column
    // 26, and two blanks before the comma move it to 28.
    const Case cases[] = {
        {R"({"tick":0,"player":0,"command":{"kind":"stop"}})", "missing field `entity` at line 1 column 47"},
        // Not the last key: the command's closing brace, or the last blank after it.
        {R"({"command":{"kind":"stop"},"tick":0})", "missing field `entity` at line 1 column 26"},
        {R"({"command":{"kind":"stop"}  ,"tick":0})", "missing field `entity` at line 1 column 28"},
        {R"({"command":{"kind":"stop"}  })", "missing field `entity` at line 1 column 29"},
        // Errors of the kind keep their own place.
        {R"({"tick":0,"command":{"kind":"fly"}})",
         "unknown variant `fly`, expected one of `spawn_unit`, `move_to`, `stop`, `game_verb` at line 1 "
         "column 33"},
        {R"({"tick":0,"command":["stop",{"index":1,"generation":0}]})",
         R"({"kind":"stop","entity":{"index":1,"generation":0}})"},
        {R"({"tick":0,"command":["stop",{"index":1,"generation":0}]} x)",
         "trailing characters at line 1 column 58"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_line(c.line), c.want) << c.line;
}

TEST(CommandJson, WritesTheCanonicalFormAndReadsItBack) {
    const EntityId e{7, 1};
    struct Case {
        Command command;
        std::string text;
    };
    // Besides the command and target kinds, the table holds the largest values of the integer
    // fields (65535 for the verb, 4294967295 for an index and a cell) and two floats whose
    // spelling matters: 0.1f is written as the short `0.1`, and -0.0f keeps its sign as `-0`.
    const Case cases[] = {
        {Command{Command::SpawnUnit{12.5f, 4.25f}}, R"({"kind":"spawn_unit","x":12.5,"y":4.25})"},
        {Command{Command::MoveTo{e, 3.5f, 9.5f}},
         R"({"kind":"move_to","entity":{"index":7,"generation":1},"x":3.5,"y":9.5})"},
        {Command{Command::Stop{e}}, R"({"kind":"stop","entity":{"index":7,"generation":1}})"},
        {Command{Command::GameVerb{32, {CommandTarget::Cell{1234}}}},
         R"({"kind":"game_verb","verb":32,"target":{"kind":"cell","at":1234}})"},
        {Command{Command::GameVerb{0, {CommandTarget::None{}}}},
         R"({"kind":"game_verb","verb":0,"target":{"kind":"none"}})"},
        {Command{Command::GameVerb{65535, {CommandTarget::Point{1.5f, 2.5f}}}},
         R"({"kind":"game_verb","verb":65535,"target":{"kind":"point","at":{"x":1.5,"y":2.5}}})"},
        {Command{Command::GameVerb{5, {CommandTarget::Entity{e}}}},
         R"({"kind":"game_verb","verb":5,"target":{"kind":"entity","at":{"index":7,"generation":1}}})"},
        {Command{Command::GameVerb{5, {CommandTarget::EntityAt{{4294967295u, 0}, 4294967295u}}}},
         R"({"kind":"game_verb","verb":5,"target":{"kind":"entity_at","at":{"entity":{"index":4294967295,"generation":0},"cell":4294967295}}})"},
        {Command{Command::SpawnUnit{0.1f, -0.0f}}, R"({"kind":"spawn_unit","x":0.1,"y":-0})"},
    };
    for (const auto& c : cases) {
        auto text = command_to_json(c.command);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
        // Reads the text just written and not the expected one, so this is a real round trip. The
        // sign of -0.0f is pinned by the text comparison above, since -0.0f and 0.0f are equal
        // under `==`.
        auto back = command_from_json_bytes(*text);
        ASSERT_TRUE(back.has_value()) << back.error().to_text();
        EXPECT_EQ(*back, c.command) << c.text;
    }
}

TEST(CommandJson, EveryFiniteFloatReadsBackBitForBit) {
    // Bit patterns spread over the whole range, the extremes and the subnormals included.
    std::uint32_t state = 12345;
    // Listed by hand because the generated patterns need not hit them. 16777216 is 2^24, the point
    // above which a float can no longer hold every integer.
    std::vector<float> values = {std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 16777216.0f,
                                 1e-38f,
                                 3.0e38f,
                                 -0.0f};
    for (int i = 0; i < 200000; ++i) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the fixed start value
        // gives the same sequence on each run. The multiplier is one more than a multiple of 4 and
        // the increment is odd, so no state repeats within the 200000 steps.
        state = state * 1664525u + 1013904223u;
        const float f = std::bit_cast<float>(state);
        // A pattern whose exponent bits are all ones, about one in 256, is infinity or NaN, which
        // the writer would refuse.
        if (std::isfinite(f)) values.push_back(f);
    }
    for (float f : values) {
        auto text = command_to_json(Command{Command::SpawnUnit{f, 0}});
        ASSERT_TRUE(text.has_value());
        auto back = command_from_json_bytes(*text);
        ASSERT_TRUE(back.has_value()) << *text;
        // Compared as bits because `==` would accept 0.0f for -0.0f. The ASSERT ends the loop at
        // the first mismatch, so a broken conversion does not print thousands of failures.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(std::get<Command::SpawnUnit>(back->value).x),
                  std::bit_cast<std::uint32_t>(f))
            << *text;
    }
}

TEST(CommandJson, RefusesToWriteWhatCannotBeReadBack) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bad number sits in a different place each time: the first field, the last field, and a
    // point nested inside a game verb's target. NaN and both signs of infinity are covered.
    const Command cases[] = {
        Command{Command::SpawnUnit{inf, 0}},
        Command{Command::MoveTo{{1, 0}, 0, nan}},
        Command{Command::GameVerb{1, {CommandTarget::Point{0, -inf}}}},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        auto r = write_command_json(w, c);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().code, engine_core::ErrorCode::INVALID_ARGUMENT);
        // The numbers have to be checked before the first character goes out; otherwise a caller
        // that shares the writer would be left with half a command in its text.
        EXPECT_TRUE(w.text().empty()) << "nothing is written for a refused command";
    }
    // Large finite values read back as JSON floats: 1e39 overflows f32 on reading, not writing.
    auto r = command_from_json_bytes(R"({"kind":"spawn_unit","x":1e39,"y":-1e39})");
    // 1e39 fits a double but not an f32, whose largest value is about 3.4e38, so it narrows to
    // infinity. The 1e400 of the refusal table is beyond double as well and fails as a number.
    // This case does not use outcome(), because the writer would refuse the result.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).x, inf);
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).y, -inf);
}

}  // namespace
}  // namespace engine_sim
