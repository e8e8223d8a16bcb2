/*
 * Turns paths into display text part by part: a leading root is dropped and the plain names are
 * joined with slashes.
 */
#include "engine/project/path_text.hpp"

#include "engine/core/text.hpp"

namespace engine_project {

namespace fs = std::filesystem;

std::string lossy_utf8(std::string_view bytes) {
    return engine_core::lossy_utf8(bytes);
}

std::string relative_text(const fs::path& root, const fs::path& path) {
    auto p = path.begin();
    bool inside = true;
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // The end test comes first, so a path shorter than the root is not read past its end.
        if (p == path.end() || *p != *r) {
            inside = false;
            break;
        }
    }
    // Root `/p/x` and path `/p/y/a.txt` part at `y`, so the text starts over and becomes
    // "p/y/a.txt".
    if (!inside) p = path.begin();
    std::string out;
    for (; p != path.end(); ++p) {
        const std::string part = p->string();
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        if (!out.empty()) out += '/';
        out += lossy_utf8(part);
    }
    return out;
}

}  // namespace engine_project
