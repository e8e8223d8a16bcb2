// Project files as an author or a tool writes them: the reader never faults, and every project it
// accepts has a launcher block whose compact text reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/project/project_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto project = engine_project::Project::load_from_str(text);
    if (!project) return 0;
    auto compact = engine_project::launcher_ron(project->launcher);
    if (!compact) std::abort();
    auto back = engine_project::launcher_from_ron(*compact);
    if (!back || !(*back == project->launcher)) std::abort();
    return 0;
}
