/*
 * Checks how a buffered TextValue becomes a Command, and which CommandError comes back when it
 * cannot. Two tables drive much of it: a row holds JSON text that value_of parses and
 * command_from_value decodes, and the result is compared with a built Command or with the line
 * summary makes from the error. Later tests build TextValues by hand and give them to
 * command_from_body, which takes the command kind as an argument and the fields alone as the body.
 * Messages are compared whole, so their wording, the order of variants and the choice of which
 * error is reported first are fixed here.
 */
#include "engine/sim/command.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/reader.hpp"

namespace engine_sim {
namespace {

using Kind = TextValue::Kind;
using platform_json::JsonReader;

// The buffered values here are written as JSON for brevity; kinds JSON cannot deliver are built
// by hand further down.
TextValue value_of(std::string_view json) {
    JsonReader reader(json);
    auto v = reader.read_value();
    // A failed parse is recorded without stopping the test. The row then goes on with a default
    // TextValue, so one bad text can cause a second failure further on.
    EXPECT_TRUE(v.has_value()) << json;
    return v ? *v : TextValue{};
}

// Puts the parts of an error that matter for its kind on one line, so a table row can hold them as
// plain text. The found value is left out; KeepsWhatARefusalFound checks that directly.
std::string summary(const CommandError& e) {
    switch (e.kind) {
        case CommandErrorKind::InvalidType:
            return "invalid type, expected " + e.expected;
        case CommandErrorKind::InvalidValue:
            return "invalid value, expected " + e.expected;
        case CommandErrorKind::InvalidLength:
            return "invalid length " + std::to_string(e.length) + ", expected " + e.expected;
        case CommandErrorKind::UnknownVariant: {
            std::string s = "unknown variant " + e.name + " of";
            // The names keep the order the error lists them in, so reordering the variants changes
            // the text the tables expect.
            for (auto n : e.variants) {
                s += ' ';
                s += n;
            }
            return s;
        }
        case CommandErrorKind::MissingField:
            return "missing " + e.name;
        case CommandErrorKind::DuplicateField:
            return "duplicate " + e.name;
    }
    // Gives a kind that matches no case a text that no table row expects, so such a row fails.
    return "?";
}

// E12 and H12 are the same handle, once as a value and once as JSON; change them together.
constexpr EntityId E12{1, 2};
const std::string H12 = R"({"index":1,"generation":2})";

Command verb(std::uint16_t v, CommandTarget t) {
    return Command{Command::GameVerb{v, t}};
}

// A command may be an object, with its kind before, after or between the fields, or an array with
// the kind first and the fields in order. A target may also give its kind as an index, so
// [3,4294967295] is cell 4294967295, or as a one-key map such as {"point":null}.
TEST(CommandRecord, ReadsEveryShapeTheRulesAllow) {
    struct Case {
        std::string text;
        Command want;
    };
    // The large numbers sit on the upper limits, 65535 for verb and 4294967295 for a cell; the
    // values one higher are in the refusal table. A none target passes in object form with at
    // absent or null, but its array form needs the second element: ["none",null] is read, while
    // ["none"] is refused.
    const Case cases[] = {
        {R"({"kind":"spawn_unit","x":1,"y":2})", Command{Command::SpawnUnit{1, 2}}},
        {R"({"x":1,"y":2,"kind":"spawn_unit"})", Command{Command::SpawnUnit{1, 2}}},
        {R"({"x":3,"kind":"spawn_unit","y":-2.5})", Command{Command::SpawnUnit{3, -2.5f}}},
        {R"({"kind":"move_to","entity":)" + H12 + R"(,"x":4,"y":5})", Command{Command::MoveTo{E12, 4, 5}}},
        // Unknown keys are skipped whatever they hold, in the command, the handle and the target.
        {R"({"kind":"stop","junk":{"a":[1,{"b":null}]},"entity":{"index":1,"gen":"x","generation":2}})",
         Command{Command::Stop{E12}}},
        {R"(["stop",[1,2]])", Command{Command::Stop{E12}}},
        {R"(["move_to",[1,2],4,5])", Command{Command::MoveTo{E12, 4, 5}}},
        {R"({"kind":"game_verb","verb":65535,"target":{"kind":"none"}})",
         verb(65535, {CommandTarget::None{}})},
        {R"({"kind":"game_verb","verb":0,"target":{"kind":"none","at":null}})",
         verb(0, {CommandTarget::None{}})},
        {R"({"kind":"game_verb","verb":1,"target":{"at":{"y":2,"x":1},"kind":"point","z":9}})",
         verb(1, {CommandTarget::Point{1, 2}})},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":{"point":null},"at":{"x":1,"y":2}}})",
         verb(1, {CommandTarget::Point{1, 2}})},
        {R"({"kind":"game_verb","verb":1,"target":{"kind":{"cell":{}},"at":7}})",
         verb(1, {CommandTarget::Cell{7}})},
        {R"({"kind":"game_verb","verb":2,"target":[1,{"x":1,"y":2}]})",
         verb(2, {CommandTarget::Point{1, 2}})},
        {R"({"kind":"game_verb","verb":2,"target":["none",null]})", verb(2, {CommandTarget::None{}})},
        {R"({"kind":"game_verb","verb":2,"target":[3,4294967295]})",
         verb(2, {CommandTarget::Cell{4294967295u}})},
        {R"({"kind":"game_verb","verb":3,"target":{"kind":"entity","at":)" + H12 + "}}",
         verb(3, {CommandTarget::Entity{E12}})},
        {R"(["game_verb",4,{"kind":"entity_at","at":{"cell":9,"entity":[1,2]}}])",
         verb(4, {CommandTarget::EntityAt{E12, 9}})},
    };
    for (const auto& c : cases) {
        // The parsed value is a temporary that is gone after this statement, so the result must
        // not refer into it.
        auto got = command_from_value(value_of(c.text));
        // Ends the test at the first bad row, because *got needs a value. The message is evaluated
        // only on failure, so error() is not called on a success.
        ASSERT_TRUE(got.has_value()) << c.text << ": " << summary(got.error());
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// Array lengths are counted differently by level. A command's count leaves the kind out, so
// ["stop"] has length 0 and ["move_to",[1,2],1] has length 2. A target's count includes it, so
// ["point"] has length 1 and ["cell",1,2] has length 3. Too few elements name the type being read,
// too many name only the number expected, and an empty command array is a missing kind instead.
TEST(CommandRecord, RefusesWithTheKindAndExpectedTextOfEachRule) {
    struct Case {
        std::string text;
        // Matched exactly, blanks included: the kind "stop " keeps its trailing blank, which is
        // why its message has two spaces before "of".
        std::string want;
    };
    // cmd is a whole message, while tgt is only the opening words that a row completes with the
    // name and the variant list.
    const std::string cmd = "unknown variant fly of spawn_unit move_to stop game_verb";
    const std::string tgt = "unknown variant ";
    // An integer that does not fit its field is an invalid value, as 65536 and -1 are for u16; a
    // value of another kind is an invalid type, as 2.0 and "7" are. 18446744073709551616 is past
    // the u64 limit and counts as an invalid type, where 4294967296 is an invalid value. A
    // repeated key is refused even with an equal value, and also when kind and at have both been
    // seen. Point and entity_at payloads must be objects, though an entity handle may be an array.
    const Case cases[] = {
        {R"({"x":1,"y":2})", "missing kind"},
        {R"({"Kind":"stop","entity":[1,2]})", "missing kind"},
        {R"({"kind":"stop","kind":"stop","entity":[1,2]})", "duplicate kind"},
        // The tag is read first, so an unknown kind wins over a bad field before it.
        {R"({"x":true,"kind":"fly"})", cmd},
        {R"({"x":true,"kind":"spawn_unit","y":1})", "invalid type, expected f32"},
        {R"({"kind":"Stop"})", "unknown variant Stop of spawn_unit move_to stop game_verb"},
        {R"({"kind":"stop "})", "unknown variant stop  of spawn_unit move_to stop game_verb"},
        {R"({"kind":3})", "invalid type, expected variant identifier"},
        {R"("stop")", "invalid type, expected internally tagged enum Command"},
        {R"([])", "missing kind"},
        {R"({"kind":"spawn_unit"})", "missing x"},
        {R"({"kind":"spawn_unit","x":1})", "missing y"},
        {R"({"kind":"move_to"})", "missing entity"},
        {R"({"kind":"spawn_unit","x":1,"x":2,"y":3})", "duplicate x"},
        {R"({"kind":"spawn_unit","x":null,"y":3})", "invalid type, expected f32"},
        {R"({"kind":"game_verb","verb":65536,"target":"none"})", "invalid value, expected u16"},
        {R"({"kind":"game_verb","verb":-1})", "invalid value, expected u16"},
        {R"({"kind":"game_verb","verb":2.0})", "invalid type, expected u16"},
        {R"({"kind":"game_verb","verb":"7"})", "invalid type, expected u16"},
        {R"({"kind":"game_verb","verb":1})", "missing target"},
        {R"(["stop"])", "invalid length 0, expected struct variant Command::Stop with 1 element"},
        {R"(["stop",[1,2],[1,2]])", "invalid length 2, expected 1 element in sequence"},
        {R"(["spawn_unit",1])",
         "invalid length 1, expected struct variant Command::SpawnUnit with 2 elements"},
        {R"(["spawn_unit",1,2,3])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["move_to",[1,2],1])",
         "invalid length 2, expected struct variant Command::MoveTo with 3 elements"},
        {R"(["move_to",[1,2],1,2,3])", "invalid length 4, expected 3 elements in sequence"},
        {R"(["game_verb",1])", "invalid length 1, expected struct variant Command::GameVerb with 2 elements"},
        // Entity handles.
        {R"(["stop",[1]])", "invalid length 1, expected struct EntityId with 2 elements"},
        {R"(["stop",[1,2,3]])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["stop",{"generation":0}])", "missing index"},
        {R"(["stop",{"index":0}])", "missing generation"},
        {R"(["stop",{"index":0,"index":1,"generation":0}])", "duplicate index"},
        {R"(["stop",{"index":-1,"generation":0}])", "invalid value, expected u32"},
        {R"(["stop",{"index":4294967296,"generation":0}])", "invalid value, expected u32"},
        {R"(["stop",{"index":1.0,"generation":0}])", "invalid type, expected u32"},
        {R"(["stop","1:2"])", "invalid type, expected struct EntityId"},
        // Targets.
        {R"(["game_verb",1,"none"])", "invalid type, expected adjacently tagged enum CommandTarget"},
        {R"(["game_verb",1,{"kind":"none","at":5}])",
         "invalid type, expected unit variant CommandTarget::None"},
        {R"(["game_verb",1,{"kind":"point"}])", "missing at"},
        {R"(["game_verb",1,{"kind":"point","at":[1,2]}])",
         "invalid type, expected struct variant CommandTarget::Point"},
        {R"(["game_verb",1,{"kind":"entity_at","at":[[1,2],3]}])",
         "invalid type, expected struct variant CommandTarget::EntityAt"},
        {R"(["game_verb",1,{"kind":"point","at":{"x":1}}])", "missing y"},
        {R"(["game_verb",1,{"at":1}])", "missing kind"},
        {R"(["game_verb",1,{"other":1}])", "missing kind"},
        {R"(["game_verb",1,{"kind":"cell","kind":"cell","at":1}])", "duplicate kind"},
        {R"(["game_verb",1,{"at":1,"at":2,"kind":"cell"}])", "duplicate at"},
        {R"(["game_verb",1,{"kind":"cell","at":1,"at":2}])", "duplicate at"},
        {R"(["game_verb",1,{"kind":"cell","at":1,"x":0,"kind":"cell"}])", "duplicate kind"},
        {R"(["game_verb",1,{"at":1,"kind":"cell","kind":"none"}])", "duplicate kind"},
        {R"(["game_verb",1,{"kind":"tile","at":1}])", tgt + "tile of none point entity cell entity_at"},
        {R"(["game_verb",1,{"kind":{"point":null,"cell":null},"at":1}])",
         "invalid value, expected map with a single key"},
        {R"(["game_verb",1,{"kind":{},"at":1}])", "invalid value, expected map with a single key"},
        {R"(["game_verb",1,{"kind":{"point":1},"at":1}])", "invalid type, expected unit"},
        {R"(["game_verb",1,{"kind":{"point":null},"at":1}])",
         "invalid type, expected struct variant CommandTarget::Point"},
        {R"(["game_verb",1,{"kind":1,"at":1}])", "invalid type, expected string or map"},
        {R"(["game_verb",1,{"kind":"cell","at":4294967296}])", "invalid value, expected u32"},
        {R"(["game_verb",1,{"kind":"cell","at":18446744073709551616}])", "invalid type, expected u32"},
        {R"(["game_verb",1,[5,1]])", "invalid value, expected variant index 0 <= i < 5"},
        {R"(["game_verb",1,[true,1]])", "invalid type, expected variant identifier"},
        {R"(["game_verb",1,["point"]])", "invalid length 1, expected adjacently tagged enum CommandTarget"},
        {R"(["game_verb",1,[]])", "invalid length 0, expected adjacently tagged enum CommandTarget"},
        {R"(["game_verb",1,["none"]])", "invalid length 1, expected adjacently tagged enum CommandTarget"},
        {R"(["game_verb",1,["cell",1,2]])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["game_verb",1,["none",0]])", "invalid type, expected unit variant CommandTarget::None"},
        // The fields are read in key order, so the first bad one is reported.
        {R"({"kind":"game_verb","target":{"kind":"x"},"verb":-5})",
         tgt + "x of none point entity cell entity_at"},
    };
    for (const auto& c : cases) {
        auto got = command_from_value(value_of(c.text));
        // A row that is wrongly accepted ends the test here, since error() needs a refusal.
        ASSERT_FALSE(got.has_value()) << c.text;
        EXPECT_EQ(summary(got.error()), c.want) << c.text;
    }
}

TEST(CommandRecord, KeepsWhatARefusalFound) {
    // The target is absent too, but verb is refused first, so this is not a missing field. found
    // keeps the whole 65536 although it does not fit u16.
    auto e = command_from_value(value_of(R"({"kind":"game_verb","verb":65536})")).error();
    EXPECT_EQ(e.found.kind(), Kind::U64);
    EXPECT_EQ(e.found.unsigned_value(), 65536u);
    e = command_from_value(value_of(R"({"kind":"game_verb","verb":-1})")).error();
    // A negative number is buffered as I64, not U64, so it has to be read through signed_value.
    EXPECT_EQ(e.found.kind(), Kind::I64);
    EXPECT_EQ(e.found.signed_value(), -1);
    // The tag map has two entries, yet found is a Map with none: it tells the kind of the refused
    // value, not its content.
    e = command_from_value(value_of(R"(["game_verb",1,{"kind":{"a":1,"b":2}}])")).error();
    EXPECT_EQ(e.found.kind(), Kind::Map);
    EXPECT_EQ(e.found.entry_count(), 0u);
}

// Kinds only the RON form delivers: sized integers, byte strings, chars, options.
TEST(CommandRecord, HandlesTheKindsJsonNeverDelivers) {
    // The width is part of the input: the same number can be accepted as U8 and refused as U16, as
    // the cases below show.
    const auto u = [](std::uint64_t v, Kind k) { return TextValue::of_unsigned(v, k); };
    const auto text = [](std::string s) { return TextValue::of_text(std::move(s)); };
    // The caller picks the payload keys. The name sits as bytes directly under the tag key, which
    // is why the one use of this builder is refused at the tag.
    const auto point_target = [&](TextValue key0, TextValue key1) {
        TextValue payload = TextValue::of_map();
        payload.add_entry(key0, TextValue::of_unsigned(1, Kind::U8));
        payload.add_entry(key1, TextValue::of_signed(-2, Kind::I8));
        TextValue target = TextValue::of_map();
        target.add_entry(u(0, Kind::U8), TextValue::of_bytes("point"));  // tag by index, name as bytes
        target.add_entry(TextValue::of_bytes("at"), payload);
        return target;
    };
    // The body needs no kind entry, because command_from_body is told the kind. Positions count
    // from 0, so verb is field 0 and target is field 1.
    const auto game_verb = [&](TextValue verb_value, TextValue target) {
        TextValue body = TextValue::of_map();
        body.add_entry(text("verb"), std::move(verb_value));
        body.add_entry(u(1, Kind::U64), std::move(target));  // field 1 by position
        return command_from_body(CommandKind::GameVerb, body);
    };

    // A byte-string tag value is not a text: only a text or a one-entry map names the variant.
    auto r = game_verb(u(7, Kind::U16), point_target(u(0, Kind::U8), u(1, Kind::U64)));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(summary(r.error()), "invalid type, expected string or map");

    // Here the name moves into a one-entry map. The bytes "point" do name the variant there,
    // because they are the map's key and not the tag value itself.
    TextValue target = TextValue::of_map();
    TextValue tag = TextValue::of_map();
    tag.add_entry(TextValue::of_bytes("point"), TextValue::of_unit());
    target.add_entry(text("kind"), tag);
    TextValue payload = TextValue::of_map();
    // Keys and values are both mixed: position 0 stands for x and holds an f32, while y goes by
    // name and holds an I8 that becomes -2.0.
    payload.add_entry(u(0, Kind::U8), TextValue::of_f32(1.5f));
    payload.add_entry(text("y"), TextValue::of_signed(-2, Kind::I8));
    payload.add_entry(u(9, Kind::U8), TextValue::of_char(U'x'));  // past the field count: ignored
    target.add_entry(text("at"), payload);
    r = game_verb(u(7, Kind::U16), target);
    ASSERT_TRUE(r.has_value()) << summary(r.error());
    EXPECT_EQ(*r, verb(7, {CommandTarget::Point{1.5f, -2}}));

    // Field identifiers by number are 8-bit or 64-bit only.
    TextValue body = TextValue::of_map();
    // 0 is a valid position for the single field of stop, so it is the U16 width that gets the key
    // refused.
    body.add_entry(u(0, Kind::U16), u(1, Kind::U8));
    EXPECT_EQ(summary(command_from_body(CommandKind::Stop, body).error()),
              "invalid type, expected field identifier");
    // A target key of a kind that can name nothing.
    target = TextValue::of_map();
    target.add_entry(TextValue::of_bool(true), TextValue::of_unit());
    EXPECT_EQ(summary(game_verb(u(1, Kind::U8), target).error()),
              R"(invalid type, expected "kind", "at", or other ignored fields)");
    // The empty value of a form counts as the none payload; some does not.
    TextValue seq = TextValue::of_seq({text("none"), TextValue::of_none()});
    EXPECT_TRUE(game_verb(u(1, Kind::U8), seq).has_value());
    // Index 0 picks none, but the payload is a some around a unit. The wrapper is not opened to
    // reach the unit inside.
    seq = TextValue::of_seq({u(0, Kind::U8), TextValue::of_some(TextValue::of_unit())});
    EXPECT_EQ(summary(game_verb(u(1, Kind::U8), seq).error()),
              "invalid type, expected unit variant CommandTarget::None");
    // The width is checked before the range: 5 as U16 is an invalid type, while the 5 read from
    // JSON in the refusal table gets the message about 0 <= i < 5.
    seq = TextValue::of_seq({u(5, Kind::U16), TextValue::of_unit()});
    EXPECT_EQ(summary(game_verb(u(1, Kind::U8), seq).error()), "invalid type, expected variant identifier");
    // An unknown byte-string name is shown decoded leniently.
    seq = TextValue::of_seq({TextValue::of_bytes("ce\xffll\xe2\x82"), TextValue::of_unit()});
    EXPECT_EQ(game_verb(u(1, Kind::U8), seq).error().name, "ce\xef\xbf\xbdll\xef\xbf\xbd");
}

TEST(CommandRecord, NarrowsFloatsAndIntegersToF32) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A sequence body holds only the fields, x then y, without the kind. NaN has to keep its sign,
    // and 1e300 is beyond the f32 range and has to become infinity.
    TextValue body = TextValue::of_seq({TextValue::of_f64(-nan), TextValue::of_f64(1e300)});
    auto r = command_from_body(CommandKind::SpawnUnit, body);
    ASSERT_TRUE(r.has_value());
    // Refers into r, so it must not be used once r is assigned again below.
    const auto& s = std::get<Command::SpawnUnit>(r->value);
    // NaN compares unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(s.x));
    EXPECT_TRUE(std::signbit(s.x));
    EXPECT_EQ(s.y, std::numeric_limits<float>::infinity());
    // 16777217 is 2^24 + 1, the first whole number f32 cannot hold. It lies halfway between
    // 16777216 and 16777218 and rounds to the even neighbour, 16777216.
    body = TextValue::of_seq({TextValue::of_unsigned(16777217), TextValue::of_signed(-3)});
    r = command_from_body(CommandKind::SpawnUnit, body);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).x, 16777216.0f);
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).y, -3.0f);
}

}  // namespace
}  // namespace engine_sim
