// Applied-files cache texts: whatever loads writes back and loads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update_core/cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cache = update_core::AppliedCache::from_ron(text);
    if (!cache) return 0;
    const auto again = update_core::AppliedCache::from_ron(cache->to_ron());
    if (!again || !(*again == *cache)) std::abort();
    return 0;
}
