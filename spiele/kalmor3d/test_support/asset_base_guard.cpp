/*
 * Keeps the asset base found at construction and puts it back when the guard is destroyed.
 */
#include "spiele/kalmor3d/test_support/asset_base_guard.hpp"

#include <utility>

#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::fixtures {

AssetBaseGuard::AssetBaseGuard() : kept_(look::asset_base()) {}

AssetBaseGuard::~AssetBaseGuard() {
    look::set_asset_base(std::move(kept_));
}

}  // namespace kalmor3d::fixtures
