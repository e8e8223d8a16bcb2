// The launcher's in-process updater run once in a process of its own, as the launcher's update
// thread runs it, for the update benchmark: `update ROOT SOURCE KEY` brings ROOT to the release at
// SOURCE; `plan ROOT SOURCE KEY` fetches that release's `start.skm` and plans it, fetching no file;
// `fetch ROOT SOURCE LIST` fetches the paths LIST names (one a line) from SOURCE into ROOT with the
// updater's fetcher, over its kept connection, and does nothing else with them.
// KEY is the release key as 64 hex digits. Exit status 0 on success, 1 with the reason on
// standard error.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "launcher/updater.hpp"
#include "update_core/road.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: launcher_update_once update|plan ROOT SOURCE KEY | fetch ROOT SOURCE LIST\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path root = argv[2];
    const std::string source = argv[3];
    if (mode == "fetch") {
        launcher::updater::HttpsFileFetcher fetcher(source);
        std::ifstream list(argv[4]);
        for (std::string path; std::getline(list, path);) {
            const std::filesystem::path to = root / path;
            std::filesystem::create_directories(to.parent_path());
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(to.c_str(), "wb"),
                                                                      &std::fclose);
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", to.c_str());
                return 1;
            }
            auto fetched =
                fetcher.fetch(path, std::uint64_t{1} << 30, [&](std::span<const std::uint8_t> piece) {
                    return std::fwrite(piece.data(), 1, piece.size(), out.get()) == piece.size()
                               ? engine_core::Result<void>{}
                               : engine_core::fail(engine_core::ErrorCode::IO_WRITE_FAILED, "cannot write");
                });
            if (!fetched) {
                std::fprintf(stderr, "%s\n", fetched.error().message.c_str());
                return 1;
            }
        }
        return 0;
    }
    launcher::updater::InProcessOptions options;
    options.trust = update_core::TrustConfig{std::string(argv[4]), true};
    if (mode == "plan") {
        // The launcher's road through the one update entry, as a dry run: the release fetched and
        // planned, nothing fetched or written.
        auto held = update_core::hold_installation(root);
        if (!held) {
            std::fprintf(stderr, "%s\n", held.error().to_text().c_str());
            return 1;
        }
        class Planned final : public update_core::LauncherSource {
        public:
            Planned(const std::filesystem::path& root, std::string_view source,
                    const launcher::updater::InProcessOptions& options)
                : LauncherSource(root), source_(source), options_(options), fetcher_(std::string(source)) {}
            engine_core::Result<update_core::ReleaseDocument> release() override {
                auto manifest = launcher::updater::fetch_remote_manifest(source_, options_.https);
                if (!manifest)
                    return engine_core::fail(engine_core::ErrorCode::IO_READ_FAILED, manifest.error());
                return update_core::ReleaseDocument{std::move(*manifest), {}};
            }
            engine_core::Result<void> fetch(std::string_view path, std::uint64_t declared,
                                            const update_core::ByteSink& sink) override {
                return fetcher_.fetch(path, declared, sink);
            }

        private:
            std::string_view source_;
            const launcher::updater::InProcessOptions& options_;
            launcher::updater::HttpsFileFetcher fetcher_;
        } planned_source(root, source, options);
        const update_core::Road road = update_core::launcher_road(planned_source, options.trust, {});
        update_core::UpdateRequest dry_run;
        dry_run.dry_run = true;
        auto planned = update_core::run_update(*held, road, dry_run);
        if (!planned) {
            std::fprintf(stderr, "%s\n", planned.error().error.to_text().c_str());
            return 1;
        }
        std::printf("%zu files to fetch\n", planned->plan.fetch.files.size());
        return 0;
    }
    const auto outcome = launcher::updater::try_in_process_update(root, source, {}, {}, {}, options);
    if (const auto* deferred = std::get_if<launcher::updater::InProcessOutcome::Deferred>(&outcome.value)) {
        std::fprintf(stderr, "%s\n", launcher::updater::defer_text(deferred->reason).c_str());
        return 1;
    }
    return 0;
}
