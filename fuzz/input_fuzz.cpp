// Recording lines and key-binding texts: never a crash, and what reads back writes and reads again
// to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/input/bindings_ron.hpp"
#include "engine/input/recording.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto record = engine_input::parse_input_record(text)) {
        auto line = engine_input::input_record_to_json(*record);
        // Only non-finite coordinates may refuse to be written.
        if (line) {
            auto again = engine_input::parse_input_record(*line);
            if (!again || !(*again == *record)) std::abort();
        }
    }
    if (auto map = engine_input::parse_action_map(text)) {
        auto again = engine_input::parse_action_map(engine_input::action_map_to_ron(*map));
        if (!again || !(*again == *map)) std::abort();
    }
    return 0;
}
