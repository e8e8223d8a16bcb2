/*
 * Converts 64-bit values to and from a fixed 18-character hex text. Writing gives lower-case
 * digits and reading takes either case, so a value survives the round trip unchanged, while text
 * with capital digits comes back in lower case.
 */
#include "engine/core/checksum.hpp"

#include "engine/core/text.hpp"

namespace engine_core {

std::string to_hex64(std::uint64_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(18, '0');
    out[1] = 'x';
    // Fills from the right, lowest four bits first: 0x2f puts 'f' at index 17 and '2' at 16, then
    // writes zeros up to index 2.
    for (int i = 17; i >= 2; --i, value >>= 4) out[static_cast<std::size_t>(i)] = DIGITS[value & 0xf];
    return out;
}

Result<std::uint64_t> from_hex64(std::string_view text) {
    auto refuse = [&] {
        return fail(EngineError(ErrorCode::RECORD_PARSE_FAILED,
                                "expected 0x followed by exactly 16 hex digits, got " + quoted(text))
                        .with_hint("these values are written by engine play; do not shorten them by hand"));
    };
    // The size test comes first because a shorter view may have no text[0] or text[1]. It also
    // fixes the digit count at 16, so the shifts below fill the 64 bits exactly.
    if (text.size() != 18 || text[0] != '0' || text[1] != 'x') return refuse();
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < 18; ++i) {
        const char c = text[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return refuse();
        value = (value << 4) | digit;
    }
    return value;
}

Result<Checksum> Checksum::from_hex(std::string_view text) {
    auto value = ENGINE_TRY(from_hex64(text));
    return Checksum{value};
}

}  // namespace engine_core
