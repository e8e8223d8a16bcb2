#pragma once
// The run record: which built-in scenario ran, at which rate, from which seed, for how many
// steps and along which input recording, with checksum checkpoints at a fixed spacing. `play
// --record` writes it and `replay` recomputes the run and compares every checkpoint.
//
//     auto record = RunRecord::load("runs/a.json");   // RECORD_PARSE_FAILED with file and line
//     auto input = record->input_path("runs/a.json");  // relative to the record's folder
//
// The reader refuses unknown and repeated keys, values out of their field's range and anything
// but blanks after the object; the checks of a well-formed record are the replay's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

#include "platform/json/error.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/writer.hpp"

namespace engine_sim {
class World;
}  // namespace engine_sim

namespace engine_cli::run_record {

using Path = std::filesystem::path;
using engine_core::Result;

// The largest step count any run command or run file accepts.
inline constexpr std::uint64_t MAX_RUN_TICKS = 1'000'000'000;

struct Checkpoint {
    std::uint64_t tick = 0;
    std::uint64_t checksum = 0;
    std::uint64_t entity_checksum = 0;
    std::uint32_t entity_count = 0;
    std::uint64_t component_values = 0;
    std::uint32_t nan_fields = 0;
    bool operator==(const Checkpoint&) const = default;
};

struct RunRecord {
    std::string scenario;
    std::uint32_t tick_rate_hz = 0;
    std::string seed;  // "0x" and 16 hex digits as written; parsed by the commands
    std::uint64_t ticks = 0;
    std::optional<std::string> input;
    std::uint64_t checkpoint_every = 0;
    std::vector<Checkpoint> checkpoints;

    static Result<RunRecord> load(const Path& path);
    // Creates missing folders; replaces an existing file only once the new text is complete.
    Result<void> save(const Path& path) const;
    std::optional<Path> input_path(const Path& record_path) const;

    bool operator==(const RunRecord&) const = default;
};

// The record's pretty text, ending in one line feed.
std::string to_text(const RunRecord& record);
// `file` only names the file in the error.
Result<RunRecord> parse(std::string_view text, const std::string& file);

// A stored input path: absolute as it is, else joined to the storing file's folder.
Path resolve_stored_input(std::string_view stored, const Path& file);
// The text to store for `input` in a file about to be written at `file`.
Result<std::string> input_field_for_record(const Path& input, const Path& file);
// Lexical: "." dropped, ".." removes the last kept name, never a root.
Path normalize(const Path& path);

Checkpoint checkpoint_of(const engine_sim::World& world);

// The ticks a record of `ticks` steps at `every` must hold its checkpoints at: 0, the
// multiples of the spacing below `ticks`, then `ticks`. Computed per index, never listed.
class ExpectedTicks {
public:
    ExpectedTicks(std::uint64_t ticks, std::uint64_t every);
    std::uint64_t size() const;
    std::uint64_t operator[](std::uint64_t index) const;

private:
    std::uint64_t ticks_;
    std::uint64_t step_;
};
ExpectedTicks expected_checkpoint_ticks(std::uint64_t ticks, std::uint64_t every);

std::uint64_t distinct_entity_checksums(std::span<const Checkpoint> checkpoints);

// What a finished run states about its checkpoints: the JSON report members "checkpoints" to
// "nan_fields". The play and replay reports derive from it and list these members first.
struct RunValues {
    std::uint64_t checkpoints = 0;
    std::uint64_t component_values = 0;
    std::uint64_t distinct_entity_checksums = 0;
    std::uint64_t entity_count = 0;
    std::uint64_t final_checksum = 0;
    std::uint64_t final_entity_checksum = 0;
    std::uint64_t nan_fields = 0;
};
// `checkpoints` holds at least one.
RunValues run_values(std::span<const Checkpoint> checkpoints, std::uint64_t distinct);

// "0x" and 16 hex digits.
void write_hex64(platform_json::JsonWriter& w, const std::uint64_t& v);
inline const auto& hex64() {
    static const auto codec = platform_json::writes<std::uint64_t>(write_hex64);
    return codec;
}

// The table of a report deriving from `RunValues`: its members, then `rest`.
template <class T>
std::vector<platform_json::OutField<T>> with_run_values(std::vector<platform_json::OutField<T>> rest) {
    using platform_json::out_field;
    const auto hex = platform_json::writes<std::uint64_t>(write_hex64);
    std::vector<platform_json::OutField<T>> fields{
        out_field<T, std::uint64_t>("checkpoints", &T::checkpoints),
        out_field<T, std::uint64_t>("component_values", &T::component_values),
        out_field<T, std::uint64_t>("distinct_entity_checksums", &T::distinct_entity_checksums),
        out_field<T, std::uint64_t>("entity_count", &T::entity_count),
        out_field<T, std::uint64_t>("final_checksum", &T::final_checksum, hex),
        out_field<T, std::uint64_t>("final_entity_checksum", &T::final_entity_checksum, hex),
        out_field<T, std::uint64_t>("nan_fields", &T::nan_fields),
    };
    for (platform_json::OutField<T>& f : rest) fields.push_back(std::move(f));
    return fields;
}

// --- Shared by the run files ----------------------------------------------------------------

// Writes a report and flushes; a failing stream is IO_WRITE_FAILED.
Result<void> emit(std::ostream& out, std::string_view text);
// "--{option} {value} is beyond the accepted range 0..=1000000000" when `value` is above it.
Result<void> check_steps(std::string_view option, std::uint64_t value);

// A path as shown in messages and reports.
std::string display(const Path& path);

// The whole file, or nothing with the system's error text in `error_text`.
std::optional<std::string> read_file(const Path& path, std::string& error_text);

// Writes through a temporary file in the same folder and renames it over `path`, so a failed
// write never destroys a good file; a link or special file at `path` is refused, never written
// through or waited on (`engine_core::write_output_path`). On failure gives the reason's text.
std::optional<std::string> write_file_replacing(const Path& path, std::string_view bytes);
// Creates `path`'s parent and every missing folder above it; on failure the folder and the text.
std::optional<std::pair<Path, std::string>> create_parent_folders(const Path& path);

// The field tables of the run files; the snapshot recipe holds a checkpoint.
const platform_json::Record<Checkpoint>& checkpoint_fields();
const platform_json::Record<RunRecord>& run_record_fields();

// RECORD_PARSE_FAILED "{lead}{fault}" naming `file` and the fault's line.
engine_core::EngineError parse_error(std::string_view lead, const platform_json::JsonError& e,
                                     const std::string& file);

}  // namespace engine_cli::run_record
