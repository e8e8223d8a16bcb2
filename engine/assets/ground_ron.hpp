#pragma once
// The RON form of a ground kind: its bare variant name (`ground: Earth`).

#include <string_view>

#include "engine/assets/terrain.hpp"
#include "platform/ron/error.hpp"

namespace platform_ron {
class Reader;
}  // namespace platform_ron

namespace engine_assets {

// What a message says was expected when a value of another kind stands in a ground's place.
inline constexpr std::string_view GROUND_EXPECTED = "enum Ground";

// One of the seven names, exactly; another name fails listing them, a value of another kind
// (a number, a string, a structure) as an invalid type.
engine_core::Result<Ground, platform_ron::Error> read_ground(platform_ron::Reader& r);

}  // namespace engine_assets
