// Player commands in playthrough scripts: whatever the RON text, the command reader gives a
// command or one positioned error, and a command it gives survives the JSON form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/sim/command_json.hpp"
#include "engine/sim/command_ron.hpp"

using namespace engine_sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform_ron::Options options;
    options.recursion_limit = 128;

    auto command = platform_ron::read_document<Command>(
        text, [](platform_ron::Reader& r) { return read_command_ron(r, "InputStep"); }, options);
    if (command) {
        if (auto json = command_to_json(*command)) {
            auto back = command_from_json_bytes(*json);
            if (!back || command_to_json(*back) != json) std::abort();
        }
    } else if (!command.error().span || command.error().message().empty()) {
        std::abort();
    }

    // The same text as the value of a field, read from its colon.
    auto field = platform_ron::read_document<Command>(
        text, [](platform_ron::Reader& r) { return read_command_field(r, "Befehl"); }, options);
    if (!field && !field.error().span) std::abort();
    return 0;
}
