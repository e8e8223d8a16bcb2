#pragma once
// The RON lexer: a cursor over the text that knows lines and columns, skips whitespace and
// comments (line comments and nested block comments), remembers where the last stretch of
// whitespace began (the start of an error's span) and reads single tokens: identifiers,
// numbers, strings, characters, byte strings and the extension header. Readers written by hand
// for a particular shape use it directly; `Reader` builds on it.
//
// Every token function expects whitespace to be skipped already and leaves the cursor where
// the token ended. On failure the cursor stands where the failure was found, and `error()`
// then gives the span of that failure.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ron/error.hpp"
#include "platform/ron/value.hpp"

namespace platform_ron {

// The characters RON skips as whitespace between tokens.
inline bool is_whitespace_char(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return c == U'\u0085' || c == U'\u200E' || c == U'\u200F' || c == U'\u2028' || c == U'\u2029';
}

// The extensions a text may switch on with `#![enable(...)]` at its start.
enum Extension : std::uint8_t {
    UNWRAP_NEWTYPES = 1,
    IMPLICIT_SOME = 2,
    UNWRAP_VARIANT_NEWTYPES = 4,
    EXPLICIT_STRUCT_NAMES = 8,
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : src_(text) {}

    // Whole state, for look-ahead that must leave no trace.
    struct State {
        std::size_t cursor = 0;
        std::size_t pre_ws = 0;
        std::size_t ws_end = 0;
    };
    State save() const { return {cursor_, pre_ws_, ws_end_}; }
    void restore(const State& s) { cursor_ = s.cursor, pre_ws_ = s.pre_ws, ws_end_ = s.ws_end; }

    std::string_view text() const { return src_; }
    std::string_view rest() const { return src_.substr(cursor_); }
    std::size_t offset() const { return cursor_; }
    // Where the last stretch of whitespace and comments began (the start of an error's span).
    std::size_t whitespace_start() const { return pre_ws_; }
    bool at_end() const { return cursor_ >= src_.size(); }
    Position position() const { return position_at(cursor_); }
    // The line and column of `offset`; one before the text forgotten is that of where it ends.
    Position position_at(std::size_t offset) const;
    // Strings go into buffered values as copies from here on, never as views of the text: for
    // a text whose memory goes while values read from it are still held.
    void copy_strings() { copy_strings_ = true; }
    // The text before `offset` is read no more: positions are counted from there on.
    void forget_before(std::size_t offset);

    // An error spanning from the start of the last whitespace to the cursor.
    Error error(std::string message) const;
    Error error(ErrorKind kind, std::string name, std::optional<std::string> outer = std::nullopt,
                std::vector<std::string> expected = {}) const;
    template <class T>
    std::unexpected<Error> fail(std::string message) const {
        return std::unexpected(error(std::move(message)));
    }

    // Skips whitespace and comments. Fails only on an unclosed block comment or a lone '/'.
    [[gnu::always_inline]] Result<void, Error> skip_ws() {
        // Where the last stretch ended nothing is left to skip: a second call in a row (a
        // comma's, then a list's) costs a comparison. The text's start is where none ended yet.
        if (ws_end_ == cursor_ && cursor_ != 0) return {};
        // A stretch that directly continues the previous one keeps its start.
        if (ws_end_ < cursor_) pre_ws_ = cursor_;
        // Most calls find a token straight away; only whitespace, '/' and characters past
        // ASCII need the scan.
        if (cursor_ < src_.size()) {
            const auto b = static_cast<unsigned char>(src_[cursor_]);
            if (b <= ' ' || b == '/' || b >= 0x80) {
                // One space before a token, as after a colon or a comma, is the most common.
                if (b != ' ' || cursor_ + 1 >= src_.size() || !starts_token(src_[cursor_ + 1]))
                    return skip_whitespace_and_comments();
                ++cursor_;
            }
        }
        ws_end_ = cursor_;
        return {};
    }
    // After skip_ws: a comma (then skip_ws again) or nothing.
    [[gnu::always_inline]] Result<bool, Error> comma() {
        ENGINE_TRY(skip_ws());
        if (!consume_char(',')) return false;
        ENGINE_TRY(skip_ws());
        return true;
    }

    std::optional<char32_t> peek_char() const;
    Result<char32_t, Error> peek_char_or_eof() const;
    Result<char32_t, Error> next_char();
    void advance(std::size_t bytes) { cursor_ += bytes; }

    bool check_char(char c) const { return cursor_ < src_.size() && src_[cursor_] == c; }
    bool consume_char(char c) {
        if (!check_char(c)) return false;
        ++cursor_;
        return true;
    }
    // Compared in place: the words looked for are a few bytes long, shorter than memcmp's call.
    bool check_str(std::string_view s) const {
        if (src_.size() - cursor_ < s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (src_[cursor_ + i] != s[i]) return false;
        return true;
    }
    bool consume_str(std::string_view s);
    // The word followed by no identifier character.
    bool check_ident(std::string_view word) const;
    bool consume_ident(std::string_view word);
    // Whether the character `bytes` ahead continues an identifier.
    bool check_ident_continue_at(std::size_t bytes) const;

    // An identifier (a raw identifier without its r#). Numbers and other runs of raw identifier
    // characters fail with the raw-identifier suggestion, anything else with "Expected
    // identifier"; the cursor does not move on failure.
    Result<std::string_view, Error> identifier();
    // Whether `identifier()` would read `word` here, found without its full scan for a word of
    // ASCII letters, digits and underscores (others give false); taken if so. A false does not
    // mean that `identifier()` reads something else.
    bool consume_plain_ident(std::string_view word) {
        // Mostly another word stands here: told by its first character without a call.
        if (word.empty() || cursor_ >= src_.size() || src_[cursor_] != word[0]) return false;
        return consume_plain_ident_rest(word);
    }
    // The identifier if one stands here, else nothing and no change.
    std::optional<std::string_view> skip_identifier();

    Result<std::string, Error> string();
    Result<char32_t, Error> character();
    Result<std::string, Error> byte_string();
    // A string into `out`, which keeps its text when the string fails.
    Result<void, Error> string(std::string& out);
    // The same two into a value's text: a view of this lexer's text where nothing needed decoding.
    Result<void, Error> string(Value& out);
    Result<void, Error> byte_string(Value& out);

    template <class T>
    Result<T, Error> integer();
    // The common short decimal (`1062`, `-3`) that fits T, taken in one pass without building a
    // result; false, and nothing taken, for anything else (a base prefix, an underscore, a letter
    // after the digits, a value out of range), which `integer` then reads or refuses.
    template <class T>
    [[gnu::always_inline]] bool short_integer(T& out) {
        const char* p = src_.data() + cursor_;
        const char* const end = src_.data() + src_.size();
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char* const first = p;
        std::uint64_t v = 0;
        for (; p != end && p - first < 18 && static_cast<unsigned char>(*p - '0') < 10; ++p)
            v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        if (p == first || p - first >= 18) return false;
        if (p != end) {
            const char c = *p;
            const bool int_char =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
            if (int_char || (p - first == 1 && *first == '0' && (c == 'o' || c == 'x'))) return false;
        }
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (negative ? (std::is_signed_v<T> ? v > max + 1 : v != 0) : v > max) return false;
        using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
        out = static_cast<T>(negative ? static_cast<Wide>(0 - v) : static_cast<Wide>(v));
        cursor_ = static_cast<std::size_t>(p - src_.data());
        return true;
    }
    template <class T>
    Result<T, Error> floating();
    // Any number as a buffered value: the smallest integer width, or a float.
    Result<Value, Error> any_number();

    // After an element of a list: the short integers that follow it, each after its comma, while
    // `out` has room for them; the cursor stays after the last one taken, and whatever else
    // follows is left for the list's own reading.
    template <class T>
    void more_short_integers(std::vector<T>& out) {
        while (out.size() < out.capacity()) {
            const State before = save();
            const Result<bool, Error> c = comma();
            T v{};
            if (!c || !*c || !short_integer(v)) return restore(before);
            out.push_back(v);
        }
    }
    // The elements of the list from here, told by its commas before the first `]` in the next
    // few kilobytes: room to make for a list of numbers.
    std::size_t numbers_ahead() const;

    // The `#![enable(...)]` lines at the start of a text; call after the first skip_ws.
    Result<std::uint8_t, Error> extensions();

private:
    // An ASCII character that is neither whitespace nor the start of a comment.
    static bool starts_token(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > ' ' && b != '/' && b < 0x80;
    }
    // The rest of skip_ws, from whitespace, a comment or a character past ASCII.
    Result<void, Error> skip_whitespace_and_comments();
    // Its rest again, from a comment or a character past ASCII.
    Result<void, Error> skip_comments_and_wide_whitespace();
    template <class T>
    Result<T, Error> parse_integer(bool negative);
    // After a backslash. `\xHH` of a byte string is that byte; elsewhere alone (a character) only
    // an ASCII byte.
    Result<char32_t, Error> parse_escape(bool binary, bool& is_byte);
    // The two hex digits of a byte escape.
    Result<std::uint8_t, Error> hex_byte();
    // On the x of a text string's byte escape: it and the byte escapes right after it, appended
    // as bytes that must be UTF-8.
    Result<void, Error> utf8_byte_escapes(std::string& decoded);
    // The body after the opening quote: a view of the text, or (escapes in it) `decoded`.
    Result<std::string_view, Error> escaped_bytes(bool binary, std::string& decoded);
    Result<std::string_view, Error> raw_bytes();
    template <class Out>
    Result<void, Error> string_as(Out& out);
    template <class Out>
    Result<void, Error> byte_string_as(Out& out);
    template <class Out>
    Result<void, Error> check_buffered_size(std::string_view body);
    std::size_t float_chars_from(std::size_t at) const;
    std::size_t int_chars_from(std::size_t at) const;

    std::size_t ident_length(bool& raw) const;
    bool consume_plain_ident_rest(std::string_view word);

    std::string_view src_;
    // Positions are counted forward from the last one asked for, so errors stay cheap.
    mutable std::size_t cache_offset_ = 0;
    mutable Position cache_position_;
    // Where the text still read begins, and its position.
    std::size_t kept_from_ = 0;
    Position kept_position_;
    bool copy_strings_ = false;
    std::size_t cursor_ = 0;
    std::size_t pre_ws_ = 0;
    // Where the last stretch of whitespace ended: the next one that starts there continues it.
    std::size_t ws_end_ = 0;
    // Where escaped strings decode, kept from one string to the next.
    std::string decoded_;
    // Just past the text's last quote, once an escaped string has looked for it.
    std::optional<std::size_t> quotes_end_;
};

}  // namespace platform_ron
