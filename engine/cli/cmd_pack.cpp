/*
 * Turns the `pack` command line into calls of the archive tools and prints what they did, as plain
 * text or as JSON. The tree at the end describes the subcommands and binds each argument to a
 * member of its options struct. Running the command visits the chosen struct, calls the matching
 * tool and, once that has succeeded, passes its result to a printing helper. The small structs and
 * their report tables fix the JSON fields. Errors from a tool or from writing leave through
 * ENGINE_TRY, so a failed tool call prints no report.
 */
#include "engine/cli/cmd_pack.hpp"

#include <fmt/format.h>

#include "engine/cli/emit.hpp"
#include "engine/cli/overloaded.hpp"
#include "engine/cli/pack/tools.hpp"
#include "engine/cli/record_fields.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::pack {
namespace {

using engine_core::Result;

using platform_json::out_field;

// run_create fills this by position, as `{"create", game, entries, archive, names}`. Four of the
// five members are strings, so swapping two of them still compiles and puts values under the wrong
// JSON keys.
struct Created {
    std::string tool;
    std::string game;
    std::uint64_t entries = 0;
    std::string archive;
    std::string names;
};

// The table pairs each JSON key with a member. It is a local static, built on the first call and
// then shared, so the returned reference stays valid until the program ends. The other report
// functions here work the same way.
const platform_json::Report<Created>& created_report() {
    static const platform_json::Report<Created> report{{
        out_field("tool", &Created::tool),
        out_field("game", &Created::game),
        out_field("entries", &Created::entries),
        out_field("archive", &Created::archive),
        out_field("names", &Created::names),
    }};
    return report;
}

// Describes one row and is nested in listed_report. `named` goes out as its own field, so a JSON
// reader can tell a real logical name from a hex hash standing in `name`.
const platform_json::Report<tools::ListedEntry>& listed_entry_report() {
    static const platform_json::Report<tools::ListedEntry> report{{
        out_field("name", &tools::ListedEntry::name),
        out_field("named", &tools::ListedEntry::named),
        out_field("size", &tools::ListedEntry::size),
    }};
    return report;
}

struct Listed {
    std::string tool;
    std::vector<tools::ListedEntry> entries;
};

const platform_json::Report<Listed>& listed_report() {
    // Calling listed_entry_report while this static is being built makes sure the row table exists
    // first, whichever of the two is asked for earlier.
    static const platform_json::Report<Listed> report{{
        out_field("tool", &Listed::tool),
        out_field("entries", &Listed::entries, platform_json::list_of(listed_entry_report())),
    }};
    return report;
}

struct Extracted {
    std::string tool;
    // Paths are kept as strings here; run_extract converts them one by one and keeps the order the
    // tool returned.
    std::vector<std::string> written;
};

const platform_json::Report<Extracted>& extracted_report() {
    static const platform_json::Report<Extracted> report{{
        out_field("tool", &Extracted::tool),
        out_field("written", &Extracted::written),
    }};
    return report;
}

// One shape for add, replace and remove: `tool` tells which of them ran.
struct Edited {
    std::string tool;
    std::string game;
    std::string entry;
};

const platform_json::Report<Edited>& edited_report() {
    static const platform_json::Report<Edited> report{{
        out_field("tool", &Edited::tool),
        out_field("game", &Edited::game),
        out_field("entry", &Edited::entry),
    }};
    return report;
}

// A failed write comes back as the command's error; Success is returned only after emit_text has
// taken the whole report.
Result<Outcome> print_report(std::ostream& out, const std::string& report) {
    ENGINE_TRY(emit_text(out, report));
    return Outcome::Success;
}

// The tool runs before the output form is chosen, so `json` changes only the printing. For the
// game meinspiel with 3 entries the text form starts with `create meinspiel: 3 Eintraege -> `,
// followed by the archive path and a second line with the name table. The JSON form carries the
// same values and gets its line end here.
Result<Outcome> run_create(const Create& c, bool json, std::ostream& out) {
    const tools::CreateReport report = ENGINE_TRY(tools::create(c.game, c.from, c.out));
    if (!json)
        return print_report(out, fmt::format("create {}: {} Eintraege -> {}\n  Namenstabelle {}\n", c.game,
                                             report.entries, report.archive.string(), report.names.string()));
    return print_report(out, created_report().text({"create", c.game, report.entries, report.archive.string(),
                                                    report.names.string()}) +
                                 "\n");
}

Result<Outcome> run_list(const List& l, bool json, std::ostream& out, std::ostream& err) {
    const tools::Listing listing = ENGINE_TRY(tools::list(l.archive, l.game));
    // Refers into `listing`, which therefore has to live until the report is printed.
    const std::vector<tools::ListedEntry>& rows = listing.entries;
    // Said beside the report, which stays as it is: the rows are still what the pack holds.
    if (listing.foreign_table) {
        err << "Warnung: " << listing.foreign_table->message << " ("
            << listing.foreign_table->hint.value_or("") << ")\n";
        // Pushes the warning out before the report is written, so it isn't left in a buffer behind
        // it. As it goes to `err` in both forms, `out` carries nothing but the report and stays
        // parsable with JSON.
        err.flush();
    }
    if (!json) {
        std::string s = fmt::format("list {}: {} Eintraege\n", l.game, rows.size());
        // Sizes are right-aligned to ten columns: 1234 gets six spaces in front of it beyond the
        // indent of two. A longer number widens its row and isn't cut. Rows without a known name
        // get the mark `(nur Hash)`. An empty pack prints just the head line with 0.
        for (const tools::ListedEntry& row : rows)
            s += fmt::format("  {:>10}  {}{}\n", row.size, row.name, row.named ? "" : "  (nur Hash)");
        return print_report(out, s);
    }
    return print_report(out, listed_report().text({"list", rows}) + "\n");
}

Result<Outcome> run_extract(const Extract& e, bool json, std::ostream& out) {
    // `e.entry` is passed on as parsed; it's the one option in the tree that may be left out, and
    // then every entry is extracted.
    const std::vector<tools::Path> written = ENGINE_TRY(tools::extract(e.archive, e.game, e.out, e.entry));
    // The text form gives only the number of files and the target directory, while the JSON form
    // lists each written path.
    if (!json)
        return print_report(
            out, fmt::format("extract {}: {} Dateien -> {}\n", e.game, written.size(), e.out.string()));
    Extracted report{"extract", {}};
    for (const tools::Path& path : written) report.written.push_back(path.string());
    return print_report(out, extracted_report().text(report) + "\n");
}

// Prints the result of a change that has already been made, so callers must run the tool first.
// The text form reads like `add meinspiel: maps/a.map`. The views are copied into strings for JSON
// because Edited owns its members.
Result<Outcome> edited(std::string_view tool, std::string_view game, std::string_view entry, bool json,
                       std::ostream& out) {
    if (!json) return print_report(out, fmt::format("{} {}: {}\n", tool, game, entry));
    return print_report(
        out, edited_report().text({std::string(tool), std::string(game), std::string(entry)}) + "\n");
}

}  // namespace

Result<Outcome> run(const PackCommands& command, bool json, std::ostream& out, std::ostream& err) {
    // There is one lambda for each kind of command, and std::visit doesn't compile if one of them
    // is missing, so a new subcommand needs its case here as well as its entry in pack_tree. The
    // three editing cases write out their return type so that the early return in ENGINE_TRY and
    // the last line agree on it; std::visit needs the same type from all cases.
    return std::visit(Overloaded{
                          [&](const Create& c) { return run_create(c, json, out); },
                          [&](const List& l) { return run_list(l, json, out, err); },
                          [&](const Extract& e) { return run_extract(e, json, out); },
                          [&](const Add& a) -> Result<Outcome> {
                              // A refused or failed edit returns here, before `edited` could
                              // report it as done.
                              ENGINE_TRY(tools::add(a.archive, a.game, a.entry, a.file));
                              return edited("add", a.game, a.entry, json, out);
                          },
                          [&](const Replace& r) -> Result<Outcome> {
                              ENGINE_TRY(tools::replace(r.archive, r.game, r.entry, r.file));
                              return edited("replace", r.game, r.entry, json, out);
                          },
                          [&](const Remove& r) -> Result<Outcome> {
                              ENGINE_TRY(tools::remove(r.archive, r.game, r.entry));
                              return edited("remove", r.game, r.entry, json, out);
                          },
                      },
                      command.value);
}

}  // namespace engine_cli::pack

namespace engine_cli {
namespace {

using namespace fields;

constexpr const char* READ_ARCHIVE = "The `.sk2` to read";
// Used by add, replace and remove, which take one archive path and no separate output; list and
// extract use the reading text.
constexpr const char* EDIT_ARCHIVE = "The `.sk2` to edit in place";

// R is deduced from the member pointer, so `&pack::List::archive` gives a Field<pack::List>. That
// lets one helper serve the five subcommands that open an existing pack. `create` doesn't use it,
// as it names its target through `--out`.
template <class R>
Field<R> archive(Path R::*member, const std::string& help) {
    return field(positional("archive", ValueType::Path, help).set_required(), member);
}

// Names the game whose content key enciphers the archive; the same in every subcommand.
template <class R>
Field<R> game(std::string R::*member) {
    return field(option("game", "game", ValueType::Text).set_required(), member);
}

using PackTree =
    Tree<PackCommands, pack::Create, pack::List, pack::Extract, pack::Add, pack::Replace, pack::Remove>;

// Each Sub ties a name and help text to one options struct, and its fields tell the parser which
// member takes which argument. The Subs stand in the order of the types in PackTree. Whatever the
// tools can't do without is marked set_required, so run_create and the others needn't test for
// missing values; only `entry` of extract goes without the mark, since leaving it out has a
// meaning.
const PackTree& pack_tree() {
    static const PackTree t{{
        Sub<pack::Create>{
            "create",
            "Pack a directory tree into a `.sk2`, writing a non-shipped name table beside it so "
            "`list`/`extract` can "
            "show the logical names",
            "",
            {
                game(&pack::Create::game),
                field(
                    option(
                        "from", "from", ValueType::Path,
                        "The directory to pack; logical paths are taken relative to it with forward slashes")
                        .set_required(),
                    &pack::Create::from),
                field(option("out", "out", ValueType::Path,
                             "Where to write the `.sk2`. A `<out>.names` table is written beside it")
                          .set_required(),
                      &pack::Create::out),
            },
        },
        Sub<pack::List>{
            "list",
            "List a pack's entries: the name from the sidecar table where known, else the hex hash, with "
            "each "
            "payload's size",
            "",
            {archive(&pack::List::archive, READ_ARCHIVE), game(&pack::List::game)},
        },
        Sub<pack::Extract>{
            "extract",
            "Extract a pack's entries as files, byte for byte with the originals",
            "",
            {
                archive(&pack::Extract::archive, READ_ARCHIVE),
                game(&pack::Extract::game),
                field(option("out", "out", ValueType::Path, "The directory to write the files into")
                          .set_required(),
                      &pack::Extract::out),
                field(option("entry", "entry", ValueType::Text,
                             "A single logical path to extract instead of every entry"),
                      &pack::Extract::entry),
            },
        },
        Sub<pack::Add>{
            "add",
            "Add a new entry from a file; refuses a logical path already in the pack",
            "",
            {
                archive(&pack::Add::archive, EDIT_ARCHIVE),
                game(&pack::Add::game),
                field(
                    option("entry", "entry", ValueType::Text, "The logical path the entry takes in the pack")
                        .set_required(),
                    &pack::Add::entry),
                field(option("file", "file", ValueType::Path,
                             "The file whose bytes become the entry, copied 1:1")
                          .set_required(),
                      &pack::Add::file),
            },
        },
        Sub<pack::Replace>{
            "replace",
            "Replace an existing entry's bytes from a file",
            "",
            {
                archive(&pack::Replace::archive, EDIT_ARCHIVE),
                game(&pack::Replace::game),
                field(option("entry", "entry", ValueType::Text, "The logical path of the entry to replace")
                          .set_required(),
                      &pack::Replace::entry),
                field(option("file", "file", ValueType::Path,
                             "The file whose bytes become the new entry, copied 1:1")
                          .set_required(),
                      &pack::Replace::file),
            },
        },
        Sub<pack::Remove>{
            "remove",
            "Remove an entry by its logical path",
            "",
            {
                archive(&pack::Remove::archive, EDIT_ARCHIVE),
                game(&pack::Remove::game),
                field(option("entry", "entry", ValueType::Text, "The logical path of the entry to remove")
                          .set_required(),
                      &pack::Remove::entry),
            },
        },
    }};
    return t;
}

}  // namespace

// The unnamed parameter carries no data; its type selects this overload for Pack.
fields::Branch<Pack> definition(Of<Pack>) {
    return fields::branch<Pack>(
        "pack", "Pack",
        "The private packaging tool (wave 2 of the pack-format plan): build and edit the engine's encrypted "
        "`.sk2` archives. Never shipped with a game; it reads and writes files and keeps the entry set, while "
        "`engine-pack` does the packing. Keyed per game through `--game <id>`",
        pack_tree());
}

// Takes the output form and the two streams from the context, so the code in the pack namespace
// needs neither the context nor the global streams and can write into any std::ostream.
Result<Outcome> run(const Pack& options, Context& context) {
    return pack::run(options.command, context.json, context.out, context.err);
}

}  // namespace engine_cli
