/*
 * Turns a configured name or path, or the default "claude", into the path of an existing regular
 * file, going through PATH for bare names; both functions answer nullopt when nothing fits.
 */
#include "engine/editor/assistant_text.hpp"

#include <cstdlib>

namespace engine_editor::claude {

namespace fs = std::filesystem;

std::optional<fs::path> search_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b.
        fs::path candidate = fs::path(std::string(dir.empty() ? "." : dir)) / std::string(name);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<fs::path> discover_claude(const std::optional<fs::path>& configured) {
    if (!configured) return search_path("claude");
    std::error_code ec;
    if (fs::is_regular_file(*configured, ec)) return *configured;
    auto parts = std::distance(configured->begin(), configured->end());
    // Only a single relative name goes on to PATH; a missing "tools/x" ends here.
    if (parts > 1 || configured->is_absolute()) return std::nullopt;
    return search_path(configured->string());
}

}  // namespace engine_editor::claude
