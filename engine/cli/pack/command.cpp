#include "engine/cli/pack/command.hpp"

#include <fmt/format.h>

#include "engine/cli/emit.hpp"
#include "engine/cli/pack/tools.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli::pack {
namespace {

using engine_core::Result;
using platform_json::JsonWriter;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void text(JsonWriter& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

Result<Outcome> print(std::ostream& out, const std::string& report) {
    ENGINE_TRY(emit_text(out, report));
    return Outcome::Success;
}

Result<Outcome> run_create(const Create& c, bool json, std::ostream& out) {
    const tools::CreateReport report = ENGINE_TRY(tools::create(c.game, c.from, c.out));
    if (!json)
        return print(out, fmt::format("create {}: {} Eintraege -> {}\n  Namenstabelle {}\n", c.game,
                                      report.entries, report.archive.string(), report.names.string()));
    JsonWriter w;
    w.begin_object();
    text(w, "tool", "create");
    text(w, "game", c.game);
    w.key("entries");
    w.unsigned_number(report.entries);
    text(w, "archive", report.archive.string());
    text(w, "names", report.names.string());
    w.end_object();
    return print(out, w.take() + "\n");
}

Result<Outcome> run_list(const List& l, bool json, std::ostream& out) {
    const std::vector<tools::ListedEntry> rows = ENGINE_TRY(tools::list(l.archive, l.game));
    if (!json) {
        std::string s = fmt::format("list {}: {} Eintraege\n", l.game, rows.size());
        for (const tools::ListedEntry& row : rows)
            s += fmt::format("  {:>10}  {}{}\n", row.size, row.name, row.named ? "" : "  (nur Hash)");
        return print(out, s);
    }
    JsonWriter w;
    w.begin_object();
    text(w, "tool", "list");
    w.key("entries");
    w.begin_array();
    for (const tools::ListedEntry& row : rows) {
        w.begin_object();
        text(w, "name", row.name);
        w.key("named");
        w.boolean(row.named);
        w.key("size");
        w.unsigned_number(row.size);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return print(out, w.take() + "\n");
}

Result<Outcome> run_extract(const Extract& e, bool json, std::ostream& out) {
    const std::vector<tools::Path> written = ENGINE_TRY(tools::extract(e.archive, e.game, e.out, e.entry));
    if (!json)
        return print(out,
                     fmt::format("extract {}: {} Dateien -> {}\n", e.game, written.size(), e.out.string()));
    JsonWriter w;
    w.begin_object();
    text(w, "tool", "extract");
    w.key("written");
    w.begin_array();
    for (const tools::Path& path : written) w.string(path.string());
    w.end_array();
    w.end_object();
    return print(out, w.take() + "\n");
}

Result<Outcome> edited(std::string_view tool, std::string_view game, std::string_view entry, bool json,
                       std::ostream& out) {
    if (!json) return print(out, fmt::format("{} {}: {}\n", tool, game, entry));
    JsonWriter w;
    w.begin_object();
    text(w, "tool", tool);
    text(w, "game", game);
    text(w, "entry", entry);
    w.end_object();
    return print(out, w.take() + "\n");
}

}  // namespace

Result<Outcome> run(const PackCommands& command, bool json, std::ostream& out) {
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
