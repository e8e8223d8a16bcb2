/*
 * Feeds literal RON texts to the script reader and compares what comes back in full: whole parsed
 * values for accepted scripts, whole message texts for refused ones. The parse tests work in
 * memory and pass a path that only appears in messages, while the last test writes to a temporary
 * folder because it goes through the file reader. Because messages are compared exactly, a change
 * of wording or of a reported column fails here. The tests share no state and can run in any
 * order.
 */
#include "engine/cli/runs/playthrough.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::playthrough {
namespace {

using engine_sim::Command;

// Gives the refusal's message, or the word "accepted" when the text parses. A script that is
// wrongly accepted then shows up as a plain text mismatch, without asking a successful result for
// its error.
std::string refusal(std::string_view text) {
    auto s = parse_script(text, "s.ron");
    if (s) return "accepted";
    return s.error().message;
}

TEST(PlaythroughScript, ReadsBothWorkedExamples) {
    auto first = parse_script(R"(// two checkpoints
Szenario(
    name: "kurz",
    scene: "arena.ron",
    inputs: [InputStep(tick: 10, player: 0, command: (kind: "stop", entity: (index: 1, generation: 0)))],
    checkpoints: [Checkpoint(tick: 30), (tick: 60, render: true, expect: Expect(entities: 6))],
)
)",
                              "first.ron");
    // ASSERT rather than EXPECT, since the lines below dereference the result and a failed parse
    // has no value to look into.
    ASSERT_TRUE(first) << first.error().to_text();
    EXPECT_EQ(first->name, "kurz");
    EXPECT_EQ(first->scene, "arena.ron");
    ASSERT_EQ(first->inputs.size(), 1u);
    // The braces follow the field order: tick 10, player 0, then a stop for the entity with index
    // 1 and generation 0.
    EXPECT_EQ(first->inputs[0], (InputStep{10, 0, Command{Command::Stop{{1, 0}}}}));
    EXPECT_EQ(first->checkpoints, (std::vector<Checkpoint>{{30, false, {}}, {60, true, {6, ""}}}));
    EXPECT_TRUE(first->steps.empty());

    // Covers the looser spellings the reader has to accept: struct names may be left out, `aktion`
    // may follow `expect`, and a trailing comma is allowed after a field and after a list element.
    auto second = parse_script(R"((name: "kurz", scene: "arena.ron", steps: [
        Schritt(aktion: Vorlauf(30)),
        (aktion: Klick(widget: 7, player: 0), render: true),
        (expect: (checksum: "0x0123456789abcdef"), aktion: Pick(cell_x: 12, cell_y: 5, player: 0),),
    ]))",
                               "second.ron");
    ASSERT_TRUE(second) << second.error().to_text();
    EXPECT_TRUE(second->inputs.empty());
    EXPECT_TRUE(second->checkpoints.empty());
    // The values not written in the text appear here as defaults: no render and an empty
    // expectation for the first step, and an entity count of 0 for the third, which names a
    // checksum alone.
    const std::vector<Step> steps{
        {action::Vorlauf{30}, false, {}},
        {action::Klick{7, 0}, true, {}},
        {action::Pick{12, 5, 0}, false, {0, "0x0123456789abcdef"}},
    };
    EXPECT_EQ(second->steps, steps);
}

TEST(PlaythroughScript, SkipsUnknownFieldsAndKeepsDefaults) {
    // A misspelt `render` is skipped with its value; the lists and expectation stay empty.
    auto s = parse_script(R"((name: "n", scene: "s", extra: [1, {"a": (b: 2)}],
        checkpoints: [(tick: 18446744073709551615, rendr: true, expect: ())], steps: [(aktion: Befehl(
        player: 255, command: (kind: "spawn_unit", x: 1.5, y: 2.0)))]))",
                          "s.ron");
    ASSERT_TRUE(s) << s.error().to_text();
    // The tick is the largest 64-bit value and has to survive unrounded. `render` stays false
    // although the text says `rendr: true`.
    EXPECT_EQ(s->checkpoints, (std::vector<Checkpoint>{{UINT64_MAX, false, {}}}));
    // Player 255 is the upper edge of the range, as 256 is refused in the next test. 1.5 and 2.0
    // are exact in a float, so comparing with == holds.
    EXPECT_EQ(s->steps[0].aktion, (Action{action::Befehl{255, Command{Command::SpawnUnit{1.5f, 2.0f}}}}));
}

TEST(PlaythroughScript, RefusesWithThePositionAndTheReadersWords) {
    // Positions are line:column counted from 1, and a span's end is one past its last character:
    // `Scenario` fills columns 1 to 8 and is reported as 1:1-1:9. Each text holds one mistake, so
    // the message cannot depend on which of several is found first.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"((name: "n"))",
         "s.ron is not valid Szenario RON: 1:11: Unexpected missing field named `scene` in "
         "`Szenario`"},
        {R"((name: "n", nme: "x", scene: "s", name: "m"))",
         "s.ron is not valid Szenario RON: 1:34-1:39: Unexpected duplicate field named `name` in `Szenario`"},
        {R"(Scenario(name: "n", scene: "s"))",
         "s.ron is not valid Szenario RON: 1:1-1:9: Expected struct `Szenario` but found `Scenario`"},
        {R"((name: "n", scene: "s", steps: [(aktion: Vorlauf)]))",
         "s.ron is not valid Szenario RON: 1:49: Expected opening `(`"},
        {R"((name: "n", scene: "s", steps: [(aktion: Warte(3))]))",
         "s.ron is not valid Szenario RON: 1:41-1:47: Unexpected variant named `Warte` in enum `Action`, "
         "expected one of `Vorlauf`, `Befehl`, `Klick`, or `Pick` instead"},
        {R"((name: "n", scene: "s", steps: [(aktion: Klick(widget: 1))]))",
         "s.ron is not valid Szenario RON: 1:57: Unexpected missing field named `player` in `Klick`"},
        {R"((name: "n", scene: "s", inputs: [(tick: 0, player: 256, command: (kind: "stop"))]))",
         "s.ron is not valid Szenario RON: 1:51-1:55: Integer is out of bounds"},
        {R"((name: "n", scene: "s") (name: "m", scene: "t"))",
         "s.ron is not valid Szenario RON: 1:24-1:25: Non-whitespace trailing characters"},
        {R"((name: "n", scene: "s", checkpoints: [(tick: 1, render: 1)]))",
         "s.ron is not valid Szenario RON: 1:56-1:57: Expected boolean"},
        {R"((name: "n" scene: "s"))", "s.ron is not valid Szenario RON: 1:11-1:12: Expected comma"},
    };
    // The text is streamed into the failure output because the loop shares one line number, which
    // alone would not tell which case failed.
    for (const auto& [text, message] : cases) EXPECT_EQ(refusal(text), message) << text;
}

// With the extension on, every record has to carry its name, down to nested ones. The first text
// lacks the outer name, the second names the outer record but not its step, and the third names
// all of them and is accepted.
TEST(PlaythroughScript, ExplicitNamesAreThenRequiredOnRecordsOnly) {
    EXPECT_EQ(
        refusal("#![enable(explicit_struct_names)]\n(name: \"n\", scene: \"s\")"),
        "s.ron is not valid Szenario RON: 1:34-2:1: Expected the explicit struct name `Szenario`, but none "
        "was found");
    EXPECT_EQ(
        refusal("#![enable(explicit_struct_names)]\nSzenario(name: \"n\", scene: \"s\", steps: [(aktion: "
                "Vorlauf(1))])"),
        "s.ron is not valid Szenario RON: 2:41: Expected the explicit struct name `Schritt`, but none was "
        "found");
    auto named = parse_script(
        "#![enable(explicit_struct_names)]\nSzenario(name: \"n\", scene: \"s\", steps: "
        "[Schritt(aktion: Vorlauf(1), expect: Expect())])",
        "s.ron");
    EXPECT_TRUE(named) << named.error().to_text();
}

TEST(PlaythroughScript, AnUnreadableOrForeignEncodedFileIsMissingNotInvalid) {
    engine_test_support::TempDir dir;
    // The two escaped bytes are Latin-1 letters and do not form valid UTF-8. The stream is a
    // temporary, so it is closed and its content written at the end of this statement, before the
    // file is read.
    std::ofstream(dir.path() / "latin1.ron", std::ios::binary) << "(name: \"Gr\xfc\xdf\", scene: \"s\")";
    // One path for each way of being unreadable: wrong encoding, no such file, and a folder in
    // place of a file.
    const std::filesystem::path paths[] = {dir.path() / "latin1.ron", dir.path() / "none.ron", dir.path()};
    for (const auto& p : paths) {
        auto s = read_script(p);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().code, engine_core::ErrorCode::ASSET_MISSING);
        EXPECT_TRUE(s.error().message.starts_with("cannot read the szenario " + p.string() + ": "))
            << s.error().message;
        EXPECT_FALSE(s.error().hint);
    }
}

}  // namespace
}  // namespace engine_cli::playthrough
