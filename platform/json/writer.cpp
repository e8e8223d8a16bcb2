/*
 * Builds JSON text by appending to one string as the calls arrive, with no document tree behind
 * it. A stack holds one flag per open container, true while that container is still empty, and a
 * second flag marks that a key was just written; every key and value goes through `before_value`,
 * which uses both to place commas and line breaks. `f32` tests its text against the JSON reader,
 * while `f32_or_null` and `f64` rely on shortest digits and turn non-finite input into null.
 * Nothing here checks the call order, so the caller must nest containers properly and put a key
 * before each value in an object.
 */
#include "platform/json/writer.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "engine/core/text.hpp"
#include "platform/json/reader.hpp"

namespace platform_json {

// --- JsonWriter -------------------------------------------------------------------------------

void JsonWriter::newline() {
    out_ += '\n';
    out_.append(2 * first_.size(), ' ');
}

void JsonWriter::before_value() {
    // The key already placed the comma and line break for this member, so its value only clears
    // the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // With no container open this is the root value, which takes no separator.
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    if (style_ == JsonStyle::Pretty) newline();
}

void JsonWriter::close(char bracket) {
    const bool empty = first_.back();
    // Popped before the line break so that the bracket lines up with the parent's depth. A
    // container must be open here, as `back` and `pop_back` need a non-empty stack.
    first_.pop_back();
    if (style_ == JsonStyle::Pretty && !empty) newline();
    out_ += bracket;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    // Pushed after `before_value`, which must first count this object as an element of its parent.
    first_.push_back(true);
}
void JsonWriter::end_object() {
    close('}');
}
void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    first_.push_back(true);
}
void JsonWriter::end_array() {
    close(']');
}
void JsonWriter::key(std::string_view name) {
    before_value();
    engine_core::append_json_string(out_, name);
    out_ += style_ == JsonStyle::Pretty ? ": " : ":";
    after_key_ = true;
}
void JsonWriter::string(std::string_view text) {
    before_value();
    engine_core::append_json_string(out_, text);
}
void JsonWriter::unsigned_number(std::uint64_t v) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", v);
}
void JsonWriter::signed_number(std::int64_t v) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", v);
}
void JsonWriter::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}
void JsonWriter::number_text(std::string_view digits) {
    before_value();
    out_ += digits;
}
void JsonWriter::null() {
    before_value();
    out_ += "null";
}

namespace {
// Whether this system's reader gives the float back from `text`, bit for bit.
bool reads_back(std::string_view text, float v) {
    // The value may come back in an integer kind, and each accessor is valid only for its own
    // kinds, hence the three conversions.
    auto value = json_number_value(text);
    if (!value) return false;
    float back;
    if (value->is_unsigned())
        back = static_cast<float>(value->unsigned_value());
    else if (value->is_signed())
        back = static_cast<float>(value->signed_value());
    else
        back = static_cast<float>(value->number());
    // Comparing bits tells -0 from 0, which `==` would treat as equal.
    return std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(v);
}
}  // namespace

engine_core::Result<void> JsonWriter::f32(float v) {
    if (!std::isfinite(v))
        return engine_core::fail(
            engine_core::ErrorCode::INVALID_ARGUMENT,
            fmt::format("the float {} cannot be written as JSON: only finite numbers read back", v));
    // The shortest form first; more digits only where reading it through a double rounds twice.
    std::string text = fmt::format("{}", v);
    for (int digits = 9; !reads_back(text, v) && digits <= 17; ++digits)
        text = fmt::format("{:.{}g}", v, digits);
    // Widening to double is exact, so these digits still describe the float itself.
    if (!reads_back(text, v)) text = fmt::format("{:.{}e}", static_cast<double>(v), 60);
    // Reached only once the text is settled, so a refused float leaves the output and the comma
    // state untouched.
    before_value();
    out_ += text;
    return {};
}

void JsonWriter::f32_or_null(float v) {
    if (!std::isfinite(v)) return null();
    before_value();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

namespace {
// The shortest digits of a double that lies exactly halfway between two candidates end in an
// even digit; general document writers take the upper one, so that is taken here too (floats
// widened to double meet such ties often).
void round_tie_up(double v, std::string& digits, int& exponent) {
    // Every double has an exact decimal expansion of at most 767 significant digits.
    static thread_local char exact[1024];
    // Room enough: 801 digits, a point and an exponent stay well below 1024 characters.
    const auto res = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::scientific, 800);
    const std::string_view text(exact, static_cast<std::size_t>(res.ptr - exact));
    std::string all(text.substr(0, text.find('e')));
    all.erase(1, 1);
    const std::size_t k = digits.size();
    // If the exact digits do not start with the short ones, those were already rounded up and stay
    // as they are.
    if (all.compare(0, k, digits) == 0) {
        // Rounded down: a tie when the rest is a five and zeros.
        const std::string_view rest = std::string_view(all).substr(k);
        if (rest.empty() || rest[0] != '5' || rest.find_first_not_of('0', 1) != std::string_view::npos)
            return;
        // Adds one to the last digit, carrying through nines: "129" becomes "130", trimmed to
        // "13". All nines, such as "99", turn into "100" with the exponent raised by one, trimmed
        // to "1".
        std::size_t i = k;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i > 0) {
            ++digits[i - 1];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
}
}  // namespace

void JsonWriter::f64(double v) {
    if (!std::isfinite(v)) return null();
    before_value();
    // Written before the zero test, so negative zero comes out as "-0.0".
    if (std::signbit(v)) out_ += '-';
    if (v == 0) {
        out_ += "0.0";
        return;
    }
    // The shortest digits and their exponent: "d.ddde+x".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits(sci.substr(0, e));
    if (digits.size() > 1) digits.erase(1, 1);
    int exponent = 0;
    // `from_chars` accepts a minus sign but no plus, so a plus is skipped.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    round_tie_up(std::fabs(v), digits, exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // where the decimal point stands after the first digit
    // 1500 has digits "15", k = 2 and n = 4, so two zeros are added: "1500.0". 1234.5 has k = 5
    // and n = 4 and is split into "1234.5" below. 0.00012 has n = -3 and gets three zeros after
    // "0.".
    if (k <= n && n <= 15) {
        out_ += digits;
        out_.append(static_cast<std::size_t>(n - k), '0');
        out_ += ".0";
    } else if (0 < n && n <= 15) {
        out_ += digits.substr(0, static_cast<std::size_t>(n));
        out_ += '.';
        out_ += digits.substr(static_cast<std::size_t>(n));
    } else if (-4 < n && n <= 0) {
        out_ += "0.";
        out_.append(static_cast<std::size_t>(-n), '0');
        out_ += digits;
    } else {
        out_ += digits[0];
        if (k > 1) {
            out_ += '.';
            out_ += digits.substr(1);
        }
        fmt::format_to(std::back_inserter(out_), "e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
}

}  // namespace platform_json
