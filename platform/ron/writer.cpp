/*
 * Turns a series of calls into RON text, keeping the open containers on `stack_` and the bytes in
 * `out_`, of which the first `used_` are written. A value goes between `before_value`, which puts
 * the separator or line break its container needs, and `after_value`, which counts it. A closed
 * container counts as one value of the container around it. Invalid names and too deep nesting are
 * kept in `error_` until `finish` returns them, while containers closed in the wrong order end in
 * a fault at once.
 */
#include "platform/ron/writer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/messages.hpp"

namespace platform_ron {
namespace {

// 2 MiB; the masks in `grow_to` need a power of two.
constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;

bool all_raw_chars(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto c = engine_core::decode_utf8(s, pos);
        if (!c || !is_ident_raw_char(*c)) return false;
    }
    // An empty name is refused here too, so `name` reports it instead of writing a bare `r#`.
    return !s.empty();
}

// The names of almost every record, field and variant: ASCII letters, digits and underscores,
// checked without decoding.
bool is_plain_ascii_identifier(std::string_view s) {
    // A digit may follow but not lead: `a1` passes, `1a` does not.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !letter(s[0])) return false;
    for (const char c : s.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace

WriterSettings pretty(std::string new_line, bool struct_names) {
    WriterSettings s;
    s.new_line = std::move(new_line);
    s.struct_names = struct_names;
    return s;
}

WriterSettings compact() {
    WriterSettings s;
    s.pretty = false;
    return s;
}

Writer::Writer(WriterSettings settings) : s_(std::move(settings)) {}

// `line_start_` holds the line break and the deepest indentation so far, and shallower lines use a
// prefix of it. With a one-byte line break and an indentor of four, depth 2 takes 9 bytes.
void Writer::new_line_at(std::size_t d) {
    const std::size_t length = s_.new_line.size() + d * s_.indentor.size();
    if (line_start_.empty()) line_start_ = s_.new_line;
    while (line_start_.size() < length) line_start_ += s_.indentor;
    put(std::string_view(line_start_.data(), length));
}

// With 900 of 1000 bytes used, a request for 200 grows the text to 2000, not 1100.
void Writer::reserve_more(std::size_t bytes) {
    // At least doubling, so that many small reservations still copy the text only a few times.
    if (out_.size() - used_ < bytes) grow_to(std::max(used_ + bytes, out_.size() * 2));
}

// Grows without checking the room left, and to at least 256 bytes, so a first short text does not
// start with tiny steps.
void Writer::grow(std::size_t bytes) {
    grow_to(std::max({used_ + bytes, out_.size() * 2, std::size_t{256}}));
}

// A large text grows by doubling into memory that asks for huge pages before anything is
// copied into it: faulting in a 50 MB text 4 KiB at a time costs more than writing it. All of
// the new room counts as the text's length, unfilled; `finish` cuts it to what was written.
void Writer::grow_to(std::size_t capacity) {
    std::string next;
    next.reserve(capacity);
#ifdef MADV_HUGEPAGE
    const auto from = reinterpret_cast<std::uintptr_t>(next.data());
    // The start is rounded up and the end down, so only whole huge pages inside the buffer are
    // named. A buffer from 3 MiB to 13 MiB gives 4 to 12; a small one gives an empty range and no
    // call.
    const std::uintptr_t first = (from + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (from + next.capacity()) & ~(HUGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    next.resize_and_overwrite(next.capacity(), [&](char* p, std::size_t n) {
        // Only the written bytes are worth copying; what follows them in `out_` is unfilled room.
        if (used_ > 0) std::memcpy(p, out_.data(), used_);
        return n;
    });
    out_.swap(next);
}

// Texts with nothing to escape, nearly all of them, are copied as they stand; the others go
// through the escaping of messages.cpp on the text cut to what was written.
void Writer::put_string(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes from 0x7F up count as well, so any text beyond ASCII takes the escaping path.
        // Nothing has been written when that is decided.
        if (b < 0x20 || b >= 0x7F || b == '"' || b == '\'' || b == '\\') {
            out_.resize(used_);
            append_ron_string(out_, text);
            used_ = out_.size();
            // Makes the whole capacity count as length again, as the other writing code expects of
            // `out_`.
            out_.resize_and_overwrite(out_.capacity(), [](char*, std::size_t n) { return n; });
            return;
        }
    }
    room(text.size() + 2);
    out_[used_++] = '"';
    std::memcpy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
    out_[used_++] = '"';
}

// Puts what belongs between the previous value and the next. In a record `field` has already done
// so, and a map's value directly follows its key's colon.
void Writer::before_value() {
    if (stack_.empty()) return;
    Open& top = stack_.back();
    switch (top.frame) {
        case Frame::Record:
            return;
        case Frame::Inline:
            // `Some(a b)` or `Hit(51.5 2)` would read as nothing at all.
            if (top.count > 0) engine_core::fault("RON writer: a second value in Some(...) or a newtype");
            return;
        case Frame::Map:
            if (top.map_value) return;
            [[fallthrough]];
        case Frame::List:
            // The comma of a pretty list was put by `after_value`, so only the line break is due
            // here; compact text gets its separator here instead.
            if (s_.pretty)
                new_line_at(depth_);
            else if (top.count > 0)
                put(s_.item_separator);
            return;
        case Frame::Tuple:
            // Tuples stay on one line even in pretty text.
            if (top.count > 0) put(s_.item_separator);
            return;
    }
}

// Must follow each value exactly once: `count` decides on separators and closing line breaks, and
// `map_value` on whether a key or a value comes next.
void Writer::after_value() {
    if (stack_.empty()) return;
    Open& top = stack_.back();
    switch (top.frame) {
        case Frame::Inline:
            ++top.count;
            return;
        case Frame::Tuple:
            ++top.count;
            return;
        case Frame::Map:
            // The value just written was a key. The entry is counted only after its value, so
            // `count` is the number of entries.
            if (!top.map_value) {
                put(':');
                put(s_.separator);
                top.map_value = true;
                return;
            }
            top.map_value = false;
            [[fallthrough]];
        case Frame::Record:
        case Frame::List:
            // Pretty text has a comma after its last element too.
            if (s_.pretty) put(',');
            ++top.count;
            return;
    }
}

// Tries the plain forms first, then the raw one. A name that fits none is left out and the first
// error kept; writing goes on, since `finish` then returns no text.
void Writer::name(std::string_view ident) {
    if (is_plain_ascii_identifier(ident) || is_plain_identifier(ident)) {
        put(ident);
    } else if (all_raw_chars(ident)) {
        put("r#");
        put(ident);
    } else if (!error_) {
        error_ = "Invalid identifier " + engine_core::quoted(ident);
    }
}

void Writer::open(Frame frame, std::string_view opener) {
    // With a limit of 2, the third container open at once is an error. It is still pushed, so that
    // its closing call finds its match.
    if (s_.recursion_limit && stack_.size() >= *s_.recursion_limit && !error_)
        error_ =
            "Exceeded recursion limit, try increasing `WriterSettings::recursion_limit` of the RON writer";
    put(opener);
    stack_.push_back(Open{frame});
    if (indents(frame)) ++depth_;
}

void Writer::close(Frame frame, char closer) {
    if (stack_.empty()) engine_core::fault("RON writer: a container closed that was never opened");
    // Copied, since `pop_back` destroys the element while its count is still needed.
    const Open top = stack_.back();
    if (top.frame != frame) engine_core::fault("RON writer: a container closed by the end of another kind");
    if (frame == Frame::Inline && top.count == 0)
        engine_core::fault("RON writer: Some(...) or a newtype closed without its value");
    stack_.pop_back();
    if (indents(top.frame)) --depth_;
    // Comes after `depth_` is lowered, so the closer lines up with the line that opened it. An
    // empty container closes on the same line.
    if (s_.pretty && top.count > 0 && indents(top.frame)) new_line_at(depth_);
    put(closer);
    // The stack now ends with the enclosing container, which counts the closed one as its value.
    after_value();
}

void Writer::begin_record(std::string_view record) {
    before_value();
    if (s_.struct_names) name(record);
    open(Frame::Record, "(");
}

// Unlike a record's name, the variant's is written whatever `struct_names` says, as it tells the
// variants apart.
void Writer::begin_variant_record(std::string_view variant) {
    before_value();
    name(variant);
    open(Frame::Record, "(");
}

void Writer::field(std::string_view field_name) {
    if (stack_.empty() || stack_.back().frame != Frame::Record)
        engine_core::fault("RON writer: a field written outside a record");
    // `before_value` does nothing in a record, so the separation happens here; `count` was raised
    // by the previous field's value.
    if (s_.pretty)
        new_line_at(depth_);
    else if (stack_.back().count > 0)
        put(s_.item_separator);
    name(field_name);
    put(':');
    put(s_.separator);
}

void Writer::end_record() {
    close(Frame::Record, ')');
}

void Writer::begin_list() {
    before_value();
    open(Frame::List, "[");
}

void Writer::end_list() {
    close(Frame::List, ']');
}

void Writer::begin_tuple(std::string_view tuple_name) {
    before_value();
    // An empty name stands for a tuple without one.
    if (s_.struct_names && !tuple_name.empty()) name(tuple_name);
    open(Frame::Tuple, "(");
}

void Writer::end_tuple() {
    close(Frame::Tuple, ')');
}

void Writer::begin_map() {
    before_value();
    open(Frame::Map, "{");
}

void Writer::end_map() {
    close(Frame::Map, '}');
}

void Writer::none() {
    raw_value("None");
}

void Writer::begin_some() {
    before_value();
    // An inline frame takes exactly one value: `before_value` faults on a second, `close` on none.
    open(Frame::Inline, "Some(");
}

void Writer::end_some() {
    close(Frame::Inline, ')');
}

void Writer::begin_newtype(std::string_view newtype_name) {
    before_value();
    if (s_.struct_names) name(newtype_name);
    open(Frame::Inline, "(");
}

void Writer::begin_variant_newtype(std::string_view variant) {
    before_value();
    name(variant);
    open(Frame::Inline, "(");
}

void Writer::end_newtype() {
    close(Frame::Inline, ')');
}

void Writer::begin_variant_tuple(std::string_view variant) {
    before_value();
    name(variant);
    open(Frame::Tuple, "(");
}

void Writer::end_variant_tuple() {
    close(Frame::Tuple, ')');
}

void Writer::unit_variant(std::string_view variant) {
    before_value();
    name(variant);
    after_value();
}

// Writes `text` without checks or escaping, so it must already be one complete RON value.
void Writer::raw_value(std::string_view text) {
    before_value();
    put(text);
    after_value();
}

template <class T>
void Writer::number(T v) {
    before_value();
    // The longest 64-bit integers take 20 characters, so the conversion fits. The room must be
    // made before `at` is taken, since growing moves the text.
    room(24);
    char* const at = out_.data() + used_;
    used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, v).ptr - at);
    after_value();
}

void Writer::signed_integer(long long v) {
    number(v);
}

void Writer::unsigned_integer(unsigned long long v) {
    number(v);
}

void Writer::unit() {
    raw_value("()");
}
void Writer::boolean(bool v) {
    raw_value(v ? "true" : "false");
}

template <class T>
void Writer::float_number(T v) {
    before_value();
    room(FLOAT_LITERAL_MAX);
    // The literal's end comes back as a pointer, and its distance from the start of the text is
    // the new `used_`.
    used_ = static_cast<std::size_t>(write_float_literal(out_.data() + used_, v) - out_.data());
    after_value();
}

void Writer::f32(float v) {
    float_number(v);
}

void Writer::f64(double v) {
    float_number(v);
}

void Writer::string(std::string_view text) {
    before_value();
    put_string(text);
    after_value();
}

void Writer::character(char32_t c) {
    before_value();
    // Built apart, because appending to `out_` itself would land behind its unfilled room.
    std::string literal;
    append_ron_char(literal, c);
    put(literal);
    after_value();
}

void Writer::bytes(std::string_view data) {
    before_value();
    put("b\"");
    // Works byte by byte without decoding: the two UTF-8 bytes of `ü`, 0xC3 and 0xBC, become two
    // hex escapes. As unsigned values they also compare above 0x7f rather than as negatives.
    for (unsigned char b : data) {
        switch (b) {
            case '"':
                put("\\\"");
                break;
            case '\\':
                put("\\\\");
                break;
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
            case '\0':
                put("\\0");
                break;
            default:
                if (b >= 0x20 && b < 0x7f) {
                    put(static_cast<char>(b));
                } else {
                    std::string hex = "\\x";
                    engine_core::append_hex_byte(hex, b);
                    put(hex);
                }
        }
    }
    put('"');
    after_value();
}

Result<std::string, Error> Writer::finish() {
    // Checked before the open containers, so a failed text may be given up halfway without a
    // fault.
    if (error_) {
        Error error;
        error.text = *error_;
        return std::unexpected(std::move(error));
    }
    if (!stack_.empty()) engine_core::fault("RON writer: finished with a container still open");
    // Cuts off the unfilled room, which would otherwise be returned as part of the text.
    out_.resize(used_);
    used_ = 0;
    return std::move(out_);
}

}  // namespace platform_ron
