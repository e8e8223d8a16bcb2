// The launcher's in-process updater run once in a process of its own, as the launcher's update
// thread runs it, for the update benchmark: `update ROOT SOURCE KEY` brings ROOT to the release at
// SOURCE; `plan ROOT SOURCE KEY` fetches that release's `start.skm` and plans it, fetching no file.
// KEY is the release key as 64 hex digits. Exit status 0 on success, 1 with the reason on
// standard error.
#include <cstdio>
#include <string>

#include "launcher/updater.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: launcher_update_once update|plan ROOT SOURCE KEY\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path root = argv[2];
    const std::string source = argv[3];
    launcher::updater::InProcessOptions options;
    options.trust = update_core::TrustConfig{std::string(argv[4]), true};
    if (mode == "plan") {
        auto manifest = launcher::updater::fetch_remote_manifest(source, options.https);
        if (!manifest) {
            std::fprintf(stderr, "%s\n", manifest.error().c_str());
            return 1;
        }
        auto plan = update_core::Updater(root).plan(*manifest, options.trust);
        if (!plan) {
            std::fprintf(stderr, "%s\n", plan.error().to_text().c_str());
            return 1;
        }
        std::printf("%zu files to fetch\n", *plan ? (*plan)->files.size() : std::size_t{0});
        return 0;
    }
    const auto outcome = launcher::updater::try_in_process_update(root, source, {}, {}, {}, options);
    if (const auto* deferred = std::get_if<launcher::updater::InProcessOutcome::Deferred>(&outcome.value)) {
        std::fprintf(stderr, "%s\n", launcher::updater::defer_text(deferred->reason).c_str());
        return 1;
    }
    return 0;
}
