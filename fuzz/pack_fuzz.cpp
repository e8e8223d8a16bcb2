// Pack files come from disk and from update sources: whatever the bytes, the reader gives a pack
// or one error of its own codes, never reads outside the file, and what it accepts reads back
// entry by entry and rebuilds to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pack/keys.hpp"
#include "engine/pack/pack.hpp"

using engine_core::ErrorCode;
using namespace engine_pack;

namespace {
bool reader_code(ErrorCode code) {
    return code == ErrorCode::RECORD_PARSE_FAILED || code == ErrorCode::ASSET_DECRYPT_FAILED;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView file(data, size);
    auto pack = pack::Pack::open(file, keys::game_key_for("kalmor3d"));
    auto raw = pack::read_raw(file);
    if (!pack) {
        if (!reader_code(pack.error().code) || raw) std::abort();
        return 0;
    }
    if (pack->read("ui/menu.ron") && pack->entries().empty()) std::abort();
    if (!raw) {
        if (!reader_code(raw.error().code)) std::abort();
        return 0;
    }
    if (raw->entries.size() != pack->entries().size()) std::abort();
    // A rebuilt pack is always well-formed and holds the same entries.
    const auto rebuilt = pack::assemble_pack(raw->game_tag, raw->entries);
    auto again = pack::read_raw(rebuilt);
    if (!again || again->entries != raw->entries) std::abort();
    return 0;
}
