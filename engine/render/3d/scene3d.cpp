/*
 * Turns a model's placement into a matrix and moves wind settings between RON text and plain
 * values. Reading and writing the wind go through one shared field table, so both sides use the
 * same names.
 */
#include "engine/render/3d/scene3d.hpp"

#include <cmath>

#include "engine/render/3d/wind_ron.hpp"
#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"

namespace engine_render {
namespace {

using platform_ron::required;

// Built on the first call and then shared; C++ makes the initialisation of a local static
// thread-safe. A new wind field needs an entry here, or it is neither read nor written.
const platform_ron::Record<WindState>& wind_state_record() {
    static const platform_ron::Record<WindState> record{
        "WindState",
        {
            required("direction", &WindState::direction),
            required("strength", &WindState::strength),
            required("gust_speed", &WindState::gust_speed),
            required("gust_scale", &WindState::gust_scale),
            required("gust_strength", &WindState::gust_strength),
        }};
    return record;
}

}  // namespace

Mat4 ModelInstance::model_matrix() const {
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // Each run of four values is one column, with the translation last. With yaw pi/2 and scale 2
    // the first column is about (0, 0, -2, 0), so +x ends up along -z at twice the length.
    return {scale * c, 0.0f, -scale * s, 0.0f, 0.0f,        scale,       0.0f,        0.0f,
            scale * s, 0.0f, scale * c,  0.0f, position[0], position[1], position[2], 1.0f};
}

platform_ron::Result<void, platform_ron::Error> read_wind_state(platform_ron::Reader& reader,
                                                                WindState& out) {
    return wind_state_record().read(reader, out);
}

// Parses a text that holds just the wind, while read_wind_state takes a reader that the caller
// already has.
platform_ron::Result<WindState, platform_ron::Error> wind_state_from_ron(std::string_view text) {
    return platform_ron::read_document<WindState>(
        text, [](platform_ron::Reader& r) { return wind_state_record().read(r); });
}

void write_wind_state(platform_ron::Writer& writer, const WindState& wind) {
    wind_state_record().write(writer, wind);
}

}  // namespace engine_render
