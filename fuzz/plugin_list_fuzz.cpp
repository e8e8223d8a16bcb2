// The plug-in list comes from the package folder or a release manifest: whatever the text, the
// reader gives a list or its one error, worded the same way every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/plugin_host/plugin_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = engine_plugin_host::parse_plugin_manifest(text, "plugins.ron");
    if (!list && (list.error().code != engine_core::ErrorCode::PLUGIN_MANIFEST_MISMATCH ||
                  !list.error().message.starts_with("plugins.ron is not a valid plugin manifest: ")))
        std::abort();
    return 0;
}
