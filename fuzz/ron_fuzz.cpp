// The RON reader over any text: it gives a value or one positioned error, never crashes or
// hangs, and whatever it reads the writer writes back into a text that reads to the same tree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

using engine_core::Result;
using platform_ron::Reader;
using platform_ron::Value;
using platform_ron::Writer;

namespace {

// Recurses once per nesting level, so its depth follows that of the tree, which the first read
// holds to a limit of 128. No writer call is checked here: a failure shows up only when the caller
// asks for `finish()`.
void write_value(Writer& w, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool:
            w.boolean(v.boolean);
            break;
        case Value::Kind::Unsigned:
            w.integer(v.unsigned_value);
            break;
        case Value::Kind::Signed:
            w.integer(v.signed_value);
            break;
        // Both float kinds go out through the same call, so a value read as F32 may come back as
        // F64; `same_number` accepts either kind for the other.
        case Value::Kind::F32:
        case Value::Kind::F64:
            w.f64(v.float_value);
            break;
        case Value::Kind::Char:
            w.character(v.character);
            break;
        case Value::Kind::String:
            w.string(v.text());
            break;
        case Value::Kind::Bytes:
            w.bytes(v.text());
            break;
        case Value::Kind::Unit:
            w.unit();
            break;
        case Value::Kind::Option:
            // An option keeps its content as its first item, and no items means none. A some that
            // holds a none therefore has one item, itself without items, and is written as begin,
            // none, end.
            if (v.items().empty()) {
                w.none();
            } else {
                w.begin_some();
                write_value(w, v.items()[0]);
                w.end_some();
            }
            break;
        case Value::Kind::Seq:
            w.begin_list();
            for (const Value& item : v.items()) write_value(w, item);
            w.end_list();
            break;
        case Value::Kind::Map:
            w.begin_map();
            // Entries go out in stored order, and `same_shape` pairs them by index, so a changed
            // order would count as a difference. Keys are full values and take the same recursion.
            for (const auto& [k, val] : v.entries()) {
                write_value(w, k);
                write_value(w, val);
            }
            w.end_map();
            break;
    }
}

bool is_integer(const Value& v) {
    return v.kind == Value::Kind::Unsigned || v.kind == Value::Kind::Signed;
}

bool is_float(const Value& v) {
    return v.kind == Value::Kind::F32 || v.kind == Value::Kind::F64;
}

// Integers by value whatever their sign's spelling (`-0` comes back as `0`), floats by value
// with NaN equal to NaN, and never an integer for a float.
bool same_number(const Value& a, const Value& b) {
    // A float against an integer is a mismatch even when the numbers agree: 1.0 that came back as
    // 1 would stop the run.
    if (is_float(a) || is_float(b)) {
        if (!is_float(a) || !is_float(b)) return false;
        // `==` is false for two NaNs, hence the second test. It also takes 0.0 and -0.0 as equal,
        // so a lost sign of zero passes.
        return a.float_value == b.float_value || (std::isnan(a.float_value) && std::isnan(b.float_value));
    }
    // Brings either integer kind to int64 and returns false if it does not fit. Without the range
    // test, unsigned 18446744073709551615 would turn into -1 and match a signed -1.
    const auto as_signed = [](const Value& v, std::int64_t& out) {
        if (v.kind == Value::Kind::Signed) return out = v.signed_value, true;
        if (v.unsigned_value > static_cast<std::uint64_t>(INT64_MAX)) return false;
        return out = static_cast<std::int64_t>(v.unsigned_value), true;
    };
    // Compared before any conversion, because two equal unsigned values above INT64_MAX, such as
    // 9223372036854775808, would both fail `as_signed` and look different.
    if (a.kind == Value::Kind::Unsigned && b.kind == Value::Kind::Unsigned)
        return a.unsigned_value == b.unsigned_value;
    std::int64_t x = 0, y = 0;
    return as_signed(a, x) && as_signed(b, y) && x == y;
}

bool same_shape(const Value& a, const Value& b) {
    // Numbers leave before the kind test below, which would refuse a signed 0 against an unsigned
    // 0.
    if (is_integer(a) || is_float(a) || is_integer(b) || is_float(b)) return same_number(a, b);
    // The size tests must come before the loops, which index `b` with the positions of `a`.
    if (a.kind != b.kind || a.boolean != b.boolean ||
        (a.kind == Value::Kind::Char && a.character != b.character) || a.text() != b.text() ||
        a.items().size() != b.items().size() || a.entries().size() != b.entries().size())
        return false;
    for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!same_shape(a.items()[i], b.items()[i])) return false;
    for (std::size_t i = 0; i < a.entries().size(); ++i)
        if (!same_shape(a.entries()[i].first, b.entries()[i].first) ||
            !same_shape(a.entries()[i].second, b.entries()[i].second))
            return false;
    return true;
}

Result<Value, platform_ron::Error> read(std::string_view text, std::size_t limit) {
    platform_ron::Options options;
    options.recursion_limit = limit;
    return platform_ron::read_document<Value>(
        text, [](Reader& r) { return r.read_value(); }, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = read(text, 128);
    if (!value) {
        // A refusal has to say where and why: an error without a span or with an empty message
        // counts as a failure.
        if (!value.error().span || value.error().message().empty()) std::abort();
    } else {
        for (bool pretty : {true, false}) {
            Writer w(pretty ? platform_ron::pretty("\r\n", true) : platform_ron::compact());
            w.f64(0);  // keeps the writer's own state machine busy with a top-level value first
            Writer out(pretty ? platform_ron::pretty("\r\n", true) : platform_ron::compact());
            write_value(out, *value);
            auto written = out.finish();
            if (!written) continue;  // deeper than the writer's limit
            // The reread gets a limit of 1024 instead of 128, which leaves headroom for whatever
            // nesting the written text has.
            auto back = read(*written, 1024);
            if (!back || !same_shape(*value, *back)) std::abort();
        }
    }

    // A typed record over the same text: known fields of several kinds, the rest skipped.
    static const platform_ron::RecordSpec spec{"Probe", {"n", "s", "l", "o", "e"}, {0}, false};
    // Positions in this list are the indexes the enum callback gets: A is 0, B is 1, C is 2.
    static const platform_ron::EnumSpec kinds{"Kind", {"A", "B", "C"}};
    auto typed = platform_ron::read_document<int>(text, [](Reader& r) -> Result<int, platform_ron::Error> {
        // `f` is the position in the spec's field list, so the cases below must keep the order n,
        // s, l, o, e.
        auto res = r.read_record(spec, [](Reader& fr, std::size_t f) -> Result<void, platform_ron::Error> {
            switch (f) {
                case 0: {
                    ENGINE_TRY(fr.read_int<std::int16_t>());
                    return {};
                }
                case 1: {
                    ENGINE_TRY(fr.read_string());
                    return {};
                }
                case 2:
                    return fr.read_list([](Reader& item) -> Result<void, platform_ron::Error> {
                        ENGINE_TRY(item.read_f32());
                        return {};
                    });
                case 3: {
                    auto v = fr.read_option([](Reader& some) {
                        return some.read_tuple("a tuple of size 2", 2,
                                               [](Reader& part, std::size_t) { return part.skip_value(); });
                    });
                    // The option's own value is dropped; only its error is passed on, since this
                    // callback returns no value.
                    if (!v) return std::unexpected(v.error());
                    return {};
                }
                default:
                    return fr.read_enum(
                        kinds, [](Reader& er, std::size_t i) -> Result<void, platform_ron::Error> {
                            // B reads a payload of one value, C one with the field `x`, and A
                            // returns without reading any.
                            if (i == 1)
                                return er.read_newtype_payload(
                                    [](Reader& inner) { return inner.skip_value(); });
                            if (i == 2) {
                                static const platform_ron::RecordSpec fields{"", {"x"}, {0}, true};
                                return er.read_struct_payload(
                                    fields, [](Reader& field, std::size_t) { return field.skip_value(); });
                            }
                            return {};
                        });
            }
        });
        if (!res) return std::unexpected(res.error());
        return 0;
    });
    if (!typed && (!typed.error().span || typed.error().message().empty())) std::abort();

    // A list of integers through a field table, which reads runs of them in a loop of its own,
    // gives what reading it element by element gives: the same numbers or the same error.
    struct Numbers {
        std::vector<std::int16_t> n;
    };
    static const platform_ron::Record<Numbers> numbers{"Numbers", {platform_ron::field("n", &Numbers::n)}};
    // Has the record and field name of the table above, as the error texts of both reads are
    // compared.
    static const platform_ron::RecordSpec numbers_spec{"Numbers", {"n"}, {}, false};
    const auto table = platform_ron::read_document<Numbers>(text, [](Reader& r) { return numbers.read(r); });
    const auto one_by_one =
        platform_ron::read_document<Numbers>(text, [](Reader& r) -> Result<Numbers, platform_ron::Error> {
            Numbers out;
            auto res = r.read_record(numbers_spec, [&](Reader& fr, std::size_t) {
                // Each call starts from an empty list, so a repeated call would replace the
                // earlier numbers, not append to them.
                out.n.clear();
                return fr.read_list([&](Reader& item) -> Result<void, platform_ron::Error> {
                    auto v = ENGINE_TRY(item.read_int<std::int16_t>());
                    out.n.push_back(v);
                    return {};
                });
            });
            if (!res) return std::unexpected(res.error());
            return out;
        });
    // Must come first: the next test picks value or error by `table` alone and then uses the same
    // side of `one_by_one`.
    if (table.has_value() != one_by_one.has_value()) std::abort();
    // For a list such as [1, 40000] both reads must fail, as 40000 is above the int16 maximum of
    // 32767, and with the same error text.
    if (table ? table->n != one_by_one->n : table.error().to_string() != one_by_one.error().to_string())
        std::abort();
    return 0;
}
