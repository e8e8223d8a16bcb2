// A bake folder's manifest.ron may be edited by hand: whatever the text, the reader gives a
// manifest or one BAKED_ASSET_CORRUPT error, and every manifest it gives writes a text that reads
// back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/assets/bake.hpp"

using namespace engine_assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = BakeManifest::parse(text, "fuzz.ron");
    if (!manifest) {
        if (manifest.error().code != engine_core::ErrorCode::BAKED_ASSET_CORRUPT) std::abort();
        return 0;
    }
    if (manifest->format != BAKE_MANIFEST_FORMAT) std::abort();
    const std::string written = manifest->to_text();
    auto back = BakeManifest::parse(written, "fuzz.ron");
    if (!back || !(*back == *manifest) || back->to_text() != written) std::abort();
    return 0;
}
