/*
 * Runs one of four localisation tools and turns its result into either prose or a JSON line.
 * `tree` declares the options of the four subcommands, a parse fills `LocCommands`, and `loc::run`
 * visits that variant to reach the matching `run_*` function. That function calls the tool,
 * returns early through `ENGINE_TRY` if the tool fails, and then formats the report. The JSON side
 * copies the result into a small struct and hands it to a static `Report` that lists the struct's
 * fields, so struct, field list and brace initialiser have to change together.
 */
#include "engine/cli/cmd_loc.hpp"

#include <fmt/format.h>

#include "engine/cli/emit.hpp"
#include "engine/cli/loc/tools.hpp"
#include "engine/cli/overloaded.hpp"
#include "engine/cli/record_fields.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::Result;

using platform_json::out_field;

// JSON shape of a `gather` result. `run_gather` fills it by position, so the member order is part
// of the contract: `duplicates` and `orphans` have the same type, and swapping them would still
// compile while the two lists traded places in the output.
struct Gathered {
    std::string bereich;
    std::vector<std::string> duplicates;
    std::uint64_t keys = 0;
    std::vector<std::string> orphans;
    std::string tool;
};

// The field list is built on the first call and then reused. Its entries stand in byte order of
// their keys, the order the header promises for the JSON object, so a new field goes in at its
// sorted place and not at the end.
const platform_json::Report<Gathered>& gathered_report() {
    static const platform_json::Report<Gathered> report{{
        out_field("bereich", &Gathered::bereich),
        out_field("duplicates", &Gathered::duplicates),
        out_field("keys", &Gathered::keys),
        out_field("orphans", &Gathered::orphans),
        out_field("tool", &Gathered::tool),
    }};
    return report;
}

// Filled by position in `run_generate`. `bereich` and `tool` are both strings, so the compiler
// would not notice them trading places.
struct Generated {
    std::string bereich;
    std::string tool;
    std::vector<std::string> written;
};

const platform_json::Report<Generated>& generated_report() {
    static const platform_json::Report<Generated> report{{
        out_field("bereich", &Generated::bereich),
        out_field("tool", &Generated::tool),
        out_field("written", &Generated::written),
    }};
    return report;
}

// Carries no catalog name, because `check` takes none: it works on a folder and, if given, source
// directories.
struct Checked {
    std::vector<std::string> problems;
    std::string tool;
};

const platform_json::Report<Checked>& checked_report() {
    static const platform_json::Report<Checked> report{{
        out_field("problems", &Checked::problems),
        out_field("tool", &Checked::tool),
    }};
    return report;
}

// All four members are strings and `run_add_language` sets them by position, so their order here
// is the only thing tying a value to its key.
struct LanguageAdded {
    std::string bereich;
    std::string lang;
    std::string tool;
    std::string written;
};

const platform_json::Report<LanguageAdded>& language_added_report() {
    static const platform_json::Report<LanguageAdded> report{{
        out_field("bereich", &LanguageAdded::bereich),
        out_field("lang", &LanguageAdded::lang),
        out_field("tool", &LanguageAdded::tool),
        out_field("written", &LanguageAdded::written),
    }};
    return report;
}

// Shared ending of the reports that cannot end in `Outcome::Problems`. A failed write comes back
// as an error, so `Success` means the text was emitted as well.
Result<Outcome> print(std::ostream& out, const std::string& report) {
    ENGINE_TRY(emit_text(out, report));
    return Outcome::Success;
}

// Orphan and duplicate keys are findings to read, not failures: the outcome is `Success` even when
// both lists are filled. The path of the written manifest appears in the prose form only, while
// the JSON form carries the two lists even when they are empty.
Result<Outcome> run_gather(const Gather& g, bool json, std::ostream& out) {
    const GatherReport report = ENGINE_TRY(gather(g.bereich, g.src, g.out));
    if (json) {
        return print(out, gathered_report().text(
                              {g.bereich, report.duplicates, report.keys, report.orphans, "gather"}) +
                              "\n");
    }
    std::string s =
        fmt::format("gather {}: {} keys -> {}\n", g.bereich, report.keys, report.written.string());
    // Appends to `s` by reference, so the order of the two calls below is the order in the text.
    // An empty list leaves no heading behind, and a clean run prints just the summary line.
    const auto list = [&](std::string_view heading, const std::vector<std::string>& keys) {
        if (keys.empty()) return;
        s += fmt::format("  {}:\n", heading);
        for (const std::string& k : keys) s += fmt::format("    {}\n", k);
    };
    list("orphan keys (in the manifest, no longer in the code)", report.orphans);
    list("duplicate keys (defined more than once in the code)", report.duplicates);
    return print(out, s);
}

Result<Outcome> run_generate(const Generate& g, bool json, std::ostream& out) {
    const std::vector<Path> written = ENGINE_TRY(generate(g.bereich, g.out));
    // The paths become strings once, before the branch, so both output forms show the same
    // spelling and the same order that `generate` returned.
    std::vector<std::string> shown;
    for (const Path& p : written) shown.push_back(p.string());
    if (json) {
        return print(out, generated_report().text({g.bereich, "generate", shown}) + "\n");
    }
    std::string s = fmt::format("generate {}: wrote {} runtime tables\n", g.bereich, shown.size());
    for (const std::string& p : shown) s += fmt::format("  {}\n", p);
    return print(out, s);
}

// Unlike its neighbours this one needs `err`: prose problems go there, while the JSON object goes
// to `out` whatever was found, so a reader of `out` gets an object in both cases.
Result<Outcome> run_check(const Check& c, bool json, std::ostream& out, std::ostream& err) {
    // No `--src` selects the check over all areas, and one or more directories select the check
    // against exactly those. An error from either leaves the function here and is not counted as a
    // problem found.
    const std::vector<std::string> problems =
        c.src.empty() ? ENGINE_TRY(check_all(c.out)) : ENGINE_TRY(check(c.out, c.src));
    // Settled before the output form is chosen, so `--json` cannot change the outcome. With two
    // problems both forms return `Problems`, and with none both return `Success`.
    const Outcome outcome = problems.empty() ? Outcome::Success : Outcome::Problems;
    if (json) {
        ENGINE_TRY(emit_text(out, checked_report().text({problems, "check"}) + "\n"));
        return outcome;
    }
    if (problems.empty()) return print(out, "check: all catalogs are consistent\n");
    std::string s = fmt::format("check found {} problem(s):\n", problems.size());
    for (const std::string& p : problems) s += fmt::format("  {}\n", p);
    ENGINE_TRY(emit_text(err, s));
    return outcome;
}

Result<Outcome> run_add_language(const AddLanguage& a, bool json, std::ostream& out) {
    // The tool gives back the path it wrote, and both forms report that path instead of rebuilding
    // it from `a.out` and `a.lang`.
    const Path written = ENGINE_TRY(add_language(a.bereich, a.lang, a.out));
    if (json) {
        return print(
            out, language_added_report().text({a.bereich, a.lang, "add-language", written.string()}) + "\n");
    }
    return print(out, fmt::format("add-language {} {}: wrote {}\n", a.bereich, a.lang, written.string()));
}

}  // namespace

// One lambda per alternative of the variant. None of them is generic, so adding a subcommand to
// `LocCommands` without a branch here stops the build instead of being dropped at run time.
Result<Outcome> run(const LocCommands& command, bool json, std::ostream& out, std::ostream& err) {
    return std::visit(Overloaded{
                          [&](const Gather& g) { return run_gather(g, json, out); },
                          [&](const Generate& g) { return run_generate(g, json, out); },
                          [&](const Check& c) { return run_check(c, json, out, err); },
                          [&](const AddLanguage& a) { return run_add_language(a, json, out); },
                      },
                      command.value);
}

}  // namespace engine_cli::loc

namespace engine_cli {
namespace {

using namespace fields;

// Names the same four types as the variant in `LocCommands`, and each entry binds its options to
// members of its own struct. `src` is repeatable and not required, so leaving it out yields an
// empty vector, which `run_check` takes as the request to check all areas. `out` is declared as
// defaulted in all four, in line with the initial value in the structs.
const Tree<LocCommands, loc::Gather, loc::Generate, loc::Check, loc::AddLanguage>& tree() {
    static const Tree<LocCommands, loc::Gather, loc::Generate, loc::Check, loc::AddLanguage> t{{
        Sub<loc::Gather>{
            "gather",
            "Scan the source directories and write a catalog's base manifest",
            "",
            {
                field(option("bereich", "bereich", ValueType::Text,
                             "The catalog name, such as `kalmor3d` or `editor`")
                          .set_required(),
                      &loc::Gather::bereich),
                field(option("src", "src", ValueType::Path,
                             "A source directory to scan for `ENGINE_T` calls, repeatable")
                          .set_repeatable(),
                      &loc::Gather::src),
                defaulted(option("out", "out", ValueType::Path, "The directory the catalog files live in"),
                          &loc::Gather::out),
            },
        },
        Sub<loc::Generate>{
            "generate",
            "Write a catalog's runtime `key = value` tables from its CSVs",
            "",
            {
                field(option("bereich", "bereich", ValueType::Text).set_required(), &loc::Generate::bereich),
                defaulted(option("out", "out", ValueType::Path), &loc::Generate::out),
            },
        },
        Sub<loc::Check>{
            "check",
            "Check every wired-up area for a missing base language, code drift, or a stale runtime table. "
            "With no "
            "`--src`, this reads the area registry `bereiche.ron` and checks each area against its own "
            "sources, and "
            "makes a base.csv without a registry row, or a registry row without a base.csv, red too, so no "
            "area stays "
            "silently unchecked (L15). Exits non-zero with a clear, sorted message on any problem",
            "",
            {
                defaulted(option("out", "out", ValueType::Path), &loc::Check::out),
                field(option("src", "src", ValueType::Path,
                             "A source directory to check for drift against the manifests, repeatable. "
                             "Omitted means "
                             "the registry-driven gate over every area")
                          .set_repeatable(),
                      &loc::Check::src),
            },
        },
        Sub<loc::AddLanguage>{
            "add-language",
            "Create the translation CSV for a new target language",
            "",
            {
                field(positional("bereich", ValueType::Text).set_required(), &loc::AddLanguage::bereich),
                field(positional("lang", ValueType::Text).set_required(), &loc::AddLanguage::lang),
                defaulted(option("out", "out", ValueType::Path), &loc::AddLanguage::out),
            },
        },
    }};
    return t;
}

}  // namespace

// Joins the help text of the parent command to the subcommand tree. The parent has no options of
// its own here, so all input sits in `Loc::command`.
fields::Branch<Loc> definition(Of<Loc>) {
    return fields::branch<Loc>(
        "loc", "Loc",
        "The offline localization tools (wave 3 of the localization plan): scan the source for `ENGINE_T` calls, "
        "keep the translator facing CSV tables, and write the runtime `key = value` tables. Pure data "
        "conversion, no graphics and no game",
        tree());
}

// Unpacks the context so that `loc::run` depends on two streams and a flag instead of the whole
// `Context`.
Result<Outcome> run(const Loc& options, Context& context) {
    return loc::run(options.command, context.json, context.out, context.err);
}

}  // namespace engine_cli
