// Release manifests arrive from update sources: whatever the text, the reader gives a manifest
// or its one parse error; a manifest read writes a canonical text that reads back to the same
// manifest and the same text, and verification never passes without a valid signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/pack/manifest.hpp"

using engine_core::ErrorCode;
using namespace engine_pack::manifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto m = Manifest::from_ron(text);
    if (!m) {
        if (m.error().code != ErrorCode::RECORD_PARSE_FAILED ||
            !m.error().message.starts_with("manifest.ron is not valid: "))
            std::abort();
        return 0;
    }
    auto canonical = m->to_ron();
    if (!canonical) std::abort();
    auto back = Manifest::from_ron(*canonical);
    if (!back || !(*back == *m) || back->to_ron() != canonical) std::abort();
    // The key of RFC 8032's first test: no fuzzed text carries its signature.
    if (verify_manifest_keyed(*m, "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
                              SignatureRule::Required))
        std::abort();
    if (m->background_png) (void)base64_decode(*m->background_png);
    return 0;
}
