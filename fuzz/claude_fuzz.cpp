// What reaches an assistant turn from outside: the request body from the page, and each line the
// assistant program prints. The body reader never faults; a line that reads as JSON is written
// back compactly as the same value, and its tool calls are walked, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor/claude.hpp"
#include "engine/editor/event_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto request = engine_editor::claude::read_request(bytes); !request && request.error().empty())
        std::abort();
    if (auto value = engine_editor::claude::read_output_line(bytes)) {
        const std::string compact = engine_editor::claude::compact_json(*value);
        auto again = engine_editor::claude::read_output_line(compact);
        // Written again, the value read back is the same text.
        if (!again || engine_editor::claude::compact_json(*again) != compact) std::abort();
        std::vector<std::string> paths;
        engine_editor::claude::collect_edited_paths(*value, paths);
    }
    return 0;
}
