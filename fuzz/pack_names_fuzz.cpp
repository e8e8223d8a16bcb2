// The pack tools' name table: reading never crashes, and a table written back from what was read
// (one "key\tname" line each) reads as the same map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/cli/pack/tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = engine_cli::pack::tools::parse_names(text);
    if (!names) return 0;
    std::string again;
    for (const auto& [key, name] : *names) {
        // A CR at the very end of the text stays in the name; before a LF it would be dropped.
        if (name.ends_with('\r')) return 0;
        again += key + "\t" + name + "\n";
    }
    const auto reread = engine_cli::pack::tools::parse_names(again);
    if (!reread || *reread != *names) std::abort();
    return 0;
}
