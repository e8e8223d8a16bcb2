/*
 * Checks the RON form of the player command, comparing accepted commands by their canonical JSON
 * and refusals by their full text with span. Table rows go through in_input() and read_in(), which
 * place the command text in the `command` field of a small record and call read_command_ron() from
 * the record's field callback. Other tests build the surroundings themselves: a whole script with
 * nested records, a bare field that starts at its colon, and a document with a set nesting limit.
 */
#include "engine/sim/command_ron.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/sim/command_json.hpp"

namespace engine_sim {
namespace {

using engine_core::Result;
using platform_ron::Reader;

// A command as the value of a record's field, the way a script's input list holds it: the
// record reader takes the field name and colon, the command reader the value.
std::string read_in(std::string_view record, const std::string& command_text) {
    // The text in front of the command is 19 characters long, so the command starts at column 20.
    // The spans in the refusal table depend on this; changing the prefix shifts them.
    const std::string text = "(tick: 0, command: " + command_text + ")";
    // The order of the names gives the field numbers: 0 is `tick` and 1 is `command` in the
    // callback below.
    const auto spec = platform_ron::all_required(std::string(record), {"tick", "command"});
    std::optional<Command> command;
    auto r =
        platform_ron::read_document<bool>(text, [&](Reader& reader) -> Result<bool, platform_ron::Error> {
            std::uint64_t tick = 0;
            ENGINE_TRY(reader.read_record(
                spec, [&](Reader& rr, std::size_t field) -> Result<void, platform_ron::Error> {
                    if (field == 0) return rr.read_into(tick);
                    auto c = ENGINE_TRY(read_command_ron(rr, record));
                    command = c;
                    return {};
                }));
            return true;
        });
    if (!r) return r.error().to_string();
    // Both fields are required, so a successful read has filled in `command`. The JSON result is
    // dereferenced unchecked, which rules out rows with infinite numbers.
    return *command_to_json(*command);
}

std::string in_input(const std::string& command_text) {
    return read_in("InputStep", command_text);
}

TEST(CommandRon, ReadsTheSameCommandInEveryShape) {
    const std::string stop = R"({"kind":"stop","entity":{"index":2,"generation":0}})";
    // The spellings vary in the order of fields, an ignored name before the parenthesis, braces
    // with quoted or bare keys, lists and tuples led by a bare variant name, trailing commas,
    // comments and raw strings. The last row adds an unknown `note` to the command and an unknown
    // `extra` to the entity; both are read and dropped.
    const char* shapes[] = {
        R"((kind: "stop", entity: (index: 2, generation: 0)))",
        R"((entity: (index: 2, generation: 0), kind: "stop"))",
        R"(Halt(kind: "stop", entity: (index: 2, generation: 0)))",
        R"(Halt (kind: r"stop", entity: (index: 2, generation: 0),))",
        R"({"kind": "stop", "entity": (index: 2, generation: 0)})",
        R"({kind: "stop", entity: (index: 2, generation: 0)})",
        R"([stop, (index: 2, generation: 0)])",
        R"((stop, (index: 2, generation: 0)))",
        R"(Stop(r#stop, [2, 0]))",
        "( // the unit to halt\n kind: \"stop\", /* its handle */ entity: (index: 2, generation: 0, ), )",
        R"((kind: "stop", note: Some([1, {2: 'x'}]), entity: (index: 2, generation: 0, extra: b"..")))",
    };
    for (const char* s : shapes) EXPECT_EQ(in_input(s), stop) << s;
}

TEST(CommandRon, ReadsEveryCanonicalExample) {
    struct Case {
        std::string ron;
        std::string json;
    };
    // A number's spelling does not matter as long as the field can hold it: `40` goes into a
    // float, `0x10` is 16 and `1_000` is 1000. In `(1, (x: 1, y: 2))` the first 1 counts the
    // target variants from zero, so it means `point` and not `none`.
    const Case cases[] = {
        {R"((kind: "spawn_unit", x: 12.5, y: -3.0))", R"({"kind":"spawn_unit","x":12.5,"y":-3})"},
        {R"((kind: "move_to", entity: (index: 17, generation: 2), x: 40, y: 7.5))",
         R"({"kind":"move_to","entity":{"index":17,"generation":2},"x":40,"y":7.5})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "cell", at: 4130)))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"cell","at":4130}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "none")))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"none"}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "none", at: None)))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"none"}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "point", at: (x: 3.5, y: 9))))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"point","at":{"x":3.5,"y":9}}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "entity", at: (index: 4, generation: 0))))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"entity","at":{"index":4,"generation":0}}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: "entity_at", at: (entity: (index: 4, generation: 0), cell: 77))))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"entity_at","at":{"entity":{"index":4,"generation":0},"cell":77}}})"},
        // Inside a target "kind" may be a bare word, and the tuple form may number the variant.
        {R"((kind: "game_verb", verb: 5, target: (kind: cell, at: 0x10)))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"cell","at":16}})"},
        {R"((kind: "game_verb", verb: 5, target: (1, (x: 1, y: 2))))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"point","at":{"x":1,"y":2}}})"},
        {R"((kind: "game_verb", verb: 5, target: (kind: {point: ()}, at: (x: 1, y: 2))))",
         R"({"kind":"game_verb","verb":5,"target":{"kind":"point","at":{"x":1,"y":2}}})"},
        {R"((kind: "spawn_unit", x: 3, y: 1_000))", R"({"kind":"spawn_unit","x":3,"y":1000})"},
    };
    for (const auto& c : cases) EXPECT_EQ(in_input(c.ron), c.json) << c.ron;

    // 1e40 is beyond f32 and reads as infinity (which the JSON writer then refuses).
    auto r =
        platform_ron::read_document<Command>(R"((kind: "spawn_unit", x: 1e40, y: -1e40))",
                                             [](Reader& rr) { return read_command_ron(rr, "InputStep"); });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::get<Command::SpawnUnit>(r->value).y, -std::numeric_limits<float>::infinity());
}

// Errors about the kind point at the name, errors about the fields at the closing bracket. The
// record named is `InputStep` even for a missing `index`, which belongs to the entity. A name is
// ignored in front of the command itself, but not in front of an entity or a point:
// `EntityId(index: 4, ...)` is refused.
TEST(CommandRon, GivesTheSentenceAndSpanOfEveryRefusal) {
    struct Case {
        std::string command;
        std::string want;
    };
    const Case cases[] = {
        {R"((kind: "fly"))",
         "1:26-1:32: Unexpected enum variant named `fly`, expected one of `spawn_unit`, `move_to`, `stop`, "
         "or "
         "`game_verb` instead"},
        {R"((kind: "stop"))", "1:33-1:34: Unexpected missing field named `entity` in `InputStep`"},
        {R"((kind: "stop", entity: EntityId(index: 4, generation: 0)))",
         "1:76-1:77: Unexpected missing field named `index` in `InputStep`"},
        {R"((kind: "stop", kind: "stop"))",
         "1:34-1:39: Unexpected duplicate field named `kind` in `InputStep`"},
        {R"((kind: stop))", "1:26-1:27: Expected string"},
        {R"((kind: 5))", "1:26-1:27: Expected string"},
        {R"(["stop", (index: 1, generation: 0)])", "1:21: Expected identifier"},
        {R"([5, (index: 1, generation: 0)])",
         "1:21: Found invalid std identifier \"5\", try the raw identifier `r#5` instead"},
        {R"((kind: "spawn_unit", x: true, y: 1))",
         "1:54-1:55: Expected f32 but found the boolean `true` instead"},
        {R"((kind: "game_verb", verb: 70000, target: (kind: "none")))",
         "1:75-1:76: Expected u16 but found the unsigned integer `70000` instead"},
        {R"((kind: "game_verb", verb: 2.5, target: (kind: "none")))",
         "1:73-1:74: Expected u16 but found the floating point number `2.5` instead"},
        {R"((kind: "game_verb", verb: 1, target: (kind: "point", at: (1, 2))))",
         "1:84-1:85: Expected struct variant CommandTarget::Point but found a sequence instead"},
        {R"((kind: "game_verb", verb: 1, target: (kind: "point", at: Point(x: 1, y: 2))))",
         "1:95-1:96: Unexpected missing field named `x` in `InputStep`"},
        {R"((kind: "game_verb", verb: 1, target: (kind: "none", at: 5)))",
         "1:78-1:79: Expected unit variant CommandTarget::None but found the unsigned integer `5` instead"},
        {R"((kind: "game_verb", verb: 1, target: [5, ()]))",
         "1:64-1:65: Expected variant index 0 <= i < 5 but found the unsigned integer `5` instead"},
        {R"([stop])",
         "1:25-1:26: Expected struct variant Command::Stop with 1 element but found zero elements instead"},
        {R"([stop, [1, 0], [1, 0]])",
         "1:41-1:42: Expected 1 element in sequence but found 2 elements instead"},
        {"5",
         "1:19-1:21: Expected internally tagged enum Command but found the unsigned integer `5` instead"},
        {"()", "1:19-1:22: Expected internally tagged enum Command but found a unit value instead"},
        {"halt", "1:24: Expected internally tagged enum Command but found a unit value instead"},
        {"'c'", "1:19-1:23: Expected internally tagged enum Command but found the string \"c\" instead"},
        {"Some(1)", "1:26-1:27: Expected internally tagged enum Command but found an optional value instead"},
        {"1..3", "1:19-1:24: Unexpected missing field named `kind` in `InputStep`"},
        {"..", "1:19-1:22: Expected internally tagged enum Command but found a unit value instead"},
        {"[]", "1:21-1:22: Unexpected missing field named `kind` in `InputStep`"},
        {"Halt()", "1:25-1:26: Unexpected missing field named `kind` in `InputStep`"},
        {"( /* nothing */ )", "1:21-1:37: Unexpected missing field named `kind` in `InputStep`"},
        {"@", "1:19-1:20: Unexpected char '@'"},
        {R"((kind: "stop" entity: (index: 1, generation: 0)))", "1:33-1:34: Expected comma"},
        {R"({kind "stop"})", "1:25-1:26: Expected colon"},
        // Without a colon the parenthesis is a tuple, led by the variant name.
        {R"((kind "stop"))",
         "1:21-1:25: Unexpected enum variant named `kind`, expected one of `spawn_unit`, `move_to`, `stop`, "
         "or `game_verb` instead"},
    };
    for (const auto& c : cases) EXPECT_EQ(in_input(c.command), c.want) << c.command;
    // There is no record around this text, so columns count from the command itself: it is 33
    // characters long and the end is reported at column 34.
    auto cut = platform_ron::read_document<Command>(
        R"((kind: "stop", entity: (index: 1,)", [](Reader& r) { return read_command_ron(r, "InputStep"); });
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().to_string(), "1:34: Unexpected end of RON");
    // A second record name shows that the ending comes from the argument.
    EXPECT_EQ(read_in("Befehl", R"((kind: "stop"))"),
              "1:33-1:34: Unexpected missing field named `entity` in `Befehl`");
}

TEST(CommandRon, ReportsAScriptFailureWithItsPathAndSpan) {
    // A script's input list; its fourth line holds a stop command without its entity.
    const std::string script =
        "(\n"
        "    name: \"demo\",\n"
        "    inputs: [\n"
        "  (tick: 0, player: 0, command: (kind: \"stop\")),\n"
        "    ],\n"
        ")\n";
    // The two specs mirror the nesting of the script, and the field index in each callback follows
    // the order of the names given here.
    const auto input_step = platform_ron::all_required("InputStep", {"tick", "player", "command"});
    const auto szenario = platform_ron::all_required("Szenario", {"name", "inputs"});
    std::vector<PlayerCommand> inputs;
    auto r =
        platform_ron::read_document<bool>(script, [&](Reader& reader) -> Result<bool, platform_ron::Error> {
            std::string name;
            ENGINE_TRY(reader.read_record(
                szenario, [&](Reader& rr, std::size_t field) -> Result<void, platform_ron::Error> {
                    if (field == 0) return rr.read_into(name);
                    return rr.read_list([&](Reader& lr) -> Result<void, platform_ron::Error> {
                        PlayerCommand pc;
                        // Read to get past the field; the value is not kept.
                        std::uint64_t tick = 0;
                        return lr.read_record(
                            input_step, [&](Reader& sr, std::size_t f) -> Result<void, platform_ron::Error> {
                                if (f == 0) return sr.read_into(tick);
                                if (f == 1) return sr.read_into(pc.player);
                                auto c = ENGINE_TRY(read_command_ron(sr, "InputStep"));
                                pc.command = c;
                                // Not reached with this script: the command is refused above and
                                // ENGINE_TRY returns, so `inputs` stays empty.
                                inputs.push_back(pc);
                                return {};
                            });
                    });
                }));
            return true;
        });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        szenario_ron_error("demo.ron", r.error()).to_text(),
        "[INVALID_ARGUMENT] demo.ron is not valid Szenario RON: 4:46-4:47: Unexpected missing field named "
        "`entity` in `InputStep`");
}

TEST(CommandRon, ReadsAFieldFromItsColonToItsComma) {
    // Starts at the colon, as if the field's name had just been read, which is where
    // read_command_field() takes over.
    Reader reader(R"(: [stop, (index: 3, generation: 1)] , next)");
    // Started by hand, since no read_document() is wrapped around this reader.
    ASSERT_TRUE(reader.begin().has_value());
    auto c = read_command_field(reader, "Befehl");
    ASSERT_TRUE(c.has_value()) << c.error().to_string();
    EXPECT_EQ(*c, (Command{Command::Stop{{3, 1}}}));
    // The comma and the blank after it are consumed along with the command, so the caller stands
    // on whatever comes next in the record.
    EXPECT_EQ(reader.lexer().rest(), "next");
}

TEST(CommandRon, CountsNestingAgainstTheReadersLimit) {
    // `deep` is an unknown field, yet its value is still buffered through the reader, so each
    // array takes a level from the limit. Input that the command would drop therefore cannot
    // recurse without bound.
    const auto read = [](int depth) {
        const std::string text =
            "(kind: \"stop\", entity: (index: 1, generation: 0), deep: " + std::string(depth, '[') +
            std::string(depth, ']') + ")";
        platform_ron::Options options;
        options.recursion_limit = 128;
        return platform_ron::read_document<Command>(
            text, [](Reader& r) { return read_command_ron(r, "InputStep"); }, options);
    };
    // 10 and 200 lie well on either side of 128, so the test does not depend on how many levels
    // the command itself uses.
    EXPECT_TRUE(read(10).has_value());
    auto deep = read(200);
    ASSERT_FALSE(deep.has_value());
    // Searched without its first letter, so the match holds for `Recursion` and `recursion` alike.
    EXPECT_NE(deep.error().message().find("ecursion limit"), std::string::npos) << deep.error().to_string();
}

}  // namespace
}  // namespace engine_sim
