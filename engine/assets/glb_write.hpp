#pragma once
// The GLB writer, the importer's counterpart: the binary chunk with its buffer views and
// accessors, built as data is appended, and the file around a JSON document and that chunk.
// What goes into the document beside them (meshes, nodes, materials, …) is the caller's.
//
//     GlbBuffer buffer;
//     const std::size_t positions = buffer.accessor(std::span<const float>(xyz), 3, GLB_FLOAT, "VEC3");
//     TextValue doc = json_object({{"asset", …}, {"bufferViews", buffer.views()},
//                                  {"accessors", buffer.accessors()}, …});
//     std::vector<std::uint8_t> file = glb_file(json_text(doc), &buffer.bin());
//
// Every view starts on a 4-byte boundary (zeros in between); a view is
// {"buffer":0,"byteOffset":…,"byteLength":…} and its "target" when given, an accessor
// {"bufferView":…,"componentType":…,"count":…,"type":…} and its "min" and "max" when asked for,
// their keys in that order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/json/value.hpp"

namespace engine_assets {

// glTF's component types and buffer-view targets.
inline constexpr int GLB_UNSIGNED_SHORT = 5123;
inline constexpr int GLB_UNSIGNED_INT = 5125;
inline constexpr int GLB_FLOAT = 5126;
inline constexpr int GLB_ARRAY_BUFFER = 34962;
inline constexpr int GLB_ELEMENT_ARRAY_BUFFER = 34963;

class GlbBuffer {
public:
    // Appends `bytes` as one view of buffer 0; gives the view's index.
    std::size_t view(std::span<const std::uint8_t> bytes, std::optional<int> target = std::nullopt);

    // A view over `values`, `components` of them per element, and an accessor of it; with
    // `bounds`, each component's least and greatest value as "min" and "max". Gives the
    // accessor's index.
    template <class T>
    std::size_t accessor(std::span<const T> values, std::size_t components, int component_type,
                         std::string_view type, std::optional<int> target = std::nullopt,
                         bool bounds = false) {
        const std::size_t index =
            view({reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()}, target);
        std::vector<float> floats;
        if (bounds) floats.assign(values.begin(), values.end());
        return add_accessor(index, components == 0 ? 0 : values.size() / components, component_type, type,
                            components, bounds ? &floats : nullptr);
    }

    // The binary chunk as appended (its end not padded), the views and the accessors.
    const std::vector<std::uint8_t>& bin() const { return bin_; }
    const platform_json::TextValue& views() const { return views_; }
    const platform_json::TextValue& accessors() const { return accessors_; }

private:
    std::size_t add_accessor(std::size_t view, std::size_t count, int component_type, std::string_view type,
                             std::size_t components, const std::vector<float>* values);

    std::vector<std::uint8_t> bin_;
    platform_json::TextValue views_ = platform_json::TextValue::of_seq();
    platform_json::TextValue accessors_ = platform_json::TextValue::of_seq();
};

// The GLB file: the header, the JSON chunk padded with blanks and, unless `bin` is null, the
// binary chunk padded with zeros, each to 4 bytes.
std::vector<std::uint8_t> glb_file(std::string_view json, const std::vector<std::uint8_t>* bin);

}  // namespace engine_assets
