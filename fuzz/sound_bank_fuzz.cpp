// Content copies of "audio/sounds.ron" come from anyone who retunes the game: whatever the text,
// the bank is the copy or the built-in one, every list has an entry, and no recipe asks for more
// than the length cap, so building the samples never takes more memory than short sounds need.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spiele/kalmor3d/game/audio/sounds.hpp"

using namespace kalmor3d::game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SoundBank bank = SoundBank::from_text(text);
    if (!usable(bank)) std::abort();
    const auto parsed = parse_sound_bank(text);
    if (parsed && usable(*parsed) && !(*parsed == bank)) std::abort();
    if (parsed && !usable(*parsed) && !(bank == SoundBank::from_text(builtin_sounds_text()))) std::abort();
    for (const auto* list : {&bank.shot, &bank.explosion, &bank.hit})
        for (const SampleSpec& spec : *list)
            if (spec.build().samples.size() > static_cast<std::size_t>(MAX_SOUND_SECONDS * 44100.0f) + 1)
                std::abort();
    return 0;
}
