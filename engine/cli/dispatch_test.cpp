#include "engine/cli/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/cli/entry.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_cli {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoHint;
using ::testing::AllOf;

using engine_app::Game;
using engine_core::ErrorCode;
using engine_core::PlayerId;
using engine_offscreen::DemoTarget;
using engine_offscreen::GameTarget;
using engine_offscreen::play_game;
using engine_offscreen::SceneSimulation;

TEST(Dispatch, ComputerListGrammar) {
    struct Case {
        std::vector<std::string> values;
        // Without a list the values must be refused with `message`; with one, `message` goes
        // unread.
        std::optional<ComputerList> list;
        std::string message;
    };
    const std::string player_hint = "write --computer 1 or --computer 1:schwer";
    // A value is a player number, then optionally a colon and a level. The lists run in parallel,
    // so "1:hard" with "1:2" gives {1} and {2}: hard and 2 are the same level, and an agreeing
    // repeat collapses into one entry. A missing level counts as 1. Numbers end at 255, and "007"
    // reads as 7. "x:" is refused for its empty level although x is no number either, so the level
    // is judged before the player.
    const Case cases[] = {
        {{}, ComputerList{}, ""},
        {{"1"}, ComputerList{{1}, {1}}, ""},
        {{"1:hard", "1:2"}, ComputerList{{1}, {2}}, ""},
        {{"+3"}, ComputerList{{3}, {1}}, ""},
        {{"0:leicht", "2:easy", "3:mittel", "4:medium", "5:schwer", "6:0"},
         ComputerList{{0, 2, 3, 4, 5, 6}, {0, 0, 1, 1, 2, 0}},
         ""},
        {{"255:1", "007"}, ComputerList{{255, 7}, {1, 1}}, ""},
        {{"1:leicht", "1:schwer"},
         std::nullopt,
         "--computer names player 1 twice with different difficulties"},
        {{"-1"}, std::nullopt, "--computer wants a player number, not \"-1\""},
        {{":schwer"}, std::nullopt, "--computer wants a player number, not \"\""},
        {{"256"}, std::nullopt, "--computer wants a player number, not \"256\""},
        {{"+"}, std::nullopt, "--computer wants a player number, not \"+\""},
        {{"x:"}, std::nullopt, "unknown difficulty \"\", expected leicht, mittel or schwer"},
        {{"zwei"}, std::nullopt, "--computer wants a player number, not \"zwei\""},
        {{"1:Schwer"}, std::nullopt, "unknown difficulty \"Schwer\", expected leicht, mittel or schwer"},
        {{"1:"}, std::nullopt, "unknown difficulty \"\", expected leicht, mittel or schwer"},
        {{"1:2:3"}, std::nullopt, "unknown difficulty \"2:3\", expected leicht, mittel or schwer"},
    };
    for (const Case& c : cases) {
        auto r = computer_list(c.values);
        // Only the first value labels a failure; front() on an empty vector is undefined, hence
        // the check.
        SCOPED_TRACE(c.values.empty() ? "" : c.values.front());
        if (c.list) {
            // ASSERT leaves the test here, so the next line never dereferences an error.
            ASSERT_TRUE(r) << r.error().to_text();
            EXPECT_EQ(*r, *c.list);
        } else {
            EXPECT_THAT(r, FailsWith(ErrorCode::INVALID_ARGUMENT, c.message));
        }
    }
    // The hint follows the part that failed: the player number, the level, or two levels for one
    // player.
    EXPECT_THAT(computer_list(std::vector<std::string>{"x"}), HasHint(player_hint));
    EXPECT_THAT(computer_list(std::vector<std::string>{"1:x"}),
                HasHint("the stufe is leicht, mittel or schwer"));
    EXPECT_THAT(computer_list(std::vector<std::string>{"1:0", "1:1"}),
                HasHint("give each computer player at most once"));
}

TEST(Dispatch, ProjectKinds) {
    struct Case {
        bool rts, menu;
        std::uint8_t kind;
    };
    for (const Case& c :
         {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 2}}) {
        New n;
        n.rts = c.rts;
        n.menu = c.menu;
        // The menu flag outranks rts: both together give 2, just as menu alone does.
        EXPECT_EQ(project_kind(n), c.kind);
    }
}

// Stands in for the plug-in host: one registered word that records its arguments.
class FakeHost final : public PluginHost {
public:
    std::vector<std::string_view> cli_subcommand_names() const override { return words; }
    std::optional<std::int32_t> run_cli_subcommand(std::string_view name,
                                                   const std::vector<std::string>& args) override {
        // An unregistered word gives nullopt and leaves `received` as it was, which keeps "nobody
        // owns this word" apart from a command that ran and returned a code.
        if (std::find(words.begin(), words.end(), name) == words.end()) return std::nullopt;
        received = args;
        return code;
    }
    void run_match_start() override {}
    void run_match_end() override {}
    const std::vector<ServiceManifestEntry>& services() const override { return entries; }
    const std::vector<ConfigFieldEntry>& config_fields() const override { return fields; }

    // These are views, so the text behind them must outlive the host; the tests assign literals.
    std::vector<std::string_view> words;
    // What an owned word returns: dispatch makes Success of 0 and Problems of 7 in the tests
    // below.
    std::int32_t code = 0;
    std::vector<std::string> received;
    // Kept as members because services() and config_fields() hand out references.
    std::vector<ServiceManifestEntry> entries;
    std::vector<ConfigFieldEntry> fields;
};

// A game that is told apart by its name alone. It overrides nothing that would supply a
// presentation, which the window check further down relies on.
class NamedGame final : public Game {
public:
    explicit NamedGame(std::string n) : name_(std::move(n)) {}
    // A view into name_, valid only while the game lives.
    std::string_view name() const override { return name_; }
    std::uint32_t player_count() const override { return 2; }
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup&) override {
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT, "unused");
    }
    engine_core::Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    void computer_commands(const engine_sim::World&, std::vector<engine_sim::PlayerCommand>&) override {}
    void commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<engine_sim::PlayerCommand>&) override {
    }
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_sim::World&) override { return engine_app::outcome::Running{}; }

private:
    std::string name_;
};

TEST(Dispatch, PlayNeedsTheGameTheSceneNames) {
    NamedGame kalmor("Kalmor");
    const SceneSimulation demo{DemoTarget{"skirmish"}, 1, 60};
    const SceneSimulation of_kalmor{GameTarget{"Kalmor"}, 1, 60};
    // The inner quotes show that the message escapes a name: each one is expected with a backslash
    // before it.
    const SceneSimulation of_other{GameTarget{"Andere \"Welt\""}, 1, 60};

    // A result holding a null pointer is a success, meaning the scene needs no game; a demo scene
    // gives it even when a game is carried.
    EXPECT_EQ(*play_game(demo, nullptr), nullptr);
    EXPECT_EQ(*play_game(demo, &kalmor), nullptr);
    EXPECT_EQ(*play_game(of_kalmor, &kalmor), &kalmor);

    auto none = play_game(of_kalmor, nullptr);
    EXPECT_THAT(none, AllOf(FailsWith(ErrorCode::GAME_MISSING,
                                      "this build carries no game, so there is no match to play"),
                            HasHint("pass a subcommand, or run a game's own binary")));

    auto other = play_game(of_other, &kalmor);
    EXPECT_THAT(
        other,
        AllOf(FailsWith(ErrorCode::GAME_MISSING,
                        "this scene is played by \"Andere \\\"Welt\\\"\", and this build carries \"Kalmor\""),
              HasHint("run the binary of the game the scene names")));

    NamedGame kalmor_lower("kalmor");
    // Names must match in case too, so "kalmor" cannot play a scene made for "Kalmor".
    EXPECT_FALSE(play_game(of_kalmor, &kalmor_lower));
}

TEST(Dispatch, StudioAndPluginWords) {
    FakeHost host;
    Cli studio;
    studio.command = Commands{Studio{}};
    auto s = dispatch(studio, nullptr, host);
    EXPECT_THAT(s, AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                                   "this build has no studio: the `studio` subcommand needs the engine-cli "
                                   "`studio` feature, which is off here. A standalone game build drops it on "
                                   "purpose, so the editor's clipboard stack never links into the game "
                                   "binary. Run `engine studio` from a normal engine build instead."),
                         HasNoHint()));

    Cli word;
    // The first element is the word itself, and the host receives it along with the arguments
    // after it.
    word.command = Commands{External{{"cheat", "--json", "x"}}};
    auto unknown = dispatch(word, nullptr, host);
    ASSERT_THAT(
        unknown,
        AllOf(HasMessage("'cheat' is not a known subcommand, and no loaded plugin registered it"),
              HasHint("no plugin registered a subcommand; a built-in is one of: match, shot, test, bake, "
                      "check, state, play, replay, save, load, editor, studio, loc, pack, project")));

    // Once the host has words, the hint lists them in registration order in place of the
    // built-ins.
    host.words = {"update", "gamepad"};
    unknown = dispatch(word, nullptr, host);
    EXPECT_THAT(unknown, HasHint("a loaded plugin offers: update, gamepad"));

    host.words = {"cheat"};
    // The JSON switch reaches the plug-in as a "--json" argument, but not twice: these arguments
    // already hold it and arrive unchanged.
    word.json = true;
    ASSERT_EQ(dispatch(word, nullptr, host), Outcome::Success);
    EXPECT_EQ(host.received, (std::vector<std::string>{"cheat", "--json", "x"}));
    // `json` is still set from above, so "--json" is appended at the end. The lone byte ff is not
    // valid UTF-8 and arrives as ef bf bd, the encoding of U+FFFD.
    word.command = Commands{External{{"cheat", "\xff"}}};
    // A nonzero code is still a result, not an EngineError.
    host.code = 7;
    ASSERT_EQ(dispatch(word, nullptr, host), Outcome::Problems);
    EXPECT_EQ(host.received, (std::vector<std::string>{"cheat", "\xef\xbf\xbd", "--json"}));
}

TEST(Dispatch, CommandsThatNeedAGameSayWhichOne) {
    FakeHost host;
    struct Case {
        std::optional<Commands> command;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "this build carries no game, so there is nothing to open a window for"},
        {Commands{Match{}}, "this build carries no game, so there is no match to play"},
        {Commands{Szenario{}}, "this build carries no game, so there is szenario"},
    };
    for (const Case& c : cases) {
        Cli cli;
        cli.command = c.command;
        auto r = dispatch(cli, nullptr, host);
        EXPECT_THAT(r, FailsWith(ErrorCode::GAME_MISSING, c.message));
    }
    // A game without a presentation cannot be opened in a window.
    NamedGame game("G");
    auto r = dispatch(Cli{}, &game, host);
    EXPECT_THAT(r, AllOf(HasMessage("this game provides no presentation (GamePresentation)"), HasNoHint()));
}

TEST(Dispatch, PluginReportsAreSortedCompactJson) {
    EXPECT_EQ(service_manifest_json({}), R"({"services":[],"status":"ok"})");
    EXPECT_EQ(config_schema_json({}), R"({"fields":[],"status":"ok"})");
    // The fields are filled in as plugin, id, label, category, description, args, while the report
    // sorts its keys, so args is printed first and plugin last.
    ServiceManifestEntry e{"cheat",  "cheat.credits", "Give credits",
                           "Cheats", "Grant.",        {{"amount", "zahl", "Amount"}}};
    EXPECT_EQ(
        service_manifest_json({e}),
        R"({"services":[{"args":[{"label":"Amount","name":"amount","type":"zahl"}],"category":"Cheats",)"
        R"("description":"Grant.","id":"cheat.credits","label":"Give credits","plugin":"cheat"}],"status":"ok"})");
    // The default stays the string "true" rather than a JSON boolean, and the empty label is
    // printed, not dropped.
    ConfigFieldEntry f{"cheat", "enabled", "bool", "true", "", "On."};
    EXPECT_EQ(
        config_schema_json({f}),
        R"({"fields":[{"default":"true","description":"On.","label":"","name":"enabled","plugin":"cheat",)"
        R"("type":"bool"}],"status":"ok"})");
}

// The word of each built-in record, in the order of `Commands::Variant`.
template <std::size_t... I>
std::vector<std::string> words_of(std::index_sequence<I...>) {
    // A braced list evaluates its elements left to right, so the words keep the variant's order.
    return {std::string(Commands{std::variant_alternative_t<I, Commands::Variant>{}}.word())...};
}

TEST(Entry, BuiltinNamesAndShadowing) {
    // Each built-in record gives the word the definition lists at its place, and no word twice.
    const auto names = builtin_subcommand_names();
    // The last alternative is left out of the comparison, so a built-in record has to stand before
    // it.
    const auto words = words_of(std::make_index_sequence<std::variant_size_v<Commands::Variant> - 1>{});
    EXPECT_EQ(names, words);
    // adjacent_find sees only neighbours, so duplicates show up only after sorting; a copy keeps
    // `words` in definition order.
    std::vector<std::string> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // Both "check" and "match" clash. The answer follows the plug-ins' order, so "check" wins
    // although "match" is the earlier built-in.
    const std::vector<std::string_view> plugins = {"serve", "cheat", "check", "match"};
    EXPECT_EQ(shadow_clash(names, plugins), "check");
    // The comparison is exact, so "Check" hides nothing.
    const std::vector<std::string_view> harmless = {"serve", "Check"};
    EXPECT_EQ(shadow_clash(names, harmless), std::nullopt);
    EXPECT_EQ(command_line("Kalmor").about, "Kalmor, played here, or this engine driven headless");
    EXPECT_EQ(command_line(std::nullopt).about, "Headless engine tooling");
}

}  // namespace
}  // namespace engine_cli
