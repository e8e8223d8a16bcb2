#include "engine/assets/bake.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine/assets/cipher.hpp"
#include "engine/assets/file_read.hpp"
#include "engine/assets/fingerprint.hpp"
#include "engine/assets/roots.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_assets {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

constexpr std::string_view KIND_NAMES[] = {"Terrain", "Image", "Sound", "Model"};
constexpr std::string_view KIND_ENDINGS[] = {"terrain", "image", "sound", "model"};

const platform_ron::EnumSpec& kind_spec() {
    static const platform_ron::EnumSpec spec{"BakedKind",
                                             {std::string(KIND_NAMES[0]), std::string(KIND_NAMES[1]),
                                              std::string(KIND_NAMES[2]), std::string(KIND_NAMES[3])}};
    return spec;
}

// A value of another kind (a number, a text, a structure) in a kind's place fails as a wrong type.
Result<void, platform_ron::Error> read_kind(platform_ron::Reader& r, BakedKind& out) {
    const auto c = r.lexer().peek_char();
    if (c && !platform_ron::is_ident_first_char(*c)) {
        const auto value = ENGINE_TRY(r.read_value());
        return std::unexpected(r.wrong_type(value, "enum BakedKind"));
    }
    out = static_cast<BakedKind>(ENGINE_TRY(r.read_unit_enum(kind_spec())));
    return {};
}

void write_kind(platform_ron::Writer& w, const BakedKind& kind) {
    w.unit_variant(baked_kind_name(kind));
}

const platform_ron::Record<BakeEntry>& entry_record() {
    static const platform_ron::Record<BakeEntry> record{
        "BakeEntry",
        {
            platform_ron::required("source", &BakeEntry::source),
            platform_ron::required("baked", &BakeEntry::baked),
            platform_ron::required("kind", &BakeEntry::kind,
                                   platform_ron::codec<BakedKind>(read_kind, write_kind)),
            platform_ron::required("source_checksum", &BakeEntry::source_checksum),
            platform_ron::required("baked_checksum", &BakeEntry::baked_checksum),
        }};
    return record;
}

const platform_ron::Record<BakeManifest>& manifest_record() {
    static const platform_ron::Record<BakeManifest> record{
        "BakeManifest",
        {
            platform_ron::required("format", &BakeManifest::format),
            platform_ron::required("entries", &BakeManifest::entries, platform_ron::list_of(entry_record())),
        }};
    return record;
}

EngineError manifest_unreadable(ErrorCode code, const fs::path& path, std::string_view why) {
    return EngineError(code, fmt::format("cannot read the bake manifest {}: {}", path.string(), why));
}

}  // namespace

std::string_view baked_kind_name(BakedKind kind) {
    return KIND_NAMES[static_cast<std::size_t>(kind)];
}
std::string_view baked_ending(BakedKind kind) {
    return KIND_ENDINGS[static_cast<std::size_t>(kind)];
}

BakeManifest BakeManifest::new_(std::vector<BakeEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BakeEntry& a, const BakeEntry& b) { return a.source < b.source; });
    return BakeManifest{BAKE_MANIFEST_FORMAT, std::move(entries)};
}

Result<BakeManifest> BakeManifest::load(const fs::path& bake_dir) {
    const fs::path path = bake_dir / BAKE_MANIFEST_FILE;
    auto text = read_whole_file(path, FileKind::BakeManifest);
    if (!text)
        return engine_core::fail(manifest_unreadable(ErrorCode::IO_READ_FAILED, path, text.error().message())
                                     .with_hint("run engine bake to produce one"));
    if (!engine_core::is_valid_utf8(*text))
        return engine_core::fail(
            manifest_unreadable(ErrorCode::IO_READ_FAILED, path, "the file is not UTF-8 text")
                .with_hint("run engine bake to produce one"));
    return parse(*text, path);
}

Result<BakeManifest> BakeManifest::parse(std::string_view text, const fs::path& path) {
    auto manifest = platform_ron::read_document<BakeManifest>(
        text, [](platform_ron::Reader& r) { return manifest_record().read(r); });
    if (!manifest)
        return engine_core::fail(
            manifest_unreadable(ErrorCode::BAKED_ASSET_CORRUPT, path, manifest.error().to_string()));
    if (manifest->format != BAKE_MANIFEST_FORMAT)
        return engine_core::fail(ErrorCode::BAKED_ASSET_CORRUPT,
                                 fmt::format("the manifest {} states format {}, this engine reads {}",
                                             path.string(), manifest->format, BAKE_MANIFEST_FORMAT));
    return std::move(*manifest);
}

const BakeEntry* BakeManifest::entry_for(std::string_view source) const {
    for (const BakeEntry& e : entries)
        if (e.source == source) return &e;
    return nullptr;
}

std::string BakeManifest::to_text() const {
    platform_ron::WriterSettings settings = platform_ron::pretty("\r\n", true);
    settings.recursion_limit = std::nullopt;
    platform_ron::Writer w(settings);
    manifest_record().write(w, *this);
    auto text = w.finish();
    // Every name written is one of the fixed identifiers above, and nesting is three deep.
    if (!text)
        engine_core::fault("the bake manifest writer refused its own records: " + text.error().message());
    text->push_back('\n');
    return std::move(*text);
}

Result<void> BakeManifest::save(const fs::path& bake_dir) const {
    if (auto done = engine_core::write_output_file(bake_dir, BAKE_MANIFEST_FILE, to_text()); !done)
        return engine_core::fail(
            ErrorCode::IO_WRITE_FAILED,
            fmt::format("cannot write {}: {}", done.error().path.string(), done.error().reason()));
    return {};
}

Result<std::uint64_t> file_checksum(const fs::path& path) {
    auto bytes = read_whole_file(path, FileKind::BakeSource);
    if (!bytes)
        return engine_core::fail(ErrorCode::IO_READ_FAILED,
                                 fmt::format("cannot read {}: {}", path.string(), bytes.error().message()));
    return content_checksum(*bytes);
}

std::string baked_name(std::string_view source, BakedKind kind) {
    std::string_view stem = source;
    const std::size_t dot = source.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && source[dot - 1] != '/') stem = source.substr(0, dot);
    return fmt::format("{}.{}", stem, baked_ending(kind));
}

std::string baked_relative_name(std::string_view source) {
    return baked_name(source, BakedKind::Terrain);
}

Result<fs::path> write_baked_file(const fs::path& out_dir, std::string_view baked_relative,
                                  std::span<const std::uint8_t> bytes) {
    ENGINE_TRY(checked_relative(baked_relative));
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot create {}: {}", out_dir.string(), ec.message()));
    const fs::path relative{std::string(baked_relative)};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto done = engine_core::write_output_file(out_dir, relative, text); !done)
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 fmt::format("cannot {} {}: {}", done.error().folder ? "create" : "write",
                                             done.error().path.string(), done.error().reason()));
    return out_dir / relative;
}

Result<BakeEntry> entry_after_bake(const fs::path& source_path, std::string_view source, std::string baked,
                                   BakedKind kind, std::span<const std::uint8_t> bytes) {
    const std::uint64_t source_sum = ENGINE_TRY(file_checksum(source_path));
    return BakeEntry{std::string(source), std::move(baked), kind, engine_core::to_hex64(source_sum),
                     engine_core::to_hex64(bytes_checksum(bytes))};
}

}  // namespace engine_assets
