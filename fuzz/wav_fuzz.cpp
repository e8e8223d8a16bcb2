// WAV sources come from anyone who makes content: whatever the bytes, the import gives a sound
// the bake can seal or one refusal naming the asset, and never takes memory the file does not
// back. A sound it gives holds whole frames of one or two channels at a positive rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/sound_bake.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = import_wav(std::span(data, size), "fuzz.wav");
    if (!sound) {
        if (sound.error().code != ErrorCode::BAKE_REFUSED || sound.error().asset != "fuzz.wav") std::abort();
        return 0;
    }
    if (sound->channels != 1 && sound->channels != 2) std::abort();
    if (sound->sample_rate == 0 || sound->samples.size() % sound->channels != 0) std::abort();
    if (sound->samples.size() > size) std::abort();
    const auto again = read_baked_sound(write_baked_sound(*sound), "fuzz.sound");
    if (!again || *again != *sound) std::abort();
    return 0;
}
