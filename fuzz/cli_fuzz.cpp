// Argument lists for the `engine` command line: NUL-separated words. Every list must end in a
// record or a usage error with a text to print, and never in a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/cli/definition.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform_cli::Command def = engine_cli::Cli::definition();
    static const platform_cli::Command upd = engine_cli::Cli::definition_for_update();

    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    if (size == 0) args.clear();

    auto m = platform_cli::parse(def, args);
    if (m) {
        auto cli = engine_cli::Cli::from_matches(*m);
        // The parser's own requirements and defaults leave nothing for the reader to refuse.
        if (!cli) std::abort();
        auto again = platform_cli::parse(upd, args);
        if (!again) std::abort();
        (void)cli->update_from_matches(*again);
    } else if (m.error().text.empty() || m.error().to_engine_error().message.empty()) {
        std::abort();
    }
    return 0;
}
