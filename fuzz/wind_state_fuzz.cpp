// A game's data files carry the wind as RON text: whatever the text, the reader gives a wind
// record or an error that says where the problem is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/render/3d/scene3d.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto wind = engine_render::wind_state_from_ron(text);
    if (!wind && !wind.error().span) std::abort();
    return 0;
}
