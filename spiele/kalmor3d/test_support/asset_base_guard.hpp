#pragma once
// For tests whose requests make a folder of their own the asset base: the override put back as it
// was, none included, so that the tests after them do not look for content in a folder that is gone.
#include <filesystem>
#include <optional>

namespace kalmor3d::fixtures {

// Puts the override back as it was at the guard's making when the guard goes.
class AssetBaseGuard {
public:
    AssetBaseGuard();
    ~AssetBaseGuard();
    AssetBaseGuard(const AssetBaseGuard&) = delete;
    AssetBaseGuard& operator=(const AssetBaseGuard&) = delete;

private:
    std::optional<std::filesystem::path> kept_;
};

}  // namespace kalmor3d::fixtures
