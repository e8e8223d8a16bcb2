// The scanner of translation calls over any source text: calls or one LOCALE_PARSE_FAILED error,
// and never a read past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/cli/loc/extract.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto calls = engine_cli::loc::extract_calls(text);
    if (!calls && calls.error().code != engine_core::ErrorCode::LOCALE_PARSE_FAILED) std::abort();
    (void)engine_cli::loc::parse_string_literal(text);
    std::size_t pieces = 0;
    for (std::string_view piece : engine_cli::loc::split_top_level(text)) pieces += piece.size();
    if (pieces > text.size()) std::abort();
    return 0;
}
