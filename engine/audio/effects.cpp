#include "engine/audio/effects.hpp"

#include <algorithm>
#include <cmath>

namespace engine_audio {

namespace {

constexpr std::array<std::size_t, 8> COMB_LENGTHS = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<std::size_t, 4> ALLPASS_LENGTHS = {556, 441, 341, 225};
constexpr std::size_t STEREO_SPREAD = 23;

float unit_limit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

float limit_effect(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -4.0f, 4.0f);
}

Comb Comb::new_(std::size_t length, float feedback, float damp) {
    Comb c;
    c.buffer.assign(std::max<std::size_t>(length, 1), 0.0f);
    c.feedback = feedback;
    c.damp = damp;
    c.undamp = 1.0f - damp;
    return c;
}

float Comb::step(float x) {
    const float y = buffer[index];
    store = y * undamp + store * damp;
    buffer[index] = limit_effect(store * feedback + x);
    if (++index == buffer.size()) index = 0;
    return y;
}

Allpass Allpass::new_(std::size_t length, float feedback) {
    Allpass a;
    a.buffer.assign(std::max<std::size_t>(length, 1), 0.0f);
    a.feedback = feedback;
    return a;
}

float Allpass::step(float x) {
    const float b = buffer[index];
    buffer[index] = limit_effect(b * feedback + x);
    if (++index == buffer.size()) index = 0;
    return b - x;
}

Reverb Reverb::new_(float room_size, float damping, float wet, float dry) {
    const float feedback = 0.7f + 0.28f * unit_limit(room_size);
    const float damp = 0.4f * unit_limit(damping);
    Reverb r;
    for (std::size_t i = 0; i < COMB_LENGTHS.size(); ++i) {
        r.combs_left[i] = Comb::new_(COMB_LENGTHS[i], feedback, damp);
        r.combs_right[i] = Comb::new_(COMB_LENGTHS[i] + STEREO_SPREAD, feedback, damp);
    }
    for (std::size_t i = 0; i < ALLPASS_LENGTHS.size(); ++i) {
        r.allpasses_left[i] = Allpass::new_(ALLPASS_LENGTHS[i], 0.5f);
        r.allpasses_right[i] = Allpass::new_(ALLPASS_LENGTHS[i] + STEREO_SPREAD, 0.5f);
    }
    r.wet = unit_limit(wet);
    r.dry = unit_limit(dry);
    return r;
}

Reverb Reverb::hall() {
    return new_(0.9f, 0.3f, 0.4f, 1.0f);
}
Reverb Reverb::room() {
    return new_(0.5f, 0.5f, 0.3f, 1.0f);
}

void Reverb::process(std::span<Frame> frames) {
    const auto side = [](std::array<Comb, 8>& combs, std::array<Allpass, 4>& allpasses, float x) {
        float sum = 0.0f;
        for (Comb& c : combs) sum += c.step(x);
        for (Allpass& a : allpasses) sum = a.step(sum);
        return sum;
    };
    for (Frame& f : frames) {
        const float x = (f.left + f.right) * 0.015f;
        const float left = side(combs_left, allpasses_left, x);
        const float right = side(combs_right, allpasses_right, x);
        f.left = limit_effect(left * wet + f.left * dry);
        f.right = limit_effect(right * wet + f.right * dry);
    }
}

Delay Delay::new_(std::size_t delay, float feedback, float wet, float dry) {
    Delay d;
    d.buffer_left.assign(std::max<std::size_t>(delay, 1), 0.0f);
    d.buffer_right.assign(d.buffer_left.size(), 0.0f);
    d.feedback = std::clamp(feedback, 0.0f, 0.95f);
    d.wet = unit_limit(wet);
    d.dry = unit_limit(dry);
    return d;
}

void Delay::process(std::span<Frame> frames) {
    for (Frame& f : frames) {
        const float dl = buffer_left[index];
        const float dr = buffer_right[index];
        buffer_left[index] = limit_effect(f.left + dl * feedback);
        buffer_right[index] = limit_effect(f.right + dr * feedback);
        if (++index == buffer_left.size()) index = 0;
        f.left = limit_effect(dl * wet + f.left * dry);
        f.right = limit_effect(dr * wet + f.right * dry);
    }
}

void EffectChain::push(Effect effect) {
    effects.push_back(std::move(effect));
}

EffectChain EffectChain::with(EffectChain chain, Effect effect) {
    chain.push(std::move(effect));
    return chain;
}

void EffectChain::reset() {
    for (Effect& effect : effects) {
        if (auto* r = std::get_if<Reverb>(&effect)) {
            const auto clear = [](auto& filters) {
                for (auto& f : filters) {
                    std::fill(f.buffer.begin(), f.buffer.end(), 0.0f);
                    f.index = 0;
                }
            };
            clear(r->combs_left);
            clear(r->combs_right);
            clear(r->allpasses_left);
            clear(r->allpasses_right);
            for (Comb& c : r->combs_left) c.store = 0.0f;
            for (Comb& c : r->combs_right) c.store = 0.0f;
        } else {
            auto& d = std::get<Delay>(effect);
            std::fill(d.buffer_left.begin(), d.buffer_left.end(), 0.0f);
            std::fill(d.buffer_right.begin(), d.buffer_right.end(), 0.0f);
            d.index = 0;
        }
    }
}

void EffectChain::process(std::span<Frame> frames) {
    for (Effect& effect : effects) std::visit([&](auto& e) { e.process(frames); }, effect);
}

}  // namespace engine_audio
