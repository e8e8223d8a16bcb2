// Language files and the values written into them: parsing gives a sorted table or one error, and
// any value escaped and read back as a line of a language file is unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/locale.hpp"

using namespace engine_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto table = StringTable::from_text("de", text);
    if (table) {
        const auto& e = table->entries;
        if (!std::is_sorted(e.begin(), e.end())) std::abort();
        for (const auto& [key, value] : e)
            if (table->get(key) != std::string_view(value)) std::abort();
    } else if (table.error().code != ErrorCode::LOCALE_PARSE_FAILED) {
        std::abort();
    }

    // Lines are split at line feeds, so only values without one can be written as one line; the
    // escape writes every line feed as "\n".
    auto line = StringTable::from_text("en", "k = " + escape_value(text));
    if (!line || line->get("k") != text) std::abort();

    auto loc = Localization::new_({StringTable{"en", {{"k", std::string(text)}}}});
    if (!loc) std::abort();
    (void)loc->t_args("k", {{"a", "x"}, {"", "y"}});
    (void)unescape_value(text);
    return 0;
}
