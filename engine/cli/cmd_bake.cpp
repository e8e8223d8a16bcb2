/*
 * Bakes the source files found under an input directory into an output directory, then writes a
 * manifest and reports the byte totals. run calls sources_under once for each row of KINDS, merges
 * the lists in path order and hands each file to the bake function of its row. The manifest is
 * saved after the last file succeeds, and the report comes after that. The first failure ends the
 * run with an error, and run does not remove what was written before it.
 */
#include "engine/cli/cmd_bake.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/assets/bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/assets/terrain_bake.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/record_fields.hpp"
#include "engine/core/text.hpp"
#include "platform/json/fields.hpp"

namespace engine_cli::cmd_bake {
namespace {

namespace fs = std::filesystem;
using engine_assets::BakedFile;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

using BakeFn = Result<BakedFile> (*)(const fs::path&, std::string_view, const fs::path&);

struct SourceKind {
    std::string_view extension;
    BakeFn bake;
    std::string_view report;
};

// A new row is picked up by run, but its extension must have three characters, or sources_under
// finds nothing; the message for an empty input lists the extensions separately.
constexpr SourceKind KINDS[] = {
    {"map", engine_assets::bake_terrain, "terrain"},
    {"png", engine_assets::bake_image, "image"},
    {"wav", engine_assets::bake_sound, "sound"},
    {"glb", engine_assets::bake_model, "model"},
};

struct EntryReport {
    std::string source;
    std::string baked;
    // Points into a string literal of KINDS, so it outlives the entry.
    std::string_view kind;
    std::uint64_t source_bytes = 0;
    std::uint64_t baked_bytes = 0;
};

// Sizes serve the report alone, so a file that cannot be measured counts as 0 and does not stop
// the bake.
std::uint64_t size_or_zero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The text after the last dot of a name; none without a dot or when the only dot leads.
std::string_view extension_of(std::string_view name) {
    // shot.v2.png gives png; .png and a name without a dot give nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

using platform_json::out_field;

const auto TEXT_VIEW = platform_json::writes<std::string_view>(
    [](platform_json::JsonWriter& w, std::string_view text) { w.string(text); });

const platform_json::Report<EntryReport>& entry_report() {
    static const platform_json::Report<EntryReport> report{{
        out_field("source", &EntryReport::source),
        out_field("baked", &EntryReport::baked),
        out_field("kind", &EntryReport::kind, TEXT_VIEW),
        out_field("source_bytes", &EntryReport::source_bytes),
        out_field("baked_bytes", &EntryReport::baked_bytes),
    }};
    return report;
}

// bake_report_json fills this by position, so the order of the fields here has to match the order
// of the values there. A swap of two fields of the same type would still compile.
struct BakeReport {
    std::string status = "baked";
    std::string input;
    std::string output;
    std::uint64_t baked = 0;
    std::uint64_t source_bytes = 0;
    std::uint64_t baked_bytes = 0;
    std::string manifest;
    std::vector<EntryReport> entries;
};

const platform_json::Report<BakeReport>& bake_report() {
    static const platform_json::Report<BakeReport> report{{
        out_field("status", &BakeReport::status),
        out_field("input", &BakeReport::input),
        out_field("output", &BakeReport::output),
        out_field("baked", &BakeReport::baked),
        out_field("source_bytes", &BakeReport::source_bytes),
        out_field("baked_bytes", &BakeReport::baked_bytes),
        out_field("manifest", &BakeReport::manifest),
        out_field("entries", &BakeReport::entries, platform_json::list_of(entry_report())),
    }};
    return report;
}

std::string bake_report_json(const fs::path& input, const fs::path& output, const fs::path& manifest,
                             const std::vector<EntryReport>& entries, std::uint64_t source_total,
                             std::uint64_t baked_total) {
    return bake_report().text({"baked", input.string(), output.string(), entries.size(), source_total,
                               baked_total, manifest.string(), entries});
}

// A failure says which source it was, in prose too: the text form shows only the message.
Result<BakedFile> naming_source(Result<BakedFile> baked, const fs::path& full) {
    if (baked) return baked;
    EngineError& e = baked.error();
    // Skips the prefix when the message already holds the path, so it is not named twice.
    if (e.message.find(full.string()) == std::string::npos) e.message = full.string() + ": " + e.message;
    return baked;
}

}  // namespace

// Walks the tree with an explicit stack instead of recursion and returns paths relative to root,
// with forward slashes, in sorted order. Names that are not valid UTF-8 are passed over silently,
// folders with all they hold included; an unreadable folder or a link that leads outside ends the
// walk with an error.
Result<std::vector<std::string>> sources_under(const fs::path& root, std::string_view extension) {
    std::vector<fs::path> stack{"."};
    std::vector<std::string> found;
    std::set<fs::path> visited;
    std::error_code root_ec;
    const fs::path real_root = fs::canonical(root, root_ec);
    // A link is followed only while it stays inside the input: one that leads out would bake
    // (and name in the manifest) whatever it points at.
    const auto check_link = [&](const fs::directory_entry& entry, const fs::path& full) -> Result<void> {
        std::error_code ec;
        if (root_ec || !entry.is_symlink(ec)) return {};
        const fs::path target = fs::canonical(full, ec);
        if (ec) return {};
        // With a real root of /a/in, the target /a/in/x gives x and /a/other gives ../other; a
        // first part of .. means outside. The target is fully resolved beforehand, so a chain of
        // links is judged by where it ends.
        const fs::path inside = target.lexically_relative(real_root);
        if (!inside.empty() && *inside.begin() != "..") return {};
        return engine_core::fail(
            EngineError(ErrorCode::BAKE_REFUSED,
                        fmt::format("refusing to bake {}: the link leads to {}, outside {}", full.string(),
                                    target.string(), root.string()))
                .with_hint("bake reads only what lies under --in"));
    };
    while (!stack.empty()) {
        const fs::path folder = std::move(stack.back());
        stack.pop_back();
        const fs::path here = root / folder;
        std::error_code ec;
        // Folders are known by their real path, so a link back up the tree is walked once.
        if (const fs::path real = fs::canonical(here, ec); !ec && !visited.insert(real).second) continue;
        fs::directory_iterator it(here, ec);
        if (ec)
            return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                     fmt::format("cannot read {}: {}", here.string(), ec.message()));
        // A failed increment sets ec and turns the iterator into the end, so the loop stops and
        // the check after it reports the error.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!engine_core::is_valid_utf8(name)) continue;
            const fs::path relative = folder == "." ? fs::path(name) : folder / name;
            const fs::path full = root / relative;
            // Kept apart from ec, which the check after the loop reads.
            std::error_code kind_ec;
            if (fs::is_directory(full, kind_ec)) {
                ENGINE_TRY(check_link(*it, full));
                stack.push_back(relative);
                continue;
            }
            const std::string_view ext = extension_of(name);
            // Case matters: for png, a file named x.PNG is skipped.
            if (ext.size() != 3 || ext != extension) continue;
            // Only a regular file is a source: a FIFO would hold the bake, a device never end.
            if (!fs::is_regular_file(full, kind_ec)) continue;
            // Comes after the extension test, so an outside link to a file of another type is
            // ignored instead of stopping the bake.
            ENGINE_TRY(check_link(*it, full));
            std::string text = relative.generic_string();
            std::replace(text.begin(), text.end(), '\\', '/');
            found.push_back(std::move(text));
        }
        if (ec)
            return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                     fmt::format("cannot read an entry: {}", ec.message()));
    }
    std::sort(found.begin(), found.end());
    return found;
}

Result<Outcome> run(const Bake& options, bool json, std::ostream& out) {
    const fs::path& input = options.input;
    const fs::path& output = options.output;
    std::error_code ec;
    // Checked before the output is created, so a wrong input path leaves no new directory behind.
    if (!fs::is_directory(input, ec))
        return engine_core::fail(EngineError(ErrorCode::IO_READ_FAILED,
                                             fmt::format("the input {} is not a directory", input.string()))
                                     .with_hint("bake reads a directory of sources, not one file"));
    fs::create_directories(output, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot create {}: {}", output.string(), ec.message()));

    // The pointers go into KINDS, which lives as long as the program.
    std::vector<std::pair<std::string, const SourceKind*>> sources;
    for (const SourceKind& kind : KINDS)
        for (std::string& path : ENGINE_TRY(sources_under(input, kind.extension)))
            sources.emplace_back(std::move(path), &kind);
    // Each list is sorted by itself; this merges the four into one path order, so a.png comes
    // before b.map.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (sources.empty())
        return engine_core::fail(
            EngineError(ErrorCode::ASSET_MISSING, fmt::format("no .{}, .{}, .{} or .{} files under {}", "map",
                                                              "png", "wav", "glb", input.string()))
                .with_hint("a bake that baked nothing and reported success would be worse than useless"));

    std::vector<engine_assets::BakeEntry> entries;
    std::vector<EntryReport> reports;
    std::uint64_t source_total = 0, baked_total = 0;
    for (const auto& [relative, kind] : sources) {
        const fs::path full = input / relative;
        // Returns on the first failure, before the manifest is saved.
        BakedFile baked = ENGINE_TRY(naming_source(kind->bake(full, relative, output), full));
        // Copies the names out of baked.entry, which is moved away at the end of the loop body.
        EntryReport r{baked.entry.source, baked.entry.baked, kind->report, size_or_zero(full),
                      size_or_zero(baked.path)};
        source_total += r.source_bytes;
        baked_total += r.baked_bytes;
        reports.push_back(std::move(r));
        entries.push_back(std::move(baked.entry));
    }
    const engine_assets::BakeManifest manifest = engine_assets::BakeManifest::new_(std::move(entries));
    // Saved before anything is printed, so a report of success implies that the save went through.
    ENGINE_TRY(manifest.save(output));

    const fs::path manifest_path = output / engine_assets::BAKE_MANIFEST_FILE;
    if (json) {
        ENGINE_TRY(emit_text(
            out, bake_report_json(input, output, manifest_path, reports, source_total, baked_total) + "\n"));
    } else {
        ENGINE_TRY(emit_text(out, fmt::format("baked {} asset(s), {} bytes of source into {} bytes\n",
                                              reports.size(), source_total, baked_total)));
    }
    return Outcome::Success;
}

}  // namespace engine_cli::cmd_bake

namespace engine_cli {

// --in fills input and --out fills output; both are marked required, so neither has a default
// here.
fields::Sub<Bake> definition(Of<Bake>) {
    using namespace fields;
    return {"bake",
            "Turn the sources under one directory into a fast loading form",
            "Bake",
            {
                field(option("input", "in", ValueType::Path).set_required(), &Bake::input),
                field(option("output", "out", ValueType::Path).set_required(), &Bake::output),
            }};
}

// Passes on just the two parts of the context that baking needs, the JSON switch and the output
// stream.
Result<Outcome> run(const Bake& options, Context& context) {
    return cmd_bake::run(options, context.json, context.out);
}

}  // namespace engine_cli
