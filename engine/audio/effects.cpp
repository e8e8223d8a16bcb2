/*
 * Runs a reverb and a delay over stereo frames in place, with a chain that hands one buffer from
 * effect to effect. The filters' step functions state the rule for one sample; the block code does
 * the same arithmetic four values at a time, with scalar loops for the remainder, and gives the
 * same bits. A change to the arithmetic therefore has to reach the step, the vector loop and the
 * scalar tail alike. Ring contents, positions and comb memories carry over between process calls,
 * so a stream may be cut into buffers of any size.
 */
#include "engine/audio/effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/lanes.hpp"

namespace engine_audio {

namespace {

// Ring sizes in frames, which set how late each comb answers. All are above CHUNK, so a reverb
// built from them runs in full chunks.
constexpr std::array<std::size_t, 8> COMB_LENGTHS = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<std::size_t, 4> ALLPASS_LENGTHS = {556, 441, 341, 225};
// Added to the right side's rings, so the two sides differ although they are fed the same mono
// signal: the first left echo comes at frame 1116, the first right one at 1139.
constexpr std::size_t STEREO_SPREAD = 23;

float unit_limit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

float limit_effect(float v) {
    // Tested before the clamp because std::clamp hands a NaN back unchanged. Infinities end here
    // too, as 0 and not as 4.
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -4.0f, 4.0f);
}

// The ring holds at least one value because step reads buffer[index] before it tests for the wrap.
Comb::Comb(std::size_t length, float feedback_gain, float damping)
    : buffer(std::max<std::size_t>(length, 1), 0.0f),
      feedback(feedback_gain),
      damp(damping),
      undamp(1.0f - damping) {}

// Returns the value stored one ring length ago, unfiltered; the low-pass acts on the feedback path
// alone. With length 2, feedback 0.5 and damping 0, an input of 1, 0, 0, 0, 0 gives 0, 0, 1, 0,
// 0.5.
float Comb::step(float x) {
    const float y = buffer[index];
    store = y * undamp + store * damp;
    buffer[index] = limit_effect(store * feedback + x);
    if (++index == buffer.size()) index = 0;
    return y;
}

Allpass::Allpass(std::size_t length, float feedback_gain)
    : buffer(std::max<std::size_t>(length, 1), 0.0f), feedback(feedback_gain) {}

// Subtracts the input from the delayed value. With length 1 and feedback 0.5, an input of 1, 0, 0
// gives -1, 1, 0.5. The ring is limited but the returned value is not; Reverb::process limits the
// final mix.
float Allpass::step(float x) {
    const float b = buffer[index];
    buffer[index] = limit_effect(b * feedback + x);
    if (++index == buffer.size()) index = 0;
    return b - x;
}

Reverb::Reverb(float room_size, float damping, float wet_level, float dry_level)
    : wet(unit_limit(wet_level)), dry(unit_limit(dry_level)) {
    // Maps the room size to 0.7 to 0.98. Staying below 1 makes the comb echoes die away; a room
    // size of 0.9 gives 0.952.
    const float feedback = 0.7f + 0.28f * unit_limit(room_size);
    const float damp = 0.4f * unit_limit(damping);
    for (std::size_t i = 0; i < COMB_LENGTHS.size(); ++i) {
        combs_left[i] = Comb(COMB_LENGTHS[i], feedback, damp);
        combs_right[i] = Comb(COMB_LENGTHS[i] + STEREO_SPREAD, feedback, damp);
    }
    for (std::size_t i = 0; i < ALLPASS_LENGTHS.size(); ++i) {
        allpasses_left[i] = Allpass(ALLPASS_LENGTHS[i], 0.5f);
        allpasses_right[i] = Allpass(ALLPASS_LENGTHS[i] + STEREO_SPREAD, 0.5f);
    }
}

Reverb Reverb::hall() {
    return Reverb(0.9f, 0.3f, 0.4f, 1.0f);
}
Reverb Reverb::room() {
    return Reverb(0.5f, 0.5f, 0.3f, 1.0f);
}

namespace {

// Frames per pass of the block loops; their scratch lives on the stack.
constexpr std::size_t CHUNK = 256;

// Calls body(offset, length, position) for the runs that `n` steps from `index` make through a
// ring buffer of `size` values, split where it wraps, and leaves `index` where the steps end.
// The positions within one run are distinct, so a run may read each value before it writes it.
template <class Body>
void ring_runs(std::size_t& index, std::size_t size, std::size_t n, Body&& body) {
    // With index 6, size 8 and n 5 the runs are (0, 2, 6) and (2, 3, 0), and index ends at 3. The
    // index must start below size: a run of 0 values would never finish the loop.
    std::size_t done = 0;
    while (done < n) {
        const std::size_t run = std::min(n - done, size - index);
        body(done, run, index);
        done += run;
        index += run;
        if (index == size) index = 0;
    }
}

// Sixteen combs, the left eight then the right eight, with one chunk of values for each.
struct CombBank {
    std::array<Comb*, 16> combs;
    // Holds the comb outputs after read and the low-pass memories after low_pass, so sum has to
    // run between the two. Nothing is cleared first; just the first n values of a row are
    // meaningful.
    float y[16][CHUNK];

    // The comb outputs for the chunk. Every comb buffer holds at least `n` values, so all the
    // values read here were written before the chunk.
    void read(std::size_t n) {
        for (std::size_t c = 0; c < combs.size(); ++c) {
            // A copy, so the comb stays where it is: write has to visit the same positions
            // afterwards.
            std::size_t index = combs[c]->index;
            const float* buffer = combs[c]->buffer.data();
            ring_runs(index, combs[c]->buffer.size(), n,
                      [&](std::size_t at, std::size_t run, std::size_t pos) {
                          std::memcpy(y[c] + at, buffer + pos, run * sizeof(float));
                      });
        }
    }

    // 0.0 plus the eight outputs of one side in comb order, as the frame-by-frame sum adds them.
    void sum(std::size_t first, float* out, std::size_t n) const {
        using namespace lanes;
        std::size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            // Each lane adds the combs in the same order as the scalar loop, since float sums
            // depend on order. Starting from 0.0 also matters: eight outputs of -0.0 add up to
            // 0.0.
            F4 total = splat(0.0f);
            for (std::size_t c = first; c < first + 8; ++c) total = total + load(y[c] + j);
            store(out + j, total);
        }
        for (; j < n; ++j) {
            float total = 0.0f;
            for (std::size_t c = first; c < first + 8; ++c) total += y[c][j];
            out[j] = total;
        }
    }

    // Replaces each output by the comb's low-pass memory after it. The memories are the one
    // chain from frame to frame; four combs share a register, frames go through it in turn.
    void low_pass(std::size_t n) {
        using namespace lanes;
        struct Group {
            F4 memory;
            F4 undamp;
            F4 damp;
        };
        // Comb 4 * g + k sits in lane k of group g, so comb 6 is lane 2 of group 1.
        std::array<Group, 4> groups;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t k = 0; k < 4; ++k) {
                const Comb& c = *combs[4 * g + k];
                groups[g].memory[k] = c.store;
                groups[g].undamp[k] = c.undamp;
                groups[g].damp[k] = c.damp;
            }
        }
        std::size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            for (std::size_t g = 0; g < groups.size(); ++g) {
                float* const rows[4] = {y[4 * g] + j, y[4 * g + 1] + j, y[4 * g + 2] + j, y[4 * g + 3] + j};
                // Rows are combs and columns frames; transposed, each vector is one frame.
                F4 f0 = load(rows[0]);
                F4 f1 = load(rows[1]);
                F4 f2 = load(rows[2]);
                F4 f3 = load(rows[3]);
                transpose(f0, f1, f2, f3);
                Group& q = groups[g];
                // The four frames go strictly in order, as each memory is built from the one
                // before. The result is kept twice: in q.memory for the next frame, and in f0 for
                // the row.
                f0 = q.memory = f0 * q.undamp + q.memory * q.damp;
                f1 = q.memory = f1 * q.undamp + q.memory * q.damp;
                f2 = q.memory = f2 * q.undamp + q.memory * q.damp;
                f3 = q.memory = f3 * q.undamp + q.memory * q.damp;
                // Transposing a second time turns frames back into one row per comb, the layout
                // write expects.
                transpose(f0, f1, f2, f3);
                store(rows[0], f0);
                store(rows[1], f1);
                store(rows[2], f2);
                store(rows[3], f3);
            }
        }
        // Finishes the last one to three frames and hands the memories back to the combs. It is
        // needed even when n is a multiple of 4: the inner loop then does nothing, but c.store
        // must still be updated for the next chunk.
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t k = 0; k < 4; ++k) {
                Comb& c = *combs[4 * g + k];
                float memory = groups[g].memory[k];
                for (std::size_t t = j; t < n; ++t)
                    y[4 * g + k][t] = memory = y[4 * g + k][t] * c.undamp + memory * c.damp;
                c.store = memory;
            }
        }
    }

    // Stores limit(memory x feedback + x) behind each output and advances the combs.
    void write(const float* x, std::size_t n) {
        using namespace lanes;
        for (std::size_t c = 0; c < combs.size(); ++c) {
            Comb& comb = *combs[c];
            const F4 feedback = splat(comb.feedback);
            // Passes the comb's own index, so this is the call that moves the comb on. The old
            // values it overwrites were already copied out by read.
            ring_runs(comb.index, comb.buffer.size(), n,
                      [&](std::size_t at, std::size_t run, std::size_t pos) {
                          float* b = comb.buffer.data() + pos;
                          const float* memory = y[c] + at;
                          const float* in = x + at;
                          std::size_t k = 0;
                          for (; k + 4 <= run; k += 4)
                              store(b + k, limit_effect(load(memory + k) * feedback + load(in + k)));
                          for (; k < run; ++k)
                              b[k] = engine_audio::limit_effect(memory[k] * comb.feedback + in[k]);
                      });
        }
    }
};

// The all-passes of one side in order, each over the whole chunk in place.
void all_passes(std::array<Allpass, 4>& allpasses, float* io, std::size_t n) {
    using namespace lanes;
    // Each filter's output replaces its input in io, so the array order is the signal order. A
    // ring may be shorter than the chunk: with 225 values, 256 frames from index 0 split into runs
    // of 225 and 31, and the second run reads what the first one stored.
    for (Allpass& a : allpasses) {
        const F4 feedback = splat(a.feedback);
        ring_runs(a.index, a.buffer.size(), n, [&](std::size_t at, std::size_t run, std::size_t pos) {
            float* b = a.buffer.data() + pos;
            float* v = io + at;
            std::size_t k = 0;
            for (; k + 4 <= run; k += 4) {
                // Both values are loaded before either store, because the ring slot and the sample
                // are each overwritten from the pair.
                const F4 old = load(b + k);
                const F4 in = load(v + k);
                store(b + k, limit_effect(old * feedback + in));
                store(v + k, old - in);
            }
            for (; k < run; ++k) {
                const float old = b[k];
                b[k] = engine_audio::limit_effect(old * a.feedback + v[k]);
                v[k] = old - v[k];
            }
        });
    }
}

}  // namespace

// Filter by filter over chunks of frames: the same values as stepping every filter frame by
// frame, with the loops running over many frames at once.
void Reverb::process(std::span<Frame> frames) {
    using namespace lanes;
    CombBank bank;
    // A chunk may not exceed the shortest comb ring, since all its outputs are read before any new
    // value is written. A comb of length 1 brings the chunk down to one frame. The all-passes do
    // not count here, as they handle wraps run by run. Each comb must have a buffer, or the chunk
    // would be 0 and the loop below would not advance.
    std::size_t shortest = CHUNK;
    for (std::size_t c = 0; c < 8; ++c) {
        bank.combs[c] = &combs_left[c];
        bank.combs[8 + c] = &combs_right[c];
        shortest = std::min({shortest, combs_left[c].buffer.size(), combs_right[c].buffer.size()});
    }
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
            // One load covers two frames: a is L0 R0 L1 R1 and b is L2 R2 L3 R3. The shuffles pick
            // out L0 to L3 and R0 to R3.
            const F4 a = load(f + j);
            const F4 b = load(f + j + 2);
            const F4 l = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            const F4 r = __builtin_shufflevector(a, b, 1, 3, 5, 7);
            store(x + j, (l + r) * splat(0.015f));
        }
        for (; j < n; ++j) x[j] = (f[j].left + f[j].right) * 0.015f;
        // The order is fixed: read before write overwrites the rings, both sums before low_pass
        // replaces the outputs, and low_pass before write, which feeds the memories back.
        bank.read(n);
        bank.sum(0, left, n);
        bank.sum(8, right, n);
        bank.low_pass(n);
        bank.write(x, n);
        all_passes(allpasses_left, left, n);
        all_passes(allpasses_right, right, n);
        j = 0;
        for (; j + 4 <= n; j += 4) {
            const F4 l = load(left + j);
            const F4 r = load(right + j);
            // Interleaves the sides again: lo is L0 R0 L1 R1 and hi is L2 R2 L3 R3, matching two
            // frames per store.
            const F4 lo = __builtin_shufflevector(l, r, 0, 4, 1, 5);
            const F4 hi = __builtin_shufflevector(l, r, 2, 6, 3, 7);
            // The frames still hold the input at this point, which supplies the dry part. A NaN
            // input makes the mix NaN even with dry at 0, and the limit turns it into 0.
            store(f + j, limit_effect(lo * w + load(f + j) * d));
            store(f + j + 2, limit_effect(hi * w + load(f + j + 2) * d));
        }
        for (; j < n; ++j) {
            f[j].left = engine_audio::limit_effect(left[j] * wet + f[j].left * dry);
            f[j].right = engine_audio::limit_effect(right[j] * wet + f[j].right * dry);
        }
    }
}

// The right ring takes its size from the left one, which works because buffer_left is declared
// first. Both must match, as they share one index. Feedback stops at 0.95 so that repeats fade.
Delay::Delay(std::size_t delay, float feedback_gain, float wet_level, float dry_level)
    : buffer_left(std::max<std::size_t>(delay, 1), 0.0f),
      buffer_right(buffer_left.size(), 0.0f),
      feedback(std::clamp(feedback_gain, 0.0f, 0.95f)),
      wet(unit_limit(wet_level)),
      dry(unit_limit(dry_level)) {}

void Delay::process(std::span<Frame> frames) {
    using namespace lanes;
    const F4 fb = splat(feedback);
    const F4 w = splat(wet);
    const F4 d = splat(dry);
    // The ring may be shorter than the buffer: each run ends its writes before the next one reads.
    // With a delay of 3, 11 frames from index 0 make runs of 3, 3, 3 and 2, and index ends at 2.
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
                      // The ring takes the input plus the fed-back echo, before wet and dry are
                      // applied, so the mix levels do not change how fast repeats fade.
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
                      // The ring is written before the frame is, since it needs the input that the
                      // mix below replaces.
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

// Takes the chain by value and returns it, so calls can be nested; the effect of the innermost
// call runs first.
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
            // The low-pass memory lies outside the ring, so the shared lambda does not reach it;
            // left alone, it would colour the first feedback after a reset.
            for (Comb& c : r->combs_left) c.store = 0.0f;
            for (Comb& c : r->combs_right) c.store = 0.0f;
        } else {
            // Relies on the variant having just two alternatives: with a third, std::get would
            // throw here.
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
