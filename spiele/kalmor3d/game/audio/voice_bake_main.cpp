// kalmor_voice_bake: the build step that seals the spoken announcements. Each WAV made by the
// speech synthesiser is baked to a sealed sound named after its clip.
//
//     kalmor_voice_bake OUT_DIR NAME=WAV...

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/file_read.hpp"
#include "engine/assets/sound_bake.hpp"

// Returns 0 when every clip is baked, 2 for wrong arguments and 1 when reading, importing or
// writing fails. The first failure ends the run; sounds written before it stay in OUT_DIR.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kalmor_voice_bake OUT_DIR NAME=WAV...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Splits at the first '=', so the path may contain more of them but the name may not:
        // a=b=c.wav gives the name a and the path b=c.wav.
        const auto eq = arg.find('=');
        // Checked pair by pair inside the loop, so earlier pairs are already baked when a
        // malformed one turns up.
        if (eq == std::string_view::npos) {
            std::fprintf(stderr, "kalmor_voice_bake: %s is not NAME=WAV\n", argv[i]);
            return 2;
        }
        const std::string name(arg.substr(0, eq));
        const std::filesystem::path wav(arg.substr(eq + 1));
        const auto bytes = engine_assets::read_whole_file(wav, engine_assets::FileKind::BakeSource);
        if (!bytes) {
            std::fprintf(stderr, "kalmor_voice_bake: cannot read %s: %s\n", wav.c_str(),
                         bytes.error().message().c_str());
            return 1;
        }
        const std::vector<std::uint8_t> data(bytes->begin(), bytes->end());
        auto sound = engine_assets::import_wav(data, name);
        if (!sound) {
            std::fprintf(stderr, "kalmor_voice_bake: %s\n", sound.error().to_text().c_str());
            return 1;
        }
        const auto sealed = engine_assets::write_baked_sound(*sound);
        // The file name comes from NAME alone and not from the WAV's path: a=x/y.wav is written as
        // a.sound.
        if (auto written = engine_assets::write_baked_file(out, name + ".sound", sealed); !written) {
            std::fprintf(stderr, "kalmor_voice_bake: %s\n", written.error().to_text().c_str());
            return 1;
        }
    }
    return 0;
}
