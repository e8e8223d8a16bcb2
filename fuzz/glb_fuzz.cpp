// GLB and glTF files come from outside: whatever the bytes, the importer gives a model or one
// MODEL_INVALID error without reading outside its input, and every model it gives survives the
// baked form unchanged (compared through the written bytes, so NaNs compare too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/gltf_load.hpp"
#include "engine/assets/model_bake.hpp"

using namespace engine_assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = load_glb(std::span(data, size));
    if (!model) {
        const auto& e = model.error();
        if (e.code != engine_core::ErrorCode::MODEL_INVALID || e.file || e.asset || e.hint) std::abort();
        return 0;
    }
    const Bytes baked = write_baked_model(*model);
    auto back = read_baked_model(baked, "fuzz.model");
    if (!back || write_baked_model(*back) != baked) std::abort();
    return 0;
}
