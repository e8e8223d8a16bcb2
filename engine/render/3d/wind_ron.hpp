#pragma once
// Writing `WindState` into a game's data file, through the same field table as its reader
// (`read_wind_state` in scene3d.hpp).
#include "engine/render/3d/scene3d.hpp"

namespace platform_ron {
class Writer;
}

namespace engine_render {

void write_wind_state(platform_ron::Writer& writer, const WindState& wind);

}  // namespace engine_render
