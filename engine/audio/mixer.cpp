#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/audio/lanes.hpp"

namespace engine_audio {

namespace {

float bus_volume_of(const BusVolumes& volumes, std::string_view bus) {
    const auto it = volumes.find(bus);
    return it == volumes.end() ? 1.0f : it->second;
}

// The voice's next frame with its bus volume `b` already looked up.
Frame contribution_at(Voice& v, float b) {
    if (v.paused) return {};
    const std::size_t count = v.samples.size();
    if (v.position >= count) return {};
    float s = 0.0f;
    const bool unit_pitch = v.pitch == 1.0f;
    if (unit_pitch) {
        s = v.samples[v.position];
    } else {
        const float here = v.samples[v.position];
        const float next = v.position + 1 < count ? v.samples[v.position + 1] : here;
        s = next * v.frac + here * (1.0f - v.frac);
    }
    float e = 1.0f;
    if (v.fade_in != 0 && v.age < v.fade_in) e = static_cast<float>(v.age) / static_cast<float>(v.fade_in);
    if (v.fade_out) {
        const FadeOut& f = *v.fade_out;
        e *= f.elapsed < f.length ? static_cast<float>(f.length - f.elapsed) / static_cast<float>(f.length)
                                  : 0.0f;
    }
    ++v.age;
    if (unit_pitch) {
        const std::uint64_t before = v.position;
        ++v.position;
        if (v.looping && before >= count - 1) v.position = 0;
    } else {
        const float t = v.frac + v.pitch;
        const float w = std::floor(t);
        // NaN and negative steps do not move the voice. A step is cut at 2^62, past the end of any
        // sound, so that a huge pitch neither wraps the position nor converts out of range.
        if (w > 0.0f) v.position += static_cast<std::uint64_t>(std::min(w, 0x1p62f));
        v.frac = t - w;
        if (v.looping && v.position > count - 1) v.position %= count;
    }
    if (v.fade_out) ++v.fade_out->elapsed;
    const float value = b * (s * v.gain * e);
    return Frame{value * v.pan.left, value * v.pan.right};
}

// A pitch that is not a positive finite number never moves the voice (or makes its position NaN),
// so it would never end.
bool playable(const Voice& v) {
    return v.pitch > 0.0f && std::isfinite(v.pitch);
}

bool finished(const Voice& v) {
    if (v.fade_out && v.fade_out->elapsed >= v.fade_out->length) return true;
    if (!v.looping) return v.position >= v.samples.size();
    return v.samples.empty();
}

void add_to(Frame& into, Frame f) {
    into.left += f.left;
    into.right += f.right;
}

// Adds b x (s x gain) x pan for `n` samples into `out`, four frames' values at a time.
void add_unit_run(const float* s, Frame* out, std::size_t n, float b, float gain, Pan pan) {
    using namespace lanes;
    const F4 bus = splat(b);
    const F4 g = splat(gain);
    const F4 lr = {pan.left, pan.right, pan.left, pan.right};
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // Every voice is its own stream through memory, more than the hardware follows on its own.
        __builtin_prefetch(s + std::min(k + 64, n));
        const F4 value = bus * (load(s + k) * g);
        store(out + k, load(out + k) + __builtin_shufflevector(value, value, 0, 0, 1, 1) * lr);
        store(out + k + 2, load(out + k + 2) + __builtin_shufflevector(value, value, 2, 2, 3, 3) * lr);
    }
    for (; k < n; ++k) {
        const float value = b * (s[k] * gain);
        out[k].left += value * pan.left;
        out[k].right += value * pan.right;
    }
}

// A pitch and fraction that are whole multiples of q = 2^(m - 24), with 2^m >= pitch + 1, never
// round in frac + pitch: the sum stays below 2^m on the grid q, so it has at most 24 significant
// bits. The float stepping is then exactly the integer stepping of F + P in units of q, whose
// whole part is (F + P) >> shift, without the float chain from one frame to the next.
struct GridStep {
    std::uint32_t frac = 0;
    std::uint32_t pitch = 0;
    unsigned shift = 0;
    float unit = 0.0f;
};

// Expects a pitch in (0, 2^22) and a fraction in [0, 1).
std::optional<GridStep> grid_step(float pitch, float frac) {
    int m = 1;
    while (std::ldexp(1.0, m) < static_cast<double>(pitch) + 1.0) ++m;
    const auto shift = static_cast<unsigned>(24 - m);
    const double p = std::ldexp(static_cast<double>(pitch), static_cast<int>(shift));
    const double f = std::ldexp(static_cast<double>(frac), static_cast<int>(shift));
    if (p != std::floor(p) || f != std::floor(f)) return std::nullopt;
    return GridStep{static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(p), shift,
                    std::ldexp(1.0f, -static_cast<int>(shift))};
}

// Adds the voice's next `n` frames into `target`, advancing it as n calls of contribution_at
// would. The common cases (playing, no fade running, pitch 1.0 or a plain positive pitch) take
// tight loops that do the same arithmetic: with the envelope at 1.0, b x (s x gain x 1.0) is
// b x (s x gain).
void add_voice(Voice& v, float b, Frame* target, std::size_t n) {
    std::size_t i = 0;
    while (i < n && v.fade_in != 0 && v.age < v.fade_in) add_to(target[i++], contribution_at(v, b));
    const bool pitched = v.pitch != 1.0f;
    if (v.paused || v.fade_out ||
        (pitched && !(v.pitch > 0.0f && v.pitch < 0x1p22f && v.frac >= 0.0f && v.frac < 1.0f))) {
        for (; i < n; ++i) add_to(target[i], contribution_at(v, b));
        return;
    }
    const std::size_t count = v.samples.size();
    const float* samples = v.samples.data();
    const float gain = v.gain;
    const float left = v.pan.left;
    const float right = v.pan.right;
    const bool looping = v.looping;
    if (pitched) {
        // Kept in locals: the frames written below could otherwise alias the voice's floats.
        std::uint64_t position = v.position;
        std::uint64_t produced = 0;
        const auto sound = [&](float frac) {
            const float here = samples[position];
            const float next = position + 1 < count ? samples[position + 1] : here;
            const float s = next * frac + here * (1.0f - frac);
            const float value = b * (s * gain);
            target[i].left += value * left;
            target[i].right += value * right;
        };
        if (const std::optional<GridStep> grid = grid_step(v.pitch, v.frac)) {
            using namespace lanes;
            const unsigned shift = grid->shift;
            const std::uint32_t mask = (1U << shift) - 1U;
            const std::uint32_t p = grid->pitch;
            const F4 unit = splat(grid->unit);
            const F4 bus = splat(b);
            const F4 g = splat(gain);
            const F4 lr = {left, right, left, right};
            // Below 2^26, so the lanes' ints hold them.
            const I4 offsets = {0, static_cast<int>(p), static_cast<int>(2 * p), static_cast<int>(3 * p)};
            std::uint32_t f = grid->frac;
            const std::size_t first = i;
            const std::uint64_t last = count - 1;
            while (i < n && position < count) {
                // Four frames at once while all four and the samples after them lie before the
                // end: no wrap or end test falls inside a group.
                for (; i + 4 <= n; i += 4) {
                    const std::uint32_t t1 = f + p;
                    const std::uint32_t t2 = t1 + p;
                    const std::uint32_t t3 = t2 + p;
                    const std::uint64_t q3 = position + (t3 >> shift);
                    if (q3 >= last) break;
                    __builtin_prefetch(samples +
                                       std::min<std::uint64_t>(q3 + 64, count));  // as in add_unit_run
                    const std::uint64_t q1 = position + (t1 >> shift);
                    const std::uint64_t q2 = position + (t2 >> shift);
                    const F4 here = {samples[position], samples[q1], samples[q2], samples[q3]};
                    const F4 next = {samples[position + 1], samples[q1 + 1], samples[q2 + 1],
                                     samples[q3 + 1]};
                    const I4 steps = (static_cast<int>(f) + offsets) & static_cast<int>(mask);
                    const F4 frac = __builtin_convertvector(steps, F4) * unit;
                    const F4 value = bus * ((next * frac + here * (splat(1.0f) - frac)) * g);
                    Frame* out = target + i;
                    store(out, load(out) + __builtin_shufflevector(value, value, 0, 0, 1, 1) * lr);
                    store(out + 2, load(out + 2) + __builtin_shufflevector(value, value, 2, 2, 3, 3) * lr);
                    const std::uint32_t t4 = t3 + p;
                    position += t4 >> shift;
                    f = t4 & mask;
                    if (position > last) {
                        i += 4;
                        break;
                    }
                }
                if (position > last) {
                    if (!looping) break;
                    position %= count;
                    continue;
                }
                if (i == n) break;
                sound(static_cast<float>(f) * grid->unit);
                const std::uint32_t t1 = f + p;
                position += t1 >> shift;
                f = t1 & mask;
                ++i;
                if (looping && position > last) position %= count;
            }
            produced = i - first;
            v.frac = static_cast<float>(f) * grid->unit;
        } else {
            float frac = v.frac;
            const float pitch = v.pitch;
            const float w0 = std::floor(pitch);
            const float w1 = w0 + 1.0f;
            const float w2 = w0 + 2.0f;
            for (; i < n && position < count; ++i, ++produced) {
                sound(frac);
                const float t = frac + pitch;
                // With frac in [0, 1), t lies in [pitch, pitch + 1] after rounding, so its floor
                // is one of three known values: comparisons keep the float chain between frames
                // short.
                const float w = t >= w1 ? (t >= w2 ? w2 : w1) : w0;
                position += static_cast<std::uint64_t>(w);
                frac = t - w;
                if (looping && position > count - 1) position %= count;
            }
            v.frac = frac;
        }
        v.position = position;
        v.age += produced;
        return;
    }
    while (i < n && v.position < count) {
        const std::size_t run = std::min<std::uint64_t>(n - i, count - v.position);
        add_unit_run(samples + v.position, target + i, run, b, gain, v.pan);
        i += run;
        v.age += run;
        v.position += run;
        if (v.position == count && looping) v.position = 0;
    }
}

// A sample that is not finite (a voice or effect gone wrong) becomes silence instead of
// reaching the device: clamping leaves NaN as it is. So does a product that is NaN (an
// infinite master times silence); a finite sample that overflows is limited like any other.
float limit_sample(float master, float v) {
    const float scaled = master * v;
    if (!std::isfinite(v) || std::isnan(scaled)) return 0.0f;
    return std::clamp(scaled, -1.0f, 1.0f);
}

Frame limit_out(float master, Frame f) {
    return Frame{limit_sample(master, f.left), limit_sample(master, f.right)};
}

void limit_all(float master, std::span<Frame> out) {
    using namespace lanes;
    const F4 m = splat(master);
    std::size_t i = 0;
    for (; i + 2 <= out.size(); i += 2) {
        const F4 v = load(&out[i]);
        const F4 scaled = m * v;
        // v - v is 0.0 exactly for the finite values and NaN for the rest; NaN never equals.
        const I4 keep = ((v - v) == (v - v)) & (scaled == scaled);
        store(&out[i], F4(keep & I4(clamp(scaled, -1.0f, 1.0f))));
    }
    for (; i < out.size(); ++i) out[i] = limit_out(master, out[i]);
}

void add_frames(std::span<Frame> into, const Frame* from) {
    using namespace lanes;
    std::size_t i = 0;
    for (; i + 2 <= into.size(); i += 2) store(&into[i], load(&into[i]) + load(from + i));
    for (; i < into.size(); ++i) add_to(into[i], from[i]);
}

}  // namespace

Frame contribution(Voice& voice, const BusVolumes& bus_volumes) {
    return contribution_at(voice, bus_volume_of(bus_volumes, voice.bus));
}

Voice* Mixer::voice_at(VoiceHandle handle) {
    if (handle.slot >= slots.size()) return nullptr;
    Slot& slot = slots[handle.slot];
    if (!slot.voice || slot.generation != handle.generation) return nullptr;
    return &*slot.voice;
}

VoiceHandle Mixer::play(Voice voice) {
    if (!playable(voice)) return NO_VOICE;
    if (!free.empty()) {
        const std::uint32_t index = free.back();
        free.pop_back();
        slots[index].voice = std::move(voice);
        return VoiceHandle{index, slots[index].generation};
    }
    slots.push_back(Slot{std::move(voice), 0});
    return VoiceHandle{static_cast<std::uint32_t>(slots.size() - 1), 0};
}

void Mixer::stop(VoiceHandle handle) {
    if (!voice_at(handle)) return;
    Slot& slot = slots[handle.slot];
    slot.voice.reset();
    ++slot.generation;
    free.push_back(handle.slot);
}

void Mixer::pause(VoiceHandle handle) {
    if (Voice* v = voice_at(handle)) v->paused = true;
}

void Mixer::resume(VoiceHandle handle) {
    if (Voice* v = voice_at(handle)) v->paused = false;
}

void Mixer::fade_out(VoiceHandle handle, std::uint64_t frames) {
    if (Voice* v = voice_at(handle)) v->fade_out = FadeOut{frames, 0};
}

void Mixer::set_gain(VoiceHandle handle, float gain) {
    if (!std::isfinite(gain)) return;
    if (Voice* v = voice_at(handle)) v->gain = gain;
}

void Mixer::set_loop(VoiceHandle handle, bool looping) {
    if (Voice* v = voice_at(handle)) v->looping = looping;
}

void Mixer::set_pitch(VoiceHandle handle, float pitch) {
    if (!(pitch > 0.0f) || !std::isfinite(pitch)) return;
    if (Voice* v = voice_at(handle)) v->pitch = pitch;
}

std::size_t Mixer::voice_count() const {
    return static_cast<std::size_t>(
        std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.voice.has_value(); }));
}

float Mixer::bus_volume(std::string_view name) const {
    return bus_volume_of(bus_volumes, name);
}

void Mixer::play_music(Voice voice) {
    if (!playable(voice)) return;
    music.crossfade.reset();
    music.current = std::move(voice);
}

void Mixer::crossfade_music(Voice voice, std::uint64_t frames) {
    if (!playable(voice)) return;
    if (frames == 0) {
        play_music(std::move(voice));
        return;
    }
    Voice outgoing;
    if (music.crossfade) {
        outgoing = std::move(music.crossfade->to);
    } else if (music.current) {
        outgoing = std::move(*music.current);
    }
    music.current.reset();
    music.crossfade = Crossfade{std::move(outgoing), std::move(voice), frames, 0};
}

void Mixer::set_master_effects(EffectChain chain) {
    master_effects = std::move(chain);
}

Frame Mixer::music_contribution() {
    if (music.crossfade) {
        Crossfade& x = *music.crossfade;
        const Frame a = contribution(x.from, bus_volumes);
        const Frame c = contribution(x.to, bus_volumes);
        const float m = std::min(static_cast<float>(x.elapsed) / static_cast<float>(x.length), 1.0f);
        ++x.elapsed;
        return Frame{c.left * m + a.left * (1.0f - m), c.right * m + a.right * (1.0f - m)};
    }
    if (music.current) return contribution(*music.current, bus_volumes);
    return {};
}

// Voices are summed slot by slot into the frames in slot order, which adds the same values in
// the same order as summing frame by frame while keeping one voice's state hot at a time. The
// sums start at +0.0 and so are never -0.0: adding a silent frame (+0.0) would change nothing,
// so a voice or music that has ended adds nothing at all.
void Mixer::render(std::span<Frame> out) {
    if (!bus_effects.empty() || !master_effects.empty()) {
        render_wet(out);
    } else {
        std::fill(out.begin(), out.end(), Frame{});
        for (Slot& slot : slots) {
            if (!slot.voice) continue;
            Voice& v = *slot.voice;
            add_voice(v, bus_volume_of(bus_volumes, v.bus), out.data(), out.size());
        }
        add_music(out);
        limit_all(master, out);
    }
    retire();
}

void Mixer::add_music(std::span<Frame> out) {
    if (music.crossfade) {
        for (Frame& f : out) add_to(f, music_contribution());
    } else if (music.current) {
        Voice& v = *music.current;
        add_voice(v, bus_volume_of(bus_volumes, v.bus), out.data(), out.size());
    }
}

void Mixer::render_wet(std::span<Frame> out) {
    std::erase_if(wet_buffers, [&](const auto& entry) { return !bus_effects.contains(entry.first); });
    for (const auto& [bus, chain] : bus_effects) {
        auto it = wet_buffers.find(bus);
        if (it == wet_buffers.end()) it = wet_buffers.emplace(bus, std::vector<Frame>{}).first;
        it->second.assign(out.size(), Frame{});
    }
    std::fill(out.begin(), out.end(), Frame{});
    for (Slot& slot : slots) {
        if (!slot.voice) continue;
        Voice& v = *slot.voice;
        const auto wet = wet_buffers.find(v.bus);
        Frame* target = wet == wet_buffers.end() ? out.data() : wet->second.data();
        add_voice(v, bus_volume_of(bus_volumes, v.bus), target, out.size());
    }
    add_music(out);
    for (auto& [bus, chain] : bus_effects) {
        std::vector<Frame>& wet = wet_buffers.find(bus)->second;
        chain.process(wet);
        add_frames(out, wet.data());
    }
    master_effects.process(out);
    limit_all(master, out);
}

void Mixer::retire() {
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (slots[i].voice && finished(*slots[i].voice)) stop(VoiceHandle{i, slots[i].generation});
    }
    if (music.crossfade && music.crossfade->elapsed >= music.crossfade->length) {
        music.current = std::move(music.crossfade->to);
        music.crossfade.reset();
    }
    if (music.current && music.current->position >= music.current->samples.size()) music.current.reset();
}

}  // namespace engine_audio
