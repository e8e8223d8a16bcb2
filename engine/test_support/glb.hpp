#pragma once
// The engine's GLB writer for importer tests: binary data goes into one buffer through views and
// accessors, any accessor may be given as raw JSON text (for odd ranges and types), and the rest
// of the document is given as JSON text.
//
//     GlbWriter glb;
//     const std::size_t pos = glb.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
//     const auto bytes = glb.finish(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}])");

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/glb_write.hpp"

namespace engine_test_support {

class GlbWriter {
public:
    // Appends bytes (4-aligned) as a new buffer view; gives its index.
    std::size_t view(std::span<const std::uint8_t> bytes);
    // A view plus an accessor over it; give the accessor's index.
    std::size_t floats(const std::vector<float>& values, std::string_view type);
    std::size_t u16s(const std::vector<std::uint16_t>& values, std::string_view type);
    std::size_t u32s(const std::vector<std::uint32_t>& values, std::string_view type);
    // An accessor of raw text (for odd ranges and types), e.g. R"({"bufferView":0,...})".
    std::size_t accessor(std::string json);

    // The document's JSON: asset, one buffer (unless there is no data), the views and
    // accessors, then `rest` (members without the enclosing braces).
    std::string json(std::string_view rest) const;
    // The GLB file: header, JSON chunk and, when there is data, the binary chunk.
    std::vector<std::uint8_t> finish(std::string_view rest) const;
    const std::vector<std::uint8_t>& data() const { return buffer_.bin(); }

private:
    std::size_t counted(std::span<const std::uint8_t> bytes, std::size_t count, int component,
                        std::string_view type);

    engine_assets::GlbBuffer buffer_;
    std::vector<std::string> accessors_;
};

// A GLB container around any JSON text and binary chunk, padded as the format asks
// (`engine_assets::glb_file`).
std::vector<std::uint8_t> glb_container(std::string_view json, const std::vector<std::uint8_t>* bin);

// A unit cube: 24 vertices with normals and texture coordinates, 36 u16 indices, one material
// whose base colour is a 2x2 PNG.
std::vector<std::uint8_t> cube_glb();
// A strip of two quads on two joints (the second a child of the first) with joints, weights,
// inverse bind matrices and one clip "wave" rotating the second joint.
std::vector<std::uint8_t> skinned_strip_glb();

}  // namespace engine_test_support
