#pragma once
// `engine bake`: every terrain map (.map), PNG image (.png), WAV sound (.wav) and GLB model
// (.glb) below one folder baked into a second one, then `manifest.ron` listing them. Each baked
// file is written under its checked relative name and atomically, and the manifest only after
// every source baked, so an interrupted or failed bake leaves no torn file and an older manifest
// standing. Reports one prose line, or one JSON object with `json`.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

struct Bake {
    Path input;
    Path output;
    bool operator==(const Bake&) const = default;
};

fields::Sub<Bake> definition(Of<Bake>);
Result<Outcome> run(const Bake& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_bake {

engine_core::Result<Outcome> run(const Bake& options, bool json, std::ostream& out);

// The "/"-separated paths below `root`, at any depth and through links (each real folder once),
// of the regular files whose extension is exactly `extension`; sorted by bytes. A link that
// leads outside `root`, to a folder or to such a file, is refused (BAKE_REFUSED); a FIFO, device
// or socket with the extension is no source and left out.
engine_core::Result<std::vector<std::string>> sources_under(const std::filesystem::path& root,
                                                            std::string_view extension);

}  // namespace engine_cli::cmd_bake
