/*
 * Implements a pull parser for JSON: the caller opens an object or array, asks for the next key or
 * element, and reads one value before asking again. The read position is shared by all methods and
 * moves only forward. `first_` has one entry per open level, telling whether a comma is due, and
 * `allowance_` limits how deep levels may nest. `read_value` builds a whole tree out of the same
 * steps that callers use singly. Failures come back as errors with a line and column, while asking
 * for a key or element with no level open is a fault.
 */
#include "platform/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace platform_json {
namespace {

// Stops an absurdly long exponent from overflowing: growth ends once the value reaches the cap, so
// it stays below ten times the cap, which fits in 64 bits.
constexpr std::int64_t EXPONENT_CAP = 1'000'000'000'000'000;  // far past any value's range

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for anything that is not a hex digit; both letter cases are accepted.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string JsonError::to_text() const {
    if (!position) return message;
    return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

// Turns the text of one number into an unsigned, signed or floating value. It checks less than
// `read_number` does: `007` gives 7 here, while the reader refuses the leading zero. Its errors
// carry no position, since it knows nothing of the surrounding text.
Result<TextValue, JsonError> json_number_value(std::string_view text) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::string_view int_digits = text.substr(int_start, i - int_start);
    std::string_view frac_digits;
    bool has_fraction = false;
    if (i < text.size() && text[i] == '.') {
        has_fraction = true;
        const std::size_t start = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        frac_digits = text.substr(start, i - start);
    }
    bool has_exponent = false;
    std::int64_t written_exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        has_exponent = true;
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        // Digits past the cap are still consumed, so the check below that the whole text was used
        // holds for them too.
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (written_exponent < EXPONENT_CAP) written_exponent = written_exponent * 10 + (text[i] - '0');
        if (exp_negative) written_exponent = -written_exponent;
    }
    // At least one digit must stand before the point, and one after it if there is a point, so
    // `.5`, `1.` and a lone `-` are refused.
    if (int_digits.empty() || i != text.size() || (has_fraction && frac_digits.empty()))
        return std::unexpected(JsonError{"invalid number", std::nullopt});

    // Only plain digits become integers; `1.0` and `1e2` are floating values even though they are
    // whole. Integers that do not fit, such as 18446744073709551616, fall through to the floating
    // path instead of failing.
    if (!has_fraction && !has_exponent) {
        std::uint64_t v = 0;
        const char* end = int_digits.data() + int_digits.size();
        if (std::from_chars(int_digits.data(), end, v).ec == std::errc{}) {
            if (!negative) return TextValue::of_unsigned(v);
            // Zero is left out so that `-0` becomes the floating value -0.0 and keeps its sign. A
            // magnitude of 2^63 fits only as the minimum, and negating it after the cast would
            // overflow, so it is picked by name.
            if (v != 0 && v <= (std::uint64_t{1} << 63))
                return TextValue::of_signed(v == (std::uint64_t{1} << 63)
                                                ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(v));
        }
    }

    // Correctly rounded, so that the shortest text of a double reads back as that double.
    double f = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), f).ec == std::errc::result_out_of_range) {
        // Only beyond the doubles' range: too large fails, too small is zero. The decimal exponent
        // of the first significant digit tells which.
        std::int64_t lead = static_cast<std::int64_t>(int_digits.size());
        // `lead` places the first significant digit: the value is 0.d... times ten to the `lead`.
        // `1e400` has lead 1, and 1 + 400 is above zero, so it is too large. `0.001e-400` has lead
        // -2, and -2 - 400 is below zero, so it becomes zero. Some digit is not zero here, because
        // a plain zero is never out of range.
        if (const std::size_t p = int_digits.find_first_not_of('0'); p != std::string_view::npos)
            lead -= static_cast<std::int64_t>(p);
        else
            lead = -static_cast<std::int64_t>(frac_digits.find_first_not_of('0'));
        if (lead + written_exponent > 0)
            return std::unexpected(JsonError{"number out of range", std::nullopt});
        // The sign survives underflow: `-1e-400` gives -0.0.
        f = negative ? -0.0 : 0.0;
    }
    return TextValue::of_f64(f);
}

// --- JsonReader -------------------------------------------------------------------------------

JsonReader::JsonReader(std::string_view text, std::uint32_t allowance)
    : text_(text), allowance_(std::min(allowance, MAX_ALLOWANCE)) {}

// Skips blanks for good but does not take the character it returns. A position asked for
// afterwards therefore counts the skipped blanks, and number and string parsing must not use it
// between characters.
std::optional<char> JsonReader::peek() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
}

namespace {
// Counts from the start of the text on each call, so nothing has to track lines while parsing. The
// column is the number of bytes taken since the last newline: with 6 bytes of "abc\nde" taken, the
// line starts at 4 and the column is 2. Right after a newline it is 0.
JsonPosition position_of(std::string_view text, std::size_t consumed) {
    JsonPosition p;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            line_start = i + 1;
        }
    }
    p.column = consumed - line_start;
    return p;
}
}  // namespace

JsonPosition JsonReader::position() const {
    return position_of(text_, pos_);
}
// Counts the character standing next as if it were taken, for errors that blame a character not
// yet consumed. At the end of the text there is none, so empty input gives column 0.
JsonPosition JsonReader::peek_position() const {
    return position_of(text_, pos_ < text_.size() ? pos_ + 1 : text_.size());
}

// A position already set is kept, so an error from a nested value still points at the inner place
// after passing through outer readers.
JsonError JsonReader::locate(JsonError e) const {
    if (!e.position) e.position = position();
    return e;
}

// Places an error raised after a member's value. If the closing brace comes next it is taken and
// the level closed first, so in `{"v":1  }` the error lands on column 9, the brace. Before a comma
// only blanks are skipped. An error that has a position returns at once and leaves the reader
// untouched.
JsonError JsonReader::fail_in_object(JsonError e) {
    if (e.position) return e;
    if (peek() == '}') {
        advance();
        if (!first_.empty()) first_.pop_back();
        close_level();
    }
    return locate(std::move(e));
}

Result<void, JsonError> JsonReader::begin_object() {
    if (peek() != '{') return std::unexpected(peek_error("expected value"));
    // Refusing at 1 means an allowance of 3 lets two levels nest. This is also what bounds the
    // recursion in `read_value`. The check comes before anything is taken or pushed, so a refusal
    // leaves the state as it was.
    if (allowance_ <= 1) return std::unexpected(peek_error("recursion limit exceeded"));
    --allowance_;
    advance();
    first_.push_back(true);
    return {};
}

// Draws on the same allowance and stack as objects, so mixed nesting counts together.
Result<void, JsonError> JsonReader::begin_array() {
    if (peek() != '[') return std::unexpected(peek_error("expected value"));
    if (allowance_ <= 1) return std::unexpected(peek_error("recursion limit exceeded"));
    --allowance_;
    advance();
    first_.push_back(true);
    return {};
}

// Reads a key but leaves the colon, so that a caller can refuse the key with the position still at
// its closing quote. An empty optional means the brace was taken and the level is closed. After a
// key, `expect_colon` must run before the value is read.
Result<std::optional<std::string>, JsonError> JsonReader::next_key_before_colon() {
    if (first_.empty()) engine_core::fault("JsonReader::next_key called outside an object");
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*b == '}') {
        advance();
        first_.pop_back();
        close_level();
        return std::optional<std::string>();
    }
    // A comma counts only after an earlier member. In `{,` it is not taken here and fails below as
    // a key that is not a string.
    if (*b == ',' && !first_.back()) {
        advance();
        b = peek();
        if (!b) return std::unexpected(peek_error("EOF while parsing a value"));
        if (*b == '}') return std::unexpected(peek_error("trailing comma"));
    } else if (!first_.back()) {
        return std::unexpected(peek_error("expected `,` or `}`"));
    }
    first_.back() = false;
    if (*b != '"') return std::unexpected(peek_error("key must be a string"));
    return std::optional<std::string>(ENGINE_TRY(read_string_token()));
}

Result<void, JsonError> JsonReader::expect_colon() {
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*b != ':') return std::unexpected(peek_error("expected `:`"));
    advance();
    return {};
}

Result<std::optional<std::string>, JsonError> JsonReader::next_key() {
    auto key = next_key_before_colon();
    // Both an error and the end of the object go straight back, since no colon follows either.
    if (!key || !*key) return key;
    ENGINE_TRY(expect_colon());
    return key;
}

// True means an element should follow and the reader stands before it; the caller must read
// exactly that one value before calling again. In `[1,,2]` the second comma is not noticed here
// but fails as a missing value when the element is read. False means the bracket was taken and the
// level is closed.
Result<bool, JsonError> JsonReader::next_element() {
    if (first_.empty()) engine_core::fault("JsonReader::next_element called outside an array");
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing a list"));
    if (*b == ']') {
        advance();
        first_.pop_back();
        close_level();
        return false;
    }
    if (*b == ',' && !first_.back()) {
        advance();
        b = peek();
        if (!b) return std::unexpected(peek_error("EOF while parsing a value"));
        if (*b == ']') return std::unexpected(peek_error("trailing comma"));
    } else if (!first_.back()) {
        return std::unexpected(peek_error("expected `,` or `]`"));
    }
    first_.back() = false;
    return true;
}

// Only blanks may remain. It looks at the text alone, not at whether levels are still open.
Result<void, JsonError> JsonReader::finish() {
    if (peek()) return std::unexpected(peek_error("trailing characters"));
    return {};
}

// Calls itself once per nesting level. Repeated keys are not checked here; entries are handed on
// in text order.
Result<TextValue, JsonError> JsonReader::read_value() {
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing a value"));
    if (*b == '{') {
        ENGINE_TRY(begin_object());
        TextValue map = TextValue::of_map();
        for (;;) {
            std::optional<std::string> key = ENGINE_TRY(next_key());
            if (!key) return map;
            TextValue value = ENGINE_TRY(read_value());
            map.add_entry(TextValue::of_text(std::move(*key)), std::move(value));
        }
    }
    if (*b == '[') {
        ENGINE_TRY(begin_array());
        TextValue seq = TextValue::of_seq();
        while (ENGINE_TRY(next_element())) seq.push(ENGINE_TRY(read_value()));
        return seq;
    }
    return read_scalar();
}

// The first character alone chooses the parser. An opening brace or bracket is an error here, so
// callers that accept those must look for them first.
Result<TextValue, JsonError> JsonReader::read_scalar() {
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing a value"));
    if (*b == '"') {
        return TextValue::of_text(ENGINE_TRY(read_string_token()));
    }
    if (*b == '-' || is_digit(*b)) return read_number();
    if (*b == 't' || *b == 'f' || *b == 'n') return read_literal();
    return std::unexpected(peek_error("expected value"));
}

Result<std::string, JsonError> JsonReader::read_string() {
    auto b = peek();
    if (!b) return std::unexpected(peek_error("EOF while parsing a value"));
    if (*b != '"') return std::unexpected(peek_error("expected value"));
    return read_string_token();
}

// Expects the reader to stand on `t`, `f` or `n`. A wrong letter is taken before it is refused, so
// `nul}` fails on the brace. What follows a full word is not examined: in `truex` the `x` is left
// for the next call to refuse.
Result<TextValue, JsonError> JsonReader::read_literal() {
    const char first = text_[pos_];
    const std::string_view word = first == 't' ? "true" : first == 'f' ? "false" : "null";
    advance();
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
        const char c = text_[pos_];
        advance();
        if (c != word[i]) return std::unexpected(error("expected ident"));
    }
    if (first == 'n') return TextValue::of_unit();
    return TextValue::of_bool(first == 't');
}

// Checks the JSON grammar character by character, then hands the exact slice to
// `json_number_value`. It looks at characters through `at` and not `peek`, because a blank ends a
// number.
Result<TextValue, JsonError> JsonReader::read_number() {
    const std::size_t start = pos_;
    const auto at = [&](std::size_t i) -> std::optional<char> {
        if (i < text_.size()) return text_[i];
        return std::nullopt;
    };
    if (text_[pos_] == '-') advance();
    // Integer part: 0 or a digit 1..9 and more digits.
    auto c = at(pos_);
    if (!c) return std::unexpected(error("EOF while parsing a value"));
    advance();
    // A zero must stand alone before the point or exponent: `0.5` passes, `01` does not.
    if (*c == '0') {
        if (auto n = at(pos_); n && is_digit(*n)) return std::unexpected(peek_error("invalid number"));
    } else if (is_digit(*c)) {
        while (at(pos_) && is_digit(*at(pos_))) advance();
    } else {
        // The bad character was already taken above, so this uses `error`, whereas the checks that
        // only looked ahead use `peek_error`.
        return std::unexpected(error("invalid number"));
    }
    if (at(pos_) == '.') {
        advance();
        auto n = at(pos_);
        if (!n) return std::unexpected(peek_error("EOF while parsing a value"));
        if (!is_digit(*n)) return std::unexpected(peek_error("invalid number"));
        while (at(pos_) && is_digit(*at(pos_))) advance();
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
        advance();
        if (at(pos_) == '+' || at(pos_) == '-') advance();
        auto n = at(pos_);
        if (!n) return std::unexpected(error("EOF while parsing a value"));
        advance();
        if (!is_digit(*n)) return std::unexpected(error("invalid number"));
        while (at(pos_) && is_digit(*at(pos_))) advance();
    }
    auto value = json_number_value(text_.substr(start, pos_ - start));
    // The grammar is already known to be right, so what fails here is range, as with `1e400`. The
    // message is kept and placed at the end of the number.
    if (!value) return std::unexpected(error(std::move(value.error().message)));
    return std::move(*value);
}

Result<char32_t, JsonError> JsonReader::read_hex_escape() {
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return std::unexpected(error("EOF while parsing a string"));
    }
    char32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(text_[pos_]);
        advance();
        if (h < 0) return std::unexpected(error("invalid escape"));
        v = (v << 4) | static_cast<char32_t>(h);
    }
    return v;
}

// Must be called with the reader on the opening quote; the callers check that. Returns the
// unescaped text without quotes. UTF-8 is checked once over the finished string, so such an error
// is placed behind the closing quote.
Result<std::string, JsonError> JsonReader::read_string_token() {
    advance();  // the opening quote
    std::string out;
    for (;;) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
        const char c = text_[pos_];
        advance();
        if (c == '"') break;
        // The cast keeps bytes of multi-byte characters, which may be negative as `char`, from
        // looking like control characters. Only raw control characters are refused; written as an
        // escape they are accepted.
        if (static_cast<unsigned char>(c) < 0x20)
            return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
        const char e = text_[pos_];
        advance();
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t cp = ENGINE_TRY(read_hex_escape());
                if (cp >= 0xdc00 && cp <= 0xdfff)
                    return std::unexpected(error("lone leading surrogate in hex escape"));
                // A high surrogate is half a character and must be followed directly by an escaped
                // low one; a low one standing first was refused above.
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
                    if (text_[pos_] != '\\') return std::unexpected(error("unexpected end of hex escape"));
                    advance();
                    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
                    if (text_[pos_] != 'u') return std::unexpected(error("unexpected end of hex escape"));
                    advance();
                    const char32_t low = ENGINE_TRY(read_hex_escape());
                    if (low < 0xdc00 || low > 0xdfff)
                        return std::unexpected(error("lone leading surrogate in hex escape"));
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                }
                engine_core::append_utf8(out, cp);
                break;
            }
            default:
                return std::unexpected(error("invalid escape"));
        }
    }
    // Escapes always give whole characters, so checking the result checks the raw bytes.
    if (!engine_core::is_valid_utf8(out)) return std::unexpected(error("invalid unicode code point"));
    return out;
}

}  // namespace platform_json
