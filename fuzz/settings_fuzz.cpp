// Settings file texts: a text that reads writes back in the pretty form and reads again to the
// same settings, and the version probe agrees with the full read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/settings/file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto probe = engine_settings::schema_version_of(text);
    auto s = engine_settings::read_settings_text(text);
    if (!s) return 0;
    if (probe != s->schema_version) std::abort();
    auto written = engine_settings::settings_file_text(*s);
    if (!written) std::abort();
    auto again = engine_settings::read_settings_text(*written);
    if (!again || !(*again == *s)) std::abort();
    return 0;
}
