/*
 * Runs the localisation tool chosen on the command line and reports its result as prose or JSON.
 * run visits the command variant and passes each alternative to its own function, which calls the
 * tool, builds the whole report as one string and then emits it. A failing tool or a failing write
 * leaves through ENGINE_TRY as an error, so no report is printed for a tool that failed. Problems
 * found by a check are a normal outcome instead.
 */
#include "engine/cli/loc/command.hpp"

#include <fmt/format.h>

#include "engine/cli/emit.hpp"
#include "engine/cli/loc/tools.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::Result;
using platform_json::JsonWriter;

// Joins several lambdas into one callable for std::visit. The using declaration puts their call
// operators into one overload set; without it, a call would be ambiguous between the base classes.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas given to it.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void string_list(JsonWriter& w, std::string_view key, const std::vector<std::string>& items) {
    w.key(key);
    w.begin_array();
    for (const std::string& s : items) w.string(s);
    w.end_array();
}

void text(JsonWriter& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

// Gives Success once the text is written; run_check emits its list of problems itself because it
// needs another outcome.
Result<Outcome> print(std::ostream& out, const std::string& report) {
    ENGINE_TRY(emit_text(out, report));
    return Outcome::Success;
}

Result<Outcome> run_gather(const Gather& g, bool json, std::ostream& out) {
    const GatherReport report = ENGINE_TRY(gather(g.bereich, g.src, g.out));
    if (json) {
        JsonWriter w;
        // JsonWriter is given the keys in the order they should appear, so a new key has to be
        // inserted at its place in byte order, here bereich, duplicates, keys, orphans, tool.
        w.begin_object();
        text(w, "bereich", g.bereich);
        string_list(w, "duplicates", report.duplicates);
        w.key("keys");
        w.unsigned_number(report.keys);
        string_list(w, "orphans", report.orphans);
        text(w, "tool", "gather");
        w.end_object();
        return print(out, w.take() + "\n");
    }
    std::string s =
        fmt::format("gather {}: {} keys -> {}\n", g.bereich, report.keys, report.written.string());
    // Adds a heading and its keys to s, or nothing for an empty list, so a run without orphans or
    // duplicates prints one line.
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
    // Both report forms need the paths as strings, so they are converted once before the branch.
    std::vector<std::string> shown;
    for (const Path& p : written) shown.push_back(p.string());
    if (json) {
        JsonWriter w;
        w.begin_object();
        text(w, "bereich", g.bereich);
        text(w, "tool", "generate");
        string_list(w, "written", shown);
        w.end_object();
        return print(out, w.take() + "\n");
    }
    std::string s = fmt::format("generate {}: wrote {} runtime tables\n", g.bereich, shown.size());
    for (const std::string& p : shown) s += fmt::format("  {}\n", p);
    return print(out, s);
}

Result<Outcome> run_check(const Check& c, bool json, std::ostream& out, std::ostream& err) {
    // An empty src selects check_all on the output folder alone; otherwise check also gets the
    // sources.
    const std::vector<std::string> problems =
        c.src.empty() ? ENGINE_TRY(check_all(c.out)) : ENGINE_TRY(check(c.out, c.src));
    // The outcome is fixed before the formats part, so JSON and prose report the same one.
    const Outcome outcome = problems.empty() ? Outcome::Success : Outcome::Problems;
    if (json) {
        JsonWriter w;
        w.begin_object();
        string_list(w, "problems", problems);
        text(w, "tool", "check");
        w.end_object();
        // JSON goes to out even when there are problems, with an empty array when there are none,
        // so a consumer can read one stream.
        ENGINE_TRY(emit_text(out, w.take() + "\n"));
        return outcome;
    }
    if (problems.empty()) return print(out, "check: all catalogs are consistent\n");
    std::string s = fmt::format("check found {} problem(s):\n", problems.size());
    for (const std::string& p : problems) s += fmt::format("  {}\n", p);
    ENGINE_TRY(emit_text(err, s));
    return outcome;
}

Result<Outcome> run_add_language(const AddLanguage& a, bool json, std::ostream& out) {
    const Path written = ENGINE_TRY(add_language(a.bereich, a.lang, a.out));
    if (json) {
        JsonWriter w;
        w.begin_object();
        text(w, "bereich", a.bereich);
        text(w, "lang", a.lang);
        text(w, "tool", "add-language");
        text(w, "written", written.string());
        w.end_object();
        return print(out, w.take() + "\n");
    }
    return print(out, fmt::format("add-language {} {}: wrote {}\n", a.bereich, a.lang, written.string()));
}

}  // namespace

Result<Outcome> run(const LocCommands& command, bool json, std::ostream& out, std::ostream& err) {
    // Each lambda returns Result<Outcome>, as std::visit needs one common return type. An
    // alternative without a matching lambda does not compile.
    return std::visit(Overloaded{
                          [&](const Gather& g) { return run_gather(g, json, out); },
                          [&](const Generate& g) { return run_generate(g, json, out); },
                          [&](const Check& c) { return run_check(c, json, out, err); },
                          [&](const AddLanguage& a) { return run_add_language(a, json, out); },
                      },
                      command.value);
}

}  // namespace engine_cli::loc
