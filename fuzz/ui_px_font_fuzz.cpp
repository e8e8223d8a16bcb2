// Per-size UI font files are read from bytes that may be damaged: whatever the bytes, the reader
// gives sheets of consistent size or one error naming the file, never taking more memory than
// the file holds, and every list it gives writes back to the same file. The input serves as a
// whole file and as a payload sealed here, so the record checks are reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/ui_px_font.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file) {
    auto sheets = read_ui_px_font(file, "fuzz.uifont");
    if (!sheets) {
        const auto& e = sheets.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT && e.code != ErrorCode::IMAGE_DECRYPT_FAILED)
            std::abort();
        if (e.asset != "fuzz.uifont") std::abort();
        return;
    }
    for (const UiPxSheet& s : *sheets) {
        if (s.image.pixels.size() != std::size_t{s.image.width} * s.image.height * 4) std::abort();
        if (s.cell_h != s.image.height / 32) std::abort();
    }
    const Bytes again = write_ui_px_font(*sheets);
    if (!std::equal(again.begin(), again.end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input);
    // The first byte picks the version, mostly the one the reader knows.
    const std::uint16_t version = size > 0 && data[0] == 0xff ? 2 : UI_PX_FONT_VERSION;
    check(write_sealed(UPX0, version, input));
    return 0;
}
