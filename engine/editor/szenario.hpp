#pragma once
// Playthrough runs from the editor: the game program's `szenario` subcommand runs one script of
// the project in a private work folder, and its JSON report comes back with every rendered frame
// embedded as a PNG data URL, so that the page needs no file access.
//
//     POST /api/szenario-run {"path": "szenarien/start.ron"}
//     -> {"checkpoints":[{"frame":"data:image/png;base64,iVBOR...",...}],"steps":[...],...}
//
// The work folder is made fresh for each request (owner only, a unique name), so that two runs of
// one script cannot take each other's frames and nobody else can put files where frames are read
// from; only frames inside it are embedded. The child keeps the time limit of every game call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/editor/child_process.hpp"
#include "engine/editor/service.hpp"

namespace engine_editor::project {

// The first part of every work folder's name below the temporary folder.
inline constexpr std::string_view SZENARIO_WORK_PREFIX = "engine-editor-szenario-";

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);

Reply szenario_run(std::string_view body, const std::filesystem::path& root,
                   const std::optional<std::filesystem::path>& game_binary, const ChildLimits& limits = {});

}  // namespace engine_editor::project
