// Cheat service arguments come from whoever calls the service (a button's text, the editor, a
// script): whatever the bytes, the parse gives the asked number of values, which read back the
// same, or one of its worded refusals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/cheat/services.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = data[0] % 4;
    const std::span<const std::uint8_t> args(data + 1, size - 1);
    const auto values = cheatbox::parse_ints(args, count);
    if (values) {
        if (values->size() != count) std::abort();
        std::string again;
        for (const std::uint32_t v : *values) again += std::to_string(v) + " ";
        const auto reread = cheatbox::parse_ints(
            std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()), count);
        if (!reread || *reread != *values) std::abort();
    } else {
        const std::string& why = values.error().message;
        if (why != "arguments are not valid UTF-8" && !why.starts_with("expected ") &&
            !why.ends_with("' is not a non-negative whole number"))
            std::abort();
    }
    const auto pair = cheatbox::parse_value_and_target(args);
    if (pair && (pair->value >= (1u << 24) || pair->target >= 256)) std::abort();
    return 0;
}
