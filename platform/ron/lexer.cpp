#include "platform/ron/lexer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/core/text.hpp"
#include "platform/ron/messages.hpp"

namespace platform_ron {

namespace {

constexpr bool is_ascii_ident_continue(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

bool is_int_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
}

bool is_float_char(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_' || c == 'e' || c == 'E';
}

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Whether `n` bytes at `a` and `b` agree, compared eight or four at a time (the last load
// overlapping the one before): a field name costs a load or two instead of a loop.
bool same_bytes(const char* a, const char* b, std::size_t n) {
    const auto load8 = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const auto load4 = [](const char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load8(a + i) != load8(b + i)) return false;
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

#ifdef __SSE2__
// Bit i set where the byte i of the sixteen at `p` continues an ASCII identifier.
unsigned ident_continue_mask(const char* p) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));  // A-Z onto a-z
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i underscore = _mm_cmpeq_epi8(c, _mm_set1_epi8('_'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
}
#endif

// Decodes one character of text that is known to be valid UTF-8.
inline char32_t char_at(std::string_view s, std::size_t at, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    std::size_t pos = at;
    const auto c = engine_core::decode_utf8(s, pos);
    len = pos - at;
    return c.value_or(0xFFFD);
}

// The width that a suffix `f32` or `f64` at the start of `s` names, or 0.
int float_suffix(std::string_view s) {
    if (s.size() < 3 || s[0] != 'f') return 0;
    if (s[1] == '3' && s[2] == '2') return 32;
    if (s[1] == '6' && s[2] == '4') return 64;
    return 0;
}

// The float grammar of the language the format comes from: an optional sign, digits with an
// optional fraction (or a fraction alone), an optional exponent.
bool valid_float_syntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t int_digits = 0, frac_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
    }
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

// Whether a well-formed unsigned float text too far from 1 for its type is too large rather than
// too small: its first significant digit stands left of the decimal point once the exponent
// is applied. The exponent saturates, so any number of its digits is fine.
bool overflows(std::string_view s) {
    std::int64_t shift = 0;  // place of the first significant digit, 1 for the units
    bool found = false;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (found)
            ++shift;
        else if (s[i] != '0')
            found = true, shift = 1;
    }
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (found) continue;
            if (s[i] != '0')
                found = true;
            else
                --shift;
        }
    if (!found) return false;
    std::int64_t exponent = 0;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
        for (; i < s.size(); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
    }
    return shift + (exp_negative ? -exponent : exponent) > 0;
}

template <class T>
T parse_float_text(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    T value{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as the format's own parser does.
        value = overflows(s) ? std::numeric_limits<T>::infinity() : T(0);
    }
    return negative ? -value : value;
}

// The value of a short decimal `digits` / 10^`fraction_digits` (at most 15 digits, so both are
// exact doubles and one division rounds correctly), or nothing where that shortcut could differ
// from from_chars: for a float, the double can round onto the midpoint of two floats that the
// exact value is not on.
template <class T>
std::optional<T> short_decimal(std::uint64_t digits, std::size_t fraction_digits) {
    static constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // At most 15 digits keep the value zero or between 1e-15 and 1e15, far inside the normal floats.
    constexpr std::uint64_t BELOW_FLOAT = (std::uint64_t{1} << 29) - 1;  // mantissa bits a float drops
    constexpr std::uint64_t MIDPOINT = std::uint64_t{1} << 28;           // those bits halfway between floats
    if constexpr (std::is_same_v<T, float>) {
        // A float needs 24 of the double's 53 bits: the product with the nearest double to 10^-k
        // lies within 2 units in the last place of the exact value, so unless it lies within 8 of
        // a midpoint between two floats it rounds to the same float, without the division's
        // latency.
        static constexpr double INVERSE[] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                             1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
        const double near = static_cast<double>(digits) * INVERSE[fraction_digits];
        if ((std::bit_cast<std::uint64_t>(near) & BELOW_FLOAT) - (MIDPOINT - 8) > 16)
            return static_cast<float>(near);
    }
    const double value = static_cast<double>(digits) / POWERS[fraction_digits];
    if constexpr (std::is_same_v<T, double>) {
        return value;
    } else {
        if ((std::bit_cast<std::uint64_t>(value) & BELOW_FLOAT) == MIDPOINT) return std::nullopt;
        return static_cast<float>(value);
    }
}

// The leading digits among the eight bytes at `p`, appended to `digits`; their count. Eight
// at a time, with no branch on where the run of digits ends.
std::size_t digit_run(const char* p, std::uint64_t& digits) {
    std::uint64_t t = 0;
    std::memcpy(&t, p, 8);
    t ^= 0x3030303030303030ull;  // a digit byte becomes 0..9
    constexpr std::uint64_t HIGH = 0xF0F0F0F0F0F0F0F0ull;
    // A byte that is no digit has high bits here; a carry only reaches the bytes after it.
    const std::uint64_t other = (t & HIGH) | ((t + 0x0606060606060606ull) & HIGH);
    const std::size_t n = other == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(other)) / 8;
    if (n == 0) return 0;
    static constexpr std::uint64_t POWERS[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    // The n digits, first one lowest, shifted up so that the bytes before them read as zeros.
    t <<= 8 * (8 - n);
    t = t * 10 + (t >> 8);
    t = (((t & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((t >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    digits = digits * POWERS[n] + t;
    return n;
}

// The index of the first quote or backslash of the `n` bytes at `p`, or `n`: sixteen at a time
// where the processor compares vectors, else and at the end eight.
std::size_t quote_or_backslash(const char* p, std::size_t n) {
    constexpr std::uint64_t LOW = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    // The high bit of each byte of `x` that is zero.
    const auto zero = [](std::uint64_t x) { return ~(((x & LOW) + LOW) | x) & HIGH; };
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto hit = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
        if (hit != 0) return i + static_cast<std::size_t>(std::countr_zero(hit));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const std::uint64_t hit = zero(word ^ 0x2222222222222222ull) | zero(word ^ 0x5C5C5C5C5C5C5C5Cull))
            return i + (std::endian::native == std::endian::little ? std::countr_zero(hit)
                                                                   : std::countl_zero(hit)) /
                           8;
    }
    for (; i < n; ++i)
        if (p[i] == '"' || p[i] == '\\') return i;
    return n;
}

// The ASCII whitespace from `p`, which is most of a pretty text (its indentation): runs of
// spaces eight bytes at a time.
const char* skip_ascii_whitespace(const char* p, const char* end) {
    constexpr std::uint64_t SPACES = 0x2020202020202020ull;
    while (p != end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b == ' ' && end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t other = word ^ SPACES;
            if (other == 0) {
                p += 8;
                continue;
            }
            // The bytes before the first one that is no space.
            p += (std::endian::native == std::endian::little ? std::countr_zero(other)
                                                             : std::countl_zero(other)) /
                 8;
            continue;
        }
        if (b != ' ' && (b < '\t' || b > '\r')) break;
        ++p;
    }
    return p;
}

}  // namespace

Position Lexer::position_at(std::size_t offset) const {
    if (offset > src_.size()) offset = src_.size();
    if (offset < kept_from_) offset = kept_from_;
    if (offset < cache_offset_) cache_offset_ = kept_from_, cache_position_ = kept_position_;
    for (std::size_t i = cache_offset_; i < offset; ++i) {
        const auto b = static_cast<unsigned char>(src_[i]);
        if (b == '\n')
            ++cache_position_.line, cache_position_.column = 1;
        else if ((b & 0xC0) != 0x80)
            ++cache_position_.column;
    }
    cache_offset_ = offset;
    return cache_position_;
}

void Lexer::forget_before(std::size_t offset) {
    if (offset > src_.size()) offset = src_.size();
    if (offset <= kept_from_) return;
    // A word at a time: the line feeds, then the characters (bytes that continue none) after
    // the last of them.
    const auto word_at = [&](std::size_t i) {
        std::uint64_t w;
        std::memcpy(&w, src_.data() + i, 8);
        return w;
    };
    constexpr std::uint64_t LOW = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;
    const auto zero_bytes = [](std::uint64_t x) { return ~(((x & LOW) + LOW) | x) & HIGH; };
    // The high bits set in `marks`, added up by one multiplication (no population-count
    // instruction is assumed).
    const auto count = [](std::uint64_t marks) {
        return static_cast<std::size_t>(((marks >> 7) * 0x0101010101010101ull) >> 56);
    };
    const auto starts = [&](std::uint64_t w) { return 8 - count(w & ~(w << 1) & HIGH); };
    Position p = kept_position_;
    std::size_t i = kept_from_;
    const std::string_view part = src_.substr(kept_from_, offset - kept_from_);
    if (const std::size_t last = part.rfind('\n'); last != std::string_view::npos) {
        const std::size_t line_end = kept_from_ + last + 1;
#ifdef __SSE2__
        // Sixteen bytes at a time, each lane counting its line feeds for up to 255 rounds.
        const __m128i feed = _mm_set1_epi8('\n');
        while (i + 16 <= line_end) {
            __m128i lanes = _mm_setzero_si128();
            for (std::size_t rounds = std::min<std::size_t>((line_end - i) / 16, 255); rounds > 0;
                 --rounds, i += 16)
                lanes = _mm_sub_epi8(
                    lanes,
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src_.data() + i)), feed));
            const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
            p.line += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                      static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        }
#endif
        for (; i + 8 <= line_end; i += 8) p.line += count(zero_bytes(word_at(i) ^ 0x0A0A0A0A0A0A0A0Aull));
        for (; i < line_end; ++i) p.line += src_[i] == '\n';
        p.column = 1;
    }
    for (; i + 8 <= offset; i += 8) p.column += starts(word_at(i));
    for (; i < offset; ++i) p.column += (static_cast<unsigned char>(src_[i]) & 0xC0) != 0x80;
    kept_from_ = offset, kept_position_ = p;
    if (cache_offset_ < offset) cache_offset_ = offset, cache_position_ = p;
}

Error Lexer::error(std::string message) const {
    Error e;
    e.text = std::move(message);
    const Position start = position_at(std::min(pre_ws_, cursor_));
    e.span = Span{start, position_at(cursor_)};
    return e;
}

Error Lexer::error(ErrorKind kind, std::string name, std::optional<std::string> outer,
                   std::vector<std::string> expected) const {
    Error e = error(std::move(name));
    e.kind = kind;
    e.outer = std::move(outer);
    e.expected = std::move(expected);
    return e;
}

Result<void, Error> Lexer::skip_whitespace_and_comments() {
    cursor_ = static_cast<std::size_t>(
        skip_ascii_whitespace(src_.data() + cursor_, src_.data() + src_.size()) - src_.data());
    if (cursor_ < src_.size() && !starts_token(src_[cursor_])) return skip_comments_and_wide_whitespace();
    ws_end_ = cursor_;
    return {};
}

// Apart from the common case above, so that its frame and its error paths cost that case nothing.
[[gnu::noinline]] Result<void, Error> Lexer::skip_comments_and_wide_whitespace() {
    while (cursor_ < src_.size()) {
        std::size_t len = 0;
        const char32_t c = char_at(src_, cursor_, len);
        if (is_whitespace_char(c)) {
            cursor_ += len;
            continue;
        }
        if (c != '/') break;
        ++cursor_;
        if (cursor_ >= src_.size()) return fail<void>("Unexpected end of RON");
        const char n = src_[cursor_];
        if (n == '/') {
            while (cursor_ < src_.size() && src_[cursor_] != '\n') ++cursor_;
        } else if (n == '*') {
            ++cursor_;
            int level = 1;
            while (level > 0) {
                while (cursor_ < src_.size() && src_[cursor_] != '/' && src_[cursor_] != '*') ++cursor_;
                if (cursor_ >= src_.size()) return fail<void>("Unclosed block comment");
                if (consume_str("/*")) {
                    ++level;
                } else if (consume_str("*/")) {
                    --level;
                } else {
                    ++cursor_;
                }
            }
        } else {
            std::size_t l = 0;
            const char32_t u = char_at(src_, cursor_, l);
            cursor_ += l;
            return fail<void>(unexpected_char_text(u));
        }
    }
    ws_end_ = cursor_;
    return {};
}

std::optional<char32_t> Lexer::peek_char() const {
    if (cursor_ >= src_.size()) return std::nullopt;
    std::size_t len = 0;
    return char_at(src_, cursor_, len);
}

Result<char32_t, Error> Lexer::peek_char_or_eof() const {
    if (auto c = peek_char()) return *c;
    return fail<char32_t>("Unexpected end of RON");
}

Result<char32_t, Error> Lexer::next_char() {
    if (cursor_ >= src_.size()) return fail<char32_t>("Unexpected end of RON");
    std::size_t len = 0;
    const char32_t c = char_at(src_, cursor_, len);
    cursor_ += len;
    return c;
}

bool Lexer::consume_str(std::string_view s) {
    if (!check_str(s)) return false;
    cursor_ += s.size();
    return true;
}

bool Lexer::check_ident_continue_at(std::size_t bytes) const {
    const std::size_t at = cursor_ + bytes;
    if (at >= src_.size()) return false;
    if (const auto b = static_cast<unsigned char>(src_[at]); b < 0x80) return is_ascii_ident_continue(b);
    std::size_t len = 0;
    return is_ident_continue_char(char_at(src_, at, len));
}

bool Lexer::check_ident(std::string_view word) const {
    return check_str(word) && !check_ident_continue_at(word.size());
}

bool Lexer::consume_ident(std::string_view word) {
    if (!check_ident(word)) return false;
    cursor_ += word.size();
    return true;
}

// Length of the identifier at the cursor (with its r# when `raw`), or 0 when none stands there.
std::size_t Lexer::ident_length(bool& raw) const {
    raw = false;
    if (cursor_ >= src_.size()) return 0;
    const auto lead = static_cast<unsigned char>(src_[cursor_]);
    std::size_t first_len = 1;
    if (lead < 0x80) {
        if (!((lead >= 'a' && lead <= 'z') || (lead >= 'A' && lead <= 'Z') || lead == '_')) return 0;
    } else if (!is_ident_first_char(char_at(src_, cursor_, first_len))) {
        return 0;
    }
    const auto run_while = [&](std::size_t from, auto pred) {
        std::size_t at = cursor_ + from;
        while (at < src_.size()) {
            std::size_t len = 0;
            if (!pred(char_at(src_, at, len))) break;
            at += len;
        }
        return at - cursor_;
    };
    if (lead == 'b' || lead == 'r') {
        if (check_str("b\"") || check_str("b'") || check_str("br#") || check_str("br\"") ||
            check_str("r\"") || check_str("r#\"") || check_str("r##"))
            return 0;
        if (check_str("r#")) {
            raw = true;
            const std::size_t n = run_while(2, is_ident_raw_char);
            return n == 2 ? 0 : n;
        }
    }
    std::size_t at = cursor_ + first_len;
    while (at < src_.size()) {
        const auto b = static_cast<unsigned char>(src_[at]);
        if (b < 0x80) {
            if (!is_ascii_ident_continue(b)) break;
            ++at;
            continue;
        }
        std::size_t len = 0;
        if (!is_ident_continue_char(char_at(src_, at, len))) break;
        at += len;
    }
    // Every identifier character is a raw identifier character too: the run is a raw
    // identifier's (no identifier at all) when the character after it continues only that.
    if (at < src_.size()) {
        // ASCII identifier characters are taken already: of ASCII only the raw ones are left.
        const auto b = static_cast<unsigned char>(src_[at]);
        std::size_t len = 0;
        if (b < 0x80 ? b == '.' || b == '+' || b == '-' : is_ident_raw_char(char_at(src_, at, len))) return 0;
    }
    return at - cursor_;
}

Result<std::string_view, Error> Lexer::identifier() {
    bool raw = false;
    if (const std::size_t n = ident_length(raw); n > 0) {
        const std::string_view ident = raw ? src_.substr(cursor_ + 2, n - 2) : src_.substr(cursor_, n);
        cursor_ += n;
        return ident;
    }
    ENGINE_TRY(peek_char_or_eof());
    std::size_t raw_len = 0;
    if (!check_str("r#")) {
        std::size_t at = cursor_;
        while (at < src_.size()) {
            std::size_t len = 0;
            if (!is_ident_raw_char(char_at(src_, at, len))) break;
            at += len;
        }
        raw_len = at - cursor_;
    }
    const bool string_start = check_str("b\"") || check_str("b'") || check_str("br#") || check_str("br\"") ||
                              check_str("r\"") || check_str("r#\"") || check_str("r##");
    if (raw_len > 0 && !string_start)
        return fail<std::string_view>(suggest_raw_identifier_text(src_.substr(cursor_, raw_len)));
    return fail<std::string_view>("Expected identifier");
}

bool Lexer::consume_plain_ident_rest(std::string_view word) {
    static constexpr auto IDENT_CONTINUE = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 256; ++b) table[b] = is_ascii_ident_continue(static_cast<unsigned char>(b));
        return table;
    }();
    // What may follow the word: nothing that continues an identifier or a raw one, nor makes the
    // word the prefix of a string (b", r#...); characters past ASCII are left to identifier().
    static constexpr auto ENDS_WORD = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 0x80; ++b)
            table[b] = !is_ascii_ident_continue(static_cast<unsigned char>(b)) && b != '.' && b != '+' &&
                       b != '-' && b != '"' && b != '\'' && b != '#';
        return table;
    }();
    const std::size_t n = word.size();
    if (n == 0 || src_.size() - cursor_ < n) return false;
    const char* text = src_.data() + cursor_;
    if ((word[0] >= '0' && word[0] <= '9') || !same_bytes(text, word.data(), n)) return false;
    bool plain = true;
#ifdef __SSE2__
    // The text's bytes are the word's here: sixteen of them told apart at once.
    if (n < 16 && src_.size() - cursor_ >= 16) {
        const unsigned all = (1u << n) - 1;
        plain = (ident_continue_mask(text) & all) == all;
    } else
#endif
        for (const char c : word) plain &= IDENT_CONTINUE[static_cast<unsigned char>(c)];
    if (!plain || (n < src_.size() - cursor_ && !ENDS_WORD[static_cast<unsigned char>(text[n])]))
        return false;
    cursor_ += n;
    return true;
}

std::optional<std::string_view> Lexer::skip_identifier() {
    bool raw = false;
    const std::size_t n = ident_length(raw);
    if (n == 0) return std::nullopt;
    const std::string_view ident = raw ? src_.substr(cursor_ + 2, n - 2) : src_.substr(cursor_, n);
    cursor_ += n;
    return ident;
}

Result<std::uint8_t, Error> Lexer::hex_byte() {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        auto h = next_char();
        if (!h) return std::unexpected(std::move(h.error()));
        const int d = hex_value(*h);
        if (d < 0) return fail<std::uint8_t>("Non-hex digit found");
        v = v * 16 + d;
    }
    return static_cast<std::uint8_t>(v);
}

Result<void, Error> Lexer::utf8_byte_escapes(std::string& decoded) {
    constexpr std::size_t ESCAPE = 4;  // backslash, x and two hex digits
    const std::size_t run = cursor_ - 1;
    const std::size_t first = decoded.size();
    for (;;) {
        advance(1);
        decoded += static_cast<char>(ENGINE_TRY(hex_byte()));
        if (!check_str("\\x")) break;
        advance(1);
    }
    const std::string_view bytes = std::string_view(decoded).substr(first);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t at = pos;
        if (!engine_core::decode_utf8(bytes, pos)) {
            cursor_ = run + ESCAPE * (at + 1);
            return fail<void>("Not a valid byte-escaped Unicode character");
        }
    }
    return {};
}

Result<char32_t, Error> Lexer::parse_escape(bool binary, bool& is_byte) {
    is_byte = false;
    auto c = next_char();
    if (!c) return c;
    switch (*c) {
        case '\'':
        case '"':
        case '\\':
            return *c;
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case 't':
            return U'\t';
        case '0':
            return U'\0';
        case 'x': {
            const std::uint8_t v = ENGINE_TRY(hex_byte());
            if (binary) {
                is_byte = true;
                return static_cast<char32_t>(v);
            }
            // Alone, as a character is written, only an ASCII byte is a whole character.
            if (v < 0x80) return static_cast<char32_t>(v);
            return fail<char32_t>("Not a valid byte-escaped Unicode character");
        }
        case 'u': {
            if (!consume_char('{')) return fail<char32_t>("Missing { in Unicode escape");
            std::uint32_t v = 0;
            int digits = 0;
            while (digits < 6) {
                auto h = peek_char_or_eof();
                if (!h) return h;
                if (*h == '}') break;
                advance(1);
                const int d = hex_value(*h);
                if (d < 0) return fail<char32_t>("Non-hex digit found");
                v = (v << 4) | static_cast<std::uint32_t>(d);
                ++digits;
            }
            if (digits == 0) return fail<char32_t>("Expected 1-6 digits, got 0 digits in Unicode escape");
            if (!consume_char('}')) return fail<char32_t>("No } at the end of Unicode escape");
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                return fail<char32_t>("Not a valid Unicode-escaped character");
            return static_cast<char32_t>(v);
        }
        default:
            return fail<char32_t>("Unknown escape character");
    }
}

Result<std::string_view, Error> Lexer::escaped_bytes(bool binary, std::string& decoded) {
    const std::size_t start = cursor_;
    const char* const text = src_.data();
    const std::size_t size = src_.size();
    // One pass: each stretch runs to the next quote or backslash, which ends the string or
    // starts an escape, so no byte is looked at twice however many escapes the string has.
    std::size_t stop = cursor_ + quote_or_backslash(text + cursor_, size - cursor_);
    if (stop == size) return fail<std::string_view>("Expected end of string");
    if (text[stop] == '"') {
        cursor_ = stop + 1;
        return std::string_view(text + start, stop - start);  // in bounds, so without substr's check
    }
    // The string's end is made sure of before an escape is read, so an unclosed string fails
    // as such whatever escapes it holds: a quote follows while the cursor stands before the
    // text's last one, which is looked for once per text, never from every escape on.
    if (!quotes_end_) {
        const std::size_t last = src_.rfind('"');
        quotes_end_ = last == std::string_view::npos ? 0 : last + 1;
    }
    // `decoded` is written as a buffer of its whole capacity, `len` bytes of it taken, and cut
    // to them at the end; only the longer escapes append to it as a string.
    const auto spread = [&decoded](std::size_t at_least) {
        const std::size_t want = std::max({at_least, decoded.capacity(), std::size_t{64}});
        decoded.resize_and_overwrite(want, [want](char*, std::size_t) { return want; });
    };
    const auto room = [&](std::size_t len, std::size_t more) {
        if (len + more > decoded.size()) spread(2 * (len + more));
    };
    std::size_t len = stop - cursor_;
    spread(len + 16);
    std::memcpy(decoded.data(), text + cursor_, len);
    // Where the stretch before the escape at the cursor began: an unclosed string fails there.
    std::size_t from = cursor_;
    cursor_ = stop;
    for (;;) {
        if (cursor_ >= *quotes_end_) {
            cursor_ = from;
            return fail<std::string_view>("Expected end of string");
        }
        // The one-character escapes directly; the rest (and their errors) through parse_escape.
        char simple = 0;
        switch (text[cursor_ + 1]) {
            case 'n':
                simple = '\n';
                break;
            case 't':
                simple = '\t';
                break;
            case 'r':
                simple = '\r';
                break;
            case '\\':
            case '"':
            case '\'':
                simple = text[cursor_ + 1];
                break;
            default:
                break;
        }
        if (simple != 0 || text[cursor_ + 1] == '0') {
            room(len, 1);
            decoded[len++] = simple;
            cursor_ += 2;
        } else {
            ++cursor_;
            decoded.resize(len);
            // In a text string a run of byte escapes spells UTF-8 bytes, so `"caf\xC3\xA9"` is "café".
            if (!binary && text[cursor_] == 'x') {
                ENGINE_TRY(utf8_byte_escapes(decoded));
            } else {
                bool is_byte = false;
                auto c = ENGINE_TRY(parse_escape(binary, is_byte));
                if (is_byte)
                    decoded += static_cast<char>(c);
                else
                    engine_core::append_utf8(decoded, c);
            }
            len = decoded.size();
            spread(len);
        }
        // The stretch to the next quote or backslash, copied as it is looked through: sixteen
        // bytes at a time, the part past the stretch written over by what follows it.
        from = cursor_;
        for (;;) {
#ifdef __SSE2__
            if (cursor_ + 16 <= size) {
                room(len, 16);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + cursor_));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(decoded.data() + len), v);
                const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                    _mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
                const std::size_t taken = hit == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(hit));
                cursor_ += taken, len += taken;
                if (hit == 0) continue;
                break;
            }
#endif
            if (cursor_ == size || text[cursor_] == '"' || text[cursor_] == '\\') break;
            room(len, 1);
            decoded[len++] = text[cursor_++];
        }
        if (cursor_ == size) {
            cursor_ = from;
            return fail<std::string_view>("Expected end of string");
        }
        if (text[cursor_] == '"') {
            ++cursor_;
            decoded.resize(len);
            return std::string_view(decoded);
        }
    }
}

Result<std::string_view, Error> Lexer::raw_bytes() {
    std::size_t hashes = 0;
    while (check_char('#')) advance(1), ++hashes;
    if (!consume_char('"')) return fail<std::string_view>("Expected string");
    std::string close = "\"";
    close.append(hashes, '#');
    const std::size_t end = rest().find(close);
    if (end == std::string_view::npos) return fail<std::string_view>("Expected end of string");
    const std::string_view body = rest().substr(0, end);
    advance(end + close.size());
    return body;
}

namespace {

// Escapes decode into the lexer's `decoded` (never empty then), which stays for the next
// string: a result is copied out of it at its own length. Anything else is a view of the text.
void store_body(std::string& out, std::string_view body, std::string&) {
    // A string that fits the small buffer is built in place rather than through assign's call,
    // and one that outgrows `out` in a block of its own length: assign would grow it to twice
    // its capacity. Only a string that fits the block `out` has goes into it.
    static const std::size_t small = std::string().capacity();
    if (body.size() <= small || body.size() > out.capacity())
        out = std::string(body);
    else
        out.assign(body);
}

void store_body(Value& out, std::string_view body, std::string& decoded, bool copy) {
    if (copy || (!decoded.empty() && body.data() == decoded.data()))
        out.set_text(body);
    else
        out.set_text_view(body);
}

void store_body(std::string& out, std::string_view body, std::string& decoded, bool) {
    store_body(out, body, decoded);
}

}  // namespace

// A buffered value counts its text in 32 bits: a longer string is refused, not cut.
template <class Out>
Result<void, Error> Lexer::check_buffered_size(std::string_view body) {
    if constexpr (std::is_same_v<Out, Value>)
        if (body.size() > std::numeric_limits<std::uint32_t>::max()) return fail<void>("String too long");
    return {};
}

template <class Out>
Result<void, Error> Lexer::string_as(Out& out) {
    std::string_view body;
    if (consume_char('"'))
        body = ENGINE_TRY(escaped_bytes(false, decoded_));
    else if (consume_char('r'))
        body = ENGINE_TRY(raw_bytes());
    else
        return fail<void>("Expected string");
    ENGINE_TRY(check_buffered_size<Out>(body));
    store_body(out, body, decoded_, copy_strings_);
    return {};
}

template <class Out>
Result<void, Error> Lexer::byte_string_as(Out& out) {
    std::string_view body;
    if (consume_str("b\"")) {
        body = ENGINE_TRY(escaped_bytes(true, decoded_));
    } else if (consume_str("br")) {
        auto r = raw_bytes();
        if (!r && r.error().text == "Expected string") return fail<void>("Expected byte string");
        body = ENGINE_TRY(std::move(r));
    } else {
        return fail<void>("Expected byte string");
    }
    ENGINE_TRY(check_buffered_size<Out>(body));
    store_body(out, body, decoded_, copy_strings_);
    return {};
}

Result<std::string, Error> Lexer::string() {
    std::string out;
    ENGINE_TRY(string_as(out));
    return out;
}

Result<std::string, Error> Lexer::byte_string() {
    std::string out;
    ENGINE_TRY(byte_string_as(out));
    return out;
}

Result<void, Error> Lexer::string(std::string& out) {
    return string_as(out);
}

Result<void, Error> Lexer::string(Value& out) {
    return string_as(out);
}

Result<void, Error> Lexer::byte_string(Value& out) {
    return byte_string_as(out);
}

Result<char32_t, Error> Lexer::character() {
    if (!consume_char('\'')) return fail<char32_t>("Expected char");
    auto c = next_char();
    if (!c) return c;
    if (*c == '\\') {
        bool is_byte = false;
        c = parse_escape(false, is_byte);
        if (!c) return c;
    }
    if (!consume_char('\'')) return fail<char32_t>("Expected char");
    return *c;
}

std::size_t Lexer::numbers_ahead() const {
    constexpr std::size_t LOOK = 4096;
    const std::string_view ahead = src_.substr(cursor_, LOOK);
    const std::size_t close = ahead.find(']');
    if (close == std::string_view::npos) return 0;
    return 1 + static_cast<std::size_t>(std::count(ahead.begin(), ahead.begin() + close, ','));
}

std::size_t Lexer::int_chars_from(std::size_t at) const {
    std::size_t n = 0;
    while (cursor_ + at + n < src_.size() && is_int_char(src_[cursor_ + at + n])) ++n;
    return n;
}

std::size_t Lexer::float_chars_from(std::size_t at) const {
    std::size_t n = 0;
    // Two dots end a number: they join the bounds of a range.
    while (cursor_ + at + n < src_.size() && is_float_char(src_[cursor_ + at + n]) &&
           !(src_[cursor_ + at + n] == '.' && cursor_ + at + n + 1 < src_.size() &&
             src_[cursor_ + at + n + 1] == '.'))
        ++n;
    return n;
}

template <class T>
Result<T, Error> Lexer::parse_integer(bool negative) {
    unsigned base = 10;
    if (check_char('0')) {  // only a zero can start a base's prefix
        if (consume_str("0b"))
            base = 2;
        else if (consume_str("0o"))
            base = 8;
        else if (consume_str("0x"))
            base = 16;
    }
    const std::size_t n = int_chars_from(0);
    if (n == 0) return fail<T>("Expected integer");
    if (check_char('_')) return fail<T>("Unexpected leading underscore in a number");
    const std::string_view digits = rest().substr(0, n);
    T acc = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char ch = digits[i];
        // Underscores stand only between two digits: not last, not two in a row.
        if (ch == '_') {
            if (i + 1 < digits.size() && digits[i + 1] != '_') continue;
            advance(i);
            return fail<T>("Unexpected underscore in integer");
        }
        T next;
        if (__builtin_mul_overflow(acc, static_cast<T>(base), &next)) {
            advance(n);
            return fail<T>("Integer is out of bounds");
        }
        const int d = hex_value(static_cast<char32_t>(ch));
        if (static_cast<unsigned>(d) >= base) {
            advance(i);
            std::string msg = "Invalid digit '";
            msg += ch;
            msg += "' for base " + std::to_string(base) + " integers";
            return fail<T>(std::move(msg));
        }
        const bool overflow = negative ? __builtin_sub_overflow(next, static_cast<T>(d), &acc)
                                       : __builtin_add_overflow(next, static_cast<T>(d), &acc);
        if (overflow) {
            advance(n);
            return fail<T>("Integer is out of bounds");
        }
    }
    advance(n);
    return acc;
}

template <class T>
Result<T, Error> Lexer::integer() {
    if (T v{}; short_integer(v)) return v;
    if (at_end()) return fail<T>("Unexpected end of RON");
    // Only ASCII signs are looked for: the byte itself, with no character decoded.
    const char c = src_[cursor_];
    bool negative = false;
    if (c == '+') {
        advance(1);
    } else if (c == '-') {
        advance(1);
        negative = true;
    } else if (consume_str("b'")) {
        auto b = ENGINE_TRY(next_char());
        std::uint32_t byte = b;
        if (b == '\\') {
            bool is_byte = false;
            auto e = ENGINE_TRY(parse_escape(true, is_byte));
            byte = e;
        } else if (b >= 0x80) {
            return fail<T>("Expected byte literal");
        }
        if (!consume_char('\'')) return fail<T>("Expected byte literal");
        if (byte > static_cast<std::uint32_t>(std::numeric_limits<T>::max()))
            return fail<T>("Integer is out of bounds");
        return static_cast<T>(byte);
    }
    return parse_integer<T>(negative);
}

template <class T>
Result<T, Error> Lexer::floating() {
    struct Literal {
        std::string_view text;
        double value;
    };
    static constexpr Literal literals[] = {
        {"inf", std::numeric_limits<double>::infinity()},
        {"+inf", std::numeric_limits<double>::infinity()},
        {"-inf", -std::numeric_limits<double>::infinity()},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"+NaN", std::numeric_limits<double>::quiet_NaN()},
        {"-NaN", -std::numeric_limits<double>::quiet_NaN()},
    };
    // The common short decimal (`-504.23438`) in one pass; anything longer, with an exponent,
    // underscores or a suffix, or right before a range, takes the general path below.
    {
        const char* p = src_.data() + cursor_;
        const char* const end = src_.data() + src_.size();
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char* const first = p;
        std::uint64_t digits = 0;
        const auto run = [&] {
            while (end - p >= 8) {
                const std::size_t n = digit_run(p, digits);
                p += n;
                if (n < 8) return;
            }
            for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
                digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        };
        run();
        std::size_t count = static_cast<std::size_t>(p - first), fraction = 0;
        if (p != end && *p == '.') {
            const char* const dot = ++p;
            run();
            fraction = static_cast<std::size_t>(p - dot);
            count += fraction;
        }
        const bool ends = p == end || (!is_float_char(*p) && *p != 'f');
        if (count > 0 && count <= 15 && ends)
            if (const std::optional<T> v = short_decimal<T>(digits, fraction)) {
                cursor_ = static_cast<std::size_t>(p - src_.data());
                return negative ? -*v : *v;
            }
    }
    // Only these leads can start a literal; digits, the common case, skip the comparisons.
    const char lead = cursor_ < src_.size() ? src_[cursor_] : '\0';
    const bool may_be_literal = lead == 'i' || lead == 'N' || lead == '+' || lead == '-';
    for (const Literal& l : literals) {
        if (!may_be_literal) break;
        if (!check_str(l.text)) continue;
        if (consume_ident(l.text)) return static_cast<T>(l.value);
        if (float_suffix(rest().substr(l.text.size())) != 0 && !check_ident_continue_at(l.text.size() + 3)) {
            advance(l.text.size() + 3);
            return static_cast<T>(l.value);
        }
    }
    const std::size_t n = float_chars_from(0);
    if (n == 0) return fail<T>("Expected float");
    if (check_char('_')) return fail<T>("Unexpected leading underscore in a number");
    // The number's characters without underscores; copied only when it has some.
    // Underscores stand only between two digits, so none next to the point, the exponent's
    // letter or its sign, and none last.
    std::string without_underscores;
    const std::string_view chars = rest().substr(0, n);
    const bool has_underscores = chars.find('_') != std::string_view::npos;
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    for (std::size_t i = 0; has_underscores && i < chars.size(); ++i) {
        const char ch = chars[i];
        if (ch == '_') {
            if (i > 0 && digit(chars[i - 1]) && i + 1 < chars.size() && digit(chars[i + 1])) continue;
            advance(i);
            return fail<T>("Unexpected underscore in float");
        }
        without_underscores += ch;
    }
    const std::string_view f = has_underscores ? std::string_view(without_underscores) : chars;
    std::size_t suffix = 0;
    bool as_f32 = std::is_same_v<T, float>;
    if (const int width = float_suffix(rest().substr(n)); width != 0 && !check_ident_continue_at(n + 3)) {
        suffix = 3;
        as_f32 = width == 32;
    }
    if (!valid_float_syntax(f)) return fail<T>("Expected float");
    advance(n + suffix);
    if (as_f32) return static_cast<T>(parse_float_text<float>(f));
    return static_cast<T>(parse_float_text<double>(f));
}

Result<Value, Error> Lexer::any_number() {
    Value v;
    v.begin = cursor_;
    const std::size_t skip = (check_char('+') || check_char('-')) ? 1 : 0;
    const bool is_float = float_chars_from(skip) > int_chars_from(skip);
    const auto as_float = [&]() -> Result<Value, Error> {
        const std::size_t before = cursor_;
        auto f = ENGINE_TRY(floating<double>());
        const std::string_view written = src_.substr(before, cursor_ - before);
        const bool f64_suffix = written.ends_with("f64");
        const bool f32_suffix = written.ends_with("f32");
        v.float_value = f;
        const bool exact32 = std::isnan(f) || static_cast<double>(static_cast<float>(f)) == f;
        v.kind = (f32_suffix || (!f64_suffix && exact32)) ? Value::Kind::F32 : Value::Kind::F64;
        v.end = cursor_;
        return v;
    };
    if (is_float) return as_float();
    const State backup = save();
    const bool negative = check_char('-');
    Error int_error;
    std::size_t int_cursor = 0;
    if (negative) {
        auto i = integer<std::int64_t>();
        if (i) {
            v.kind = Value::Kind::Signed;
            v.signed_value = *i;
            v.width = *i >= INT8_MIN ? 8 : *i >= INT16_MIN ? 16 : *i >= INT32_MIN ? 32 : 64;
            v.end = cursor_;
            return v;
        }
        int_error = std::move(i.error());
    } else {
        auto u = integer<std::uint64_t>();
        if (u) {
            v.kind = Value::Kind::Unsigned;
            v.unsigned_value = *u;
            v.width = *u <= UINT8_MAX ? 8 : *u <= UINT16_MAX ? 16 : *u <= UINT32_MAX ? 32 : 64;
            v.end = cursor_;
            return v;
        }
        int_error = std::move(u.error());
    }
    int_cursor = cursor_;
    const State after_int = save();
    restore(backup);
    // A whole number too large for 64 bits, or with an exponent, still reads as a float.
    auto f = as_float();
    if (f && cursor_ >= int_cursor) return f;
    restore(after_int);
    return std::unexpected(std::move(int_error));
}

Result<std::uint8_t, Error> Lexer::extensions() {
    std::uint8_t exts = 0;
    while (check_char('#')) {
        for (std::string_view part : {"#", "!", "[", "enable", "("}) {
            ENGINE_TRY(skip_ws());
            if (!consume_str(part)) return fail<std::uint8_t>("Expected an `#![enable(...)]` attribute");
        }
        ENGINE_TRY(skip_ws());
        for (;;) {
            auto ident = ENGINE_TRY(identifier());
            if (ident == "unwrap_newtypes")
                exts |= UNWRAP_NEWTYPES;
            else if (ident == "implicit_some")
                exts |= IMPLICIT_SOME;
            else if (ident == "unwrap_variant_newtypes")
                exts |= UNWRAP_VARIANT_NEWTYPES;
            else if (ident == "explicit_struct_names")
                exts |= EXPLICIT_STRUCT_NAMES;
            else
                return fail<std::uint8_t>("No RON extension named " + identifier_text(ident));
            auto had_comma = ENGINE_TRY(comma());
            if (!had_comma && check_ident_continue_at(0)) return fail<std::uint8_t>("Expected comma");
            if (!had_comma || !check_ident_continue_at(0)) break;
        }
        for (std::string_view part : {")", "]"}) {
            ENGINE_TRY(skip_ws());
            if (!consume_str(part))
                return fail<std::uint8_t>("Expected closing `)]` after the enable attribute");
        }
        ENGINE_TRY(skip_ws());
    }
    return exts;
}

template Result<std::uint8_t, Error> Lexer::integer<std::uint8_t>();
template Result<std::uint16_t, Error> Lexer::integer<std::uint16_t>();
template Result<std::uint32_t, Error> Lexer::integer<std::uint32_t>();
template Result<std::uint64_t, Error> Lexer::integer<std::uint64_t>();
template Result<std::int8_t, Error> Lexer::integer<std::int8_t>();
template Result<std::int16_t, Error> Lexer::integer<std::int16_t>();
template Result<std::int32_t, Error> Lexer::integer<std::int32_t>();
template Result<std::int64_t, Error> Lexer::integer<std::int64_t>();
template Result<float, Error> Lexer::floating<float>();
template Result<double, Error> Lexer::floating<double>();

}  // namespace platform_ron
