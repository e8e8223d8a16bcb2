/*
 * Decides whether an asset path stays inside its root and finds the file it names among stacked
 * directories. Each lookup passes checked_relative first, which looks only at the text of the
 * path. The roots are then walked in search_order, newest mod to base. resolve adds a second check
 * on disk: it compares canonical paths, so a link out of a root is caught although its text looks
 * harmless. Both checks report an escape through leaves_root, with the same code and hint.
 */
#include "engine/assets/roots.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "engine/core/text.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view OUTSIDE_HINT =
    "an asset outside the roots is not part of the scene's fingerprint and cannot be baked";

bool is_separator(char c) {
    return c == '/' || c == '\\';
}
// Compares plain ranges, so the drive-letter test does not depend on the locale.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::unexpected<EngineError> leaves_root(std::string_view asset) {
    return engine_core::fail(
        EngineError(ErrorCode::ASSET_PATH_ESCAPES_ROOT,
                    fmt::format("the asset path {} leaves its root", engine_core::quoted(asset)))
            .with_hint(std::string(OUTSIDE_HINT)));
}

// The error_code overload turns a failed lookup, such as a missing path or denied access, into
// false instead of an exception.
bool is_existing_directory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Both canonical: every component of the root starts the file's path.
bool lies_within(const fs::path& file, const fs::path& root) {
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // a trailing separator of the root
        // Whole components are compared, not characters: with root /a/base the file /a/base2/x is
        // refused, because base2 differs from base, although the root's text is a prefix of it.
        if (f == file.end() || *f != *r) return false;
    }
    return true;
}

}  // namespace

Result<std::string_view> checked_relative(std::string_view asset) {
    if (asset.empty())
        return engine_core::fail(
            EngineError(ErrorCode::ASSET_PATH_ESCAPES_ROOT, "an empty asset path names nothing"));
    const auto absolute = [&] {
        return engine_core::fail(
            EngineError(ErrorCode::ASSET_PATH_ESCAPES_ROOT,
                        fmt::format("the asset path {} is absolute", engine_core::quoted(asset)))
                .with_hint("asset paths are relative to the scene's own directory"));
    };
    if (asset[0] == '/') return absolute();
    // Share, device and verbatim prefixes ("\\server\share", "\\?\", "\\.\") carry their root.
    if (asset.size() >= 2 && asset[0] == '\\' && is_separator(asset[1])) return absolute();
    // A drive with a separator after it (C:\x) is absolute, while C:x counts as leaving the root.
    // This must come before the component loop, which would accept C:x as an ordinary name.
    if (asset.size() >= 2 && is_ascii_letter(asset[0]) && asset[1] == ':') {
        if (asset.size() >= 3 && is_separator(asset[2])) return absolute();
        return leaves_root(asset);  // a drive without a root: relative to that drive's current folder
    }
    // A lone leading backslash ends up here: on Windows it means the root of the current drive.
    if (is_separator(asset[0])) return leaves_root(asset);
    std::size_t pos = 0;
    // Splits at either separator. For maps/.. the pieces are maps (0 to 4) and .. (5 to 7), and
    // the second is refused. Doubled or trailing separators give empty pieces, which pass, and
    // names such as ..karte pass because only an exact .. counts.
    while (pos <= asset.size()) {
        std::size_t end = pos;
        while (end < asset.size() && !is_separator(asset[end])) ++end;
        if (asset.substr(pos, end - pos) == "..") return leaves_root(asset);
        pos = end + 1;
    }
    return asset;
}

Result<AssetRoots> AssetRoots::new_(fs::path base) {
    if (!is_existing_directory(base))
        return engine_core::fail(
            EngineError(ErrorCode::ASSET_ROOT_MISSING,
                        fmt::format("the asset root {} is not a directory", base.string()))
                .with_hint("the base root is the directory the scene file lives in"));
    return AssetRoots(std::move(base));
}

Result<void> AssetRoots::push_mod(fs::path dir) {
    if (!is_existing_directory(dir))
        return engine_core::fail(EngineError(ErrorCode::ASSET_ROOT_MISSING,
                                             fmt::format("the mod root {} is not a directory", dir.string()))
                                     .with_hint("a mod is a directory; stack only directories that exist"));
    mods_.push_back(std::move(dir));
    return {};
}

std::vector<fs::path> AssetRoots::search_order() const {
    std::vector<fs::path> order(mods_.rbegin(), mods_.rend());
    order.push_back(base_);
    return order;
}

// The check must precede the join: joining an absolute path with the / operator would replace the
// root instead of extending it.
Result<std::vector<fs::path>> AssetRoots::candidates(std::string_view asset) const {
    ENGINE_TRY(checked_relative(asset));
    std::vector<fs::path> out;
    for (const fs::path& root : search_order()) out.push_back(root / fs::path(asset));
    return out;
}

Result<fs::path> AssetRoots::resolve(std::string_view asset) const {
    ENGINE_TRY(checked_relative(asset));
    const std::vector<fs::path> roots = search_order();
    for (const fs::path& root : roots) {
        fs::path candidate = root / fs::path(asset);
        std::error_code ec;
        // Follows links, so a dangling link or a directory of that name is passed over and the
        // next root gets its turn.
        if (!fs::is_regular_file(candidate, ec)) continue;
        // The lexical rule cannot see links: a linked file or folder may point anywhere, and a
        // mod must not read files outside the roots through one.
        const fs::path real_root = fs::canonical(root, ec);
        if (ec) continue;
        const fs::path real_file = fs::canonical(candidate, ec);
        if (ec) continue;
        // An escape ends the search at once; a lower root holding a proper file of the same name
        // is not tried.
        if (!lies_within(real_file, real_root)) return leaves_root(asset);
        // Returns the joined path, not the canonical one, so callers see the root as it was given.
        return candidate;
    }
    std::string searched;
    for (const fs::path& root : roots) {
        if (!searched.empty()) searched += ", ";
        searched += root.string();
    }
    return engine_core::fail(EngineError(ErrorCode::ASSET_MISSING, fmt::format("no root holds the asset {}",
                                                                               engine_core::quoted(asset)))
                                 .with_hint("searched, in order: " + searched)
                                 .with_asset(std::string(asset)));
}

}  // namespace engine_assets
