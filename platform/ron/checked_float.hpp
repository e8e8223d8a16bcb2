#pragma once
// A codec for a float field that must be finite and within a range: anything else is refused at
// the value, in the reader's words.
//
//     const platform_ron::CheckedFloat AMPLITUDE{0.0f, 1.0f, false, "an amplitude from 0 to 1"};
//     required("amp", &Tone::amp, AMPLITUDE)
//     // amp: inf -> "invalid value: floating point `inf`, expected an amplitude from 0 to 1"

#include <cmath>
#include <limits>
#include <string>

#include "platform/ron/messages.hpp"
#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace platform_ron {

// Finite and within [lo, hi]; above lo as well when `above`.
struct CheckedFloat {
    float lo = 0.0f;
    float hi = std::numeric_limits<float>::max();
    bool above = false;
    const char* expected = "";

    bool fits(float v) const { return std::isfinite(v) && v >= lo && v <= hi && !(above && v == lo); }
    engine_core::Result<void, Error> read(Reader& r, float& out) const {
        float v = 0.0f;
        ENGINE_TRY(r.read_into(v));
        if (!fits(v))
            return std::unexpected(r.error("invalid value: floating point `" + float_text(v) +
                                           "`, expected " + std::string(expected)));
        out = v;
        return {};
    }
    void write(Writer& w, const float& v) const { w.f32(v); }
};

}  // namespace platform_ron
