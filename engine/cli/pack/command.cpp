/*
 * Runs the pack tool a parsed command asks for and turns its result into prose or a line of JSON.
 * run picks the handler by the record type held in the command; the handler calls its tool first,
 * and ENGINE_TRY hands an error back before any report is built. A finished report is one string
 * that goes out through print_report. The JSON side pairs small structs with field tables that
 * name their keys.
 */
#include "engine/cli/pack/command.hpp"

#include <fmt/format.h>

#include "engine/cli/emit.hpp"
#include "engine/cli/overloaded.hpp"
#include "engine/cli/pack/tools.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::pack {
namespace {

using engine_core::Result;

using platform_json::out_field;

// run_create fills this by position. Four of the members are strings, so swapping two would still
// compile and put values under the wrong keys.
struct Created {
    std::string tool;
    std::string game;
    std::uint64_t entries = 0;
    std::string archive;
    std::string names;
};

// The rows give the order of the keys in the output, which the process test compares as exact
// text.
const platform_json::Report<Created> CREATED{{
    out_field("tool", &Created::tool),
    out_field("game", &Created::game),
    out_field("entries", &Created::entries),
    out_field("archive", &Created::archive),
    out_field("names", &Created::names),
}};

// An entry missing from the name table has its hash as name and false for named.
const platform_json::Report<tools::ListedEntry> LISTED_ENTRY{{
    out_field("name", &tools::ListedEntry::name),
    out_field("named", &tools::ListedEntry::named),
    out_field("size", &tools::ListedEntry::size),
}};

struct Listed {
    std::string tool;
    std::vector<tools::ListedEntry> entries;
};

// Uses LISTED_ENTRY for each element, so that table has to stay above this one: objects in a file
// are initialised from top to bottom.
const platform_json::Report<Listed> LISTED{{
    out_field("tool", &Listed::tool),
    out_field("entries", &Listed::entries, platform_json::list_of(LISTED_ENTRY)),
}};

struct Extracted {
    std::string tool;
    std::vector<std::string> written;
};

const platform_json::Report<Extracted> EXTRACTED{{
    out_field("tool", &Extracted::tool),
    out_field("written", &Extracted::written),
}};

// Shared by add, replace and remove, which differ only in the tool value.
struct Edited {
    std::string tool;
    std::string game;
    std::string entry;
};

const platform_json::Report<Edited> EDITED{{
    out_field("tool", &Edited::tool),
    out_field("game", &Edited::game),
    out_field("entry", &Edited::entry),
}};

// A failed write comes back as an error. Problems is never returned here: a pack command either
// succeeds or fails with an error.
Result<Outcome> print_report(std::ostream& out, const std::string& report) {
    ENGINE_TRY(emit_text(out, report));
    return Outcome::Success;
}

Result<Outcome> run_create(const Create& c, bool json, std::ostream& out) {
    const tools::CreateReport report = ENGINE_TRY(tools::create(c.game, c.from, c.out));
    if (!json)
        return print_report(out, fmt::format("create {}: {} Eintraege -> {}\n  Namenstabelle {}\n", c.game,
                                             report.entries, report.archive.string(), report.names.string()));
    // The JSON text has no line end of its own, so it is added here.
    return print_report(out, CREATED.text({"create", c.game, report.entries, report.archive.string(),
                                           report.names.string()}) +
                                 "\n");
}

Result<Outcome> run_list(const List& l, bool json, std::ostream& out) {
    const std::vector<tools::ListedEntry> rows = ENGINE_TRY(tools::list(l.archive, l.game));
    if (!json) {
        std::string s = fmt::format("list {}: {} Eintraege\n", l.game, rows.size());
        // Sizes are right-aligned to ten places: 1234 for b.txt gives eight spaces, 1234, two
        // spaces, b.txt. A longer size widens its row and is not cut.
        for (const tools::ListedEntry& row : rows)
            s += fmt::format("  {:>10}  {}{}\n", row.size, row.name, row.named ? "" : "  (nur Hash)");
        return print_report(out, s);
    }
    return print_report(out, LISTED.text({"list", rows}) + "\n");
}

Result<Outcome> run_extract(const Extract& e, bool json, std::ostream& out) {
    const std::vector<tools::Path> written = ENGINE_TRY(tools::extract(e.archive, e.game, e.out, e.entry));
    if (!json)
        return print_report(
            out, fmt::format("extract {}: {} Dateien -> {}\n", e.game, written.size(), e.out.string()));
    // JSON lists every written path, while the prose above gives just their number and the output
    // folder.
    Extracted report{"extract", {}};
    for (const tools::Path& path : written) report.written.push_back(path.string());
    return print_report(out, EXTRACTED.text(report) + "\n");
}

// Called after the tool has succeeded, so it only reports. An add of z.txt to spiel prints "add
// spiel: z.txt".
Result<Outcome> edited(std::string_view tool, std::string_view game, std::string_view entry, bool json,
                       std::ostream& out) {
    if (!json) return print_report(out, fmt::format("{} {}: {}\n", tool, game, entry));
    return print_report(out, EDITED.text({std::string(tool), std::string(game), std::string(entry)}) + "\n");
}

}  // namespace

Result<Outcome> run(const PackCommands& command, bool json, std::ostream& out) {
    // A record type added to the variant needs its own lambda here. std::visit wants one return
    // type from all of them, hence the spelled-out Result<Outcome> where ENGINE_TRY can return
    // early.
    return std::visit(Overloaded{
                          [&](const Create& c) { return run_create(c, json, out); },
                          [&](const List& l) { return run_list(l, json, out); },
                          [&](const Extract& e) { return run_extract(e, json, out); },
                          [&](const Add& a) -> Result<Outcome> {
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
