#pragma once
// Where a scene's assets may be found: a base root (the scene's own directory) with mod roots
// stacked on top, the last pushed winning. Asset paths are relative and confined: anything that
// could reach outside the roots is refused.

#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_assets {

// The path itself when it is not empty, not absolute and made only of plain names and "."
// steps, else ASSET_PATH_ESCAPES_ROOT. Purely lexical; "\" and drive or share prefixes are
// judged as on Windows too, so a scene behaves the same wherever it was written.
engine_core::Result<std::string_view> checked_relative(std::string_view asset);

class AssetRoots {
public:
    // ASSET_ROOT_MISSING unless the path is an existing directory.
    static engine_core::Result<AssetRoots> new_(std::filesystem::path base);
    // ASSET_ROOT_MISSING unless the path is an existing directory; the roots are then unchanged.
    engine_core::Result<void> push_mod(std::filesystem::path dir);

    const std::filesystem::path& base() const { return base_; }
    const std::vector<std::filesystem::path>& mods() const { return mods_; }

    // The last pushed mod first, the base last.
    std::vector<std::filesystem::path> search_order() const;
    // One joined path per root in search order, whether or not it exists.
    engine_core::Result<std::vector<std::filesystem::path>> candidates(std::string_view asset) const;
    // The first candidate that is a regular file, or ASSET_MISSING naming every root searched.
    // A file that lies outside its root once links are followed is refused like a ".." step.
    engine_core::Result<std::filesystem::path> resolve(std::string_view asset) const;

private:
    explicit AssetRoots(std::filesystem::path base) : base_(std::move(base)) {}

    std::filesystem::path base_;
    std::vector<std::filesystem::path> mods_;
};

}  // namespace engine_assets
