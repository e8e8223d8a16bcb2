#pragma once
// Whole-file reads and atomic writes of packs, containers and manifests.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/pack/blake3.hpp"
#include "engine/pack/error.hpp"

namespace engine_pack {

// The file's bytes. A file that does not exist fails with ENTITY_NOT_FOUND, every other failure
// with IO_READ_FAILED; both say "cannot read {path}: {reason}".
PackResult<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// Replaces the file's content atomically (temporary file, flush, rename): a reader sees the old
// file or the new one, never a torn pack. IO_WRITE_FAILED, "cannot write {path}: {reason}".
PackResult<void> write_file(const std::filesystem::path& path, ByteView bytes);

}  // namespace engine_pack
