/*
 * Turns run records into JSON and back, moves them to and from disk, and works out the ticks and
 * paths they refer to. One field table per type serves both directions, so reading and writing
 * cannot drift apart. Loading goes through `read_file` and then `parse`, while saving creates the
 * folders, renders the text and writes it. The file helpers at the end report a plain reason, and
 * `load` and `save` wrap it into an error that names the file.
 */
#include "engine/cli/runs/run_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/core/atomic_write.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::run_record {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_json::field;
using platform_json::JsonError;
using platform_json::JsonReader;
using platform_json::JsonStyle;
using platform_json::JsonWriter;
using platform_json::Record;
using platform_json::required;

// A 64-bit checksum as "0x" and 16 hex digits.
struct ChecksumCodec {
    // Reads a JSON string and converts it, so a bare number is refused. A string keeps all 64 bits
    // even in JSON tools that hold numbers as doubles. `out` is assigned only once the conversion
    // has succeeded, and a bad text is reported through the reader's own error.
    engine_core::Result<void, JsonError> read(JsonReader& reader, std::uint64_t& out) const {
        std::string text;
        ENGINE_TRY(platform_json::ScalarCodec<std::string>{}.read(reader, text));
        auto value = engine_core::from_hex64(text);
        if (!value) return std::unexpected(reader.error(value.error().message));
        out = *value;
        return {};
    }
    void write(JsonWriter& writer, const std::uint64_t& v) const { writer.string(engine_core::to_hex64(v)); }
};

// The run files quote field names in their messages ("seed").
constexpr platform_json::RecordOptions RUN_FILE{.quote_field_names = true};

std::string errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const Record<Checkpoint>& checkpoint_fields() {
    static const Record<Checkpoint> RECORD{
        "Checkpoint",
        {
            required("tick", &Checkpoint::tick),
            required("checksum", &Checkpoint::checksum, ChecksumCodec{}),
            required("entity_checksum", &Checkpoint::entity_checksum, ChecksumCodec{}),
            required("entity_count", &Checkpoint::entity_count),
            required("component_values", &Checkpoint::component_values),
            required("nan_fields", &Checkpoint::nan_fields),
        },
        RUN_FILE};
    return RECORD;
}

// `input` is the one entry not marked as required, because a run may have had no input file. The
// checkpoint list reuses the table above, so a change there also changes this format.
const Record<RunRecord>& run_record_fields() {
    static const Record<RunRecord> RECORD{
        "RunRecord",
        {
            required("scenario", &RunRecord::scenario),
            required("tick_rate_hz", &RunRecord::tick_rate_hz),
            required("seed", &RunRecord::seed),
            required("ticks", &RunRecord::ticks),
            field("input", &RunRecord::input),
            required("checkpoint_every", &RunRecord::checkpoint_every),
            required("checkpoints", &RunRecord::checkpoints, platform_json::list_of(checkpoint_fields())),
        },
        RUN_FILE};
    return RECORD;
}

std::string to_text(const RunRecord& r) {
    JsonWriter w(JsonStyle::Pretty);
    run_record_fields().write(w, r);
    // The newline lets the file end as a text file should; the writer's result does not include
    // it.
    return w.take() + "\n";
}

Result<RunRecord> parse(std::string_view text, const std::string& file) {
    JsonReader reader(text);
    auto record = run_record_fields().read(reader);
    if (record) {
        // Text after the record is an error too. Folding it into `record` leaves a single place
        // below where a failure is turned into a message.
        if (auto end = reader.finish(); !end) record = std::unexpected(std::move(end.error()));
    }
    if (!record) return std::unexpected(parse_error("cannot read this run record: ", record.error(), file));
    return std::move(*record);
}

EngineError parse_error(std::string_view lead, const JsonError& e, const std::string& file) {
    const std::uint64_t line = e.position ? e.position->line : 0;
    return EngineError(ErrorCode::RECORD_PARSE_FAILED, std::string(lead) + e.to_text())
        .with_file(file, static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
}

// The two failures have different codes: IO_READ_FAILED with a hint when the file cannot be read,
// RECORD_PARSE_FAILED when its content is refused.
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
    // The helpers return a value on failure and nothing on success, so entering the branch means
    // that something went wrong. The folders come first, since the file cannot be created without
    // them.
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

// Reads a stored path relative to the folder of the file that stores it, not to the working
// directory. "in/a.ron" stored in "runs/r.json" gives "runs/in/a.ron", and an absolute path is
// returned unchanged.
Path resolve_stored_input(std::string_view stored, const Path& file) {
    const Path s(stored);
    if (s.is_absolute()) return s;
    Path folder = file.parent_path();
    // A bare file name has no parent folder, so "r.json" resolves its input against ".".
    if (folder.empty()) folder = ".";
    return folder / s;
}

// Works on the text of the path alone and never asks the file system, so the path need not exist
// and links are not followed. "/a/./b/../c" becomes "/a/c".
Path normalize(const Path& path) {
    std::vector<Path> kept;
    for (const Path& part : path) {
        const std::string text = part.string();
        if (text.empty() || text == ".") continue;
        if (text == "..") {
            // The root is never removed, so "/../a" gives "/a".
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

// The counterpart of `resolve_stored_input`: it expresses the input relative to the folder of
// `file`, so that both can be moved together. In "/w", the input "in/a.ron" for "runs/r.json"
// shares "/" and "w" with the folder "/w/runs"; one ".." leaves "runs" and the result is
// "../in/a.ron".
Result<std::string> input_field_for_record(const Path& input, const Path& file) {
    if (input.is_absolute()) return input.string();
    std::error_code ec;
    const Path cwd = std::filesystem::current_path(ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot read the working directory: {}", ec.message()));
    // Both sides are made absolute and normalized first, because the comparison below goes part by
    // part and a leftover "." or ".." would end the common prefix too early.
    const Path target = normalize(cwd / input);
    const Path folder = normalize(cwd / file.parent_path());
    const std::vector<Path> a(target.begin(), target.end());
    const std::vector<Path> b(folder.begin(), folder.end());
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    // Nothing in common means different roots, such as two Windows drives, where no relative path
    // exists; the full path is stored instead.
    if (common == 0) return target.string();
    Path out;
    for (std::size_t i = common; i < b.size(); ++i) out /= "..";
    for (std::size_t i = common; i < a.size(); ++i) out /= a[i];
    // Happens when the input is the folder itself; an empty text would not name it.
    if (out.empty()) return std::string(".");
    return out.string();
}

Checkpoint checkpoint_of(const engine_sim::World& world) {
    const engine_sim::ChecksumReport r = engine_sim::checksum(world);
    return Checkpoint{world.tick,     r.checksum,         r.entity_checksum,
                      r.entity_count, r.component_values, r.nan_fields};
}

// A spacing of 0 is treated as 1, which also keeps the divisions below from dividing by zero.
ExpectedTicks::ExpectedTicks(std::uint64_t ticks, std::uint64_t every)
    : ticks_(ticks), step_(every == 0 ? 1 : every) {}

// 0, then the multiples below `ticks` ((ticks - 1) / step of them), then `ticks`.
std::uint64_t ExpectedTicks::size() const {
    // For 10 ticks every 4 this is 2 + 9 / 4 = 4, namely 0, 4, 8 and 10. For 8 ticks it is 2 + 7 /
    // 4 = 3, so a last tick that is itself a multiple is not counted twice. Zero ticks are handled
    // apart because `ticks_ - 1` would wrap.
    return ticks_ == 0 ? 1 : 2 + (ticks_ - 1) / step_;
}

std::uint64_t ExpectedTicks::operator[](std::uint64_t index) const {
    if (index == 0) return 0;
    // The product stays below `ticks_`, so it cannot overflow. Every larger index gives the last
    // tick, without a range check.
    if (ticks_ > 0 && index <= (ticks_ - 1) / step_) return index * step_;
    return ticks_;
}

ExpectedTicks expected_checkpoint_ticks(std::uint64_t ticks, std::uint64_t every) {
    return {ticks, every};
}

std::uint64_t distinct_entity_checksums(std::span<const Checkpoint> checkpoints) {
    // The set drops repeats: checksums 5, 5 and 9 count as 2.
    std::set<std::uint64_t> seen;
    for (const Checkpoint& c : checkpoints) seen.insert(c.entity_checksum);
    return seen.size();
}

RunValues run_values(std::span<const Checkpoint> checkpoints, std::uint64_t distinct) {
    // The list must not be empty, since `back` on an empty span is undefined. Apart from the two
    // counts, the values describe the end of the run.
    const Checkpoint& last = checkpoints.back();
    return {checkpoints.size(), last.component_values, distinct,       last.entity_count,
            last.checksum,      last.entity_checksum,  last.nan_fields};
}

void write_hex64(JsonWriter& w, const std::uint64_t& v) {
    w.string(engine_core::to_hex64(v));
}

std::string display(const Path& path) {
    return path.string();
}

Result<void> emit(std::ostream& out, std::string_view text) {
    // Cleared first so that an errno left by an earlier call is not reported as the reason for
    // this failure.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Without the flush, a full disk or closed pipe could go unnoticed while the text still sits
    // in the buffer.
    out.flush();
    if (!out) {
        // Saved before the stream is reset and the message is built, as later calls may change
        // errno. Resetting the stream lets a later write be tried again.
        const int err = errno;
        out.clear();
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            "cannot write to standard output" + (err != 0 ? ": " + errno_text(err) : std::string()));
    }
    return {};
}

Result<void> check_steps(std::string_view option, std::uint64_t value) {
    // The limit itself is accepted; refusal starts at one more.
    if (value <= MAX_RUN_TICKS) return {};
    return engine_core::fail(
        EngineError(ErrorCode::INVALID_ARGUMENT,
                    fmt::format("--{} {} is beyond the accepted range 0..={}", option, value, MAX_RUN_TICKS))
            .with_hint("check the value for a typo; a run this long was never intended"));
}

// `error_text` is written only on failure, so a caller may read it only when nothing was returned.
std::optional<std::string> read_file(const Path& path, std::string& error_text) {
    auto read = engine_core::read_file(path);
    if (!read) {
        error_text = errno_text(read.error().value());
        return std::nullopt;
    }
    std::string text = std::move(*read);
    // Checked for the whole file before any parsing, so a wrong encoding counts as a read failure
    // and not as a bad record.
    if (!engine_core::is_valid_utf8(text)) {
        error_text = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return text;
}

// An empty result covers both success and a path without a folder part. On failure the pair holds
// the folder, not the file, so the message names what could not be created.
std::optional<std::pair<Path, std::string>> create_parent_folders(const Path& path) {
    const Path parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    // A folder that already exists is not an error here, so repeated saves to one place work.
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::pair<Path, std::string>(parent, ec.message());
    return std::nullopt;
}

std::optional<std::string> write_file_replacing(const Path& path, std::string_view bytes) {
    if (auto written = engine_core::write_output_path(path, bytes); !written) return written.error().reason();
    return std::nullopt;
}

}  // namespace engine_cli::run_record
