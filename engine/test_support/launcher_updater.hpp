#pragma once
// The launcher's road one call at a time, for the tests and fuzz targets of the update core: the
// plan, then the apply of that plan, each a whole run of the one update entry (`run_update` over
// `launcher_road`) with the installation held for the call, as the launcher's updater runs it in
// one go.
//
//     update_core::test::LauncherUpdater updater(install_dir);
//     auto plan = updater.plan(manifest, trust);             // nothing: up to date
//     if (plan && *plan) updater.apply(manifest, trust, **plan, fetcher, on_progress);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "update_core/road.hpp"

namespace update_core::test {

struct Applied {
    bool applied = true;
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    bool operator==(const Applied&) const = default;
};

// The launcher's source over a release already in hand, its files from `fetcher`.
class ReleaseInHand final : public LauncherSource {
public:
    ReleaseInHand(const std::filesystem::path& root, const Manifest& manifest, FileFetcher& fetcher)
        : LauncherSource(root), manifest_(manifest), fetcher_(fetcher) {}
    Result<ReleaseDocument> release() override { return ReleaseDocument{manifest_, {}}; }
    Result<void> fetch(std::string_view path, std::uint64_t declared, const ByteSink& sink) override {
        return fetcher_.fetch(path, declared, sink);
    }

private:
    const Manifest& manifest_;
    FileFetcher& fetcher_;
};

class LauncherUpdater {
public:
    // `game_program`: the game program's manifest path, made executable should it be new.
    explicit LauncherUpdater(std::filesystem::path root, std::string game_program = {})
        : root_(std::move(root)), game_program_(std::move(game_program)) {}

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path cache_path() const { return update_core::cache_path(root_); }

    // The run stopped once the plan stands: nothing when no file needs fetching.
    Result<std::optional<DeltaPlan>> plan(const Manifest& manifest, const TrustConfig& trust) const;
    // A whole run with the files fetched in the order of `order`, which must be this release's own
    // plan (INVALID_ARGUMENT otherwise).
    Result<Applied> apply(const Manifest& manifest, const TrustConfig& trust, const DeltaPlan& order,
                          FileFetcher& fetcher, const ProgressCallback& progress) const;

private:
    std::filesystem::path root_;
    std::string game_program_;
};

}  // namespace update_core::test
