// Terrain text maps are edited by hand: whatever the bytes, the reader gives a terrain or one error
// with a file and line, and every terrain it gives writes a canonical text that reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/assets/terrain.hpp"

using engine_assets::Terrain;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto terrain = Terrain::parse_text(bytes, "fuzz.txt");
    if (!terrain) {
        const auto& e = terrain.error();
        if (e.message.empty() || e.file != "fuzz.txt" || !e.line || *e.line == 0) std::abort();
        return 0;
    }
    const std::string text = terrain->to_text();
    auto back = Terrain::parse_text(text, "fuzz.txt");
    if (!back || !(*back == *terrain) || back->to_text() != text) std::abort();
    if (back->checksum() != terrain->checksum()) std::abort();
    if (terrain->reachable_tiles() > terrain->tile_count()) std::abort();
    return 0;
}
