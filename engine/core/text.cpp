/*
 * Encodes, checks and escapes UTF-8 text for messages and JSON. Most of it rests on `decode_utf8`,
 * which reads one character and moves the caller's position, by a single byte when the input is
 * bad. Loops over a text therefore always move forward, and each caller decides what a bad byte
 * becomes: a refusal, a replacement character or a hex escape. The `append_` functions add to the
 * caller's string and leave what it already holds.
 */
#include "engine/core/text.hpp"

#include <cstdint>
#include <cstring>

#include "engine/core/unicode.hpp"

namespace engine_core {
namespace {

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

// Digits come out lowest first, so they are buffered and written backwards; eight are enough for
// 32 bits. The loop runs at least once, so 0 gives "0".
void append_hex(std::string& out, std::uint32_t v) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = HEX[v & 0xf];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out += buf[--n];
}

// Keeps the leading zero, unlike `append_hex`: 7 gives "07".
void append_hex_byte(std::string& out, unsigned char b) {
    out += HEX[b >> 4];
    out += HEX[b & 0xf];
}

// `pos` must be inside the text, as the first byte is read unchecked. On failure only that byte is
// skipped, so a valid character right after it is still found.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    char32_t cp;
    // Smallest code point that needs this length; anything below it was encoded with too many
    // bytes.
    char32_t min;
    if ((b0 & 0xe0) == 0xc0) {
        len = 2, cp = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        len = 3, cp = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xf8 up, starts no character.
        ++pos;
        return std::nullopt;
    }
    if (pos + len > text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xc0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    // Refuses overlong forms, values past the Unicode range and surrogates: C0 80 decodes to 0,
    // below its minimum of 0x80, and ED A0 80 to 0xd800.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++pos;
        return std::nullopt;
    }
    pos += len;
    return cp;
}

// Does not check `c`; the caller passes a valid code point. U+00E4 becomes C3 A4: the top bits go
// into the lead byte and six bits into each following one.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Plain ASCII, most of every text read, eight bytes at a time.
        if (pos + 8 <= text.size()) {
            std::uint64_t word;
            // Copied because the position need not be aligned for a 64-bit read.
            std::memcpy(&word, text.data() + pos, 8);
            // A set top bit in any of the eight bytes means non-ASCII. Then one character is
            // decoded below and the fast path is tried again from there.
            if ((word & 0x8080808080808080u) == 0) {
                pos += 8;
                continue;
            }
        }
        if (!decode_utf8(text, pos)) return false;
    }
    return true;
}

// Each bad byte gets its own U+FFFD, so a text cut off after E2 82 ends in two of them. The result
// can outgrow the reserved size, since one byte becomes three.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (decode_utf8(bytes, pos))
            out.append(bytes.substr(start, pos - start));
        else
            out += "\xEF\xBF\xBD";
    }
    return out;
}

// Strips ASCII white space only; a no-break space stays. The result is a view into the caller's
// text.
std::string_view trim_space(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> c = decode_utf8(text, pos);
        if (!c) {
            out += "\\x";
            const auto b = static_cast<unsigned char>(text[start]);
            append_hex_byte(out, b);
            continue;
        }
        // `continue` goes on with the outer loop, so an escaped character skips the printable
        // check after the switch.
        switch (*c) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\0':
                out += "\\0";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            default:
                break;
        }
        // A combining mark is escaped even if printable, as it would otherwise merge with the
        // character or quote before it.
        if (is_printable(*c) && !is_grapheme_extend(*c)) {
            out.append(text.substr(start, pos - start));
        } else {
            out += "\\u{";
            append_hex(out, *c);
            out += '}';
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

// Bad bytes become U+FFFD, so the output is valid UTF-8 whatever comes in.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b >= 0x80) {
            const std::size_t start = pos;
            if (decode_utf8(text, pos))
                out.append(text.substr(start, pos - start));
            else
                out += "\xef\xbf\xbd";
            continue;
        }
        // Only ASCII gets here; for other bytes `decode_utf8` has already moved `pos`.
        ++pos;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    append_hex_byte(out, b);
                } else {
                    out += static_cast<char>(b);
                }
        }
    }
    out += '"';
}

std::string json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

}  // namespace engine_core
