// Player commands as JSON bytes from plug-ins and recording lines: whatever the bytes, the reader
// gives a command or one error, and every command it gives writes and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/sim/command_json.hpp"

using namespace engine_sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto command = command_from_json_bytes(bytes);
    if (command) {
        auto text = command_to_json(*command);
        if (text) {
            auto back = command_from_json_bytes(*text);
            if (!back || command_to_json(*back) != text) std::abort();
        }
    } else if (command.error().message.empty()) {
        std::abort();
    }

    // The same bytes as a recording line whose "command" key holds the command.
    JsonReader reader(bytes);
    auto record = reader.read_object([&](const std::string& key) -> engine_core::Result<void, JsonError> {
        if (key == "command") {
            ENGINE_TRY(read_command_json(reader));
            return {};
        }
        ENGINE_TRY(reader.read_value());
        return {};
    });
    if (!record && !record.error().position) std::abort();
    return 0;
}
