/*
 * Implements TextValue, a tree node whose variant storage holds one alternative per kind, with
 * factories to build it and accessors to take it apart. The accessors do not convert: asking for
 * another kind ends in wrong_kind, which raises a fault, so callers look at kind() first. The
 * inner values of Some and Newtype sit in a Boxed, which copies deeply and so gives the whole tree
 * value semantics. A map keeps its keys and values alternating in one vector, a layout that
 * add_entry, entry_count, key and value share.
 */
#include "platform/json/value.hpp"

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace platform_json {
namespace {

using Kind = TextValue::Kind;

// `asked` is the accessor's name for the message. Being noreturn, the call may stand at the end of
// an accessor with no return value behind it.
[[noreturn]] void wrong_kind(const char* asked) {
    engine_core::fault(fmt::format("TextValue::{} called on a value of another kind", asked));
}

}  // namespace

// A TextValue cannot contain another one directly, as its size would have no end, so the inner
// value lives on the heap.
TextValue::Boxed::Boxed(TextValue value) : value_(std::make_unique<TextValue>(std::move(value))) {}
// Copies the whole inner tree, so two boxes never share a node. An empty box gives an empty box.
TextValue::Boxed::Boxed(const Boxed& other)
    : value_(other.value_ ? std::make_unique<TextValue>(*other.value_) : nullptr) {}
TextValue::Boxed& TextValue::Boxed::operator=(const Boxed& other) {
    // The new copy is complete before the old tree is released, so assigning from a box inside
    // that old tree still reads live data. The self test only spares a needless copy.
    if (this != &other) value_ = other.value_ ? std::make_unique<TextValue>(*other.value_) : nullptr;
    return *this;
}
// Defined here, where TextValue is a complete type, as unique_ptr needs that to delete it.
TextValue::Boxed::~Boxed() = default;

TextValue TextValue::of_bool(bool v) {
    return TextValue(Bool{v});
}

// The kind is a template argument of the stored alternative, so the switch carries the run-time
// kind over to a type. The number keeps its full 64 bits whatever the kind: of_unsigned(300,
// Kind::U8) holds 300.
TextValue TextValue::of_unsigned(std::uint64_t v, Kind kind) {
    switch (kind) {
        case Kind::U8:
            return TextValue(Unsigned<Kind::U8>{v});
        case Kind::U16:
            return TextValue(Unsigned<Kind::U16>{v});
        case Kind::U32:
            return TextValue(Unsigned<Kind::U32>{v});
        case Kind::U64:
            return TextValue(Unsigned<Kind::U64>{v});
        default:
            engine_core::fault("TextValue::of_unsigned called with a kind that is no unsigned integer");
    }
}

TextValue TextValue::of_signed(std::int64_t v, Kind kind) {
    switch (kind) {
        case Kind::I8:
            return TextValue(Signed<Kind::I8>{v});
        case Kind::I16:
            return TextValue(Signed<Kind::I16>{v});
        case Kind::I32:
            return TextValue(Signed<Kind::I32>{v});
        case Kind::I64:
            return TextValue(Signed<Kind::I64>{v});
        default:
            engine_core::fault("TextValue::of_signed called with a kind that is no signed integer");
    }
}

// Widening to double is exact, but the value then prints with a double's digits: 0.1f is described
// as 0.10000000149011612.
TextValue TextValue::of_f32(float v) {
    return TextValue(Float<Kind::F32>{v});
}

TextValue TextValue::of_f64(double v, Kind kind) {
    // F32 here is only a tag; the double is stored without rounding to float precision.
    if (kind == Kind::F32) return TextValue(Float<Kind::F32>{v});
    if (kind != Kind::F64) engine_core::fault("TextValue::of_f64 called with a kind that is no float");
    return TextValue(Float<Kind::F64>{v});
}

TextValue TextValue::of_char(char32_t c) {
    return TextValue(Char{c});
}
TextValue TextValue::of_text(std::string v) {
    return TextValue(Text{std::move(v)});
}
// Bytes hold a std::string just as Text does and text() reads both, but the kind stays distinct:
// is_string and is_text in tree.cpp accept Text alone.
TextValue TextValue::of_bytes(std::string v) {
    return TextValue(Bytes{std::move(v)});
}
TextValue TextValue::of_unit() {
    return TextValue(Unit{});
}
TextValue TextValue::of_none() {
    return TextValue(None{});
}
TextValue TextValue::of_some(TextValue inner) {
    return TextValue(Some{Boxed(std::move(inner))});
}
TextValue TextValue::of_seq(std::vector<TextValue> elements) {
    return TextValue(Seq{std::move(elements)});
}
TextValue TextValue::of_map() {
    return TextValue(Map{});
}

bool TextValue::boolean() const {
    if (const auto* b = std::get_if<Bool>(&storage_)) return b->value;
    wrong_kind("boolean");
}

// The branch is chosen per alternative at compile time, because alternatives of other types need
// not have a value that converts to an integer. All four unsigned widths are accepted; a signed
// value faults even when it is positive.
std::uint64_t TextValue::unsigned_value() const {
    return std::visit(
        [](const auto& v) -> std::uint64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Unsigned<Kind::U8>> || std::is_same_v<V, Unsigned<Kind::U16>> ||
                          std::is_same_v<V, Unsigned<Kind::U32>> || std::is_same_v<V, Unsigned<Kind::U64>>)
                return v.value;
            else
                wrong_kind("unsigned_value");
        },
        storage_);
}

// Unsigned kinds are not accepted: a parsed -7 is I64 and works here, while a parsed 7 is U64 and
// faults.
std::int64_t TextValue::signed_value() const {
    return std::visit(
        [](const auto& v) -> std::int64_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Signed<Kind::I8>> || std::is_same_v<V, Signed<Kind::I16>> ||
                          std::is_same_v<V, Signed<Kind::I32>> || std::is_same_v<V, Signed<Kind::I64>>)
                return v.value;
            else
                wrong_kind("signed_value");
        },
        storage_);
}

// Integers are not converted: a parsed 2.0 gives 2, a parsed 2 faults.
double TextValue::number() const {
    if (const auto* f = std::get_if<Float<Kind::F32>>(&storage_)) return f->value;
    if (const auto* f = std::get_if<Float<Kind::F64>>(&storage_)) return f->value;
    wrong_kind("number");
}

char32_t TextValue::character() const {
    if (const auto* c = std::get_if<Char>(&storage_)) return c->value;
    wrong_kind("character");
}

const std::string& TextValue::text() const {
    if (const auto* t = std::get_if<Text>(&storage_)) return t->value;
    if (const auto* b = std::get_if<Bytes>(&storage_)) return b->value;
    wrong_kind("text");
}

// A Some or Newtype whose box is empty faults like a wrong kind, so the returned reference is
// never made from a null pointer.
const TextValue& TextValue::inner() const {
    const TextValue* inner = nullptr;
    if (const auto* s = std::get_if<Some>(&storage_)) inner = s->inner.get();
    if (const auto* n = std::get_if<Newtype>(&storage_)) inner = n->inner.get();
    if (inner == nullptr) wrong_kind("inner");
    return *inner;
}

const std::vector<TextValue>& TextValue::items() const {
    if (const auto* s = std::get_if<Seq>(&storage_)) return s->items;
    wrong_kind("items");
}

std::vector<TextValue>& TextValue::items() {
    if (auto* s = std::get_if<Seq>(&storage_)) return s->items;
    wrong_kind("items");
}

// The element comes by value, so pushing a copy of one of the sequence's own items works even when
// the vector reallocates.
void TextValue::push(TextValue element) {
    auto* s = std::get_if<Seq>(&storage_);
    if (s == nullptr) wrong_kind("push");
    s->items.push_back(std::move(element));
}

// Entry i takes positions 2i and 2i+1, so the key must go in before its value; two entries make
// four items. The key's kind and any repetition are not looked at here: write_object and
// sorted_entries check for text when writing.
void TextValue::add_entry(TextValue key, TextValue value) {
    auto* m = std::get_if<Map>(&storage_);
    if (m == nullptr) wrong_kind("add_entry");
    m->items.push_back(std::move(key));
    m->items.push_back(std::move(value));
}

std::size_t TextValue::entry_count() const {
    if (const auto* m = std::get_if<Map>(&storage_)) return m->items.size() / 2;
    wrong_kind("entry_count");
}

const TextValue& TextValue::key(std::size_t i) const {
    // An index past the end throws std::out_of_range: with two entries, key(2) asks for position 4
    // of a vector of 4.
    if (const auto* m = std::get_if<Map>(&storage_)) return m->items.at(2 * i);
    wrong_kind("key");
}

const TextValue& TextValue::value(std::size_t i) const {
    if (const auto* m = std::get_if<Map>(&storage_)) return m->items.at(2 * i + 1);
    wrong_kind("value");
}

TextValue& TextValue::value(std::size_t i) {
    if (auto* m = std::get_if<Map>(&storage_)) return m->items.at(2 * i + 1);
    wrong_kind("value");
}

// Gives a value of the same kind without its children, and never copies the subtree to do so.
// Kinds without children are copied whole, text included.
TextValue TextValue::without_items() const {
    switch (kind()) {
        case Kind::Some:
            return TextValue(Some{});
        case Kind::Newtype:
            return TextValue(Newtype{});
        case Kind::Seq:
            return of_seq();
        case Kind::Map:
            return of_map();
        default:
            return *this;
    }
}

// Scalars are described with their value, containers by their kind alone, so the length of a
// description does not grow with the number of elements.
std::string describe_value(const TextValue& v) {
    switch (v.kind()) {
        case Kind::Bool:
            return fmt::format("boolean `{}`", v.boolean());
        case Kind::U8:
        case Kind::U16:
        case Kind::U32:
        case Kind::U64:
            return fmt::format("integer `{}`", v.unsigned_value());
        case Kind::I8:
        case Kind::I16:
        case Kind::I32:
        case Kind::I64:
            return fmt::format("integer `{}`", v.signed_value());
        case Kind::F32:
        case Kind::F64:
            return fmt::format("floating point `{}`", v.number());
        case Kind::Char: {
            std::string c;
            engine_core::append_utf8(c, v.character());
            return fmt::format("character `{}`", c);
        }
        case Kind::Text:
            return "string " + engine_core::quoted(v.text());
        case Kind::Bytes:
            return "byte array";
        // None and Some share one wording, so the wrapped value does not show.
        case Kind::None:
        case Kind::Some:
            return "Option value";
        case Kind::Unit:
            return "null";
        case Kind::Newtype:
            return "newtype struct";
        case Kind::Seq:
            return "sequence";
        case Kind::Map:
            return "map";
    }
    // Each case above returns, so this line is reached only by a kind outside the list.
    return "value";
}

}  // namespace platform_json
