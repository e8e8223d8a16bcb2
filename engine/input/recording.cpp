#include "engine/input/recording.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/command_json.hpp"
#include "platform/json/fields.hpp"

namespace engine_input {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_json::JsonError;
using platform_json::JsonReader;
using platform_json::JsonWriter;

constexpr std::string_view FORMAT_HINT =
    "a recording is one JSON object per line: {\"tick\":0,\"player\":0,\"command\":{...}}";

// The command inside a record; `input_record_to_json` checks it before the table writes it.
struct CommandCodec {
    engine_core::Result<void, JsonError> read(JsonReader& reader, engine_sim::Command& out) const {
        out = ENGINE_TRY(engine_sim::read_command_json(reader));
        return {};
    }
    void write(JsonWriter& writer, const engine_sim::Command& command) const {
        (void)engine_sim::write_command_json(writer, command);
    }
};

const platform_json::Record<InputRecord>& input_record_fields() {
    static const platform_json::Record<InputRecord> RECORD{
        "InputRecord",
        {
            platform_json::required("tick", &InputRecord::tick),
            platform_json::required("player", &InputRecord::player),
            platform_json::required("command", &InputRecord::command, CommandCodec{}),
        }};
    return RECORD;
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(first, last - first + 1));
}

std::string errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

}  // namespace

engine_core::Result<InputRecord, JsonError> parse_input_record(std::string_view line) {
    JsonReader reader(line);
    InputRecord record = ENGINE_TRY(input_record_fields().read(reader));
    ENGINE_TRY(reader.finish());
    return record;
}

engine_core::Result<std::string> input_record_to_json(const InputRecord& record) {
    ENGINE_TRY(engine_sim::check_command_json(record.command));
    JsonWriter w;
    input_record_fields().write(w, record);
    return w.take();
}

EngineError out_of_order(Tick offending, Tick previous, std::uint64_t line, std::optional<std::string> file) {
    EngineError e =
        EngineError(ErrorCode::RECORD_OUT_OF_ORDER,
                    fmt::format("tick {} follows tick {}, but a recording must never go backwards", offending,
                                previous))
            .with_hint("sort the recording by tick, or record it again");
    if (file)
        e = std::move(e).with_file(std::move(*file),
                                   static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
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
    auto read = engine_core::read_file(path);
    if (!read) return read_error(errno_text(read.error().value()));
    const std::string text = std::move(*read);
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
                EngineError(ErrorCode::RECORD_PARSE_FAILED,
                            "cannot read this input record: " + record.error().to_text())
                    .with_file(shown,
                               static_cast<std::uint32_t>(std::min<std::uint64_t>(line_number, UINT32_MAX)))
                    .with_hint("one JSON object per line, and JSON Lines has no comment syntax"));
        if (!log.records_.empty() && record->tick < log.records_.back().tick)
            return engine_core::fail(
                out_of_order(record->tick, log.records_.back().tick, line_number, shown));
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
            return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "cannot create " + parent.string() +
                                                                     " for the recording: " + ec.message());
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return engine_core::fail(
            EngineError(ErrorCode::IO_WRITE_FAILED,
                        "cannot create the recording " + path.string() + ": " + errno_text(errno))
                .with_hint("is the directory writable?"));
    InputWriter w;
    w.path_ = path;
    w.file_.reset(f);
    return w;
}

engine_core::Result<void> InputWriter::write(const InputRecord& record) {
    auto line = ENGINE_TRY(input_record_to_json(record));
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size())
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
