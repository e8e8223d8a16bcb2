#pragma once
// Stereo effects run in place over buffers of frames: a Freeverb-style reverb (eight damped
// combs and four all-pass filters per side) and a feedback delay, grouped in a chain that runs
// effect after effect. Every stored and produced value stays finite and within [-4, 4], so a bad
// input cannot leave a filter ringing with infinities. Lengths count frames at the device rate.

#include <array>
#include <cstddef>
#include <span>
#include <variant>
#include <vector>

#include "engine/audio/wave.hpp"

namespace engine_audio {

struct Comb {
    std::vector<float> buffer;
    std::size_t index = 0;
    float feedback = 0.0f;
    float damp = 0.0f;
    float undamp = 1.0f;
    // The low-pass memory.
    float store = 0.0f;

    Comb() = default;
    // A length of 0 is taken as 1.
    Comb(std::size_t length, float feedback, float damp);
    float step(float x);
};

struct Allpass {
    std::vector<float> buffer;
    std::size_t index = 0;
    float feedback = 0.0f;

    Allpass() = default;
    Allpass(std::size_t length, float feedback);
    float step(float x);
};

struct Reverb {
    std::array<Comb, 8> combs_left;
    std::array<Comb, 8> combs_right;
    std::array<Allpass, 4> allpasses_left;
    std::array<Allpass, 4> allpasses_right;
    float wet = 0.0f;
    float dry = 1.0f;

    // No empty form: every filter needs a buffer to run over.
    Reverb() = delete;
    // room_size and damping are limited to [0, 1], as are wet and dry.
    Reverb(float room_size, float damping, float wet, float dry);
    static Reverb hall();
    static Reverb room();
    void process(std::span<Frame> frames);
};

struct Delay {
    std::vector<float> buffer_left;
    std::vector<float> buffer_right;
    std::size_t index = 0;
    float feedback = 0.0f;
    float wet = 0.0f;
    float dry = 1.0f;

    // No empty form: the delay needs a buffer to run over.
    Delay() = delete;
    // A delay of 0 frames is taken as 1; feedback is limited to [0, 0.95], wet and dry to [0, 1].
    Delay(std::size_t delay, float feedback, float wet, float dry);
    void process(std::span<Frame> frames);
};

using Effect = std::variant<Reverb, Delay>;

struct EffectChain {
    std::vector<Effect> effects;

    void push(Effect effect);
    static EffectChain with(EffectChain chain, Effect effect);
    // Back to the freshly made state; the parameters stay.
    void reset();
    // Each effect runs over the whole buffer before the next. Allocates nothing.
    void process(std::span<Frame> frames);
    bool empty() const { return effects.empty(); }
};

// Infinite and NaN values become 0.0, the rest is limited to [-4, 4].
float limit_effect(float v);

}  // namespace engine_audio
