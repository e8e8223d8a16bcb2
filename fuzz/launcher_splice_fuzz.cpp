// Project files as the launcher save finds them: the block search never crashes, a splice keeps
// everything outside the block byte for byte, and in every file that reads as a project the
// block found is the launcher's own, so that putting back its compact text gives the same project.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/editor/launcher_api.hpp"
#include "engine/project/project_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view MARK = "\x01block\x01";
    if (text.find(MARK) != std::string_view::npos) return 0;
    auto marked = engine_editor::project::splice_launcher_block(text, MARK);
    if (marked) {
        const std::size_t at = marked->find(MARK);
        if (at == std::string::npos || at > text.size()) std::abort();
        const std::size_t tail = marked->size() - at - MARK.size();
        if (at + tail >= text.size() || text.substr(0, at) != std::string_view(*marked).substr(0, at) ||
            text.substr(text.size() - tail) != std::string_view(*marked).substr(at + MARK.size()))
            std::abort();
    }
    auto project = engine_project::Project::load_from_str(text);
    if (!project) return 0;
    if (!marked) std::abort();
    auto block = engine_project::launcher_ron(project->launcher);
    if (!block) return 0;
    auto spliced = engine_editor::project::splice_launcher_block(text, *block);
    if (!spliced) std::abort();
    auto again = engine_project::Project::load_from_str(*spliced);
    if (!again || *again != *project) std::abort();
    return 0;
}
