// The area registry `bereiche.ron`: any text gives areas sorted by name without a repeated one,
// or one LOCALE_PARSE_FAILED error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/cli/loc/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto areas = engine_cli::loc::parse_registry(text, "bereiche.ron");
    if (!areas) {
        if (areas.error().code != engine_core::ErrorCode::LOCALE_PARSE_FAILED) std::abort();
        return 0;
    }
    for (std::size_t i = 1; i < areas->size(); ++i)
        if (!((*areas)[i - 1].name < (*areas)[i].name)) std::abort();
    (void)engine_cli::loc::resolve_src("project/lokalisierung",
                                       areas->empty() ? engine_cli::loc::Area{} : areas->front());
    return 0;
}
