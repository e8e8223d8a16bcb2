#pragma once
// Input recordings: the player commands of a run as JSON Lines, one {"tick", "player",
// "command"} object per line, read tick by tick. Ticks never go backwards.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/command.hpp"
#include "platform/json/error.hpp"

namespace engine_input {

using engine_core::PlayerId;
using engine_core::Tick;

struct InputRecord {
    Tick tick = 0;
    PlayerId player = 0;
    engine_sim::Command command;
    bool operator==(const InputRecord&) const = default;
};

// One recording line: the object (keys in any order, each exactly once) or the array
// [tick, player, command]; nothing but blanks may follow.
engine_core::Result<InputRecord, platform_json::JsonError> parse_input_record(std::string_view line);
// The canonical compact line, without its line feed.
engine_core::Result<std::string> input_record_to_json(const InputRecord& record);

// The error for a tick that goes backwards; the file and line are attached when a file is given.
engine_core::EngineError out_of_order(Tick offending, Tick previous, std::uint64_t line,
                                      std::optional<std::string> file);

class LogCursor {
public:
    explicit LogCursor(std::span<const InputRecord> records) : records_(records) {}
    // The records of `tick`; records of earlier ticks not yet handed out are passed over.
    std::span<const InputRecord> take(Tick tick);

private:
    std::span<const InputRecord> records_;
    std::size_t next_ = 0;
};

class InputLog {
public:
    static engine_core::Result<InputLog> load(const std::filesystem::path& path);
    static engine_core::Result<InputLog> from_records(std::vector<InputRecord> records);

    const std::vector<InputRecord>& records() const { return records_; }
    LogCursor cursor() const { return LogCursor(records_); }

private:
    std::vector<InputRecord> records_;
};

class InputWriter {
public:
    // Creates missing parent folders; an existing file is emptied.
    static engine_core::Result<InputWriter> create(const std::filesystem::path& path);

    // Appends one record as its canonical line.
    engine_core::Result<void> write(const InputRecord& record);
    engine_core::Result<void> flush();
    const std::filesystem::path& path() const { return path_; }

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace engine_input
