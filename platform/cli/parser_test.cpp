/*
 * Builds one small command tree and runs argument lists through `parse`, comparing what comes back
 * with expected text. The table test flattens a result or a refusal into a single string, so one
 * comparison covers ids, values, sources and nesting. The remaining tests look at what that string
 * leaves out: typed access, the wording and exit status of errors, help layout, wrapping, the
 * parsing of single values and the conversion to an engine error. Most tests share the same tree,
 * so a change to one of its arguments shifts expected strings in several of them.
 */
#include "platform/cli/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "platform/cli/help.hpp"

namespace platform_cli {
namespace {

// The result is built anew on each call and returned by value, so tests share no state. Between
// them the three subcommands cover typed options (run), positionals with an exclusive group (copy)
// and nesting with an alias (tree).
Command tool() {
    Command root("tool");
    root.about = "A small tool";
    root.after_help = "Footer text.";
    // With this set, a first word that names no subcommand is taken as an external one: `plug`
    // gives a result here, while `tree bark` is refused because tree does not set it.
    root.catch_all = true;
    // Being global, the flag may stand before or after a subcommand name, and its value is still
    // reported at the top level rather than inside `run[...]`.
    root.add_arg(Arg::flag("verbose", "verbose").set_global().set_help("Say more"));

    Command run("run");
    run.about = "Run something";
    // Defaults are given as text and come out typed: "3" is read back as a `std::uint8_t`. The U8
    // type is what makes 255 pass and 256 fail.
    run.add_arg(Arg::option("count", "count", ValueType::U8).set_default("3").set_help("How many"));
    // The options without a default (mid, big, size, tags) are missing from the result unless
    // given, so they show up only in the expected strings of cases that pass them.
    run.add_arg(Arg::option("mid", "mid", ValueType::U32));
    run.add_arg(Arg::option("big", "big", ValueType::U64));
    run.add_arg(Arg::option("size", "size", ValueType::Size));
    run.add_arg(Arg::option("scale", "scale", ValueType::F32).set_default("0.4"));
    // The id and the switch differ on purpose of the test: results are looked up as "tags", the
    // command line says `--tag`, and help prints `--tag <TAGS>`.
    run.add_arg(Arg::option("tags", "tag", ValueType::Text).set_repeatable().set_value_name("TAGS"));
    // An empty default is still a default: it is described as `name=''*`, and help shows it as
    // `[default: ""]`.
    run.add_arg(Arg::option("name", "name", ValueType::Text).set_default(""));
    // Because this is required, nearly every run case has to carry `--out a`; without it the case
    // would end in MissingRequiredArgument instead of the outcome it is after.
    run.add_arg(Arg::option("out", "out", ValueType::Path).set_required());
    // Two help texts let the help test tell the forms apart: `-h` prints the short one, `--help`
    // the long one with its blank line kept.
    run.add_arg(
        Arg::flag("fast", "fast").set_help("Go fast").set_long_help("Go fast.\n\nReally fast, all the way."));
    // The conflict is declared on this side alone, yet the table expects a refusal whichever of
    // the two flags comes first.
    run.add_arg(Arg::flag("slow", "slow").conflicts_with("fast"));
    // Of the two trailing booleans, the first lets members be given together and the second
    // demands at least one. Here that is many allowed and none needed, the reverse of the Pick
    // group below.
    run.add_group({"Run",
                   {"count", "mid", "big", "size", "scale", "tags", "name", "out", "fast", "slow"},
                   true,
                   false});
    root.add_subcommand(run);

    Command copy("copy");
    copy.about = "Copy";
    // Required and optional positionals read differently in the usage line: `<FROM> [TO]`. A third
    // word has no place to go and is an unknown argument.
    copy.add_arg(Arg::positional("from", ValueType::Path).set_required().set_help("Source"));
    copy.add_arg(Arg::positional("to", ValueType::Path));
    copy.add_arg(Arg::flag("a", "a"));
    copy.add_arg(Arg::flag("b", "b"));
    // Exactly one of the pair must be given: `copy x` lacks a required argument, and `copy x --a
    // --b` is a conflict.
    copy.add_group({"Pick", {"a", "b"}, false, true});
    root.add_subcommand(copy);

    Command tree("tree");
    tree.about = "A tree";
    // These two settings divide the cases without a subcommand: a bare `tree` answers with help,
    // while `tree --verbose` is not empty and so gets MissingSubcommand.
    tree.subcommand_required = true;
    tree.help_on_empty = true;
    // The alias is accepted on the command line, but the result carries the real name, so `forest
    // leaf` is described as `tree[leaf[...]]`, and help does not list it.
    tree.add_hidden_alias("forest");
    Command leaf("leaf");
    leaf.about = "A leaf";
    leaf.add_arg(Arg::option("x", "x", ValueType::Text).set_required());
    tree.add_subcommand(leaf);
    root.add_subcommand(tree);
    return root;
}

// Strings are quoted so that an empty value stays visible as ''. Paths take the same branch, as
// `out='a'` shows; the last branch handles the integer types by widening them to 64 bits, which
// loses nothing for unsigned values.
std::string show(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>)
                return "'" + x + "'";
            else if constexpr (std::is_same_v<T, float>) {
                // A stream gives the shortest usual form, 0.4 or 15, where `std::to_string` would
                // print 0.400000 and 15.000000.
                std::ostringstream s;
                s << x;
                return s.str();
            } else
                return std::to_string(static_cast<std::uint64_t>(x));
        },
        v);
}

// A compact picture of a parse result: ids in order, defaulted values marked with *, the
// subcommand in brackets, a catch-all's raw arguments after '!'.
std::string describe(const Matches& m) {
    // Each id is followed by a space, including the last, which is why expected strings have a
    // blank before the closing bracket, as in `leaf[x='y' ]`.
    std::string out;
    for (const std::string& id : m.ids()) {
        const ArgMatch* a = m.find(id);
        out += id + "=";
        // Several values of one id are joined by commas in the order they are stored, so `--tag b
        // --tag a` reads `tags='b','a'`.
        for (std::size_t i = 0; i < a->values.size(); ++i) out += (i ? "," : "") + show(a->values[i]);
        if (a->source == ValueSource::Default) out += "*";
        out += " ";
    }
    // The mark is written even when there are no raw arguments, so an external call without any
    // reads `Run[!]` and cannot be mistaken for an empty known subcommand.
    if (m.is_external()) {
        out += "!";
        for (const std::string& r : m.raw()) out += " " + r;
    }
    // Recursion follows the chain of subcommands, one bracket pair per level.
    if (auto name = m.subcommand_name())
        out += std::string(*name) + "[" + describe(*m.subcommand_matches()) + "]";
    return out;
}

// The arguments leave out the program name: an empty list is a call of the tool with nothing after
// it.
struct Case {
    std::vector<std::string> args;
    std::string expect;  // describe() of the result, or "error:<kind>" for a refusal
};

// A refusal is cut down to the number of its kind, so the table does not depend on the wording of
// messages.
std::string outcome(const Command& root, const std::vector<std::string>& args) {
    auto r = parse(root, args);
    if (r) return describe(*r);
    return "error:" + std::to_string(static_cast<int>(r.error().kind));
}

// Must build the same text as the refusal branch of `outcome`, since the two are compared as
// strings.
std::string err(UsageKind k) {
    return "error:" + std::to_string(static_cast<int>(k));
}

TEST(Parser, ArgvToResultOrRefusal) {
    const Command root = tool();
    // Every row is an argument list and its full picture. In the first run row, `count=3*` says
    // the value came from the default, while `out='a'` has no star because it was given. Pairs of
    // rows sit on either side of a limit, such as 4294967295 and 4294967296 for a 32-bit option.
    // Order matters in some: `--bogus --help` is refused for the unknown argument, but `--help
    // --bogus` shows help, since the first of the two decides.
    const std::vector<Case> cases = {
        {{}, "verbose=false* "},
        {{"run", "--out", "a"},
         "verbose=false* run[count=3* fast=false* name=''* out='a' scale=0.4* slow=false* ]"},
        // Global flags before, after and between a subcommand's options land at the top.
        {{"--verbose", "run", "--out=a"},
         "verbose=true run[count=3* fast=false* name=''* out='a' scale=0.4* slow=false* ]"},
        {{"run", "--out", "a", "--verbose"},
         "verbose=true run[count=3* fast=false* name=''* out='a' scale=0.4* slow=false* ]"},
        {{"tree", "leaf", "--verbose", "--x", ""}, "verbose=true tree[leaf[x='' ]]"},
        {{"forest", "leaf", "--x=y"}, "verbose=false* tree[leaf[x='y' ]]"},
        // Integer bounds, exactly.
        {{"run", "--out", "a", "--count", "255"},
         "verbose=false* run[count=255 fast=false* name=''* out='a' scale=0.4* slow=false* ]"},
        {{"run", "--out", "a", "--count", "256"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--mid", "4294967295"},
         "verbose=false* run[count=3* fast=false* mid=4294967295 name=''* out='a' scale=0.4* slow=false* ]"},
        {{"run", "--out", "a", "--mid", "4294967296"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--mid", "-1"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--mid", "0x10"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--mid", "+5"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--big", "18446744073709551615"},
         "verbose=false* run[big=18446744073709551615 count=3* fast=false* name=''* out='a' scale=0.4* "
         "slow=false* ]"},
        {{"run", "--out", "a", "--big", "18446744073709551616"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--size", "1.5"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--scale", "1.5e1"},
         "verbose=false* run[count=3* fast=false* name=''* out='a' scale=15 slow=false* ]"},
        {{"run", "--out", "a", "--scale", "nan"}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--scale", "-.5"},
         "verbose=false* run[count=3* fast=false* name=''* out='a' scale=-0.5 slow=false* ]"},
        // Repeatable options keep command-line order; single ones refuse a second occurrence.
        {{"run", "--tag", "b", "--out", "a", "--tag", "a"},
         "verbose=false* run[count=3* fast=false* name=''* out='a' scale=0.4* slow=false* tags='b','a' ]"},
        {{"run", "--out", "a", "--out", "b"}, err(UsageKind::RepeatedArgument)},
        // Values: empty path refused, empty text kept, missing value, flag with a value.
        {{"run", "--out", ""}, err(UsageKind::InvalidValue)},
        {{"run", "--out="}, err(UsageKind::InvalidValue)},
        {{"run", "--out", "a", "--name", ""},
         "verbose=false* run[count=3* fast=false* name='' out='a' scale=0.4* slow=false* ]"},
        {{"run", "--out", "a", "--name", "\xff"}, err(UsageKind::InvalidUtf8)},
        {{"run", "--out"}, err(UsageKind::MissingValue)},
        {{"run", "--out", "--fast"}, err(UsageKind::MissingValue)},
        {{"run", "--out", "a", "--fast=true"}, err(UsageKind::UnexpectedValue)},
        {{"--verbose=x"}, err(UsageKind::UnexpectedValue)},
        {{"run"}, err(UsageKind::MissingRequiredArgument)},
        {{"run", "--out", "a", "stray"}, err(UsageKind::UnknownArgument)},
        {{"run", "--out", "a", "-x"}, err(UsageKind::UnknownArgument)},
        {{"--version"}, err(UsageKind::UnknownArgument)},
        // A conflict holds in both directions.
        {{"run", "--out", "a", "--slow", "--fast"}, err(UsageKind::ArgumentConflict)},
        {{"run", "--fast", "--out", "a", "--slow"}, err(UsageKind::ArgumentConflict)},
        // Positionals, `--`, and a group that allows one member and needs one.
        {{"copy", "x", "--a"}, "verbose=false* copy[a=true b=false* from='x' ]"},
        {{"copy", "--b", "--", "-x", "y"}, "verbose=false* copy[a=false* b=true from='-x' to='y' ]"},
        {{"copy", "x", "y", "z", "--a"}, err(UsageKind::UnknownArgument)},
        {{"copy", "x"}, err(UsageKind::MissingRequiredArgument)},
        {{"copy", "x", "--a", "--b"}, err(UsageKind::ArgumentConflict)},
        // The catch-all keeps everything after its word raw, global flags included.
        {{"plug", "--verbose", "\xff", "--"},
         "verbose=false* plug[!" + std::string(" --verbose \xff --") + "]"},
        {{"--verbose", "Run"}, "verbose=true Run[!]"},
        // A sub-tree: bare call answers with help, anything else without a subcommand is refused.
        {{"tree"}, err(UsageKind::HelpOnEmpty)},
        {{"tree", "--verbose"}, err(UsageKind::MissingSubcommand)},
        {{"tree", "bark"}, err(UsageKind::UnknownSubcommand)},
        {{"help", "nothing"}, err(UsageKind::UnknownSubcommand)},
        {{"-h"}, err(UsageKind::DisplayHelp)},
        {{"run", "--bogus", "--help"}, err(UsageKind::UnknownArgument)},
        {{"run", "--help", "--bogus"}, err(UsageKind::DisplayHelp)},
        {{"tree", "help", "leaf"}, err(UsageKind::DisplayHelp)},
        {{"help", "--verbose", "tree", "leaf"}, err(UsageKind::DisplayHelp)},
    };
    for (const Case& c : cases) {
        // Brackets around each argument keep empty ones and those with spaces readable in a
        // failure message.
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        // An EXPECT rather than an ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(outcome(root, c.args), c.expect) << "args:" << joined;
    }
}

TEST(Parser, GivenAndDefaultedAreTold) {
    // The count given equals its default, 3, so only the recorded source can tell the two apart.
    // The command is a temporary that is gone after this statement; the matches are read without
    // it.
    auto m = parse(tool(), std::vector<std::string>{"run", "--out", "o", "--count", "3"});
    ASSERT_TRUE(m);
    // This refers to the nested result held through `m`, so `m` has to outlive it.
    const Matches& run = *m->subcommand_matches();
    EXPECT_EQ(run.source("count"), ValueSource::CommandLine);
    EXPECT_EQ(run.source("scale"), ValueSource::Default);
    // Neither given nor defaulted: there is no source at all, which differs from the source being
    // Default.
    EXPECT_EQ(run.source("mid"), std::nullopt);
    EXPECT_EQ(run.get_one<std::uint8_t>("count"), 3);
    EXPECT_FLOAT_EQ(*run.get_one<float>("scale"), 0.4f);
    EXPECT_EQ(run.get_one<std::filesystem::path>("out"), std::filesystem::path("o"));
    // For an absent repeatable option, asking for many values gives an empty list rather than an
    // error.
    EXPECT_TRUE(run.get_many<std::string>("tags").empty());
    // A flag that was not given still has a value, false by default, so no check for absence is
    // needed.
    EXPECT_EQ(run.get_one<bool>("fast"), false);
}

TEST(Parser, ErrorTextsNameTheArgumentAndTheUsage) {
    const Command root = tool();
    struct Msg {
        std::vector<std::string> args;
        std::string text;
    };
    const std::vector<Msg> msgs = {
        {{"run", "--out", "a", "--count", "256"},
         "error: invalid value \"256\" for --count <COUNT>: not in 0..=255\n\n"
         "Usage: tool run [OPTIONS] --out <OUT>\n\nFor more information, try '--help'.\n"},
        {{"run", "--out", "a", "--size", "x"},
         "error: invalid value \"x\" for --size <SIZE>: invalid digit found in string\n"},
        {{"run"}, "error: the following required argument was not provided: --out <OUT>\n"},
        {{"run", "--out", "a", "--slow", "--fast"},
         "error: the argument --slow cannot be used with --fast\n"},
        {{"run", "--out", "a", "--fast", "--slow"},
         "error: the argument --fast cannot be used with --slow\n"},
        {{"tree", "--verbose"},
         "error: a subcommand is required but one was not provided\n\nUsage: tool tree [OPTIONS] "
         "<COMMAND>\n"},
        {{"--version"},
         "error: unexpected argument \"--version\" found\n\nUsage: tool [OPTIONS] [COMMAND]\n"},
        {{"copy"}, "Usage: tool copy [OPTIONS] <FROM> [TO]\n"},
        {{"run", "--out", "a", "--count", "a\x1b"}, "invalid value \"a\\u{1b}\" for"},
    };
    for (const Msg& m : msgs) {
        auto r = parse(root, m.args);
        // Has to be an ASSERT: had the parse succeeded, the lines below would read an error that
        // does not exist.
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().text.find(m.text), std::string::npos) << r.error().text;
        EXPECT_EQ(r.error().exit_status(), 2);
    }
}

TEST(Parser, HelpShortAndLong) {
    const Command root = tool();
    auto short_help = parse(root, std::vector<std::string>{"run", "-h"});
    auto long_help = parse(root, std::vector<std::string>{"run", "--help"});
    ASSERT_FALSE(short_help);
    ASSERT_FALSE(long_help);
    // Help that was asked for travels as an error value too, but with status 0 and meant for
    // standard output; that is how a caller tells it from a usage error.
    EXPECT_EQ(short_help.error().exit_status(), 0);
    EXPECT_TRUE(short_help.error().to_stdout());
    // The whole text is compared, so column alignment counts: descriptions start two spaces after
    // the longest entry, `--scale <SCALE>`, and entries without a description end with no trailing
    // blanks.
    EXPECT_EQ(short_help.error().text,
              "Run something\n"
              "\n"
              "Usage: tool run [OPTIONS] --out <OUT>\n"
              "\n"
              "Options:\n"
              "      --count <COUNT>  How many [default: 3]\n"
              "      --mid <MID>\n"
              "      --big <BIG>\n"
              "      --size <SIZE>\n"
              "      --scale <SCALE>  [default: 0.4]\n"
              "      --tag <TAGS>\n"
              "      --name <NAME>    [default: \"\"]\n"
              "      --out <OUT>\n"
              "      --fast           Go fast\n"
              "      --slow\n"
              "      --verbose        Say more\n"
              "  -h, --help           Print help (see more with '--help')\n");
    const std::string& l = long_help.error().text;
    EXPECT_NE(l.find("      --fast\n          Go fast.\n\n          Really fast, all the way.\n"),
              std::string::npos)
        << l;
    // In the long form the default stands in a paragraph of its own, after a blank line, instead
    // of following the help on the same line.
    EXPECT_NE(l.find("      --count <COUNT>\n          How many\n\n          [default: 3]\n"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("  -h, --help\n          Print help (see a summary with '-h')\n"), std::string::npos)
        << l;

    // The top help lists subcommands in order, hides aliases, and ends with the after-help.
    auto top = parse(root, std::vector<std::string>{"--help"});
    ASSERT_FALSE(top);
    // The help entry says just "Print help" here, while for run it also points to the other form.
    EXPECT_EQ(top.error().text,
              "A small tool\n"
              "\n"
              "Usage: tool [OPTIONS] [COMMAND]\n"
              "\n"
              "Commands:\n"
              "  run   Run something\n"
              "  copy  Copy\n"
              "  tree  A tree\n"
              "  help  Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Options:\n"
              "      --verbose\n"
              "          Say more\n"
              "\n"
              "  -h, --help\n"
              "          Print help\n"
              "\n"
              "Footer text.\n");

    // A bare sub-tree answers with its help, but as a usage error.
    auto bare = parse(root, std::vector<std::string>{"tree"});
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().exit_status(), 2);
    EXPECT_FALSE(bare.error().to_stdout());
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the options that follow unchecked.
    EXPECT_EQ(bare.error().text.rfind(
                  "A tree\n\nUsage: tool tree [OPTIONS] <COMMAND>\n\nCommands:\n  leaf  A leaf\n", 0),
              0u);
    // `help` names the same help as --help.
    auto via_help = parse(root, std::vector<std::string>{"help", "run"});
    ASSERT_FALSE(via_help);
    EXPECT_EQ(via_help.error().text, l);
}

TEST(Parser, LongHelpWrapsAtAHundredColumns) {
    Command root("w");
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    // The distinct last word shows that the end of the text is not dropped. The whole is 60 times
    // 5 characters plus 3, or 303, so it cannot fit on one line.
    words += "end";
    root.add_arg(Arg::flag("f", "f").set_help(words));
    auto r = parse(root, std::vector<std::string>{"--help"});
    ASSERT_FALSE(r);
    std::istringstream lines(r.error().text);
    std::string line, joined;
    while (std::getline(lines, line)) {
        // With an indent of 10, a line has 90 columns for text: 18 words take 89, and a nineteenth
        // would pass the limit.
        EXPECT_LE(line.size(), 100u) << line;
        // Strips the indent and joins the pieces with single spaces, undoing the wrapping.
        if (line.starts_with("          word")) joined += line.substr(10) + " ";
    }
    // Each piece added a space, so the last one is cut before comparing with the original.
    EXPECT_EQ(joined.substr(0, joined.size() - 1), words);
}

TEST(Parser, ParseValueOfEveryType) {
    // Comparing against a `Value` checks the stored type as well as the number: a 32-bit zero
    // would not be equal to this one.
    EXPECT_EQ(parse_value(ValueType::U8, "0"), Value(std::uint8_t{0}));
    // Leading zeros are allowed and do not mean octal.
    EXPECT_EQ(parse_value(ValueType::U64, "007"), Value(std::uint64_t{7}));
    EXPECT_EQ(parse_value(ValueType::Size, "18446744073709551616").error().message,
              "number too large to fit in target type");
    // Size has its own wording for bad input; the same empty text gives a different message for
    // U32 on the next line.
    EXPECT_EQ(parse_value(ValueType::Size, "").error().message, "cannot parse integer from empty string");
    EXPECT_EQ(parse_value(ValueType::U32, "").error().message, "not a decimal whole number");
    // The largest finite 32-bit float is about 3.4e38, so this is well formed but too large.
    EXPECT_EQ(parse_value(ValueType::F32, "1e39").error().message, "out of the range of a 32-bit float");
    EXPECT_FALSE(parse_value(ValueType::F32, "inf"));
    EXPECT_FALSE(parse_value(ValueType::F32, "1e"));
    EXPECT_FALSE(parse_value(ValueType::F32, "."));
    // Floats accept a leading plus and a bare trailing point, whereas the table above has an
    // integer option refusing "+5".
    EXPECT_EQ(parse_value(ValueType::F32, "+2."), Value(2.0f));
    // Raw keeps bytes that are not valid UTF-8; Text refuses the same byte on the next line.
    EXPECT_EQ(parse_value(ValueType::Raw, "\xff"), Value(std::string("\xff")));
    EXPECT_FALSE(parse_value(ValueType::Text, "\xff"));
    EXPECT_EQ(parse_value(ValueType::Flag, "false"), Value(false));
}

TEST(Parser, UsageErrorBecomesAnEngineError) {
    auto r = parse(tool(), std::vector<std::string>{"--nope"});
    ASSERT_FALSE(r);
    engine_core::EngineError e = r.error().to_engine_error();
    EXPECT_EQ(e.code, engine_core::ErrorCode::INVALID_ARGUMENT);
    // The message is the error's text without its final newline, which the printed form has.
    EXPECT_EQ(e.message,
              "error: unexpected argument \"--nope\" found\n\nUsage: tool [OPTIONS] [COMMAND]\n\n"
              "For more information, try '--help'.");
}

}  // namespace
}  // namespace platform_cli
