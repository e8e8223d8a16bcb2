// Baked models are read by the running game from packs: whatever the bytes, the reader gives a
// model or one error naming the asset, without allocating more than the file holds, and every
// model it gives writes back to the same file. The input serves as a whole file and as a payload
// sealed here under a version the first byte picks, so the payload checks are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/model_bake.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file, bool current) {
    auto model = read_baked_model(file, "fuzz.model");
    if (!model) {
        const auto& e = model.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT && e.code != ErrorCode::ASSET_DECRYPT_FAILED)
            std::abort();
        if (e.asset != "fuzz.model") std::abort();
        return;
    }
    // Only a version 4 file holds every field, so only it writes back byte for byte.
    if (!current) return;
    const Bytes again = write_baked_model(*model);
    if (!std::equal(again.begin(), again.end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input, false);
    const std::uint16_t version = size > 0 && data[0] < 0x20 ? 2 + data[0] % 3 : BAKED_MODEL_VERSION;
    check(write_sealed(MDL0, version, size > 0 && data[0] < 0x20 ? input.subspan(1) : input),
          version == BAKED_MODEL_VERSION);
    return 0;
}
