// The pack tools' name table: reading never crashes, and a table written back from what was read
// (one "key\tname" line each) reads as the same map. Every name the pack's name rule takes stays
// below any folder and is its own path there (no part that extraction would fold away), so that
// names taken map one to one onto files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/cli/pack/tools.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/fs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = engine_cli::pack::tools::parse_names(text);
    if (!names) return 0;
    std::string again;
    for (const auto& [key, name] : *names) {
        if (!engine_pack::fs::entry_name_fault(name)) {
            if (!engine_pack::fs::stays_below_root(name) || !engine_core::is_valid_utf8(name)) std::abort();
            if (name.find("//") != std::string::npos || name.ends_with('/') || name.starts_with("./") ||
                name.find("/./") != std::string::npos || name == "." || name.ends_with("/."))
                std::abort();
        }
        // A CR at the very end of the text stays in the name; before a LF it would be dropped.
        if (name.ends_with('\r')) return 0;
        again += key + "\t" + name + "\n";
    }
    const auto reread = engine_cli::pack::tools::parse_names(again);
    if (!reread || *reread != *names) std::abort();
    return 0;
}
