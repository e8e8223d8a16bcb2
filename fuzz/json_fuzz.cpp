// Any bytes as one JSON document: the reader gives a value or one error with its position, and
// a value's text written back compactly reads again to the same text, numbers included: a double
// reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

using namespace platform_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JsonReader reader(bytes);
    auto value = reader.read_value();
    if (value) {
        if (auto end = reader.finish(); !end) value = std::unexpected(std::move(end.error()));
    }
    if (!value) {
        if (value.error().message.empty() || !value.error().position) std::abort();
        return 0;
    }
    const std::string text = json_text(*value);
    auto back = parse_tree(text);
    if (!back || json_text(*back) != text) std::abort();
    return 0;
}
