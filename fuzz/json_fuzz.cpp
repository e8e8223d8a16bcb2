// Any bytes as one JSON document: the reader gives a value or one error with its position, and
// a value's text written back compactly reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

using namespace platform_json;

namespace {

// Writes what the reader can give back exactly; floats are left out of the round trip.
bool write_value(JsonWriter& w, const TextValue& v) {
    switch (v.kind()) {
        case TextValue::Kind::Bool:
            w.boolean(v.boolean());
            return true;
        case TextValue::Kind::U64:
            w.unsigned_number(v.unsigned_value());
            return true;
        case TextValue::Kind::I64:
            w.signed_number(v.signed_value());
            return true;
        case TextValue::Kind::Text:
            w.string(v.text());
            return true;
        case TextValue::Kind::Unit:
            w.null();
            return true;
        case TextValue::Kind::Seq:
            w.begin_array();
            for (const TextValue& item : v.items())
                if (!write_value(w, item)) return false;
            w.end_array();
            return true;
        case TextValue::Kind::Map:
            w.begin_object();
            for (std::size_t i = 0; i < v.entry_count(); ++i) {
                w.key(v.key(i).text());
                if (!write_value(w, v.value(i))) return false;
            }
            w.end_object();
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JsonReader reader(bytes);
    auto value = reader.read_value();
    if (value) {
        if (auto end = reader.finish(); !end) value = std::unexpected(std::move(end.error()));
    }
    if (!value) {
        if (value.error().message.empty() || !value.error().position) std::abort();
        return 0;
    }
    JsonWriter w;
    if (!write_value(w, *value)) return 0;
    const std::string text = w.take();
    JsonReader again(text);
    auto back = again.read_value();
    if (!back) std::abort();
    JsonWriter w2;
    write_value(w2, *back);
    if (w2.text() != text) std::abort();
    return 0;
}
