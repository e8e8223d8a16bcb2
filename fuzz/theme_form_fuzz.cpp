// Theme forms as the editor's page posts them: reading never crashes, every refusal carries its
// message, and a form that converts reads back from its theme text to a form that converts to
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/editor/theme_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine_editor::preview;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto ron = theme_input_to_ron(bytes);
    if (!ron) {
        if (ron.error().rfind("keine Theme-Eingabe: ", 0) != 0 &&
            ron.error().rfind("die Theme-Farbe ", 0) != 0)
            std::abort();
        return 0;
    }
    auto form = theme_ron_to_input(*ron);
    if (!form) std::abort();
    auto again = theme_input_to_ron(*form);
    if (!again || *again != *ron) std::abort();
    return 0;
}
