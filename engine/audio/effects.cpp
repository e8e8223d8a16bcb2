#include "engine/audio/effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/lanes.hpp"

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

namespace {

// Frames per pass of the block loops; their scratch lives on the stack.
constexpr std::size_t CHUNK = 256;

// Calls body(offset, length, position) for the runs that `n` steps from `index` make through a
// ring buffer of `size` values, split where it wraps, and leaves `index` where the steps end.
// The positions within one run are distinct, so a run may read each value before it writes it.
template <class Body>
void ring_runs(std::size_t& index, std::size_t size, std::size_t n, Body&& body) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t run = std::min(n - done, size - index);
        body(done, run, index);
        done += run;
        index += run;
        if (index == size) index = 0;
    }
}

// The comb outputs of one side for `x`, summed in comb order, then passed through the
// all-passes: the same values as stepping each filter frame by frame, computed filter by filter
// over the chunk. Every comb buffer holds at least `n` values, so all the values read here
// were written before this chunk.
void reverb_side(std::array<Comb, 8>& combs, std::array<Allpass, 4>& allpasses, const float* x, float* out,
                 std::size_t n) {
    using namespace lanes;
    float y[8][CHUNK];
    for (std::size_t c = 0; c < combs.size(); ++c) {
        std::size_t index = combs[c].index;
        ring_runs(index, combs[c].buffer.size(), n, [&](std::size_t at, std::size_t run, std::size_t pos) {
            std::memcpy(y[c] + at, combs[c].buffer.data() + pos, run * sizeof(float));
        });
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = 0.0f + y[0][j];
    for (std::size_t c = 1; c < combs.size(); ++c)
        for (std::size_t j = 0; j < n; ++j) out[j] += y[c][j];

    // The low-pass memories are the one chain from frame to frame; the eight run side by side.
    float lowpass[8];
    float undamp[8];
    float damp[8];
    for (std::size_t c = 0; c < combs.size(); ++c) {
        lowpass[c] = combs[c].store;
        undamp[c] = combs[c].undamp;
        damp[c] = combs[c].damp;
    }
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t c = 0; c < 8; ++c) {
            lowpass[c] = y[c][j] * undamp[c] + lowpass[c] * damp[c];
            y[c][j] = lowpass[c];
        }
    }
    for (std::size_t c = 0; c < combs.size(); ++c) {
        Comb& comb = combs[c];
        comb.store = lowpass[c];
        const F4 feedback = splat(comb.feedback);
        ring_runs(comb.index, comb.buffer.size(), n, [&](std::size_t at, std::size_t run, std::size_t pos) {
            float* b = comb.buffer.data() + pos;
            const float* st = y[c] + at;
            const float* in = x + at;
            std::size_t k = 0;
            for (; k + 4 <= run; k += 4) store(b + k, limit_effect(load(st + k) * feedback + load(in + k)));
            for (; k < run; ++k) b[k] = engine_audio::limit_effect(st[k] * comb.feedback + in[k]);
        });
    }

    for (Allpass& a : allpasses) {
        const F4 feedback = splat(a.feedback);
        ring_runs(a.index, a.buffer.size(), n, [&](std::size_t at, std::size_t run, std::size_t pos) {
            float* b = a.buffer.data() + pos;
            float* io = out + at;
            std::size_t k = 0;
            for (; k + 4 <= run; k += 4) {
                const F4 old = load(b + k);
                const F4 in = load(io + k);
                store(b + k, limit_effect(old * feedback + in));
                store(io + k, old - in);
            }
            for (; k < run; ++k) {
                const float old = b[k];
                b[k] = engine_audio::limit_effect(old * a.feedback + io[k]);
                io[k] = old - io[k];
            }
        });
    }
}

}  // namespace

void Reverb::process(std::span<Frame> frames) {
    using namespace lanes;
    std::size_t shortest = CHUNK;
    for (const Comb& c : combs_left) shortest = std::min(shortest, c.buffer.size());
    for (const Comb& c : combs_right) shortest = std::min(shortest, c.buffer.size());
    const F4 w = splat(wet);
    const F4 d = splat(dry);
    float x[CHUNK];
    float left[CHUNK];
    float right[CHUNK];
    for (std::size_t start = 0; start < frames.size(); start += shortest) {
        const std::size_t n = std::min(shortest, frames.size() - start);
        Frame* f = frames.data() + start;
        std::size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            const F4 a = load(f + j);
            const F4 b = load(f + j + 2);
            const F4 l = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            const F4 r = __builtin_shufflevector(a, b, 1, 3, 5, 7);
            store(x + j, (l + r) * splat(0.015f));
        }
        for (; j < n; ++j) x[j] = (f[j].left + f[j].right) * 0.015f;
        reverb_side(combs_left, allpasses_left, x, left, n);
        reverb_side(combs_right, allpasses_right, x, right, n);
        j = 0;
        for (; j + 4 <= n; j += 4) {
            const F4 l = load(left + j);
            const F4 r = load(right + j);
            const F4 lo = __builtin_shufflevector(l, r, 0, 4, 1, 5);
            const F4 hi = __builtin_shufflevector(l, r, 2, 6, 3, 7);
            store(f + j, limit_effect(lo * w + load(f + j) * d));
            store(f + j + 2, limit_effect(hi * w + load(f + j + 2) * d));
        }
        for (; j < n; ++j) {
            f[j].left = engine_audio::limit_effect(left[j] * wet + f[j].left * dry);
            f[j].right = engine_audio::limit_effect(right[j] * wet + f[j].right * dry);
        }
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
    using namespace lanes;
    const F4 fb = splat(feedback);
    const F4 w = splat(wet);
    const F4 d = splat(dry);
    ring_runs(index, buffer_left.size(), frames.size(),
              [&](std::size_t at, std::size_t run, std::size_t pos) {
                  Frame* f = frames.data() + at;
                  float* bl = buffer_left.data() + pos;
                  float* br = buffer_right.data() + pos;
                  std::size_t k = 0;
                  for (; k + 4 <= run; k += 4) {
                      const F4 a = load(f + k);
                      const F4 b = load(f + k + 2);
                      const F4 l = __builtin_shufflevector(a, b, 0, 2, 4, 6);
                      const F4 r = __builtin_shufflevector(a, b, 1, 3, 5, 7);
                      const F4 dl = load(bl + k);
                      const F4 dr = load(br + k);
                      store(bl + k, limit_effect(l + dl * fb));
                      store(br + k, limit_effect(r + dr * fb));
                      const F4 ol = limit_effect(dl * w + l * d);
                      const F4 orr = limit_effect(dr * w + r * d);
                      store(f + k, __builtin_shufflevector(ol, orr, 0, 4, 1, 5));
                      store(f + k + 2, __builtin_shufflevector(ol, orr, 2, 6, 3, 7));
                  }
                  for (; k < run; ++k) {
                      const float dl = bl[k];
                      const float dr = br[k];
                      bl[k] = engine_audio::limit_effect(f[k].left + dl * feedback);
                      br[k] = engine_audio::limit_effect(f[k].right + dr * feedback);
                      f[k].left = engine_audio::limit_effect(dl * wet + f[k].left * dry);
                      f[k].right = engine_audio::limit_effect(dr * wet + f[k].right * dry);
                  }
              });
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
