#include "engine/cli/runs/run_record.hpp"


#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::run_record {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_sim::JsonError;
using engine_sim::JsonReader;
using engine_sim::JsonResult;
using engine_sim::TextValue;

std::string found_text(const TextValue& v) {
    switch (v.kind) {
        case TextValue::Kind::U64:
            return fmt::format("integer `{}`", v.unsigned_value);
        case TextValue::Kind::I64:
            return fmt::format("integer `{}`", v.signed_value);
        case TextValue::Kind::F64:
            return fmt::format("floating point `{}`", v.number);
        case TextValue::Kind::Bool:
            return fmt::format("boolean `{}`", v.boolean);
        case TextValue::Kind::Text:
            return "string " + engine_core::quoted(v.text);
        case TextValue::Kind::Unit:
            return "null";
        case TextValue::Kind::Seq:
            return "sequence";
        case TextValue::Kind::Map:
            return "map";
        default:
            return "value";
    }
}

// Reads whatever value stands next only to say what it was.
JsonError wrong_type(JsonReader& reader, std::string_view expected) {
    auto v = reader.read_value();
    if (!v) return std::move(v.error());
    return reader.error(fmt::format("invalid type: {}, expected {}", found_text(*v), expected));
}

std::string expected_keys(std::span<const std::string_view> keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", keys[i]);
    }
    return out;
}

JsonResult<std::uint64_t> read_checksum(JsonReader& reader) {
    auto text = read_string_field(reader);
    if (!text) return std::unexpected(std::move(text.error()));
    auto value = engine_core::from_hex64(*text);
    if (!value) return std::unexpected(reader.error(value.error().message));
    return *value;
}

void indent_to(std::string& out, int level) {
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// One line `"key": ` at `level`.
void key_line(std::string& out, int level, std::string_view key) {
    indent_to(out, level);
    engine_core::append_json_string(out, key);
    out += ": ";
}

std::string errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

}  // namespace

JsonResult<void> read_struct(JsonReader& reader, std::span<const std::string_view> keys,
                             std::string_view name, std::optional<std::size_t> optional,
                             const FieldReader& field) {
    const auto b = reader.peek();
    const std::size_t n = keys.size();
    if (b == '[') {
        if (auto open = reader.begin_array(); !open) return open;
        for (std::size_t i = 0; i < n; ++i) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more)
                return std::unexpected(reader.error(
                    fmt::format("invalid length {}, expected struct {} with {} elements", i, name, n)));
            if (auto r = field(reader, i); !r) return std::unexpected(reader.locate(std::move(r.error())));
        }
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (*more) return std::unexpected(reader.peek_error("trailing characters"));
        return {};
    }
    if (b != '{') {
        if (!b) return std::unexpected(reader.peek_error("EOF while parsing a value"));
        return std::unexpected(wrong_type(reader, fmt::format("struct {}", name)));
    }
    std::vector<bool> seen(n, false);
    if (auto open = reader.begin_object(); !open) return open;
    for (;;) {
        auto key = reader.next_key_before_colon();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        std::size_t index = 0;
        while (index < n && keys[index] != **key) ++index;
        if (index == n)
            return std::unexpected(reader.error(fmt::format(
                "unknown field {}, expected one of {}", engine_core::quoted(**key), expected_keys(keys))));
        if (seen[index])
            return std::unexpected(
                reader.error(fmt::format("duplicate field {}", engine_core::quoted(**key))));
        seen[index] = true;
        if (auto colon = reader.expect_colon(); !colon) return colon;
        if (auto r = field(reader, index); !r)
            return std::unexpected(reader.fail_in_object(std::move(r.error())));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!seen[i] && optional != i)
            return std::unexpected(
                reader.error(fmt::format("missing field {}", engine_core::quoted(keys[i]))));
    return {};
}

JsonResult<std::uint64_t> read_unsigned_field(JsonReader& reader, std::uint64_t max, std::string_view type) {
    const auto b = reader.peek();
    if (b == '[' || b == '{') return std::unexpected(wrong_type(reader, type));
    auto v = reader.read_scalar();
    if (!v) return std::unexpected(std::move(v.error()));
    if (v->kind == TextValue::Kind::U64 && v->unsigned_value <= max) return v->unsigned_value;
    const bool integer = v->kind == TextValue::Kind::U64 || v->kind == TextValue::Kind::I64;
    return std::unexpected(reader.error(
        fmt::format("invalid {}: {}, expected {}", integer ? "value" : "type", found_text(*v), type)));
}

JsonResult<std::string> read_string_field(JsonReader& reader) {
    const auto b = reader.peek();
    if (b == '[' || b == '{') return std::unexpected(wrong_type(reader, "a string"));
    auto v = reader.read_scalar();
    if (!v) return std::unexpected(std::move(v.error()));
    if (v->kind != TextValue::Kind::Text)
        return std::unexpected(
            reader.error(fmt::format("invalid type: {}, expected a string", found_text(*v))));
    return std::move(v->text);
}

JsonResult<std::optional<std::string>> read_optional_string_field(JsonReader& reader) {
    const auto b = reader.peek();
    if (b == '[' || b == '{') return std::unexpected(wrong_type(reader, "a string or null"));
    auto v = reader.read_scalar();
    if (!v) return std::unexpected(std::move(v.error()));
    if (v->kind == TextValue::Kind::Unit) return std::optional<std::string>();
    if (v->kind != TextValue::Kind::Text)
        return std::unexpected(
            reader.error(fmt::format("invalid type: {}, expected a string or null", found_text(*v))));
    return std::optional<std::string>(std::move(v->text));
}

JsonResult<Checkpoint> read_checkpoint(JsonReader& reader) {
    static constexpr std::array<std::string_view, 6> KEYS = {
        "tick", "checksum", "entity_checksum", "entity_count", "component_values", "nan_fields"};
    Checkpoint c;
    auto r = read_struct(reader, KEYS, "Checkpoint", std::nullopt,
                         [&](JsonReader& rd, std::size_t i) -> JsonResult<void> {
                             JsonResult<std::uint64_t> v = 0;
                             switch (i) {
                                 case 0:
                                     v = read_unsigned_field(rd, UINT64_MAX, "u64");
                                     break;
                                 case 1:
                                     v = read_checksum(rd);
                                     break;
                                 case 2:
                                     v = read_checksum(rd);
                                     break;
                                 case 3:
                                     v = read_unsigned_field(rd, UINT32_MAX, "u32");
                                     break;
                                 case 4:
                                     v = read_unsigned_field(rd, UINT64_MAX, "u64");
                                     break;
                                 default:
                                     v = read_unsigned_field(rd, UINT32_MAX, "u32");
                                     break;
                             }
                             if (!v) return std::unexpected(std::move(v.error()));
                             switch (i) {
                                 case 0:
                                     c.tick = *v;
                                     break;
                                 case 1:
                                     c.checksum = *v;
                                     break;
                                 case 2:
                                     c.entity_checksum = *v;
                                     break;
                                 case 3:
                                     c.entity_count = static_cast<std::uint32_t>(*v);
                                     break;
                                 case 4:
                                     c.component_values = *v;
                                     break;
                                 default:
                                     c.nan_fields = static_cast<std::uint32_t>(*v);
                                     break;
                             }
                             return {};
                         });
    if (!r) return std::unexpected(std::move(r.error()));
    return c;
}

void append_pretty_string(std::string& out, std::string_view text) {
    engine_core::append_json_string(out, text);
}

void write_checkpoint(std::string& out, const Checkpoint& c, int level) {
    out += "{\n";
    key_line(out, level + 1, "tick");
    out += std::to_string(c.tick) + ",\n";
    key_line(out, level + 1, "checksum");
    out += "\"" + engine_core::to_hex64(c.checksum) + "\",\n";
    key_line(out, level + 1, "entity_checksum");
    out += "\"" + engine_core::to_hex64(c.entity_checksum) + "\",\n";
    key_line(out, level + 1, "entity_count");
    out += std::to_string(c.entity_count) + ",\n";
    key_line(out, level + 1, "component_values");
    out += std::to_string(c.component_values) + ",\n";
    key_line(out, level + 1, "nan_fields");
    out += std::to_string(c.nan_fields) + "\n";
    indent_to(out, level);
    out += "}";
}

std::string to_text(const RunRecord& r) {
    std::string out = "{\n";
    key_line(out, 1, "scenario");
    append_pretty_string(out, r.scenario);
    out += ",\n";
    key_line(out, 1, "tick_rate_hz");
    out += std::to_string(r.tick_rate_hz) + ",\n";
    key_line(out, 1, "seed");
    append_pretty_string(out, r.seed);
    out += ",\n";
    key_line(out, 1, "ticks");
    out += std::to_string(r.ticks) + ",\n";
    key_line(out, 1, "input");
    if (r.input)
        append_pretty_string(out, *r.input);
    else
        out += "null";
    out += ",\n";
    key_line(out, 1, "checkpoint_every");
    out += std::to_string(r.checkpoint_every) + ",\n";
    key_line(out, 1, "checkpoints");
    if (r.checkpoints.empty()) {
        out += "[]\n";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < r.checkpoints.size(); ++i) {
            indent_to(out, 2);
            write_checkpoint(out, r.checkpoints[i], 2);
            out += i + 1 < r.checkpoints.size() ? ",\n" : "\n";
        }
        indent_to(out, 1);
        out += "]\n";
    }
    out += "}\n";
    return out;
}

Result<RunRecord> parse(std::string_view text, const std::string& file) {
    static constexpr std::array<std::string_view, 7> KEYS = {
        "scenario", "tick_rate_hz", "seed", "ticks", "input", "checkpoint_every", "checkpoints"};
    RunRecord rec;
    JsonReader reader(text);
    auto r =
        read_struct(reader, KEYS, "RunRecord", 4, [&](JsonReader& rd, std::size_t i) -> JsonResult<void> {
            switch (i) {
                case 0: {
                    auto s = read_string_field(rd);
                    if (!s) return std::unexpected(std::move(s.error()));
                    rec.scenario = std::move(*s);
                    return {};
                }
                case 1: {
                    auto v = read_unsigned_field(rd, UINT32_MAX, "u32");
                    if (!v) return std::unexpected(std::move(v.error()));
                    rec.tick_rate_hz = static_cast<std::uint32_t>(*v);
                    return {};
                }
                case 2: {
                    auto s = read_string_field(rd);
                    if (!s) return std::unexpected(std::move(s.error()));
                    rec.seed = std::move(*s);
                    return {};
                }
                case 3:
                case 5: {
                    auto v = read_unsigned_field(rd, UINT64_MAX, "u64");
                    if (!v) return std::unexpected(std::move(v.error()));
                    (i == 3 ? rec.ticks : rec.checkpoint_every) = *v;
                    return {};
                }
                case 4: {
                    auto s = read_optional_string_field(rd);
                    if (!s) return std::unexpected(std::move(s.error()));
                    rec.input = std::move(*s);
                    return {};
                }
                default: {
                    if (rd.peek() != '[') return std::unexpected(wrong_type(rd, "a sequence"));
                    if (auto open = rd.begin_array(); !open) return open;
                    rec.checkpoints.clear();
                    for (;;) {
                        auto more = rd.next_element();
                        if (!more) return std::unexpected(std::move(more.error()));
                        if (!*more) return {};
                        auto c = read_checkpoint(rd);
                        if (!c) return std::unexpected(std::move(c.error()));
                        rec.checkpoints.push_back(*c);
                    }
                }
            }
        });
    if (r) r = reader.finish();
    if (!r) return std::unexpected(parse_error("cannot read this run record: ", r.error(), file));
    return rec;
}

EngineError parse_error(std::string_view lead, const JsonError& e, const std::string& file) {
    const std::uint64_t line = e.position ? e.position->line : 0;
    return EngineError(ErrorCode::RECORD_PARSE_FAILED, std::string(lead) + e.to_text())
        .with_file(file, static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
}

Result<RunRecord> RunRecord::load(const Path& path) {
    std::string error;
    auto text = read_file(path, error);
    if (!text)
        return engine_core::fail(
            EngineError(ErrorCode::IO_READ_FAILED,
                        fmt::format("cannot read the run record {}: {}", display(path), error))
                .with_hint("engine play writes one with --record"));
    return parse(*text, display(path));
}

Result<void> RunRecord::save(const Path& path) const {
    if (auto failed = create_parent_folders(path))
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot create {}: {}", display(failed->first), failed->second));
    if (auto failed = write_file_replacing(path, to_text(*this)))
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot write the run record {}: {}", display(path), *failed));
    return {};
}

std::optional<Path> RunRecord::input_path(const Path& record_path) const {
    if (!input) return std::nullopt;
    return resolve_stored_input(*input, record_path);
}

Path resolve_stored_input(std::string_view stored, const Path& file) {
    const Path s(stored);
    if (s.is_absolute()) return s;
    Path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    return folder / s;
}

Path normalize(const Path& path) {
    std::vector<Path> kept;
    for (const Path& part : path) {
        const std::string text = part.string();
        if (text.empty() || text == ".") continue;
        if (text == "..") {
            if (!kept.empty() && kept.back() != path.root_name() && kept.back() != path.root_directory())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    Path out;
    for (const Path& p : kept) out /= p;
    return out;
}

Result<std::string> input_field_for_record(const Path& input, const Path& file) {
    if (input.is_absolute()) return input.string();
    std::error_code ec;
    const Path cwd = std::filesystem::current_path(ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot read the working directory: {}", ec.message()));
    const Path target = normalize(cwd / input);
    const Path folder = normalize(cwd / file.parent_path());
    const std::vector<Path> a(target.begin(), target.end());
    const std::vector<Path> b(folder.begin(), folder.end());
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    if (common == 0) return target.string();
    Path out;
    for (std::size_t i = common; i < b.size(); ++i) out /= "..";
    for (std::size_t i = common; i < a.size(); ++i) out /= a[i];
    if (out.empty()) return std::string(".");
    return out.string();
}

Checkpoint checkpoint_of(const engine_sim::World& world) {
    const engine_sim::ChecksumReport r = engine_sim::checksum(world);
    return Checkpoint{world.tick,     r.checksum,         r.entity_checksum,
                      r.entity_count, r.component_values, r.nan_fields};
}

ExpectedTicks::ExpectedTicks(std::uint64_t ticks, std::uint64_t every)
    : ticks_(ticks), step_(every == 0 ? 1 : every) {}

// 0, then the multiples below `ticks` ((ticks - 1) / step of them), then `ticks`.
std::uint64_t ExpectedTicks::size() const {
    return ticks_ == 0 ? 1 : 2 + (ticks_ - 1) / step_;
}

std::uint64_t ExpectedTicks::operator[](std::uint64_t index) const {
    if (index == 0) return 0;
    if (ticks_ > 0 && index <= (ticks_ - 1) / step_) return index * step_;
    return ticks_;
}

ExpectedTicks expected_checkpoint_ticks(std::uint64_t ticks, std::uint64_t every) {
    return {ticks, every};
}

std::uint64_t distinct_entity_checksums(std::span<const Checkpoint> checkpoints) {
    std::set<std::uint64_t> seen;
    for (const Checkpoint& c : checkpoints) seen.insert(c.entity_checksum);
    return seen.size();
}

void write_run_values(engine_sim::JsonWriter& w, std::span<const Checkpoint> checkpoints,
                      std::uint64_t distinct) {
    const Checkpoint& last = checkpoints.back();
    w.key("checkpoints");
    w.unsigned_number(checkpoints.size());
    w.key("component_values");
    w.unsigned_number(last.component_values);
    w.key("distinct_entity_checksums");
    w.unsigned_number(distinct);
    w.key("entity_count");
    w.unsigned_number(last.entity_count);
    w.key("final_checksum");
    w.string(engine_core::to_hex64(last.checksum));
    w.key("final_entity_checksum");
    w.string(engine_core::to_hex64(last.entity_checksum));
    w.key("nan_fields");
    w.unsigned_number(last.nan_fields);
}

std::string display(const Path& path) {
    return path.string();
}

Result<void> emit(std::ostream& out, std::string_view text) {
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        const int err = errno;
        out.clear();
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            "cannot write to standard output" + (err != 0 ? ": " + errno_text(err) : std::string()));
    }
    return {};
}

Result<void> check_steps(std::string_view option, std::uint64_t value) {
    if (value <= MAX_RUN_TICKS) return {};
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT,
                    fmt::format("--{} {} is beyond the accepted range 0..={}", option, value, MAX_RUN_TICKS))
            .with_hint("check the value for a typo; a run this long was never intended"));
}

std::optional<std::string> read_file(const Path& path, std::string& error_text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_text = errno_text(errno);
        return std::nullopt;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error_text = errno_text(EISDIR);
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error_text = errno_text(EIO);
        return std::nullopt;
    }
    if (!engine_core::is_valid_utf8(text)) {
        error_text = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return text;
}

std::optional<std::pair<Path, std::string>> create_parent_folders(const Path& path) {
    const Path parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::pair<Path, std::string>(parent, ec.message());
    return std::nullopt;
}

std::optional<std::string> write_file_replacing(const Path& path, std::string_view bytes) {
    if (auto written = engine_core::write_file_atomically(path, bytes); !written) return written.error().message();
    return std::nullopt;
}

}  // namespace engine_cli::run_record
