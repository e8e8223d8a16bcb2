// Launcher settings texts: whatever the text, the settings read from it (the defaults on any
// fault) write back in the compact form and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = launcher::settings::Settings::from_ron(text);
    if (!(launcher::settings::Settings::from_ron(settings.to_ron()) == settings)) std::abort();
    return 0;
}
