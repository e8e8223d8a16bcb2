/*
 * Builds the two halves of a GLB file: a GlbBuffer gathers the binary chunk together with the JSON
 * lists that describe it, and glb_file wraps finished JSON text and that chunk in the container.
 * Bytes go in through `view` first and `add_accessor` then describes them by the view's index. The
 * indices handed out are positions in lists that are only appended to, so they hold while more
 * data is added.
 */
#include "engine/assets/glb_write.hpp"

#include <algorithm>
#include <string>

#include "engine/core/little_endian.hpp"

namespace engine_assets {

namespace {

using platform_json::TextValue;

// An object of the given members in their order (the tree helpers' `json_object`, which this
// file does without: their `member` would meet the importer's in a unity batch).
TextValue glb_object(std::initializer_list<std::pair<const char*, TextValue>> members) {
    TextValue out = TextValue::of_map();
    for (const auto& [key, value] : members) out.add_entry(TextValue::of_text(key), value);
    return out;
}

TextValue float_list(const std::vector<float>& values) {
    TextValue out = TextValue::of_seq();
    for (float v : values) out.push(TextValue::of_f32(v));
    return out;
}

}  // namespace

std::size_t GlbBuffer::view(std::span<const std::uint8_t> bytes, std::optional<int> target) {
    while (bin_.size() % 4 != 0) bin_.push_back(0);
    // The offset is taken after the padding and before the insert, so it is where `bytes` will
    // begin: a chunk of 38 bytes is padded to 40, and 40 is recorded.
    TextValue v = glb_object({{"buffer", TextValue::of_signed(0)},
                              {"byteOffset", TextValue::of_unsigned(bin_.size())},
                              {"byteLength", TextValue::of_unsigned(bytes.size())}});
    if (target) v.add_entry(TextValue::of_text("target"), TextValue::of_signed(*target));
    views_.push(std::move(v));
    bin_.insert(bin_.end(), bytes.begin(), bytes.end());
    return views_.items().size() - 1;
}

std::size_t GlbBuffer::add_accessor(std::size_t view, std::size_t count, int component_type,
                                    std::string_view type, std::size_t components,
                                    const std::vector<float>* values) {
    TextValue a = glb_object({{"bufferView", TextValue::of_unsigned(view)},
                              {"componentType", TextValue::of_signed(component_type)},
                              {"count", TextValue::of_unsigned(count)},
                              {"type", TextValue::of_text(std::string(type))}});
    // Without elements there is no first value to start from, so both bounds are left out.
    if (values && count > 0) {
        std::vector<float> lo(components), hi(components);
        for (std::size_t c = 0; c < components; ++c) {
            // Starts from element 0 and not from zero, so all-positive values keep their true
            // minimum. Component c of element i lies at i * components + c.
            lo[c] = hi[c] = (*values)[c];
            for (std::size_t i = 1; i < count; ++i) {
                lo[c] = std::min(lo[c], (*values)[i * components + c]);
                hi[c] = std::max(hi[c], (*values)[i * components + c]);
            }
        }
        a.add_entry(TextValue::of_text("min"), float_list(lo));
        a.add_entry(TextValue::of_text("max"), float_list(hi));
    }
    accessors_.push(std::move(a));
    return accessors_.items().size() - 1;
}

std::vector<std::uint8_t> glb_file(std::string_view json, const std::vector<std::uint8_t>* bin) {
    using engine_core::put_u32;
    std::string text(json);
    while (text.size() % 4 != 0) text += ' ';
    std::vector<std::uint8_t> data = bin ? *bin : std::vector<std::uint8_t>{};
    while (data.size() % 4 != 0) data.push_back(0);
    std::vector<std::uint8_t> out;
    put_u32(out, 0x46546C67);  // "glTF"
    put_u32(out, 2);
    // Counts the header, 8 bytes of length and type per chunk, and the padded bodies, which is why
    // the padding comes first.
    put_u32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + (bin ? 8 + data.size() : 0)));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    put_u32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    // An empty vector still gets a chunk header with length 0; only null leaves the chunk out.
    if (bin) {
        put_u32(out, static_cast<std::uint32_t>(data.size()));
        put_u32(out, 0x004E4942);  // "BIN\0"
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace engine_assets
