// Baked sounds are read by the running game from packs: whatever the bytes, the reader gives a
// sound or one error, without allocating more than the file holds, and every sound it gives
// writes back to the same file. The input serves as a whole file and as a payload sealed here,
// so the body checks are reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/sound_bake.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file) {
    auto sound = read_baked_sound(file, "fuzz.sound");
    if (!sound) {
        const auto& e = sound.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT && e.code != ErrorCode::ASSET_DECRYPT_FAILED)
            std::abort();
        if (e.asset != "fuzz.sound") std::abort();
        return;
    }
    if (sound->samples.size() * 2 > file.size()) std::abort();
    const Bytes again = write_baked_sound(*sound);
    if (!std::equal(again.begin(), again.end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input);
    // The first byte picks the version, mostly the one the reader knows.
    const std::uint16_t version = size > 0 && data[0] == 0xff ? 2 : BAKED_SOUND_VERSION;
    check(write_sealed(SND0, version, input));
    return 0;
}
