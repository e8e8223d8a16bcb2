/*
 * Converts recipes between memory, JSON text and disk. One field table drives both directions:
 * `to_text` writes through it and `parse` reads through it, so a field added there is both saved
 * and loaded. `save` and `load` wrap these two with file access and turn system errors into
 * messages that name the path.
 */
#include "engine/cli/runs/snapshot_recipe.hpp"

#include <fmt/format.h>

#include "platform/json/fields.hpp"

namespace engine_cli::snapshot {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using platform_json::field;
using platform_json::JsonReader;
using platform_json::JsonStyle;
using platform_json::JsonWriter;
using platform_json::Record;
using platform_json::required;

const Record<Snapshot>& snapshot_fields() {
    // Built on the first call and shared by later ones. `input` is the one member not marked
    // required, matching its optional type; the checkpoint brings its own nested table.
    static const Record<Snapshot> RECORD{
        "Snapshot",
        {
            required("scenario", &Snapshot::scenario),
            required("tick_rate_hz", &Snapshot::tick_rate_hz),
            required("seed", &Snapshot::seed),
            required("tick", &Snapshot::tick),
            field("input", &Snapshot::input),
            required("state", &Snapshot::state, run_record::checkpoint_fields()),
        },
        {.quote_field_names = true}};
    return RECORD;
}

}  // namespace

std::string to_text(const Snapshot& s) {
    JsonWriter w(JsonStyle::Pretty);
    snapshot_fields().write(w, s);
    return w.take() + "\n";
}

Result<Snapshot> parse(std::string_view text, const std::string& file) {
    JsonReader reader(text);
    auto snap = snapshot_fields().read(reader);
    if (snap) {
        // A complete record is not enough: `finish` also has to accept what follows it. Its error
        // replaces the parsed value, so both kinds of failure leave through the single return
        // below.
        if (auto end = reader.finish(); !end) snap = std::unexpected(std::move(end.error()));
    }
    if (!snap)
        return std::unexpected(run_record::parse_error("cannot read this snapshot: ", snap.error(), file));
    // `file` served only to label errors; the text itself was read by the caller.
    return std::move(*snap);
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
    // Folders come first because the write needs an existing directory. The failure carries the
    // folder that could not be created, which may differ from the direct parent of `path`.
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
    // No recording is a normal state, not an error. Otherwise `recipe_path` must be where the
    // recipe lies now, since the stored text is resolved against it.
    if (!input) return std::nullopt;
    return run_record::resolve_stored_input(*input, recipe_path);
}

}  // namespace engine_cli::snapshot
