#include "engine/input/recording.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/text.hpp"
#include "engine/sim/command_json.hpp"

namespace engine_input {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_sim::describe_value;
using engine_sim::JsonError;
using engine_sim::JsonReader;
using engine_sim::JsonResult;
using engine_sim::TextValue;

constexpr std::string_view FORMAT_HINT = "a recording is one JSON object per line: {\"tick\":0,\"player\":0,\"command\":{...}}";

// An unsigned integer field no larger than `max`, named by its type in messages ("u64", "u8").
JsonResult<std::uint64_t> read_unsigned(JsonReader& reader, std::uint64_t max, std::string_view type) {
    const auto b = reader.peek();
    if (b == '[' || b == '{') {
        auto v = reader.read_value();
        if (!v) return std::unexpected(std::move(v.error()));
        return std::unexpected(
            reader.error(fmt::format("invalid type: {}, expected {}", describe_value(*v), type)));
    }
    auto v = reader.read_scalar();
    if (!v) return std::unexpected(std::move(v.error()));
    if (v->kind == TextValue::Kind::U64 && v->unsigned_value <= max) return v->unsigned_value;
    const bool integer = v->kind == TextValue::Kind::U64 || v->kind == TextValue::Kind::I64;
    return std::unexpected(reader.error(
        fmt::format("invalid {}: {}, expected {}", integer ? "value" : "type", describe_value(*v), type)));
}

struct Fields {
    std::optional<Tick> tick;
    std::optional<PlayerId> player;
    std::optional<engine_sim::Command> command;
};

JsonResult<void> read_field(JsonReader& reader, Fields& f, std::size_t index) {
    if (index == 0) {
        auto t = read_unsigned(reader, UINT64_MAX, "u64");
        if (!t) return std::unexpected(std::move(t.error()));
        f.tick = *t;
    } else if (index == 1) {
        auto p = read_unsigned(reader, 255, "u8");
        if (!p) return std::unexpected(std::move(p.error()));
        f.player = static_cast<PlayerId>(*p);
    } else {
        auto c = engine_sim::read_command_json(reader);
        if (!c) return std::unexpected(std::move(c.error()));
        f.command = std::move(*c);
    }
    return {};
}

JsonResult<InputRecord> read_record(JsonReader& reader) {
    Fields f;
    const auto b = reader.peek();
    if (b == '[') {
        if (auto open = reader.begin_array(); !open) return std::unexpected(std::move(open.error()));
        for (std::size_t i = 0; i < 3; ++i) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more)
                return std::unexpected(
                    reader.error(fmt::format("invalid length {}, expected struct InputRecord with 3 elements", i)));
            if (auto r = read_field(reader, f, i); !r) return std::unexpected(reader.locate(std::move(r.error())));
        }
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (*more) return std::unexpected(reader.peek_error("trailing characters"));
    } else if (b == '{') {
        static constexpr std::string_view KEYS[] = {"tick", "player", "command"};
        bool seen[3] = {false, false, false};
        // Keys are judged before their colon is read, so a refusal points at the key itself.
        if (auto open = reader.begin_object(); !open) return std::unexpected(std::move(open.error()));
        for (;;) {
            auto key = reader.next_key_before_colon();
            if (!key) return std::unexpected(std::move(key.error()));
            if (!*key) break;
            std::size_t index = 0;
            while (index < 3 && KEYS[index] != **key) ++index;
            if (index == 3)
                return std::unexpected(reader.error(
                    fmt::format("unknown field `{}`, expected one of `tick`, `player`, `command`", **key)));
            if (seen[index]) return std::unexpected(reader.error(fmt::format("duplicate field `{}`", **key)));
            seen[index] = true;
            if (auto colon = reader.expect_colon(); !colon) return std::unexpected(std::move(colon.error()));
            if (auto r = read_field(reader, f, index); !r)
                return std::unexpected(reader.fail_in_object(std::move(r.error())));
        }
        for (std::size_t i = 0; i < 3; ++i)
            if (!seen[i]) return std::unexpected(reader.error(fmt::format("missing field `{}`", KEYS[i])));
    } else {
        if (!b) return std::unexpected(reader.peek_error("EOF while parsing a value"));
        auto v = reader.read_scalar();
        if (!v) return std::unexpected(std::move(v.error()));
        return std::unexpected(
            reader.error(fmt::format("invalid type: {}, expected struct InputRecord", describe_value(*v))));
    }
    return InputRecord{*f.tick, *f.player, std::move(*f.command)};
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(first, last - first + 1));
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

}  // namespace

JsonResult<InputRecord> parse_input_record(std::string_view line) {
    JsonReader reader(line);
    auto record = read_record(reader);
    if (!record) return record;
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return record;
}

engine_core::Result<std::string> input_record_to_json(const InputRecord& record) {
    engine_sim::JsonWriter w;
    w.begin_object();
    w.key("tick");
    w.unsigned_number(record.tick);
    w.key("player");
    w.unsigned_number(record.player);
    w.key("command");
    if (auto c = engine_sim::write_command_json(w, record.command); !c) return std::unexpected(std::move(c.error()));
    w.end_object();
    return w.take();
}

EngineError out_of_order(Tick offending, Tick previous, std::uint64_t line, std::optional<std::string> file) {
    EngineError e = EngineError(ErrorCode::RECORD_OUT_OF_ORDER,
                                fmt::format("tick {} follows tick {}, but a recording must never go backwards",
                                            offending, previous))
                        .with_hint("sort the recording by tick, or record it again");
    if (file) e = std::move(e).with_file(std::move(*file), static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
    return e;
}

std::span<const InputRecord> LogCursor::take(Tick tick) {
    while (next_ < records_.size() && records_[next_].tick < tick) ++next_;
    const std::size_t first = next_;
    while (next_ < records_.size() && records_[next_].tick == tick) ++next_;
    return records_.subspan(first, next_ - first);
}

engine_core::Result<InputLog> InputLog::load(const std::filesystem::path& path) {
    const std::string shown = path.string();
    const auto read_error = [&](const std::string& reason) {
        return engine_core::fail(
            EngineError(ErrorCode::IO_READ_FAILED, "cannot read the input recording " + shown + ": " + reason)
                .with_hint(std::string(FORMAT_HINT)));
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return read_error(errno_text(errno));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return read_error(errno_text(EISDIR));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return read_error(errno_text(EIO));
    const std::string text = std::move(buffer).str();
    if (!engine_core::is_valid_utf8(text)) return read_error("stream did not contain valid UTF-8");

    InputLog log;
    std::uint64_t line_number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        ++line_number;
        const std::string line = trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        auto record = parse_input_record(line);
        if (!record)
            return engine_core::fail(
                EngineError(ErrorCode::RECORD_PARSE_FAILED, "cannot read this input record: " + record.error().to_text())
                    .with_file(shown, static_cast<std::uint32_t>(std::min<std::uint64_t>(line_number, UINT32_MAX)))
                    .with_hint("one JSON object per line, and JSON Lines has no comment syntax"));
        if (!log.records_.empty() && record->tick < log.records_.back().tick)
            return engine_core::fail(out_of_order(record->tick, log.records_.back().tick, line_number, shown));
        log.records_.push_back(std::move(*record));
    }
    return log;
}

engine_core::Result<InputLog> InputLog::from_records(std::vector<InputRecord> records) {
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].tick < records[i - 1].tick)
            return engine_core::fail(out_of_order(records[i].tick, records[i - 1].tick, 0, std::nullopt));
    InputLog log;
    log.records_ = std::move(records);
    return log;
}

engine_core::Result<InputWriter> InputWriter::create(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec)
            return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                     "cannot create " + parent.string() + " for the recording: " + ec.message());
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return engine_core::fail(
            EngineError(ErrorCode::IO_WRITE_FAILED, "cannot create the recording " + path.string() + ": " + errno_text(errno))
                .with_hint("is the directory writable?"));
    InputWriter w;
    w.path_ = path;
    w.file_.reset(f);
    return w;
}

engine_core::Result<void> InputWriter::write(const InputRecord& record) {
    auto line = input_record_to_json(record);
    if (!line) return std::unexpected(std::move(line.error()));
    line->push_back('\n');
    if (std::fwrite(line->data(), 1, line->size(), file_.get()) != line->size())
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot write the recording " + path_.string() + ": " + errno_text(errno));
    return {};
}

engine_core::Result<void> InputWriter::flush() {
    if (std::fflush(file_.get()) != 0)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot write the recording " + path_.string() + ": " + errno_text(errno));
    return {};
}

}  // namespace engine_input
