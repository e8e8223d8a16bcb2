#include "engine/cli/runs/snapshot_recipe.hpp"

#include <fmt/format.h>

#include <array>

#include "engine/sim/json.hpp"

namespace engine_cli::snapshot {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_sim::JsonReader;
using engine_sim::JsonResult;

void key_line(std::string& out, std::string_view key) {
    out += "  ";
    run_record::append_pretty_string(out, key);
    out += ": ";
}

}  // namespace

std::string to_text(const Snapshot& s) {
    std::string out = "{\n";
    key_line(out, "scenario");
    run_record::append_pretty_string(out, s.scenario);
    out += ",\n";
    key_line(out, "tick_rate_hz");
    out += std::to_string(s.tick_rate_hz) + ",\n";
    key_line(out, "seed");
    run_record::append_pretty_string(out, s.seed);
    out += ",\n";
    key_line(out, "tick");
    out += std::to_string(s.tick) + ",\n";
    key_line(out, "input");
    if (s.input)
        run_record::append_pretty_string(out, *s.input);
    else
        out += "null";
    out += ",\n";
    key_line(out, "state");
    run_record::write_checkpoint(out, s.state, 1);
    out += "\n}\n";
    return out;
}

Result<Snapshot> parse(std::string_view text, const std::string& file) {
    static constexpr std::array<std::string_view, 6> KEYS = {"scenario", "tick_rate_hz", "seed",
                                                             "tick",     "input",        "state"};
    Snapshot snap;
    JsonReader reader(text);
    auto r = run_record::read_struct(
        reader, KEYS, "Snapshot", 4, [&](JsonReader& rd, std::size_t i) -> JsonResult<void> {
            switch (i) {
                case 0:
                case 2: {
                    auto s = run_record::read_string_field(rd);
                    if (!s) return std::unexpected(std::move(s.error()));
                    (i == 0 ? snap.scenario : snap.seed) = std::move(*s);
                    return {};
                }
                case 1: {
                    auto v = run_record::read_unsigned_field(rd, UINT32_MAX, "u32");
                    if (!v) return std::unexpected(std::move(v.error()));
                    snap.tick_rate_hz = static_cast<std::uint32_t>(*v);
                    return {};
                }
                case 3: {
                    auto v = run_record::read_unsigned_field(rd, UINT64_MAX, "u64");
                    if (!v) return std::unexpected(std::move(v.error()));
                    snap.tick = *v;
                    return {};
                }
                case 4: {
                    auto s = run_record::read_optional_string_field(rd);
                    if (!s) return std::unexpected(std::move(s.error()));
                    snap.input = std::move(*s);
                    return {};
                }
                default: {
                    auto c = run_record::read_checkpoint(rd);
                    if (!c) return std::unexpected(std::move(c.error()));
                    snap.state = *c;
                    return {};
                }
            }
        });
    if (r) r = reader.finish();
    if (!r) return std::unexpected(run_record::parse_error("cannot read this snapshot: ", r.error(), file));
    return snap;
}

Result<Snapshot> Snapshot::load(const Path& path) {
    std::string error;
    auto text = run_record::read_file(path, error);
    if (!text)
        return engine_core::fail(
            EngineError(ErrorCode::IO_READ_FAILED,
                        fmt::format("cannot read the snapshot {}: {}", run_record::display(path), error))
                .with_hint("engine save writes one with --out"));
    return parse(*text, run_record::display(path));
}

Result<void> Snapshot::save(const Path& path) const {
    if (auto failed = run_record::create_parent_folders(path))
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            fmt::format("cannot create {}: {}", run_record::display(failed->first), failed->second));
    if (auto failed = run_record::write_file_replacing(path, to_text(*this)))
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED, fmt::format("cannot write the snapshot {}: {}",
                                                                         run_record::display(path), *failed));
    return {};
}

std::optional<Path> Snapshot::input_path(const Path& recipe_path) const {
    if (!input) return std::nullopt;
    return run_record::resolve_stored_input(*input, recipe_path);
}

}  // namespace engine_cli::snapshot
