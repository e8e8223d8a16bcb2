#pragma once
// The RON writer: pretty (one field or element per line) or compact (one line), built up by
// calls in the order of the text.
//
// Writing a record in pretty form:
//
//     platform_ron::Writer w(platform_ron::pretty("\r\n", true));
//     w.begin_record("AudioSettings");
//     w.field("master");
//     w.integer(100);
//     w.end_record();
//     auto text = w.finish();  // "AudioSettings(\r\n    master: 100,\r\n)"
//
// Pretty layout: a record is its name (when record names are on) and "(", then each field on
// its own line one indentation unit deeper as name, ":", separator, value, ","; then ")" on
// its own line at the record's indentation. Lists and maps are laid out the same way with
// "[" "]" and "{" "}"; empty ones are "()" "[]" "{}". Tuples, newtypes and `Some(...)` stay on
// the line of their first character. The compact form writes everything on one line with
// `item_separator` between fields and elements and no trailing commas. Texts are escaped RON
// strings (never raw strings), numbers plain decimal without suffixes, floats with a fraction.

#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ron/error.hpp"

namespace platform_ron {

struct WriterSettings {
    bool pretty = true;
    std::string new_line = "\n";
    std::string indentor = "    ";
    // Written after each colon.
    std::string separator = " ";
    // Between elements that share a line: tuple members, and everything in compact form.
    std::string item_separator = ", ";
    // Write record names (`Name(` instead of `(`); variant names are always written.
    bool struct_names = false;
    // Open containers allowed at once; nothing means unlimited.
    std::optional<std::size_t> recursion_limit = 128;
};

WriterSettings pretty(std::string new_line, bool struct_names);
WriterSettings compact();

class Writer {
public:
    explicit Writer(WriterSettings settings);

    void begin_record(std::string_view name);
    void begin_variant_record(std::string_view variant);
    void field(std::string_view name);
    void end_record();

    void begin_list();
    void end_list();

    // A tuple; a tuple record's name is written when record names are on.
    void begin_tuple(std::string_view name = {});
    void end_tuple();

    // Entries are a key value, then a value.
    void begin_map();
    void end_map();

    void none();
    void begin_some();
    void end_some();

    // A newtype record `Name(value)` (name only with record names on) or a newtype variant:
    // exactly one value, as in `Some(...)`; a second one, or none, is a fault.
    void begin_newtype(std::string_view name);
    void begin_variant_newtype(std::string_view variant);
    void end_newtype();

    // A tuple variant `Name(a, b)`: its values separated as a tuple's.
    void begin_variant_tuple(std::string_view variant);
    void end_variant_tuple();

    void unit_variant(std::string_view variant);
    void unit();
    void boolean(bool v);
    template <class T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)void integer(T v) {
        if constexpr (std::is_signed_v<T>)
            signed_integer(v);
        else
            unsigned_integer(v);
    }
    void f32(float v);
    void f64(double v);
    void string(std::string_view text);
    void character(char32_t c);
    void bytes(std::string_view bytes);

    // Bytes written so far.
    std::size_t size() const { return used_; }
    // Room for `bytes` more: a caller that can tell about how much follows (a long list after
    // its first elements) spares the text the copies, and the memory, of growing on its own.
    void reserve_more(std::size_t bytes);

    // The text, or the writer's error (an invalid identifier, the recursion limit), without a span.
    Result<std::string, Error> finish();

private:
    enum class Frame : std::uint8_t { Record, List, Tuple, Map, Inline };
    struct Open {
        Frame frame;
        std::size_t count = 0;
        bool map_value = false;
    };
    // Room for `bytes` more after the written ones.
    void room(std::size_t bytes) {
        if (out_.size() - used_ < bytes) grow(bytes);
    }
    void put(std::string_view text) {
        room(text.size());
        std::memcpy(out_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put(char c) {
        room(1);
        out_[used_++] = c;
    }
    void put_string(std::string_view text);
    void grow(std::size_t bytes);
    void grow_to(std::size_t capacity);
    template <class T>
    void number(T v);
    template <class T>
    void float_number(T v);
    void before_value();
    void after_value();
    void open(Frame frame, std::string_view opener);
    // Closes the innermost container, which must be of `frame`.
    void close(Frame frame, char closer);
    void name(std::string_view ident);
    void raw_value(std::string_view text);
    void signed_integer(long long v);
    void unsigned_integer(unsigned long long v);
    void new_line_at(std::size_t depth);
    static bool indents(Frame frame) {
        return frame == Frame::Record || frame == Frame::List || frame == Frame::Map;
    }

    WriterSettings s_;
    // The text: its first `used_` bytes are written, the rest is room not yet filled.
    std::string out_;
    std::size_t used_ = 0;
    std::vector<Open> stack_;
    // Open records, lists and maps: the indentation depth.
    std::size_t depth_ = 0;
    // The new line followed by indentation units for the deepest line so far, written in one piece.
    std::string line_start_;
    std::optional<std::string> error_;
};

}  // namespace platform_ron
