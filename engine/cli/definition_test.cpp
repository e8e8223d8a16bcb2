/*
 * Runs argument lists through parse_cli and compares the outcome with hand-built records, error
 * kinds or help texts. Small helpers build the expected records from literal defaults and adjust
 * single fields, which keeps the large tables to one row per command line. Other tests go round
 * the parser: they inspect the command tree, feed hand-made Matches to the readers, or apply a
 * second parse to an existing Cli. The tests share no mutable state, so each can run alone and in
 * whatever order.
 */
#include "engine/cli/definition.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/cli/entry.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "platform/cli/help.hpp"

namespace engine_cli {
namespace {

using engine_test_support::HasMessage;

using platform_cli::UsageKind;
using Args = std::vector<std::string>;

// The numbers are written out instead of being taken from Match{}, so a changed default in the
// record makes the argv table fail until it is changed here too. At 60 steps per second, 36000
// steps are 600 seconds of simulated play. Members not named here, such as computer and
// swap_starts, keep what the record type gives them.
Match match_defaults() {
    Match m;
    m.seed = 1;
    m.tick_rate_hz = 60;
    m.max_ticks = 36000;
    return m;
}

// out is a parameter because shot has no default for it: the option is required, and a row without
// it expects MissingRequiredArgument. The other fields set here are those for which the command
// line supplies a value when the option is left out.
Shot shot_defaults(Path out) {
    Shot s;
    s.camera = "perspective";
    s.width = 960;
    s.height = 540;
    s.frame = 0;
    s.zoom = 1;
    // A float compared with ==, so the default text has to read back as exactly this float. The
    // text is 0.4, as ComputedDefaultsAreTheSameTextsEveryBuild checks.
    s.anim_time = 0.4f;
    s.out = std::move(out);
    return s;
}

// Plain Test names the engine_cli record here, at namespace scope. Inside a TEST body the same
// name would find the base class ::testing::Test first, because the macro derives a class from it;
// that is why the rows and lambdas further down write engine_cli::Test.
Test test_defaults(Path golden) {
    Test t;
    t.camera = "perspective";
    t.width = 960;
    t.height = 540;
    t.anim_time = 0.4f;
    t.golden = std::move(golden);
    return t;
}

// scene is the required option of play. Rows that give a snapshot list, and the update test with
// its many options, start from this record and change just the fields they are about.
Play play_defaults(Path scene) {
    Play p;
    p.scene = std::move(scene);
    p.ticks = 600;
    p.snapshot_dir = "snapshots";
    p.checkpoint_every = 100;
    return p;
}

// The token fields stay absent here. Starting the editor without a token is therefore no usage
// error: the row with the bare word editor expects exactly this record.
Editor editor_defaults() {
    Editor e;
    e.bind = "127.0.0.1:8310";
    e.project = ".";
    return e;
}

// The width and height defaults differ from those of shot, 1440 by 940 against 960 by 540, so a
// default taken from the wrong record shows up in the comparison.
Studio studio_defaults() {
    Studio s;
    s.project = ".";
    s.width = 1440;
    s.height = 940;
    return s;
}

// Wraps a record the way parse_cli returns it. no_plugins stays false, so a case that passes
// --no-plugins has to set it on the result, as the loc gather row does. The default argument
// covers the many rows without --json.
Cli cli(Commands::Variant v, bool json = false) {
    Cli c;
    c.json = json;
    c.command = Commands{std::move(v)};
    return c;
}

// Works on its own copy and returns it, so a row can state defaults plus the one difference as a
// single expression. For match --rate 0 that is match_defaults() with tick_rate_hz set to 0.
template <class F>
auto with(auto record, F change) {
    change(record);
    return record;
}

// One row of the argv table: the arguments after the program name and what parsing them must give.
struct ArgvCase {
    Args args;
    // A Cli means the parse must succeed with exactly this record; a UsageKind means it must fail
    // with this kind. The message wording is not part of the row, tests that care about it use
    // HasMessage or search the text.
    std::variant<Cli, UsageKind> expect;
};

// Brackets keep argument borders visible in failure messages: shot, --out and an empty argument
// print as [shot] [--out] [], where plain joining would hide the last one.
std::string joined(const Args& args) {
    std::string out;
    for (const std::string& a : args) out += " [" + a + "]";
    return out;
}

// Each row goes through the whole path of building the definition, parsing and reading the record.
// Comparing complete Cli values also catches a field that was filled although the row did not
// mention it.
TEST(EngineCommandLine, ArgvToRecordOrUsageError) {
    // The integer rows sit on both sides of a limit: 4294967295 is the largest 32-bit value and is
    // taken for --rate, one more is refused. For --seed the edge is 18446744073709551615, the
    // largest 64-bit value, and for --tolerance it is 255. Zero is accepted by the parser for
    // --rate and --width; whether a command can use it is not decided at this level.
    const std::vector<ArgvCase> cases = {
        {{}, Cli{}},
        // Global flags before the word, after its options, and inside a sub-tree.
        {{"--json", "shot", "--out", "a.png"}, cli(shot_defaults("a.png"), true)},
        {{"shot", "--out", "a.png", "--json"}, cli(shot_defaults("a.png"), true)},
        {{"--no-plugins", "loc", "gather", "--bereich", "k", "--json"},
         [] {
             // A lambda called on the spot, because cli() has no parameter for no_plugins. The row
             // puts --no-plugins before loc and --json after the options of gather, and both must
             // arrive in the top-level Cli. With no --src the source list stays empty, and the
             // output directory comes from its default.
             Cli c = cli(Loc{LocCommands{loc::Gather{"k", {}, "lokalisierung"}}}, true);
             c.no_plugins = true;
             return c;
         }()},
        {{"pack", "--json", "list", "a.sk2", "--game", "g"},
         cli(Pack{PackCommands{pack::List{"a.sk2", "g"}}}, true)},
        // The catch-all keeps everything after its word, also what looks like a global flag.
        {{"plug", "--json", "x"}, cli(External{{"plug", "--json", "x"}})},
        {{"--json", "plug", "\xff"}, cli(External{{"plug", "\xff"}}, true)},
        {{"Shot"}, cli(External{{"Shot"}})},
        // `serve` is `editor`.
        {{"serve", "--token", "t"}, cli(with(editor_defaults(), [](Editor& e) { e.token = "t"; }))},
        {{"editor", "--token", "t"}, cli(with(editor_defaults(), [](Editor& e) { e.token = "t"; }))},
        {{"editor"}, cli(editor_defaults())},
        {{"editor", "--token", "a", "--token-file", "b"},
         cli(with(editor_defaults(), [](Editor& e) { e.token = "a", e.token_file = "b"; }))},
        {{"editor", "stray"}, UsageKind::UnknownArgument},
        // Both conflicts, both ways round.
        {{"editor", "--no-token", "--token-file", "f"}, UsageKind::ArgumentConflict},
        {{"editor", "--token-file", "f", "--no-token"}, UsageKind::ArgumentConflict},
        {{"editor", "--no-token", "--token", "t"}, UsageKind::ArgumentConflict},
        {{"editor", "--token", "t", "--no-token"}, UsageKind::ArgumentConflict},
        {{"new", "p", "--menu", "--rts"}, UsageKind::ArgumentConflict},
        {{"new", "p", "--rts", "--menu"}, UsageKind::ArgumentConflict},
        {{"new", "p", "--3d", "--menu"}, cli(New{"p", std::nullopt, true, false, true})},
        {{"new", "p"}, cli(New{"p", std::nullopt, false, false, false})},
        {{"new"}, UsageKind::MissingRequiredArgument},
        {{"new", "p", "q"}, UsageKind::UnknownArgument},
        // Values: a flag takes none, an empty path is refused, an empty text is kept.
        {{"--json=x"}, UsageKind::UnexpectedValue},
        {{"shot", "--out", "a", "--bloom=true"}, UsageKind::UnexpectedValue},
        {{"shot", "--out", "a", "--bloom", "true"}, UsageKind::UnknownArgument},
        {{"shot", "--out", ""}, UsageKind::InvalidValue},
        {{"shot", "--demo", "cube"}, UsageKind::MissingRequiredArgument},
        {{"test", "--demo", "cube"}, UsageKind::MissingRequiredArgument},
        {{"shot", "--out", "a", "--anim-time"}, UsageKind::MissingValue},
        {{"shot", "--out", "a", "--anim-time", "1.5"},
         cli(with(shot_defaults("a"), [](Shot& s) { s.anim_time = 1.5f; }))},
        {{"shot", "--out", "a", "--anim-time", "slow"}, UsageKind::InvalidValue},
        {{"shot", "--out", "a", "--mod", "a", "--mod", "b"},
         cli(with(shot_defaults("a"),
                  [](Shot& s) {
                      // A list option may be repeated and keeps the order typed. That sets it
                      // apart from single-value options such as --bereich or --game, where a
                      // second use expects RepeatedArgument.
                      s.mods = {"a", "b"};
                  }))},
        {{"shot", "--out", "a", "--mods", "a"}, UsageKind::UnknownArgument},
        {{"shot", "--out", "a", "--catalog", "c"}, UsageKind::UnknownArgument},
        // Integer bounds.
        {{"match"}, cli(match_defaults())},
        {{"match", "--rate", "0"}, cli(with(match_defaults(), [](Match& m) { m.tick_rate_hz = 0; }))},
        {{"match", "--rate", "4294967295"},
         cli(with(match_defaults(), [](Match& m) { m.tick_rate_hz = 4294967295u; }))},
        {{"match", "--rate", "4294967296"}, UsageKind::InvalidValue},
        {{"match", "--rate", "-1"}, UsageKind::InvalidValue},
        {{"match", "--tick-rate-hz", "60"}, UsageKind::UnknownArgument},
        {{"match", "--seed", "18446744073709551615"},
         cli(with(match_defaults(), [](Match& m) { m.seed = 18446744073709551615ull; }))},
        {{"match", "--seed", "18446744073709551616"}, UsageKind::InvalidValue},
        {{"match", "--computer", "1", "--computer", "2:leicht", "--swap-starts"},
         cli(with(match_defaults(),
                  [](Match& m) {
                      // The comma operator joins two assignments in one statement. The computer
                      // entries are kept as typed, so 2:leicht reaches the record as text and is
                      // not split into player and level here.
                      m.computer = {"1", "2:leicht"}, m.swap_starts = true;
                  }))},
        {{"test", "--golden", "g", "--tolerance", "255"},
         cli(with(test_defaults("g"), [](engine_cli::Test& t) { t.tolerance = 255; }))},
        {{"test", "--golden", "g", "--tolerance", "256"}, UsageKind::InvalidValue},
        {{"test", "--golden", "g", "--out", "x"}, UsageKind::UnknownArgument},
        {{"studio"}, cli(studio_defaults())},
        {{"studio", "--width", "0"}, cli(with(studio_defaults(), [](Studio& s) { s.width = 0; }))},
        {{"studio", "--width", "4294967296"}, UsageKind::InvalidValue},
        {{"studio", "--height", "-5"}, UsageKind::InvalidValue},
        {{"replay", "--record", "r", "--require-distinct", "0"}, cli(Replay{"r", {}, {}, {}, {}, 0})},
        {{"replay", "--record", "r", "--require-distinct", "-1"}, UsageKind::InvalidValue},
        {{"replay", "--record", "r", "--scene", "s"}, UsageKind::UnknownArgument},
        // The run commands.
        {{"play", "--scene", "s"}, cli(play_defaults("s"))},
        {{"play", "--scene", "s", "--snapshot", "0,10,120"},
         cli(with(play_defaults("s"), [](Play& p) { p.snapshot = "0,10,120"; }))},
        {{"play", "--scene", "s", "--full"}, UsageKind::UnknownArgument},
        {{"state", "--scene", "s"}, cli(State{"s", {}, 0, {}, {}, {}, {}})},
        {{"save", "--scene", "s"}, UsageKind::MissingRequiredArgument},
        {{"save", "--scene", "s", "--out", "o"}, cli(Save{"s", {}, 0, {}, {}, {}, "o", false})},
        {{"load", "--snapshot", "s", "--full", "--input", "i"}, cli(Load{"s", Path("i"), 0, true})},
        {{"bake", "--out", "o", "--in", "i"}, cli(Bake{"i", "o"})},
        {{"bake", "--in", "i"}, UsageKind::MissingRequiredArgument},
        {{"szenario", "f"}, cli(Szenario{"f", std::nullopt, std::nullopt})},
        {{"szenario", "f", "--project", "p"}, cli(Szenario{"f", std::nullopt, Path("p")})},
        {{"szenario"}, UsageKind::MissingRequiredArgument},
        {{"check", "--scene", "s", "--mod", "a", "--mod", "b"}, cli(Check{"s", {"a", "b"}, std::nullopt})},
        {{"check", "--mod", "a"}, UsageKind::MissingRequiredArgument},
        {{"service-manifest"}, cli(ServiceManifest{})},
        {{"service-manifest", "x"}, UsageKind::UnknownArgument},
        {{"plugin-config", "--x"}, UsageKind::UnknownArgument},
        // No version option.
        {{"--version"}, UsageKind::UnknownArgument},
        {{"-V"}, UsageKind::UnknownArgument},
        // Help: status 0 when asked for, a usage error for a bare sub-tree word.
        {{"-h"}, UsageKind::DisplayHelp},
        {{"help", "loc", "gather"}, UsageKind::DisplayHelp},
        {{"loc"}, UsageKind::HelpOnEmpty},
        {{"pack"}, UsageKind::HelpOnEmpty},
        {{"project"}, UsageKind::HelpOnEmpty},
        {{"loc", "--json"}, UsageKind::MissingSubcommand},
        {{"loc", "--bereich", "x"}, UsageKind::UnknownArgument},
        {{"loc", "nope"}, UsageKind::UnknownSubcommand},
        // The loc sub-tree.
        {{"loc", "gather", "--bereich", "editor", "--src", "a", "--src", "b", "--out", "x"},
         cli(Loc{LocCommands{loc::Gather{"editor", {"a", "b"}, "x"}}})},
        {{"loc", "check"}, cli(Loc{LocCommands{loc::Check{"lokalisierung", {}}}})},
        {{"loc", "add-language", "kalmor3d", "fr"},
         cli(Loc{LocCommands{loc::AddLanguage{"kalmor3d", "fr", "lokalisierung"}}})},
        {{"loc", "add-language", "kalmor3d"}, UsageKind::MissingRequiredArgument},
        {{"loc", "add-language", "a", "b", "c"}, UsageKind::UnknownArgument},
        {{"loc", "add-language", "a", "b", "--bereich", "c"}, UsageKind::UnknownArgument},
        {{"loc", "generate", "--bereich", ""}, cli(Loc{LocCommands{loc::Generate{"", "lokalisierung"}}})},
        {{"loc", "generate", "--bereich", "k", "--out", ""}, UsageKind::InvalidValue},
        {{"loc", "generate", "--bereich", "k", "--src", "s"}, UsageKind::UnknownArgument},
        {{"loc", "gather", "--bereich", "a", "--bereich", "b"}, UsageKind::RepeatedArgument},
        {{"loc", "gather", "--bereich", "\xc3"}, UsageKind::InvalidUtf8},
        // The pack sub-tree.
        {{"pack", "extract", "a.sk2", "--game", "g", "--out", "o"},
         cli(Pack{PackCommands{pack::Extract{"a.sk2", "g", "o", std::nullopt}}})},
        {{"pack", "extract", "a.sk2", "--game", "g", "--out", "o", "--entry", "x/y"},
         cli(Pack{PackCommands{pack::Extract{"a.sk2", "g", "o", "x/y"}}})},
        {{"pack", "list", "a.sk2"}, UsageKind::MissingRequiredArgument},
        {{"pack", "create", "a.sk2", "--game", "g", "--from", "d"}, UsageKind::UnknownArgument},
        {{"pack", "create", "--game", "", "--from", "d", "--out", "o"},
         cli(Pack{PackCommands{pack::Create{"", "d", "o"}}})},
        {{"pack", "add", "a", "--game", "g", "--entry", "e", "--file", ""}, UsageKind::InvalidValue},
        {{"pack", "replace", "a", "--game", "g", "--entry", "e", "--file", "f"},
         cli(Pack{PackCommands{pack::Replace{"a", "g", "e", "f"}}})},
        {{"pack", "remove", "a", "--game", "g", "--entry", "e", "--file", "f"}, UsageKind::UnknownArgument},
        {{"pack", "list", "a", "--game", "g", "--game", "h"}, UsageKind::RepeatedArgument},
        // The project sub-tree.
        {{"project", "build", "--game", "kalmor3d", "--target", "x86_64-pc-windows-gnu", "--out", "o"},
         cli(Project{
             ProjectCommands{project::Build{"kalmor3d", std::nullopt, "x86_64-pc-windows-gnu", "o"}}})},
        {{"project", "build", "--project", "p.ron", "--target", "t", "--out", "o"},
         cli(Project{ProjectCommands{project::Build{std::nullopt, Path("p.ron"), "t", "o"}}})},
        {{"project", "build", "--game", "g", "--project", "p", "--target", "t", "--out", "o"},
         cli(Project{ProjectCommands{project::Build{"g", Path("p"), "t", "o"}}})},
        {{"project", "build", "--game", "g", "--out", "o"}, UsageKind::MissingRequiredArgument},
        {{"project", "env"}, cli(Project{ProjectCommands{project::Env{}}})},
        {{"project", "env", "--out", "o"}, UsageKind::UnknownArgument},
        {{"project", "env", "word"}, UsageKind::UnknownArgument},
    };
    // A failing ASSERT leaves the whole test function, so the rows after it are not run; a failing
    // EXPECT lets the loop go on. The joined arguments in each message identify the row, since the
    // rows carry no names.
    for (const ArgvCase& c : cases) {
        auto r = parse_cli(c.args);
        if (const Cli* want = std::get_if<Cli>(&c.expect)) {
            // Must be an ASSERT, because the next step dereferences r. The error text is streamed
            // only when the check fails, so error() is not asked of a successful result.
            ASSERT_TRUE(r) << joined(c.args) << "\n" << r.error().text;
            EXPECT_EQ(*r, *want) << joined(c.args);
        } else {
            UsageKind kind = std::get<UsageKind>(c.expect);
            // Stops before the error() calls below, which need a failed result. A row that expects
            // an error but parses therefore ends the test here.
            ASSERT_FALSE(r) << joined(c.args);
            EXPECT_EQ(r.error().kind, kind) << joined(c.args) << "\n" << r.error().text;
            // Just a help request asked for by the user counts as success. HelpOnEmpty, the answer
            // to a bare loc, pack or project, prints help as well but has status 2 like the other
            // refusals.
            EXPECT_EQ(r.error().exit_status(), kind == UsageKind::DisplayHelp ? 0 : 2) << joined(c.args);
        }
    }
}

// Used where a test needs a record to start from. ASSERT macros need a function that returns void,
// so a failed parse is recorded with ADD_FAILURE and the caller goes on with an empty Cli.
Cli cli_of(const Args& args) {
    auto r = parse_cli(args);
    if (!r) ADD_FAILURE() << r.error().text;
    return r ? *r : Cli{};
}

// Gives the text of a help request. A successful parse or another error kind gives a fixed text
// instead, so the caller's comparison fails and shows it. The bare word loc would end there as
// well, because its kind is HelpOnEmpty and not DisplayHelp.
std::string help_of(const Args& args) {
    auto r = parse_cli(args);
    if (r || r.error().kind != UsageKind::DisplayHelp) return "(no help)";
    return r.error().text;
}

// Wrapping only breaks at spaces, so collapsing white space gives back the texts as written.
std::string collapsed(std::string_view text) {
    std::string out;
    // Remembers that white space was seen without writing it yet. A run such as one blank, a line
    // break and ten blanks of indentation thus becomes a single blank in front of the next
    // character.
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            space = true;
            continue;
        }
        // The pending blank is written just before a visible character and not at the start of the
        // output. White space at the front and at the end of the text therefore disappears.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The option defaults are the texts of a default-constructed record's values, and they must read
// back as those values (the float, the one-byte tolerance, the paths), so a record built in code
// runs as the same command typed with only its required options.
TEST(EngineCommandLine, RecordDefaultsAreTheCommandLineDefaults) {
    // Takes a default-constructed record, fills in the required fields and wraps it as the
    // variant, so that rows with and without changes have the same type.
    auto set = [](auto record, auto change) {
        change(record);
        return Commands::Variant(std::move(record));
    };
    // Each row types the bare minimum on the command line and sets the same fields on a record
    // built in code. Everything else has to agree by default. The argv table pins the defaults to
    // literal numbers, while this table ties the record's own member values to the option texts.
    const std::vector<std::pair<Args, Commands::Variant>> cases = {
        {{"match"}, Match{}},
        {{"shot", "--out", "a.png"}, set(Shot{}, [](Shot& s) { s.out = "a.png"; })},
        {{"test", "--golden", "g"}, set(engine_cli::Test{}, [](engine_cli::Test& s) { s.golden = "g"; })},
        {{"state", "--scene", "s.ron"}, set(State{}, [](State& s) { s.scene = "s.ron"; })},
        {{"play", "--scene", "s.ron"}, set(Play{}, [](Play& s) { s.scene = "s.ron"; })},
        {{"save", "--scene", "s.ron", "--out", "o"},
         set(Save{}, [](Save& s) { s.scene = "s.ron", s.out = "o"; })},
        {{"load", "--snapshot", "o"}, set(Load{}, [](Load& s) { s.snapshot = "o"; })},
        {{"editor"}, Editor{}},
        {{"studio"}, Studio{}},
        {{"loc", "generate", "--bereich", "k"}, Loc{LocCommands{[] {
             // The generator record is built in place because its required name has to be set
             // before it goes into the nested LocCommands. Its output directory is left alone, so
             // it must equal the default of --out.
             loc::Generate g;
             g.bereich = "k";
             return g;
         }()}}},
    };
    // Each row names a subcommand, so command is set once the parse has succeeded.
    for (const auto& [args, record] : cases) {
        auto parsed = parse_cli(args);
        ASSERT_TRUE(parsed) << joined(args);
        // Comparing variants also compares which alternative is held, so a word read into the
        // wrong record type fails even if the fields look alike.
        EXPECT_TRUE(parsed->command->value == record) << joined(args);
    }
}
// Reads the command list back out of the printed help and compares it, order included, with the
// names the program reports as built in. A new subcommand passes without a change here as long as
// both sides know it.
TEST(EngineCommandLine, TopHelpListsTheBuiltInSubcommandsInOrder) {
    std::string help = help_of({"--help"});
    std::istringstream lines(help);
    std::string line;
    std::vector<std::string> listed;
    // True between the Commands: heading and the next empty line, so indented lines in other parts
    // of the help, such as the options, are not taken for subcommands.
    bool in_commands = false;
    // A name line has two blanks and then the word, while wrapped description lines are indented
    // further and fail the test on line[2]. For a line with two blanks, match, three blanks and
    // its text, the search from position 2 finds the blank at 7, and 7 - 2 = 5 characters give
    // match. If no blank followed, substr would stop at the end of the line.
    while (std::getline(lines, line)) {
        if (line == "Commands:")
            in_commands = true;
        else if (line.empty())
            in_commands = false;
        else if (in_commands && line.size() > 2 && line[2] != ' ')
            listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    std::vector<std::string> expected = builtin_subcommand_names();
    // The parser adds help itself as the last command; it has no record, so the list of built-in
    // names does not contain it.
    expected.push_back("help");
    EXPECT_EQ(listed, expected);
    // The opening bracket, alias, a blank and the quote make 8 characters, so the first serve in
    // the text has to be the one inside the about of editor. If serve were listed as a command of
    // its own earlier, the left side would be smaller. If the alias text were gone, npos + 8 would
    // wrap round to 7 and the check would fail too.
    EXPECT_EQ(help.find("serve"), help.find("(alias `serve`)") + 8);  // only inside the about of editor
    // The about text opens the help. Square brackets round COMMAND say that the subcommand may be
    // left out, which fits the closing text about running with none.
    EXPECT_TRUE(help.starts_with("Headless engine tooling\n\nUsage: engine [OPTIONS] [COMMAND]\n")) << help;
    // Compared without collapsing, so this also fixes where the closing text wraps and that it
    // ends with one line break.
    EXPECT_TRUE(
        help.ends_with("\nWith no subcommand: opens a window and plays, in a binary that carries a game. The "
                       "engine's own\nbinary carries none and says so.\n"))
        << help;
}

// The help of this option has two paragraphs. The short form shows the first without its full
// stop, the long form shows both, and the test checks each form and the link between them.
TEST(EngineCommandLine, ShortAndLongHelpOfSwapStarts) {
    const std::string first = "Hand the map's start positions out rotated by one";
    // Kept as one unwrapped string, so it has to be compared with collapsed help; in the printed
    // form the line breaks depend on the wrapping width.
    const std::string second =
        "The only meaning \"swap sides\" can have in a match both sides play with the same code: what "
        "changes hands "
        "is the ground, not the opponent. G43 needs it, and without it that safeguard cannot be carried out "
        "at all.";
    std::string short_help = help_of({"match", "-h"});
    std::string long_help = help_of({"match", "--help"});
    // The next option, --json, must follow the first paragraph directly. A kept full stop or the
    // start of the second paragraph in between would break this match.
    EXPECT_NE(collapsed(short_help).find("--swap-starts " + first + " --json"), std::string::npos)
        << short_help;
    // G43 occurs in the second paragraph and not in the first, so its absence shows that the short
    // form dropped the second one.
    EXPECT_EQ(short_help.find("G43"), std::string::npos);
    // The hint at the longer form belongs to commands whose two help forms differ, as they do for
    // match.
    EXPECT_NE(short_help.find("Print help (see more with '--help')"), std::string::npos);
    // Two paragraphs separated by one empty line.
    EXPECT_NE(long_help.find("      --swap-starts\n          " + first + ".\n\n          The only meaning"),
              std::string::npos)
        << long_help;
    // Collapsing turns the empty line between the paragraphs into one blank, so the whole long
    // text can be compared as a single string, this time with the full stop.
    EXPECT_NE(collapsed(long_help).find(first + ". " + second), std::string::npos);
    // Asking through the help subcommand gives the long form, not the short one.
    EXPECT_EQ(help_of({"help", "match"}), long_help);
}

// A sub-tree word alone is incomplete, so its help comes as a refusal. This rests on help_on_empty
// and subcommand_required, which the normal definition sets for the branches and the update
// definition leaves out.
TEST(EngineCommandLine, BareSubTreeWordAnswersWithItsHelpAsAUsageError) {
    for (const std::string word : {"loc", "pack", "project"}) {
        auto r = parse_cli(Args{word});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().exit_status(), 2);
        // The status alone would not show where the text goes: help that was asked for belongs on
        // standard output, this one does not.
        EXPECT_FALSE(r.error().to_stdout());
        // The angle brackets round COMMAND mark the subcommand as required, unlike the square ones
        // in the usage line of the program itself. The search covers the start of the command list
        // as well, so an error line without the help would not pass.
        EXPECT_NE(r.error().text.find("\nUsage: engine " + word + " [OPTIONS] <COMMAND>\n\nCommands:\n"),
                  std::string::npos)
            << r.error().text;
        // The same word with only a global flag reports the missing subcommand instead.
        auto flagged = parse_cli(Args{word, "--json"});
        // One flag is enough to make the call no longer empty, so the help on a bare call does not
        // apply and the missing subcommand is reported by its message.
        EXPECT_THAT(flagged, HasMessage("a subcommand is required but one was not provided"));
    }
}

// One help text and the place where it must appear.
struct HelpText {
    // The words that lead to the command, without the program name and without --help. An empty
    // list means the program itself; loc and gather together mean the inner command.
    Args path;
    std::string arg;  // "" for the command's about text
    // The whole text as one string, with no wrapping; the test collapses it and the printed help
    // in the same way before comparing.
    std::string text;
};

// Guards the wording of the help against accidental change and against being attached to the wrong
// argument. A text that is changed on purpose has to be changed in this table as well.
TEST(EngineCommandLine, EveryHelpTextAppearsAsWritten) {
    // Positional arguments are named by their placeholder, for example <FILE>, options by their
    // long name with both dashes. Several commands share an option such as --mod or --scene, so
    // the path decides which help is searched.
    const std::vector<HelpText> texts = {
        {{}, "--json", "Print machine readable output instead of prose"},
        {{},
         "--no-plugins",
         "Load no plugins, whatever sits in the `plugins/` directory beside the executable. A golden run asks "
         "the plugins nothing but their match hooks, and the host keeps the floating-point mode across their "
         "loading and those hooks; this switch makes a run plugin free for one that wants to be sure"},
        {{"match"}, "", "Play one match headless, from the first step to the decision"},
        {{"match"},
         "--map",
         "The map to play on. Omitted means the one built into this binary, so that a shipped game plays "
         "without any file beside it"},
        {{"match"},
         "--max-ticks",
         "The step at which an undecided match is given up on. Reaching it is a finding, not a result: it "
         "means nobody won"},
        {{"match"},
         "--computer",
         "Which players the computer plays, repeatable, each optionally with a difficulty: `--computer 1` or "
         "`--computer 1:schwer`. The level is `leicht`, `mittel` or `schwer` (or 0, 1, 2), and the default "
         "is `mittel`. A player named neither here nor by a recording does nothing at all"},
        {{"match"}, "--input", "A recorded order list for the other side"},
        {{"match"}, "--swap-starts", "Hand the map's start positions out rotated by one"},
        {{"shot"}, "", "Render one frame into a png"},
        {{"shot"},
         "--demo",
         "A built in demo to draw: the mesh demos cube and textured, or the neutral 3D model demo modell3d. "
         "Exactly one of --demo, --glb and --scene"},
        {{"shot"},
         "--glb",
         "A glTF/GLB model file to render, lit by the engine's default sun and shadowed. Exactly one of "
         "--demo, --glb and --scene"},
        {{"shot"}, "--scene", "A scene file to draw. Exactly one of --demo, --glb and --scene"},
        {{"shot"}, "--mod", "A mod directory, searched before the scene's own"},
        {{"shot"},
         "--baked",
         "Draw the scene's terrain from this baked directory instead of from its text source"},
        {{"shot"},
         "--frame",
         "Which step of the scene's match to draw. Zero is the untouched starting world, so a scene that "
         "draws terrain alone renders exactly as it did before this flag existed"},
        {{"shot"},
         "--zoom",
         "The integer zoom for the picture, one is neutral. Threaded to IsoView::with_zoom; a scene at zoom "
         "one renders exactly as it did before this flag existed"},
        {{"shot"},
         "--bloom",
         "Draw the scene through the AAA bloom compositor. A view tool, not a golden path: needs a --scene "
         "that names the carried game"},
        {{"shot"},
         "--light",
         "Draw the scene's 2D lighting too, through the same compositor. Like --bloom, a view tool over a "
         "scene that names the carried game"},
        {{"shot"},
         "--anim-time",
         "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A parameter, "
         "never a clock, so the picture is reproducible; ignored by a model with no animation and by every "
         "mesh demo and scene"},
        {{"shot"},
         "--ground",
         "Add a neutral ground plane under a --glb model so its cast shadow has a receiver. The --demo "
         "modell3d demo always stands on one"},
        {{"shot"},
         "--menu",
         "Draw the carried game's pre-match menu, world-free (principle 7: any UI headless as an image). "
         "Needs only a game with a `GameMenu` role, no scene; --scene/--demo/--glb are ignored when it is "
         "set"},
        {{"test"}, "", "Render one frame and compare it against its reference image"},
        {{"test"},
         "--demo",
         "A built in demo to draw: the mesh demos cube and textured, or the neutral 3D model demo modell3d. "
         "Exactly one of --demo, --glb and --scene"},
        {{"test"},
         "--glb",
         "A glTF/GLB model file to render and compare. Exactly one of --demo, --glb and --scene"},
        {{"test"}, "--scene", "A scene file to draw. Exactly one of --demo, --glb and --scene"},
        {{"test"}, "--mod", "A mod directory, searched before the scene's own"},
        {{"test"},
         "--baked",
         "Draw the scene's terrain from this baked directory instead of from its text source"},
        {{"test"},
         "--frame",
         "Which step of the scene's match to draw. The reference image of a match is taken at a step, so "
         "comparing it needs the same one"},
        {{"test"},
         "--anim-time",
         "The animation time in seconds a skinned model (--glb or --demo modell3d) is posed at. A parameter, "
         "never a clock, so the comparison is reproducible; ignored by a model with no animation and by "
         "every mesh demo and scene"},
        {{"test"},
         "--ground",
         "Add a neutral ground plane under a --glb model so its cast shadow has a receiver. The --demo "
         "modell3d demo always stands on one"},
        {{"test"}, "--tolerance", "Largest per channel difference that still counts as unchanged"},
        {{"test"}, "--accept-new", "Create the reference image when it is missing, instead of failing"},
        {{"bake"}, "", "Turn the sources under one directory into a fast loading form"},
        {{"service-manifest"},
         "",
         "Print the functions the loaded plugins expose (the service manifest) as JSON, so the editor's "
         "function picker can offer them on a button. Uses the plugins discovered beside this binary; always "
         "JSON, never panics"},
        {{"plugin-config"},
         "",
         "Print each loaded plugin's config schema as JSON, so the editor can show an editable config form "
         "grouped by plugin (wave 6). Uses the plugins discovered beside this binary; always JSON, never "
         "panics"},
        {{"szenario"},
         "",
         "Play a playthrough scenario (`scenario/*.ron`): run its scene to each checkpoint, optionally "
         "render a frame and assert the state, emitting a per-checkpoint JSON report (masterplan principle "
         "7, Claude-first self checkability). Non-zero exit when a checkpoint's expectation breaks, so a "
         "check gate holds it"},
        {{"szenario"}, "<FILE>", "The scenario file to play"},
        {{"szenario"}, "--out", "Where to write checkpoint frames (default: the scenario file's directory)"},
        {{"szenario"},
         "--project",
         "Refuse a scenario or scene outside this folder (the editor passes its project)"},
        {{"new"},
         "",
         "Scaffold a new game project: the smallest `Game` plus the presentation role and a `main`, ready "
         "to fill in. Writes a CMake project that links the engine's libraries; configure it with "
         "`-DTalvex_DIR=<the engine's build folder>`"},
        {{"new"}, "<PATH>", "The target directory of the new project, e.g. `spiele/meinspiel`"},
        {{"new"},
         "--name",
         "The game's name (its program and CMake targets). Defaults to the last path segment"},
        {{"new"},
         "--3d",
         "Scaffold the 3D presentation (`ViewMode::Scene3D` plus a `scene_3d` stub) instead of the default "
         "isometric 2D sprites. The sim core is the same either way; this only switches the presentation "
         "defaults"},
        {{"new"},
         "--rts",
         "Scaffold the RTS genre starter: a 2D game that ships an `input/` content folder with an example "
         "key binding and wires it as the start controls. Implies 2D (the presentation default of a genre)"},
        {{"new"},
         "--menu",
         "Scaffold the menu genre starter: a 2D game that ships `ui/` and `themes/` content folders and "
         "wires a small title menu (engine_ui RON plus a theme) through the `GameMenu` role. Both files are "
         "editable in the editor (theme panel, ui preview). Implies 2D; conflicts with --rts"},
        {{"check"}, "", "Read a scene and everything it names, and say whether it is usable"},
        {{"check"},
         "--mod",
         "A mod directory, searched before the scene's own. Repeatable; the last one given wins over the "
         "ones before it"},
        {{"check"}, "--since", "A fingerprint from an earlier run. Reports whether anything changed"},
        {{"state"}, "", "Run a scene to a step and print the simulation state as JSON"},
        {{"state"},
         "--scene",
         "The scene to run. Required: a default path would depend on which directory the command was started "
         "from"},
        {{"state"}, "--mod", "A mod directory, searched before the scene's own"},
        {{"state"}, "--tick", "Which step to stop at. Zero means the untouched starting world"},
        {{"state"}, "--seed", "Override the scene's own seed"},
        {{"state"}, "--rate", "Override the scene's own rate"},
        {{"state"}, "--input", "A recorded input file, one JSON object per line"},
        {{"state"}, "--out", "Write the report here instead of to stdout"},
        {{"play"}, "", "Run a scene for a number of steps, optionally along a recording"},
        {{"play"},
         "--scene",
         "The scene to run. Required: a default path would depend on which directory the command was started "
         "from"},
        {{"play"}, "--mod", "A mod directory, searched before the scene's own"},
        {{"play"}, "--seed", "Override the scene's own seed"},
        {{"play"}, "--rate", "Override the scene's own rate"},
        {{"play"}, "--snapshot", "Steps at which to write a state report, separated by commas"},
        {{"play"}, "--record", "Write a run record here, for engine replay"},
        {{"replay"}, "", "Recompute a recorded run and compare it against the record"},
        {{"replay"},
         "--scenario",
         "Refuse unless the record was made with this scenario. Not a scene: this is a check against the "
         "demo name stored in the record, so a scene file is neither needed nor read"},
        {{"replay"}, "--seed", "Refuse unless the record was made with this seed"},
        {{"replay"}, "--rate", "Refuse unless the record was made at this rate"},
        {{"replay"}, "--input", "Use this recording instead of the one the record names"},
        {{"replay"}, "--require-distinct", "Refuse unless at least this many different checksums appear"},
        {{"save"}, "", "Save a snapshot: the recipe that rebuilds this run's world at one step"},
        {{"save"},
         "--scene",
         "The scene to run. Required: a default path would depend on which directory the command was started "
         "from"},
        {{"save"}, "--mod", "A mod directory, searched before the scene's own"},
        {{"save"}, "--tick", "Which step to snapshot. Zero is the untouched starting world"},
        {{"save"}, "--seed", "Override the scene's own seed"},
        {{"save"}, "--rate", "Override the scene's own rate"},
        {{"save"}, "--input", "A recorded input file, one JSON object per line"},
        {{"save"}, "--out", "Where to write the snapshot"},
        {{"save"},
         "--full",
         "Write the full state dump (Weg 2) instead of the replay recipe. The file then carries the whole "
         "world state and loads even when the run could not be replayed from the start"},
        {{"load"}, "", "Load a snapshot, rebuild its world, and optionally continue the run"},
        {{"load"}, "--input", "Use this recording instead of the one the snapshot names"},
        {{"load"},
         "--ticks",
         "How many steps to continue after resuming. Zero only rebuilds and verifies the snapshot"},
        {{"load"},
         "--full",
         "Load a full state dump written by `save --full` (Weg 2). The world comes back from the bytes "
         "alone, so `--input` is ignored here"},
        {{"editor"},
         "",
         "Start the web editor service (alias `serve`). A loopback-bound HTTP service with token auth that "
         "serves the built web UI and a version/health JSON API. Wave E0 of the web editor (spec "
         "2026-10-08): the scaffold. The editor is additive tooling and never in the golden or simulation "
         "path"},
        {{"editor"},
         "--bind",
         "The address to bind, loopback only (the service refuses anything else). Caddy reaches it from "
         "outside; the default matches engine_editor::DEFAULT_BIND"},
        {{"editor"}, "--project", "The root of the project to edit. Default: the current directory"},
        {{"editor"},
         "--token",
         "The shared secret every /api request must present. Exactly one of --token and --token-file"},
        {{"editor"},
         "--token-file",
         "A file holding the token, read and trimmed. Exactly one of --token and --token-file"},
        {{"editor"},
         "--no-token",
         "Run without a token. Only sound when something in front already authenticates the caller, such as "
         "Cloudflare Access. Excludes --token and --token-file. Without this flag and without a token the "
         "editor does not start"},
        {{"editor"},
         "--static-dir",
         "Serve the web UI from this directory instead of the one built beside the editor crate"},
        {{"editor"},
         "--open",
         "Print the URL to open. There is no browser to open on a headless host, so this only prints; the "
         "service listens either way"},
        {{"editor"},
         "--game-binary",
         "The game binary the catalog inspector shells out to (wave E2). The editor links no game, so "
         "catalog validation, the form schema and the canonical form are produced by running this binary "
         "with --json. Default: this program when it carries the game (`kalmor editor`), else the program "
         "the project's own build made (`build/<project folder>`), else `kalmor` on PATH; if none is found "
         "the inspector says so and names this option"},
        {{"editor"},
         "--claude-binary",
         "The local Claude Code binary the Claude bridge invokes (wave E4). The editor uses the user's "
         "SUBSCRIPTION through this CLI, not a paid API key, so no key is ever configured. Default: `claude` "
         "on PATH. Where Claude Code is absent (as on the build server) the panel shows a clear \"not "
         "found\" state rather than failing"},
        {{"editor"},
         "--engine-context",
         "The engine context file fed to Claude as an appended system prompt (wave E4). Default: the shipped "
         "`engine-claude.md` at the project root if present, otherwise the turn runs without an appended "
         "context"},
        {{"studio"},
         "",
         "Starts the native editor Ostrun Talvex Studio (opens a window). Studio Stage 0: the window shows "
         "only a base rectangle; later stages fill in the editor layout"},
        {{"studio"},
         "--shot",
         "Render the editor frame to this PNG headless (no window, software GPU) and exit, instead of "
         "opening a window. Additive review tooling, never on the golden or simulation path"},
        {{"studio"},
         "--project",
         "The root of the project to open. Default: the current directory. Stufe 1a (spec 2026-10-18): the "
         "studio loads this project's `project.ron`, its top-level scene files and `data/catalog.ron` into "
         "its hierarchy and inspector panels"},
        {{"studio"}, "--width", "The width of the headless `--shot` render"},
        {{"studio"}, "--height", "The height of the headless `--shot` render"},
        {{"loc"},
         "",
         "The offline localization tools (wave 3 of the localization plan): scan the source for `ENGINE_T` "
         "calls, "
         "keep the translator facing CSV tables, and write the runtime `key = value` tables. Pure data "
         "conversion, no graphics and no game"},
        {{"pack"},
         "",
         "The private packaging tool (wave 2 of the pack-format plan): build and edit the engine's encrypted "
         "`.sk2` archives. Never shipped with a game; it reads and writes files and keeps the entry set, "
         "while `engine-pack` does the packing. Keyed per game through `--game <id>`"},
        {{"project"},
         "",
         "The per-game package build driver (wave W2b of the project-file plan): build one game's package "
         "payload from its `project.ron`. Game neutral; everything game specific is read from the project "
         "file, and the platform mechanics stay in the build script (see `engine project build --help`)"},
        {{"loc", "gather"}, "", "Scan the source directories and write a catalog's base manifest"},
        {{"loc", "gather"}, "--bereich", "The catalog name, such as `kalmor3d` or `editor`"},
        {{"loc", "gather"}, "--src", "A source directory to scan for `ENGINE_T` calls, repeatable"},
        {{"loc", "gather"}, "--out", "The directory the catalog files live in"},
        {{"loc", "generate"}, "", "Write a catalog's runtime `key = value` tables from its CSVs"},
        {{"loc", "check"},
         "",
         "Check every wired-up area for a missing base language, code drift, or a stale runtime table. With "
         "no `--src`, this reads the area registry `bereiche.ron` and checks each area against its own "
         "sources, and makes a base.csv without a registry row, or a registry row without a base.csv, red "
         "too, so no area stays silently unchecked (L15). Exits non-zero with a clear, sorted message on any "
         "problem"},
        {{"loc", "check"},
         "--src",
         "A source directory to check for drift against the manifests, repeatable. Omitted means the "
         "registry-driven gate over every area"},
        {{"loc", "add-language"}, "", "Create the translation CSV for a new target language"},
        {{"pack", "create"},
         "",
         "Pack a directory tree into a `.sk2`, writing a non-shipped name table beside it so "
         "`list`/`extract` can show the logical names"},
        {{"pack", "create"},
         "--from",
         "The directory to pack; logical paths are taken relative to it with forward slashes"},
        {{"pack", "create"},
         "--out",
         "Where to write the `.sk2`. A `<out>.names` table is written beside it"},
        {{"pack", "list"},
         "",
         "List a pack's entries: the name from the sidecar table where known, else the hex hash, with each "
         "payload's size"},
        {{"pack", "list"}, "<ARCHIVE>", "The `.sk2` to read"},
        {{"pack", "extract"}, "", "Extract a pack's entries as files, byte for byte with the originals"},
        {{"pack", "extract"}, "<ARCHIVE>", "The `.sk2` to read"},
        {{"pack", "extract"}, "--out", "The directory to write the files into"},
        {{"pack", "extract"}, "--entry", "A single logical path to extract instead of every entry"},
        {{"pack", "add"}, "", "Add a new entry from a file; refuses a logical path already in the pack"},
        {{"pack", "add"}, "<ARCHIVE>", "The `.sk2` to edit in place"},
        {{"pack", "add"}, "--entry", "The logical path the entry takes in the pack"},
        {{"pack", "add"}, "--file", "The file whose bytes become the entry, copied 1:1"},
        {{"pack", "replace"}, "", "Replace an existing entry's bytes from a file"},
        {{"pack", "replace"}, "<ARCHIVE>", "The `.sk2` to edit in place"},
        {{"pack", "replace"}, "--entry", "The logical path of the entry to replace"},
        {{"pack", "replace"}, "--file", "The file whose bytes become the new entry, copied 1:1"},
        {{"pack", "remove"}, "", "Remove an entry by its logical path"},
        {{"pack", "remove"}, "<ARCHIVE>", "The `.sk2` to edit in place"},
        {{"pack", "remove"}, "--entry", "The logical path of the entry to remove"},
        {{"project", "build"},
         "",
         "Build one game's package payload from its `project.ron`: configure and build the game's CMake "
         "project for the target in `build/<target>` with the project's `build_env` (a changed one "
         "configures the folder afresh), then write the game program, its plugin libraries, launcher.ron, "
         "plugins/plugins.ron, the launcher background and the asset packs. The launcher program is built "
         "on its own (`launcher_program`) and copied beside them"},
        {{"project", "build"},
         "--game",
         "The game to build, loading `spiele/<name>/project.ron`. Either this or `--project`"},
        {{"project", "build"}, "--project", "A direct path to a `project.ron`, instead of `--game`"},
        {{"project", "build"},
         "--target",
         "The one full target triple, e.g. `x86_64-unknown-linux-gnu`. It names the build folder and the "
         "plugin build_compat_hash; a `-pc-windows-` triple gives `.exe` and `.dll` file names"},
        {{"project", "build"}, "--out", "The directory the package payload is written into"},
        {{"project", "env"},
         "",
         "Print the project's compile-time build environment as KEY=VALUE lines, one per entry. A build "
         "script exports these before its own CMake builds, so they compile with the same environment that "
         "`engine project build` applies to the game and plugins"},
        {{"project", "env"},
         "--game",
         "The game whose project.ron to read, loading `spiele/<name>/project.ron`. Either this or "
         "`--project`"},
        {{"project", "env"}, "--project", "A direct path to a `project.ron`, instead of `--game`"},
    };
    for (const HelpText& t : texts) {
        Args args = t.path;
        // The long form is needed, because the short form leaves out everything after the first
        // paragraph.
        args.push_back("--help");
        std::string help = collapsed(help_of(args));
        std::string text = collapsed(t.text);
        if (t.arg.empty()) {
            // The about text has to open the help and run right up to the usage line. A text that
            // is merely a part of the printed one would leave other words before Usage: and fail.
            EXPECT_TRUE(help.starts_with(text + " Usage:")) << joined(t.path) << ": " << t.text;
            // The about also stands in the parent's list of subcommands.
            Args parent(t.path.begin(), t.path.end() - 1);
            // For loc gather the parent is loc, for match it is the program itself. Rows that
            // check an about text need a path that is not empty, since dropping the last word and
            // calling back() both need an element.
            parent.push_back("--help");
            // In the collapsed list a command's name and its text are one blank apart, so looking
            // for both together ties the text to the right name.
            EXPECT_NE(collapsed(help_of(parent)).find(t.path.back() + " " + text), std::string::npos)
                << t.text;
            // What follows searches for an argument, which an about row does not have.
            continue;
        }
        // The text follows its own argument: "--mod <MODS> A mod directory…".
        bool found = false;
        // The same words may stand in more than one place in a help text, so each occurrence is
        // tried until one is preceded by the right argument. Moving on by one character is enough
        // to find the next one.
        for (std::size_t at = help.find(text); at != std::string::npos && !found;
             at = help.find(text, at + 1)) {
            // Takes what comes before the text and drops the blank between them. At position 0
            // there is nothing before it, and at - 1 would wrap round, so the length is set to 0.
            std::string before = help.substr(0, at == 0 ? 0 : at - 1);
            // An option with a value has its placeholder in between: a prefix ending in --mod
            // <MODS> is cut at the last blank and bracket and then ends in --mod. A flag such as
            // --bloom needs no cut. The first condition spares positional arguments, because for
            // <FILE> the placeholder is itself the name and cutting it would lose the match.
            if (!before.ends_with(t.arg) && before.ends_with(">"))
                before = before.substr(0, before.rfind(" <"));
            // Comparing the end of the prefix is what binds the text to its argument; finding the
            // text alone would also accept it under a different option.
            found = before.ends_with(t.arg);
        }
        EXPECT_TRUE(found) << joined(t.path) << " " << t.arg << ": " << t.text;
    }
}

// The two options of bake have no help text, so the printed form has to show their value names and
// nothing more.
TEST(EngineCommandLine, BakeShowsItsValueNamesWithoutDescriptions) {
    std::string help = help_of({"bake", "--help"});
    // Each option line is followed at once by an empty line; a description would stand in between
    // and break the match. The names INPUT and OUTPUT differ from the option words --in and --out,
    // which is why they are checked.
    EXPECT_NE(help.find("      --in <INPUT>\n\n      --out <OUTPUT>\n\n"), std::string::npos) << help;
    // Required options are written out in the usage line, while the optional ones are gathered
    // under [OPTIONS].
    EXPECT_NE(help.find("Usage: engine bake [OPTIONS] --in <INPUT> --out <OUTPUT>\n"), std::string::npos)
        << help;
}

// Lists what the parser itself insists on in the normal definition and then shows that the update
// definition drops it. An argument that becomes required, or stops being so, changes the list.
TEST(EngineCommandLine, ThirteenRequiredOptionsOutsideTheSubTrees) {
    platform_cli::Command def = Cli::definition();
    std::vector<std::string> required;
    // Goes one level deep: it sees the arguments of shot or loc but not those of loc gather, whose
    // requirements are tested through the argv table.
    for (const platform_cli::Command& sub : def.subcommands)
        for (const platform_cli::Arg& a : sub.args)
            if (a.required) required.push_back(sub.name + ":" + a.id);
    // The entries are ids, not option names: bake:input belongs to --in, and szenario:file and
    // new:path are positional. The order is that of the subcommands and of the arguments in each,
    // so moving a subcommand changes this list too.
    EXPECT_EQ(required, (std::vector<std::string>{"shot:out", "test:golden", "bake:input", "bake:output",
                                                  "szenario:file", "new:path", "check:scene", "state:scene",
                                                  "play:scene", "replay:record", "save:scene", "save:out",
                                                  "load:snapshot"}));
    // The update form lifts them all, and the sub-tree words answer nothing on their own.
    platform_cli::Command upd = Cli::definition_for_update();
    // The normal definition refuses a bare shot because --out is missing; for an update the value
    // may already be in the record.
    auto shot = platform_cli::parse(upd, Args{"shot"});
    ASSERT_TRUE(shot) << shot.error().text;
    auto loc_word = platform_cli::parse(upd, Args{"loc"});
    ASSERT_TRUE(loc_word) << loc_word.error().text;
    // Reading a new record from a result that was parsed for an update brings the requirement
    // back. The parser let the bare loc pass, but LocCommands cannot be made without an inner
    // command, so the refusal now comes from the reading step.
    auto read = Cli::from_matches(*loc_word);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, UsageKind::MissingSubcommand);
    EXPECT_THAT(read, HasMessage("a subcommand is required but one was not provided"));
}

// Builds Matches by hand to reach the readers' own checks, which a result from the normal
// definition would not get to because the parser refuses such input earlier. Each case must come
// back as an ordinary usage error.
TEST(EngineCommandLine, ReadingRefusesAResultThatDisagreesWithTheRecords) {
    using platform_cli::Matches;
    using platform_cli::ValueSource;
    using platform_cli::ValueType;
    // A result with no subcommand.
    Matches empty;
    // Commands needs a subcommand. Cli::from_matches treats the same result differently: it leaves
    // command empty and succeeds.
    auto none = Commands::from_matches(empty);
    EXPECT_THAT(none, HasMessage("a subcommand is required but one was not provided"));
    // `scene` of play without a value.
    Matches top;
    // The word play is known, so its entry is chosen and its reader runs on a result that holds no
    // values.
    top.set_subcommand("play", Matches{});
    auto play = Commands::from_matches(top);
    ASSERT_FALSE(play);
    EXPECT_EQ(play.error().kind, UsageKind::MissingRequiredArgument);
    // The message names the argument by its id, scene, and not by the option --scene, since the
    // readers look values up by id.
    EXPECT_THAT(play, HasMessage("the following required argument was not provided: scene"));
    // A flag without a value.
    Matches flags;
    // Gives json a value and leaves no_plugins out. The flags are read in that order, so json is
    // taken and the second lookup is the one that fails; with no entry at all the message would
    // name json.
    flags.entry("json", ValueType::Flag, ValueSource::Default, 0).values.emplace_back(false);
    auto cli_read = Cli::from_matches(flags);
    EXPECT_THAT(cli_read, HasMessage("the following required argument was not provided: no_plugins"));
    // A sub-tree word the record does not know.
    Matches loc_word;
    // The results are nested from the inside out: scan goes into the result for loc, which then
    // becomes the subcommand of the top one.
    loc_word.set_subcommand("scan", Matches{});
    Matches loc_top;
    loc_top.set_subcommand("loc", std::move(loc_word));
    // Within a sub-tree an unknown word is an error. At the top level the same word would have
    // become an External record, because that is where the catch-all for plug-ins applies.
    auto loc_read = Commands::from_matches(loc_top);
    ASSERT_THAT(loc_read, HasMessage("the subcommand 'scan' wasn't recognized"));
    EXPECT_EQ(loc_read.error().exit_status(), 2);
}

// Parses with the update definition, which does not insist on required options. On a failed parse
// it returns empty Matches, and updating from those changes nothing and succeeds, so without the
// recorded failure a test could pass by accident.
platform_cli::Matches update_matches(const Args& args) {
    auto m = platform_cli::parse(Cli::definition_for_update(), args);
    if (!m) ADD_FAILURE() << m.error().text;
    return m ? *m : platform_cli::Matches{};
}

// Follows one Cli through several updates and checks after each what was kept, overwritten or
// replaced. The steps build on each other, so their order matters.
TEST(EngineCommandLine, UpdateFromASecondParse) {
    Cli none;
    // With no subcommand in the result the update must not create a command; the flags are set to
    // their defaults, which an empty Cli has already.
    ASSERT_TRUE(none.update_from_matches(update_matches({})));
    EXPECT_EQ(none, Cli{});

    // Gives nearly every option of play a value that differs from its default, so that the next
    // step shows which of them an update keeps.
    auto first = parse_cli(Args{"play", "--scene", "s", "--mod", "m", "--seed", "7", "--rate", "30",
                                "--input", "i", "--record", "r", "--checkpoint-every", "9", "--snapshot",
                                "1,2", "--snapshot-dir", "d"});
    ASSERT_TRUE(first);
    Cli cli = *first;
    // The second parse names just --ticks, yet its result also holds the defaults of other
    // options, and these overwrite the record. The checkpoint interval goes from 9 back to 100 and
    // the snapshot directory from d back to snapshots.
    ASSERT_TRUE(cli.update_from_matches(update_matches({"play", "--ticks", "5"})));
    // Starting from the defaults with scene s states the rule: options with a default are reset
    // unless typed again, those without one keep their earlier value. Here that is mods, seed,
    // rate, input and record, each set below to what the first parse gave.
    Play want = play_defaults("s");
    want.mods = {"m"};
    want.seed = 7;
    want.tick_rate_hz = 30;
    want.input = Path("i");
    want.record = Path("r");
    // The one value typed in the second parse, instead of the default of 600.
    want.ticks = 5;
    EXPECT_EQ(std::get<Play>(cli.command->value), want);

    // Another word replaces the record; a failing replacement keeps the old one.
    ASSERT_TRUE(cli.update_from_matches(update_matches({"--json", "load", "--snapshot", "x"})));
    EXPECT_TRUE(cli.json);
    EXPECT_EQ(std::get<Load>(cli.command->value), (Load{"x", std::nullopt, 0, false}));
    // The update definition accepts shot without --out, so the parse succeeds and the refusal
    // comes from reading the new Shot, which has no earlier record to take the value from.
    auto bad = cli.update_from_matches(update_matches({"shot"}));
    EXPECT_THAT(bad, HasMessage("the following required argument was not provided: out"));
    // The new record is assigned after it was read in full, so the failed attempt leaves the
    // earlier Load untouched.
    EXPECT_EQ(std::get<Load>(cli.command->value), (Load{"x", std::nullopt, 0, false}));
    EXPECT_FALSE(cli.json);  // the flags were overwritten before the failing field

    // Inside a sub-tree the same word overwrites the fields the result holds (a list that was
    // not given is absent and keeps its values); the sub-tree keeps its own requirements.
    Cli tree = cli_of({"loc", "gather", "--bereich", "a", "--src", "s"});
    ASSERT_TRUE(tree.update_from_matches(update_matches({"loc", "gather", "--bereich", "b", "--out", "o"})));
    // --bereich and --out were typed and replace a and the default directory. --src was not, and
    // the list keeps s instead of being emptied.
    EXPECT_EQ(std::get<Loc>(tree.command->value).command, (LocCommands{loc::Gather{"b", {"s"}, "o"}}));
    ASSERT_TRUE(tree.update_from_matches(update_matches({"loc"})));
    // A bare loc chooses no inner command, so there is nothing to apply and the Gather record
    // stays as it was.
    EXPECT_EQ(std::get<Loc>(tree.command->value).command, (LocCommands{loc::Gather{"b", {"s"}, "o"}}));
    ASSERT_TRUE(tree.update_from_matches(update_matches({"loc", "check"})));
    // A different inner word replaces the inner record while the outer one remains a Loc. The new
    // Check starts from its own defaults, so the directory o set for Gather does not carry over.
    EXPECT_EQ(std::get<Loc>(tree.command->value).command, (LocCommands{loc::Check{"lokalisierung", {}}}));
}

// Default texts are computed from record values when a definition is made, so two definitions made
// one after the other have to agree, and some of the texts are pinned to their exact form.
TEST(EngineCommandLine, ComputedDefaultsAreTheSameTextsEveryBuild) {
    platform_cli::Command a = Cli::definition();
    platform_cli::Command b = Cli::definition();
    for (const std::string word : {"shot", "studio"}) {
        // Arguments are found by id, so anim_time below is written with an underscore although the
        // option is --anim-time. The pointers lead into a and b, which must outlive them.
        const platform_cli::Arg* wa = a.find_subcommand(word)->find_arg("width");
        const platform_cli::Arg* wb = b.find_subcommand(word)->find_arg("width");
        EXPECT_EQ(wa->default_text, wb->default_text);
    }
    // The text is the short form a user would type. As a double, the float 0.4f is about
    // 0.40000000596, and printing it that way would put those digits into the help.
    EXPECT_EQ(a.find_subcommand("shot")->find_arg("anim_time")->default_text, "0.4");
    EXPECT_EQ(a.find_subcommand("studio")->find_arg("height")->default_text, "940");
    EXPECT_EQ(a.find_subcommand("play")->find_arg("snapshot")->default_text, "");
}

// A default in brackets must not be broken across two lines. The search runs on the raw help, not
// the collapsed one, so a line break inside the brackets makes it fail.
TEST(EngineCommandLine, DefaultsStayWholeWhereHelpWraps) {
    // The editor defaults are checked in a text with long descriptions, where wrapping is most
    // likely to reach the brackets; one of them is tried in both the short and the long form.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"editor", "-h"}, "[default: 127.0.0.1:8310]"},
        {{"editor", "--help"}, "[default: 127.0.0.1:8310]"},
        {{"editor", "-h"}, "[default: .]"},
        {{"play", "-h"}, "[default: \"\"]"},
        {{"play", "-h"}, "[default: 600]"},
    };
    for (const auto& [args, shown] : cases)
        EXPECT_NE(help_of(args).find(shown), std::string::npos) << shown << joined(args);
}

// The value ends in the byte 0xff, which never occurs in valid UTF-8, so reading it as text fails
// and an error message about this very argument has to be written.
TEST(EngineCommandLine, TokenValuesStayOutOfMessages) {
    auto r = parse_cli(Args{"editor", "--token", "s3cret\xff"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, UsageKind::InvalidUtf8);
    // Looks for the readable part of the value. The message may name the option but must not
    // repeat what was typed for it.
    EXPECT_EQ(r.error().text.find("s3cret"), std::string::npos) << r.error().text;
}

}  // namespace
}  // namespace engine_cli
