/*
 * Bounds each whole-file read by the limit of its kind and words a failure with that same limit.
 * limit_of is the one table behind both, so the number in a message cannot differ from the one
 * applied.
 */
#include "engine/assets/file_read.hpp"

#include "engine/core/file_read.hpp"

namespace engine_assets {
namespace {

constexpr std::size_t MIB = 1024 * 1024;

struct KindLimit {
    std::size_t bytes;
    const char* what;  // "larger than the 16 MiB {what} may hold"
};

// BakeSource leaves the switch for the return at the end. There is no default case, so compilers
// that warn about unhandled enumerators point out a new kind.
KindLimit limit_of(FileKind kind) {
    switch (kind) {
        case FileKind::Scene:
            return {16 * MIB, "a scene"};
        case FileKind::TextMap:
            return {64 * MIB, "a text map"};
        case FileKind::BakeManifest:
            return {64 * MIB, "a bake manifest"};
        case FileKind::Model:
            return {256 * MIB, "a GLB model"};
        case FileKind::Baked:
            return {256 * MIB, "a baked file"};
        case FileKind::BakeSource:
            break;
    }
    return {256 * MIB, "a source file"};
}

}  // namespace

std::size_t size_limit(FileKind kind) {
    return limit_of(kind).bytes;
}

std::string ReadFailure::message() const {
    const KindLimit limit = limit_of(kind);
    return engine_core::read_error_text(error, limit.bytes, limit.what);
}

engine_core::Result<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                              FileKind kind) {
    auto bytes = engine_core::read_file(path, size_limit(kind));
    // The kind travels with the error code, since message() needs it to look the limit up again.
    if (!bytes) return std::unexpected(ReadFailure{bytes.error(), kind});
    return std::move(*bytes);
}

}  // namespace engine_assets
