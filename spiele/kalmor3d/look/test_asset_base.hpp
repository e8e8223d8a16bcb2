#pragma once
// For tests whose requests make a folder of their own the asset base: the override put back as it
// was, none included, so that the tests after them do not look for content in a folder that is gone.
#include <filesystem>
#include <optional>
#include <utility>

#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::look {

// Sets the override to `kept`, none included; only the guard below calls it.
void put_back_asset_base(std::optional<std::filesystem::path> kept);

// Puts the override back as it was at the guard's making when the guard goes.
class AssetBaseGuard {
public:
    AssetBaseGuard() : kept_(asset_base()) {}
    ~AssetBaseGuard() { put_back_asset_base(std::move(kept_)); }
    AssetBaseGuard(const AssetBaseGuard&) = delete;
    AssetBaseGuard& operator=(const AssetBaseGuard&) = delete;

private:
    std::optional<std::filesystem::path> kept_;
};

}  // namespace kalmor3d::look
