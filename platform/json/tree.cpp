/*
 * Turns TextValue trees into JSON text and back, with small helpers to build, test and search
 * them. write_tree picks the output by kind and recurses through containers and wrappers, while
 * write_object decides the order of entries, taking the indexes from sorted_entries when sorting
 * is asked for. Repeated keys stay in the tree; sorted_entries and member both settle them in
 * favour of the last one.
 */
#include "platform/json/tree.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace platform_json {

namespace {

using Kind = TextValue::Kind;

void write_object(JsonWriter& w, const TextValue& v, KeyOrder order) {
    w.begin_object();
    auto write_entry = [&](std::size_t i) {
        // For KeyOrder::AsGiven this is the only check of the keys; for Sorted, sorted_entries has
        // already made it.
        if (!v.key(i).is_text_like()) engine_core::fault("a JSON object key must be text");
        w.key(v.key(i).text());
        write_tree(w, v.value(i), order);
    };
    if (order == KeyOrder::Sorted) {
        for (std::size_t i : sorted_entries(v)) write_entry(i);
    } else {
        for (std::size_t i = 0; i < v.entry_count(); ++i) write_entry(i);
    }
    w.end_object();
}

}  // namespace

// Recurses once per container or wrapper, so the stack used grows with the depth of the tree. For
// trees from parse_tree the reader's allowance bounds that depth.
void write_tree(JsonWriter& w, const TextValue& v, KeyOrder order) {
    switch (v.kind()) {
        case Kind::Bool:
            return w.boolean(v.boolean());
        case Kind::U8:
        case Kind::U16:
        case Kind::U32:
        case Kind::U64:
            return w.unsigned_number(v.unsigned_value());
        case Kind::I8:
        case Kind::I16:
        case Kind::I32:
        case Kind::I64:
            return w.signed_number(v.signed_value());
        case Kind::F32:
        case Kind::F64:
            return w.f64(v.number());
        case Kind::Char: {
            std::string c;
            engine_core::append_utf8(c, v.character());
            return w.string(c);
        }
        case Kind::Text:
        case Kind::Bytes:
            return w.string(v.text());
        case Kind::None:
        case Kind::Unit:
            return w.null();
        // The wrapper leaves no trace in the text: Some of 3 is written as 3, and Some of None as
        // null, just like None alone.
        case Kind::Some:
        case Kind::Newtype:
            return write_tree(w, v.inner(), order);
        case Kind::Seq:
            w.begin_array();
            for (const TextValue& item : v.items()) write_tree(w, item, order);
            return w.end_array();
        case Kind::Map:
            return write_object(w, v, order);
    }
}

std::string json_text(const TextValue& value, JsonStyle style, KeyOrder order) {
    JsonWriter w(style);
    write_tree(w, value, order);
    return w.take();
}

Result<TextValue, JsonError> parse_tree(std::string_view text, std::uint32_t allowance) {
    JsonReader reader(text, allowance);
    TextValue value = ENGINE_TRY(reader.read_value());
    ENGINE_TRY(reader.finish());
    return value;
}

TextValue json_object(std::initializer_list<std::pair<std::string, TextValue>> members) {
    TextValue object = TextValue::of_map();
    // Elements of an initializer list are const, so keys and values are copied here. Repeated keys
    // are not merged.
    for (const auto& [key, value] : members) object.add_entry(TextValue::of_text(key), value);
    return object;
}

TextValue text_or_null(const std::optional<std::string>& text) {
    return text ? TextValue::of_text(*text) : TextValue::of_unit();
}

std::vector<std::size_t> sorted_entries(const TextValue& object) {
    const std::size_t n = object.entry_count();
    std::vector<std::size_t> order(n);
    // Every key is checked before the sort, whose comparison calls text().
    for (std::size_t i = 0; i < n; ++i) {
        if (!object.key(i).is_text_like()) engine_core::fault("a JSON object key must be text");
        order[i] = i;
    }
    // Stable, so that of repeated keys the last one stands last and is the one kept.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return object.key(a).text() < object.key(b).text();
    });
    // Keeps the last entry of each run of equal keys. For the keys b, a, b the sorted order is 1,
    // 0, 2; index 0 is dropped because 2 follows with the same key, leaving 1, 2.
    std::vector<std::size_t> kept;
    for (std::size_t at = 0; at < n; ++at)
        if (at + 1 == n || object.key(order[at + 1]).text() != object.key(order[at]).text())
            kept.push_back(order[at]);
    return kept;
}

bool is_object(const TextValue& v) {
    return v.kind() == Kind::Map;
}
bool is_string(const TextValue& v) {
    return v.kind() == Kind::Text;
}
// A None is written as null too, but does not count here.
bool is_null(const TextValue& v) {
    return v.kind() == Kind::Unit;
}
bool is_text(const TextValue& v, std::string_view text) {
    return v.kind() == Kind::Text && v.text() == text;
}

// The pointer leads into the object's own storage, so a later add_entry may leave it dangling. The
// search runs from the back to meet the last of repeated keys first.
const TextValue* member(const TextValue& object, std::string_view key) {
    if (object.kind() != Kind::Map) return nullptr;
    for (std::size_t i = object.entry_count(); i-- > 0;)
        if (object.key(i).is_text_like() && object.key(i).text() == key) return &object.value(i);
    return nullptr;
}

TextValue* member(TextValue& object, std::string_view key) {
    // as_const selects the const overload; without it this function would call itself. Casting
    // const away again is allowed because the object came in as non-const.
    return const_cast<TextValue*>(member(std::as_const(object), key));
}

}  // namespace platform_json
