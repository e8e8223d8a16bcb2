#include "platform/json/reader.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace platform_json {
namespace {

// The nearest doubles of 10^0 .. 10^308.
constexpr std::array<double, 309> POW10 = {
    1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,
    1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,
    1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,
    1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,
    1e60,  1e61,  1e62,  1e63,  1e64,  1e65,  1e66,  1e67,  1e68,  1e69,  1e70,  1e71,  1e72,  1e73,  1e74,
    1e75,  1e76,  1e77,  1e78,  1e79,  1e80,  1e81,  1e82,  1e83,  1e84,  1e85,  1e86,  1e87,  1e88,  1e89,
    1e90,  1e91,  1e92,  1e93,  1e94,  1e95,  1e96,  1e97,  1e98,  1e99,  1e100, 1e101, 1e102, 1e103, 1e104,
    1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119,
    1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129, 1e130, 1e131, 1e132, 1e133, 1e134,
    1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149,
    1e150, 1e151, 1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164,
    1e165, 1e166, 1e167, 1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179,
    1e180, 1e181, 1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193, 1e194,
    1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207, 1e208, 1e209,
    1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223, 1e224,
    1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
    1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254,
    1e255, 1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269,
    1e270, 1e271, 1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284,
    1e285, 1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298, 1e299,
    1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};

constexpr std::int64_t EXPONENT_CAP = 1'000'000'000'000'000;  // far past any value's range

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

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

Result<TextValue, std::string> json_number_value(std::string_view text) {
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
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (written_exponent < EXPONENT_CAP) written_exponent = written_exponent * 10 + (text[i] - '0');
        if (exp_negative) written_exponent = -written_exponent;
    }
    if (int_digits.empty() || i != text.size() || (has_fraction && frac_digits.empty()))
        return std::unexpected(std::string("invalid number"));

    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    const auto fits = [](std::uint64_t s, unsigned d) {
        return s < MAX / 10 || (s == MAX / 10 && d <= MAX % 10);
    };

    if (!has_fraction && !has_exponent) {
        std::uint64_t v = 0;
        bool overflow = false;
        for (char c : int_digits) {
            const unsigned d = static_cast<unsigned>(c - '0');
            if (!fits(v, d)) {
                overflow = true;
                break;
            }
            v = v * 10 + d;
        }
        if (!overflow) {
            if (!negative) return TextValue::of_unsigned(v);
            if (v != 0 && v <= (std::uint64_t{1} << 63))
                return TextValue::of_signed(v == (std::uint64_t{1} << 63)
                                                ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(v));
        }
    }

    // Significand from the digits that fit, exponent corrected for the digits dropped.
    std::uint64_t s = 0;
    bool dropping = false;
    std::int64_t dropped_int = 0, taken_frac = 0;
    for (char c : int_digits) {
        const unsigned d = static_cast<unsigned>(c - '0');
        if (!dropping && fits(s, d)) {
            s = s * 10 + d;
        } else {
            dropping = true;
            if (dropped_int < EXPONENT_CAP) ++dropped_int;
        }
    }
    for (char c : frac_digits) {
        const unsigned d = static_cast<unsigned>(c - '0');
        if (dropping || !fits(s, d)) {
            dropping = true;
            break;
        }
        s = s * 10 + d;
        ++taken_frac;
    }
    std::int64_t e = written_exponent - taken_frac + dropped_int;
    double f = static_cast<double>(s);
    if (s != 0) {
        while (e < -308 && f != 0) {
            f /= 1e308;
            e += 308;
        }
        if (f != 0) {
            if (e >= 0) {
                if (e > 308) return std::unexpected(std::string("number out of range"));
                f *= POW10[static_cast<std::size_t>(e)];
                if (std::isinf(f)) return std::unexpected(std::string("number out of range"));
            } else {
                f /= POW10[static_cast<std::size_t>(-e)];
            }
        }
    }
    return TextValue::of_f64(negative ? -f : f);
}

// --- JsonReader -------------------------------------------------------------------------------

JsonReader::JsonReader(std::string_view text, std::uint32_t allowance) : text_(text), allowance_(allowance) {}

std::optional<char> JsonReader::peek() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_];
}

namespace {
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
JsonPosition JsonReader::peek_position() const {
    return position_of(text_, pos_ < text_.size() ? pos_ + 1 : text_.size());
}

JsonError JsonReader::locate(JsonError e) const {
    if (!e.position) e.position = position();
    return e;
}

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
    if (allowance_ <= 1) return std::unexpected(peek_error("recursion limit exceeded"));
    --allowance_;
    advance();
    first_.push_back(true);
    return {};
}

Result<void, JsonError> JsonReader::begin_array() {
    if (peek() != '[') return std::unexpected(peek_error("expected value"));
    if (allowance_ <= 1) return std::unexpected(peek_error("recursion limit exceeded"));
    --allowance_;
    advance();
    first_.push_back(true);
    return {};
}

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
    if (!key || !*key) return key;
    ENGINE_TRY(expect_colon());
    return key;
}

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

Result<void, JsonError> JsonReader::finish() {
    if (peek()) return std::unexpected(peek_error("trailing characters"));
    return {};
}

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
    if (*c == '0') {
        if (auto n = at(pos_); n && is_digit(*n)) return std::unexpected(peek_error("invalid number"));
    } else if (is_digit(*c)) {
        while (at(pos_) && is_digit(*at(pos_))) advance();
    } else {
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
    if (!value) return std::unexpected(error(std::move(value.error())));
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

Result<std::string, JsonError> JsonReader::read_string_token() {
    advance();  // the opening quote
    std::string out;
    for (;;) {
        if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
        const char c = text_[pos_];
        advance();
        if (c == '"') break;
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
