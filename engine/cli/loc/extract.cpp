/*
 * Finds CALL_NAME calls in C++ source text and reads key, tags, context, English and German text
 * from each. extract_calls replaces comments with spaces, scans for the name, finds the matching
 * parenthesis and hands the argument text to read_arguments, which cuts it with split_top_level
 * and decodes it with parse_string_literal. The scanners share literal_span to step over string
 * and character literals, so that commas, brackets and comment marks inside them count as plain
 * text. The first call that cannot be read ends the extraction with an error.
 */
#include "engine/cli/loc/extract.hpp"

#include <optional>

#include "engine/core/text.hpp"
#include "engine/core/unicode.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_core::Result;

std::unexpected<engine_core::EngineError> bad(std::string_view reason) {
    return engine_core::fail(ErrorCode::LOCALE_PARSE_FAILED,
                             "cannot read an " + std::string(CALL_NAME) + " call: " + std::string(reason));
}

bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that is_hex accepts; anything else would fall through to the last line and
// give a meaningless number. 'f' gives 5 + 10 = 15.
unsigned hex_value(char c) {
    if (is_digit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

bool is_space_byte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

// Unicode white space at both ends.
std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        std::size_t pos = 0;
        const auto c = engine_core::decode_utf8(s, pos);
        // Bytes that do not decode as UTF-8 end the trimming and stay in the text.
        if (!c || !engine_core::is_white_space(*c)) break;
        s.remove_prefix(pos);
    }
    while (!s.empty()) {
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the last character,
        // so a three-byte space is removed whole. The decoded character must end exactly at the
        // end of s.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        const auto c = engine_core::decode_utf8(s, pos);
        if (!c || pos != s.size() || !engine_core::is_white_space(*c)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// The length of the encoding prefix and `R` of a raw string starting at `pos`, or 0. A prefix
// counts only where no identifier runs into it.
std::size_t raw_prefix(std::string_view text, std::size_t pos) {
    // In nameR"x" the R belongs to the identifier, and the quote opens an ordinary string.
    if (pos > 0 && is_ident(text[pos - 1])) return 0;
    // The quote is matched but not counted: u8R" gives 3, so pos + 3 is the offset of the quote.
    for (std::string_view p : {"R\"", "u8R\"", "uR\"", "UR\"", "LR\""})
        if (text.substr(pos, p.size()) == p) return p.size() - 1;
    return 0;
}

// The delimiter of a raw string whose quote is at `quote`, and the offset of its "(".
std::optional<std::pair<std::string_view, std::size_t>> raw_delimiter(std::string_view text,
                                                                      std::size_t quote) {
    // A delimiter has at most 16 characters, so the parenthesis stands at quote + 17 at the
    // latest.
    for (std::size_t k = quote + 1; k < text.size() && k <= quote + 17; ++k) {
        const char c = text[k];
        if (c == '(') return std::pair(text.substr(quote + 1, k - quote - 1), k);
        if (c == ')' || c == '\\' || c == '"' || is_space_byte(c)) return std::nullopt;
    }
    return std::nullopt;
}

// Gives the offset after the closing quote, or the end of the text for an unclosed string.
// Skipping two bytes at a backslash keeps an escaped quote from ending the string.
std::size_t string_end(std::string_view text, std::size_t quote) {
    std::size_t i = quote + 1;
    while (i < text.size()) {
        if (text[i] == '\\') {
            i += 2;
        } else if (text[i] == '"') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return text.size();
}

// An apostrophe inside a number (1'000'000) separates digits; anywhere else it opens a
// character literal, which ends at the next unescaped apostrophe on the same line.
std::optional<std::size_t> char_end(std::string_view text, std::size_t q) {
    // Walks back to the start of the token the apostrophe stands in. In 1'000'000 that start is
    // the digit 1, so it is a separator; in u8'a' it is the letter u, so a literal opens.
    std::size_t s = q;
    while (s > 0 && (is_ident(text[s - 1]) || text[s - 1] == '\'' || text[s - 1] == '.')) --s;
    if (s < q && (is_digit(text[s]) || (text[s] == '.' && s + 1 < q && is_digit(text[s + 1]))))
        return std::nullopt;
    std::size_t i = q + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') return std::nullopt;
        if (c == '\\') {
            i += 2;
        } else if (c == '\'') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

// A comment-free copy in which each comment is one space. Block comments do not nest; a line
// comment ends at the first line feed that no backslash splices away.
std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Comment marks are looked for only at positions outside literals, since literals are
        // copied whole further down. The string "a//b" therefore keeps its slashes.
        if (text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            if (text[i + 1] == '/') {
                std::size_t j = i + 2;
                while (j < text.size() && text[j] != '\n') {
                    if (text[j] == '\\' && text.substr(j + 1, 1) == "\n") {
                        j += 2;
                    } else if (text[j] == '\\' && text.substr(j + 1, 2) == "\r\n") {
                        j += 3;
                    } else {
                        ++j;
                    }
                }
                // The line feed itself is left in the text, because is_definition needs it to find
                // the start of a line.
                i = j;
            } else {
                const std::size_t close = text.find("*/", i + 2);
                // A block comment that is never closed takes the rest of the text with it.
                i = close == std::string_view::npos ? text.size() : close + 2;
            }
            out.push_back(' ');
            continue;
        }
        const auto [literal, end] = literal_span(text, i);
        if (literal) {
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// `#define ENGINE_T(...)` names the call; it does not make one.
bool is_definition(std::string_view text, std::size_t pos) {
    // Looks at what stands between the start of the line and the name. "#  define" counts as a
    // definition, while "#define X" does not, as there the name is used in the body of another
    // macro.
    const std::size_t newline = text.rfind('\n', pos);
    const std::size_t line = newline == std::string_view::npos ? 0 : newline + 1;
    const std::string_view before = trim_white_space(text.substr(line, pos - line));
    return before.starts_with('#') && trim_white_space(before.substr(1)) == "define";
}

// Starts just after the opening quote and returns the offset just after the closing one. Decoded
// bytes are appended to out, so adjacent literals add up in the same string.
Result<std::size_t> quoted_value(std::string_view s, std::size_t i, std::string& out) {
    for (;;) {
        if (i >= s.size()) return bad("a string literal was never closed");
        const char c = s[i];
        if (c == '"') return i + 1;
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return bad("a string escape at end of input");
        const char e = s[i + 1];
        // Moves past the backslash and the escape character, so the cases below start reading at
        // what follows them.
        i += 2;
        switch (e) {
            case 'a':
                out.push_back('\a');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case '\n':
                break;  // a spliced line
            case '\r':
                // A backslash before CR LF splices the line like one before LF, so both bytes are
                // skipped.
                if (i < s.size() && s[i] == '\n') ++i;
                break;
            case 'x': {
                unsigned v = 0;
                std::size_t digits = 0;
                // Takes as many hex digits as follow. Once v is above 0xFF it stops growing, so a
                // long run cannot overflow: \x100 reaches 256 and is refused, while \x0041 gives
                // 65.
                for (; i < s.size() && is_hex(s[i]); ++i, ++digits)
                    v = v > 0xFF ? v : v * 16 + hex_value(s[i]);
                if (digits == 0) return bad("a \\x escape needs hex digits");
                if (v > 0xFF) return bad("a \\x escape is out of range");
                out.push_back(static_cast<char>(v));
                break;
            }
            case 'u':
            case 'U': {
                const std::size_t count = e == 'u' ? 4 : 8;
                std::uint32_t v = 0;
                for (std::size_t d = 0; d < count; ++d, ++i) {
                    if (i >= s.size() || !is_hex(s[i]))
                        return bad(e == 'u' ? "a \\u escape needs four hex digits"
                                            : "a \\U escape needs eight hex digits");
                    // Eight hex digits just fill the 32 bits of v, so this cannot overflow.
                    v = v * 16 + hex_value(s[i]);
                }
                // Surrogates and values above 0x10FFFF are no characters of their own and must not
                // reach append_utf8.
                if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
                    return bad("a \\u escape is not a scalar value");
                engine_core::append_utf8(out, static_cast<char32_t>(v));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned v = static_cast<unsigned>(e - '0');
                    // At most two more digits are taken after the first: \101 gives 65, and \400
                    // gives 256, which is refused.
                    for (int d = 0; d < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++d, ++i)
                        v = v * 8 + static_cast<unsigned>(s[i] - '0');
                    if (v > 0xFF) return bad("an octal escape is out of range");
                    out.push_back(static_cast<char>(v));
                } else {
                    // \\ \" \' \? and, as compilers do, any other character without its backslash.
                    out.push_back(e);
                }
        }
    }
}

// quote is the offset of the quote itself, not the one after it. The content is copied without
// decoding escapes.
Result<std::size_t> raw_value(std::string_view s, std::size_t quote, std::string& out) {
    const auto delimiter = raw_delimiter(s, quote);
    if (!delimiter) return bad("a raw string must open with a delimiter and a parenthesis");
    const auto& [d, open] = *delimiter;
    // With the delimiter x the string ends at )x" and a plain )" inside it remains text.
    const std::string closing = ")" + std::string(d) + "\"";
    const std::size_t close = s.find(closing, open + 1);
    if (close == std::string_view::npos) return bad("a raw string is not closed correctly");
    out.append(s.substr(open + 1, close - open - 1));
    return close + closing.size();
}

Result<Extracted> read_arguments(std::string_view args) {
    const std::vector<std::string_view> pieces = split_top_level(args);
    // The first piece is counted but not read further; the second has to be a string literal, the
    // key.
    if (pieces.size() < 2)
        return bad("an " + std::string(CALL_NAME) + " call needs a localization and a key");
    Extracted e;
    e.key = ENGINE_TRY(parse_string_literal(trim_white_space(pieces[1])));
    // The optionals separate a missing field from an empty one: a de field of "" is accepted, an
    // absent one is an error. If a field is given twice, the later value replaces the earlier.
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> context, en, de;
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        std::string_view piece = trim_white_space(pieces[i]);
        // Pieces that are not designated fields are passed over, including the empty piece after a
        // trailing comma.
        if (!piece.starts_with('.')) continue;
        piece = trim_white_space(piece.substr(1));
        std::size_t n = 0;
        while (n < piece.size() && is_ident(piece[n])) ++n;
        const std::string_view name = piece.substr(0, n);
        std::string_view rest = trim_white_space(piece.substr(n));
        if (!rest.starts_with('=') || rest.starts_with("==")) continue;
        const std::string_view value = trim_white_space(rest.substr(1));
        if (name == "tags") {
            if (value.size() < 2 || !value.starts_with('{') || !value.ends_with('}'))
                return bad("the tags field must be a { ... } list");
            std::vector<std::string> list;
            for (std::string_view item : split_top_level(value.substr(1, value.size() - 2))) {
                item = trim_white_space(item);
                // Empty items are skipped, so {} gives a present but empty list and {"ui",} gives
                // one tag.
                if (!item.empty()) list.push_back(ENGINE_TRY(parse_string_literal(item)));
            }
            tags = std::move(list);
        } else if (name == "context") {
            context = ENGINE_TRY(parse_string_literal(value));
        } else if (name == "en") {
            en = ENGINE_TRY(parse_string_literal(value));
        } else if (name == "de") {
            de = ENGINE_TRY(parse_string_literal(value));
        }
    }
    const std::string call = "an " + std::string(CALL_NAME) + " call is missing its ";
    // Checked in a fixed order, so a call lacking several fields is reported for the first of
    // them.
    if (!tags) return bad(call + "tags field");
    if (!context) return bad(call + "context field");
    if (!en) return bad(call + "en field");
    if (!de) return bad(call + "de field");
    e.tags = std::move(*tags);
    e.context = std::move(*context);
    e.en = std::move(*en);
    e.de = std::move(*de);
    return e;
}

}  // namespace

// Returns true and the offset after the literal if one begins at pos, else false and pos. pos must
// lie inside the text and outside any literal, so callers scan from left to right and jump to the
// returned end; started at a closing quote, it would take that for an opening one.
std::pair<bool, std::size_t> literal_span(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (c == '"') return {true, string_end(text, pos)};
    if (c == '\'') {
        const auto end = char_end(text, pos);
        return {end.has_value(), end.value_or(pos)};
    }
    if (const std::size_t prefix = raw_prefix(text, pos); prefix > 0) {
        const std::size_t quote = pos + prefix;
        const auto delimiter = raw_delimiter(text, quote);
        // The caller then moves on by one byte, and the quote is read as the start of an ordinary
        // string.
        if (!delimiter) return {false, pos};
        const std::string closing = ")" + std::string(delimiter->first) + "\"";
        const std::size_t close = text.find(closing, delimiter->second + 1);
        return {true, close == std::string_view::npos ? text.size() : close + closing.size()};
    }
    return {false, pos};
}

// Cuts at commas outside brackets and literals: loc, "a,b", f(x, y) gives three pieces. The pieces
// are views into text, untrimmed, and must not outlive it.
std::vector<std::string_view> split_top_level(std::string_view text) {
    std::vector<std::string_view> pieces;
    long depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const auto [literal, end] = literal_span(text, i); literal) {
            i = end;
            continue;
        }
        const char c = text[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // The rest is added even if empty, so the result has at least one piece, and a trailing comma
    // leaves an empty last one.
    pieces.push_back(text.substr(start));
    return pieces;
}

// Decodes one or more adjacent literals into one string, as the language joins them: "ab" R"(c)"
// gives abc.
Result<std::string> parse_string_literal(std::string_view text) {
    const std::string_view s = trim_white_space(text);
    if (s.empty()) return bad("expected a string literal");
    std::string out;
    std::size_t pos = 0;
    bool first = true;
    while (pos < s.size()) {
        // Both readers get pos + 1, but for a plain string that is the first content byte and for
        // a raw string it is the quote after the R.
        if (s[pos] == '"') {
            pos = ENGINE_TRY(quoted_value(s, pos + 1, out));
        } else if (s.substr(pos, 2) == "R\"") {
            pos = ENGINE_TRY(raw_value(s, pos + 1, out));
        } else {
            return bad(first ? "expected a string literal" : "trailing characters after a string literal");
        }
        first = false;
        // Skips white space between adjacent literals. s is already trimmed at its end, so only
        // the front of the rest gets shorter, and the difference in size is the next offset.
        pos = s.size() - trim_white_space(s.substr(pos)).size();
    }
    // Checked on the joined result, since \x escapes may build one character from several bytes,
    // as \xC3 and \xA9 do together.
    if (!engine_core::is_valid_utf8(out)) return bad("a string literal is not valid UTF-8");
    return out;
}

Result<std::vector<Extracted>> extract_calls(std::string_view source) {
    const std::string text = without_comments(source);
    std::vector<Extracted> calls;
    std::size_t p = 0;
    while (p < text.size()) {
        if (const auto [literal, end] = literal_span(text, p); literal) {
            p = end;
            continue;
        }
        // The byte before rules out longer names that end in CALL_NAME; names that merely begin
        // with it fail the parenthesis test below.
        if (text.compare(p, CALL_NAME.size(), CALL_NAME) == 0 && (p == 0 || !is_ident(text[p - 1]))) {
            std::size_t q = p + CALL_NAME.size();
            while (q < text.size() && is_space_byte(text[q]) && text[q] != '\v') ++q;
            if (q < text.size() && text[q] == '(' && !is_definition(text, p)) {
                // Counts round brackets only, stepping over literals, so a ")" inside a string
                // does not end the call.
                int depth = 1;
                std::size_t r = q + 1;
                for (;;) {
                    if (r >= text.size())
                        return bad("an " + std::string(CALL_NAME) + " call has no closing parenthesis");
                    if (const auto [lit, lit_end] = literal_span(text, r); lit) {
                        r = lit_end;
                        continue;
                    }
                    if (text[r] == '(') ++depth;
                    if (text[r] == ')' && --depth == 0) break;
                    ++r;
                }
                // q is the opening and r the closing parenthesis, so the view holds exactly what
                // is between them.
                calls.push_back(ENGINE_TRY(read_arguments(std::string_view(text).substr(q + 1, r - q - 1))));
                // Scanning resumes after the whole call, so its arguments are not searched for
                // further calls.
                p = r + 1;
                continue;
            }
        }
        ++p;
    }
    return calls;
}

}  // namespace engine_cli::loc
