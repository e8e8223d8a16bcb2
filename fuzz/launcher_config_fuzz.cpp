// Launcher configuration texts, alone and as the launcher block of a project file: a text that
// reads writes back in the compact form and reads again to the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/config.hpp"

namespace {

void round_trip(const launcher::config::LauncherConfig& config) {
    auto again = launcher::config::from_ron(launcher::config::to_ron(config));
    if (!again || !(*again == config)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto config = launcher::config::from_ron(text)) round_trip(*config);
    if (auto project = launcher::config::ProjectLauncher::from_ron(text)) round_trip(project->launcher);
    return 0;
}
