#include "engine/editor/assistant_text.hpp"

#include <cstdlib>

namespace engine_editor {

namespace fs = std::filesystem;

namespace {
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

std::optional<fs::path> search_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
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
    if (parts > 1 || configured->is_absolute()) return std::nullopt;
    return search_path(configured->string());
}

std::string truncate(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = text.size() - limit;
    while (cut < text.size() && continuation(text[cut])) ++cut;
    return "\u2026" + std::string(text.substr(cut));
}

std::string tail(std::string_view text, std::size_t count) {
    std::size_t cut = text.size();
    std::size_t seen = 0;
    while (cut > 0 && seen < count) {
        --cut;
        while (cut > 0 && continuation(text[cut])) --cut;
        ++seen;
    }
    return std::string(text.substr(cut));
}

}  // namespace engine_editor
