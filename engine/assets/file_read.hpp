#pragma once
// Whole-file reads of the files the asset readers take in one piece, each kind with a bound on its
// size. Only a regular file is read, and it is opened without waiting, so a FIFO or a device given
// as a scene, map or model is refused at once instead of holding the program or filling its memory.
//
//     auto text = read_whole_file(path, FileKind::Scene);
//     if (!text) return fail(..., fmt::format("cannot read scene {}: {}", path, text.error().message()));

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/error.hpp"

namespace engine_assets {

// What a file is read as; each kind has its own limit (`size_limit`).
enum class FileKind : std::uint8_t {
    Scene,         // a scene's RON text
    TextMap,       // a terrain text map
    BakeManifest,  // the bake's manifest.ron
    Model,         // a GLB model
    Baked,         // a baked file (terrain, model, sound, image)
    BakeSource,    // a source of the bake or of a build step (WAV, font, any file checksummed)
};

// The most bytes a file of the kind may hold: far above any real content, low enough that a
// wrong path costs little.
std::size_t size_limit(FileKind kind);

// Why a whole-file read failed; `message` words it for the reader's own message.
struct ReadFailure {
    std::error_code error;  // EINVAL for what is no regular file, EFBIG above the kind's limit
    FileKind kind = FileKind::Scene;

    // "not a regular file", "larger than the 16 MiB a scene may hold", or the system's text
    // ("No such file or directory", "Is a directory").
    std::string message() const;
};

engine_core::Result<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path,
                                                              FileKind kind);

}  // namespace engine_assets
