#include "engine/audio/mixer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine_audio {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;

Voice voice_of(std::vector<float> samples, std::string bus = "") {
    Voice v;
    v.samples = std::move(samples);
    v.bus = std::move(bus);
    return v;
}

std::vector<Frame> render(Mixer& m, std::size_t n) {
    std::vector<Frame> out(n, Frame{9.0f, 9.0f});
    m.render(out);
    return out;
}

std::vector<std::uint32_t> frame_bits(const std::vector<Frame>& frames) {
    std::vector<std::uint32_t> out;
    for (const Frame& f : frames) {
        out.push_back(std::bit_cast<std::uint32_t>(f.left));
        out.push_back(std::bit_cast<std::uint32_t>(f.right));
    }
    return out;
}

std::vector<float> left_samples(const std::vector<Frame>& frames) {
    std::vector<float> out;
    for (const Frame& f : frames) out.push_back(f.left);
    return out;
}

TEST(MixerTest, SlotsAreReusedWithANewGeneration) {
    Mixer m;
    const VoiceHandle first = m.play(voice_of({0.1f}));
    EXPECT_EQ(first, (VoiceHandle{0, 0}));
    m.stop(first);
    const VoiceHandle second = m.play(voice_of({0.2f}));
    EXPECT_EQ(second, (VoiceHandle{0, 1}));
    m.stop(first);  // stale: nothing happens
    EXPECT_EQ(m.voice_count(), 1u);

    const VoiceHandle third = m.play(voice_of({0.3f}));
    m.stop(second);
    m.stop(third);
    EXPECT_EQ(m.play(voice_of({0.4f})).slot, 1u);  // freed last, reused first
    m.set_gain(VoiceHandle{7, 0}, 0.0f);           // out of range: nothing happens
}

TEST(MixerTest, VoicePlaysOnceOrLoops) {
    Mixer m;
    const VoiceHandle once = m.play(voice_of({0.1f, 0.2f, 0.3f}));
    const std::vector<Frame> out = render(m, 5);
    EXPECT_THAT(left_samples(out), ElementsAre(0.1f, 0.2f, 0.3f, 0.0f, 0.0f));
    EXPECT_EQ(out[1].right, 0.2f);
    EXPECT_EQ(m.voice_count(), 0u);
    m.set_gain(once, 2.0f);  // the ended voice's handle reaches nothing

    Voice looped = voice_of({0.1f, 0.2f, 0.3f});
    looped.looping = true;
    m.play(std::move(looped));
    EXPECT_THAT(left_samples(render(m, 5)), ElementsAre(0.1f, 0.2f, 0.3f, 0.1f, 0.2f));
    EXPECT_EQ(m.voice_count(), 1u);
}

TEST(MixerTest, PitchStepsAndInterpolates) {
    Mixer m;
    const VoiceHandle h = m.play(voice_of({0.1f, 0.2f, 0.3f, 0.4f}));
    m.set_pitch(h, 2.0f);
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.1f, 0.3f, 0.0f));
    EXPECT_EQ(m.voice_count(), 0u);

    const VoiceHandle slow = m.play(voice_of({0.0f, 1.0f}));
    m.set_pitch(slow, 0.5f);
    m.set_pitch(slow, 0.0f);   // ignored
    m.set_pitch(slow, -1.0f);  // ignored
    // Positions 0, 0.5, 1 (the last sample holds), 1.5 (still the last), then the end.
    EXPECT_THAT(left_samples(render(m, 5)), ElementsAre(0.0f, 0.5f, 1.0f, 1.0f, 0.0f));

    Voice looped = voice_of({0.1f, 0.2f, 0.3f});
    looped.looping = true;
    looped.pitch = 2.0f;
    m.play(std::move(looped));
    // 0, 2, 4 mod 3 = 1, 3 mod 3 = 0.
    EXPECT_THAT(left_samples(render(m, 4)), ElementsAre(0.1f, 0.3f, 0.2f, 0.1f));
}

// A pitch or gain that is not finite would poison the voice for good (an infinite pitch makes
// its position and fraction NaN); it is ignored like a pitch of 0.
TEST(MixerTest, ControlValuesThatAreNotFiniteAreIgnored) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        Mixer m;
        Voice looped = voice_of({0.1f, 0.2f, 0.3f});
        looped.looping = true;
        const VoiceHandle h = m.play(std::move(looped));
        m.set_pitch(h, bad);
        m.set_gain(h, bad);
        EXPECT_THAT(left_samples(render(m, 5)), ElementsAre(0.1f, 0.2f, 0.3f, 0.1f, 0.2f));
        m.set_pitch(h, 2.0f);
        m.set_gain(h, 0.5f);
        EXPECT_THAT(left_samples(render(m, 2)), ElementsAre(FloatEq(0.15f), FloatEq(0.1f)));
    }
}

// A voice that could never end: one whose pitch is not a positive finite number is refused when
// it starts (as a voice, as the music or as the track a crossfade brings in), and one whose pitch
// steps far beyond its length ends after its first frame.
TEST(MixerTest, AVoiceThatCouldNeverEndIsRefusedOrEndsAtOnce) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f, -1.0f}) {
        SCOPED_TRACE(bad);
        Mixer m;
        Voice v = voice_of({0.1f, 0.2f});
        v.pitch = bad;
        EXPECT_EQ(m.play(v), NO_VOICE);
        EXPECT_EQ(m.voice_count(), 0u);
        m.play_music(voice_of({0.5f, 0.5f}));
        m.play_music(v);
        m.crossfade_music(v, 4);
        // The music playing goes on and ends.
        EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.5f, 0.5f, 0.0f));
        EXPECT_FALSE(m.music.current);
        EXPECT_FALSE(m.music.crossfade);
    }
    for (const float huge : {1e30f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(huge);
        Mixer m;
        Voice v = voice_of({0.1f, 0.2f, 0.3f});
        v.pitch = huge;
        m.play(std::move(v));
        EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.1f, 0.0f, 0.0f));
        EXPECT_EQ(m.voice_count(), 0u);
    }
}

// Whatever a voice or gain makes of it, the output holds no NaN or infinity: such a sample is
// silence, on the plain path (through the lanes and their odd last frame) and on the effects
// path, where a voice on a bus without a chain reaches the output dry.
TEST(MixerTest, TheOutputTurnsSamplesThatAreNotFiniteIntoSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const bool chains : {false, true}) {
        SCOPED_TRACE(chains ? "effects path" : "plain path");
        Mixer m;
        if (chains) m.bus_effects["sfx"].push(Delay(1, 0.0f, 1.0f, 0.0f));
        m.play(voice_of({nan, inf, -inf, 0.5f, nan}));
        const std::vector<Frame> out = render(m, 5);
        EXPECT_THAT(left_samples(out), ElementsAre(0.0f, 0.0f, 0.0f, 0.5f, 0.0f));
        for (const Frame& f : out) EXPECT_EQ(f.right, f.left);
    }
    // An infinite master makes silence NaN; it stays silence, and a sound is limited.
    Mixer m;
    m.master = inf;
    m.play(voice_of({0.0f, 0.5f, -0.5f}));
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.0f, 1.0f, -1.0f));
}

TEST(MixerTest, FadesShapeTheVoice) {
    Mixer m;
    Voice in = voice_of(std::vector<float>(6, 0.8f));
    in.fade_in = 4;
    m.play(std::move(in));
    EXPECT_THAT(left_samples(render(m, 6)),
                ElementsAre(0.0f, FloatEq(0.2f), FloatEq(0.4f), FloatEq(0.6f), 0.8f, 0.8f));

    Voice looped = voice_of({0.8f});
    looped.looping = true;
    const VoiceHandle h = m.play(std::move(looped));
    render(m, 2);
    m.fade_out(h, 4);
    EXPECT_THAT(left_samples(render(m, 6)),
                ElementsAre(0.8f, FloatEq(0.6f), FloatEq(0.4f), FloatEq(0.2f), 0.0f, 0.0f));
    EXPECT_EQ(m.voice_count(), 0u);

    Voice cut = voice_of({0.5f, 0.5f});
    const VoiceHandle c = m.play(std::move(cut));
    m.fade_out(c, 0);  // silences at once and ends with the next render
    EXPECT_THAT(left_samples(render(m, 1)), ElementsAre(0.0f));
    EXPECT_EQ(m.voice_count(), 0u);
}

TEST(MixerTest, PanBusVolumesAndMasterGain) {
    Mixer m;
    Voice v = voice_of({0.8f, 0.8f, 0.8f}, "sfx");
    v.pan = Pan{1.0f, 0.25f};
    v.gain = 0.5f;
    m.play(std::move(v));
    m.bus_volumes["sfx"] = 0.5f;
    EXPECT_EQ(m.bus_volume("sfx"), 0.5f);
    EXPECT_EQ(m.bus_volume("musik"), 1.0f);
    const std::vector<Frame> out = render(m, 1);
    EXPECT_FLOAT_EQ(out[0].left, 0.2f);
    EXPECT_FLOAT_EQ(out[0].right, 0.05f);
    m.bus_volumes["sfx"] = 0.0f;
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.voice_count(), 0u);  // silent, yet it advanced and ended

    m.master = 2.0f;
    m.play(voice_of({1.0f, -0.75f}));
    EXPECT_THAT(left_samples(render(m, 2)), ElementsAre(1.0f, -1.0f));
}

TEST(MixerTest, PausedVoiceNeitherAdvancesNorAges) {
    Mixer m;
    Voice v = voice_of({0.1f, 0.2f, 0.3f});
    v.fade_in = 2;
    const VoiceHandle h = m.play(std::move(v));
    EXPECT_THAT(left_samples(render(m, 1)), ElementsAre(0.0f));
    m.pause(h);
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.0f, 0.0f, 0.0f));
    m.resume(h);
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(FloatEq(0.1f), 0.3f, 0.0f));
}

TEST(MixerTest, CrossfadeWeighsBothTracksThenHandsOver) {
    Mixer m;
    m.play_music(voice_of(std::vector<float>(10, 0.8f)));
    m.crossfade_music(voice_of(std::vector<float>(10, 0.4f)), 4);
    // Old x (1, 0.75, 0.5, 0.25, 0) plus new x (0, 0.25, 0.5, 0.75, 1).
    const std::vector<float> out = left_samples(render(m, 3));
    EXPECT_THAT(out, ElementsAre(0.8f, FloatEq(0.7f), FloatEq(0.6f)));
    ASSERT_TRUE(m.music.crossfade);
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(FloatEq(0.5f), 0.4f, 0.4f));
    ASSERT_FALSE(m.music.crossfade);
    ASSERT_TRUE(m.music.current);
    EXPECT_EQ(m.music.current->position, 6u);

    // Music stops when its samples run out.
    render(m, 4);
    EXPECT_FALSE(m.music.current);
}

TEST(MixerTest, CrossfadeDuringACrossfadeFadesFromTheIncomingTrack) {
    Mixer m;
    m.play_music(voice_of(std::vector<float>(20, 0.8f)));
    m.crossfade_music(voice_of(std::vector<float>(20, 0.4f)), 4);
    render(m, 2);
    m.crossfade_music(voice_of(std::vector<float>(20, -0.4f)), 2);
    ASSERT_TRUE(m.music.crossfade);
    EXPECT_EQ(m.music.crossfade->from.position, 2u);
    EXPECT_THAT(left_samples(render(m, 3)), ElementsAre(0.4f, 0.0f, -0.4f));

    m.crossfade_music(voice_of({0.25f}), 0);  // at once
    EXPECT_FALSE(m.music.crossfade);
    EXPECT_THAT(left_samples(render(m, 1)), ElementsAre(0.25f));
}

TEST(MixerTest, CrossfadeFromSilenceAndEmptyRenders) {
    Mixer m;
    m.crossfade_music(voice_of(std::vector<float>(4, 0.8f)), 2);
    EXPECT_THAT(left_samples(render(m, 2)), ElementsAre(0.0f, 0.4f));
    EXPECT_FALSE(m.music.crossfade);
    EXPECT_TRUE(m.music.current);

    // An empty render still completes a due crossfade and frees finished voices.
    m.crossfade_music(voice_of(std::vector<float>(4, 0.4f)), 5);
    m.music.crossfade->elapsed = 5;
    m.play(voice_of({}));
    Voice done = voice_of({0.5f});
    done.position = 1;
    m.play(std::move(done));
    std::vector<Frame> none;
    m.render(none);
    EXPECT_FALSE(m.music.crossfade);
    ASSERT_TRUE(m.music.current);
    EXPECT_EQ(m.music.current->samples[0], 0.4f);
    EXPECT_EQ(m.voice_count(), 0u);
}

TEST(MixerTest, MusicUsesItsBusVolumeButNoBusChain) {
    Mixer m;
    m.bus_volumes["musik"] = 0.5f;
    m.bus_effects["musik"].push(Delay(1, 0.0f, 1.0f, 0.0f));
    m.play_music(voice_of({0.8f, 0.8f}, "musik"));
    EXPECT_THAT(left_samples(render(m, 2)), ElementsAre(0.4f, 0.4f));
}

TEST(MixerTest, BusChainsRunOnTheirBusThenTheMasterChain) {
    Mixer m;
    // "sfx" echoes two frames late; the master delay moves everything one frame.
    m.bus_effects["sfx"].push(Delay(2, 0.0f, 1.0f, 0.0f));
    m.set_master_effects(EffectChain::with({}, Delay(1, 0.0f, 1.0f, 0.0f)));
    m.play(voice_of({0.5f}, "sfx"));
    m.play(voice_of({0.25f}, "sprache"));
    EXPECT_THAT(left_samples(render(m, 5)), ElementsAre(0.0f, 0.25f, 0.0f, 0.5f, 0.0f));
    ASSERT_EQ(m.wet_buffers.size(), 1u);

    // The master gain and limit come after the chains.
    m.master = 4.0f;
    m.play(voice_of({0.5f}, "sprache"));
    EXPECT_THAT(left_samples(render(m, 2)), ElementsAre(0.0f, 1.0f));

    m.bus_effects.clear();
    render(m, 1);
    EXPECT_TRUE(m.wet_buffers.empty());
}

TEST(MixerTest, ContributionAdvancesOneFrame) {
    Voice v = voice_of({0.5f, 0.25f}, "sfx");
    const BusVolumes volumes = {{"sfx", 0.5f}};
    EXPECT_EQ(contribution(v, volumes), (Frame{0.25f, 0.25f}));
    EXPECT_EQ(v.position, 1u);
    EXPECT_EQ(v.age, 1u);
}

}  // namespace
}  // namespace engine_audio

namespace engine_audio {
namespace {

// Render sums voices block-wise with shortcuts for the common cases; frame by frame through
// `contribution` must give the same frame_bits.
TEST(MixerTest, BlockRenderMatchesFrameByFrameContributions) {
    std::vector<Voice> voices;
    for (int i = 0; i < 8; ++i) {
        Voice v;
        for (int k = 0; k < 37 + i * 5; ++k)
            v.samples.push_back(std::sin(0.3f * static_cast<float>(k + i)) * 0.4f);
        v.looping = i % 2 == 0;
        v.pitch = i % 3 == 0 ? 1.0f : 0.6f + 0.35f * static_cast<float>(i);
        v.gain = 0.3f + 0.1f * static_cast<float>(i);
        v.pan = Pan::from_position(static_cast<float>(i) / 4.0f - 1.0f);
        v.fade_in = i == 4 ? 50 : (i == 6 ? 3 : 0);
        v.bus = i % 2 == 0 ? "sfx" : "musik";
        voices.push_back(std::move(v));
    }
    // Pitches whose steps land on and just below whole numbers.
    for (const float pitch : {0.99999994f, 0.001f, 1.00000012f, 5.5f}) {
        Voice v = voices[1];
        v.pitch = pitch;
        voices.push_back(std::move(v));
    }
    // Pitches and starting fractions on a binary grid (stepped in integers) and just off it,
    // one loop wrapping several times per frame, on a voice long enough for the wide loops.
    struct Stepping {
        float pitch;
        float frac;
        bool looping;
    };
    for (const Stepping s :
         {Stepping{1.25f, 0.0f, true}, Stepping{0.5f, 0.5f, false}, Stepping{2.75f, 0.25f, true},
          Stepping{3.0f, 0.0f, false}, Stepping{1.5f, 0.3f, true}, Stepping{1.0f + 0x1p-22f, 0.0f, true},
          Stepping{0.75f, 0.999f, false}, Stepping{3000000.0f, 0.5f, true}}) {
        Voice v;
        for (int k = 0; k < 700; ++k) v.samples.push_back(std::cos(0.05f * static_cast<float>(k)) * 0.3f);
        v.pitch = s.pitch;
        v.frac = s.frac;
        v.looping = s.looping;
        v.gain = 0.8f;
        v.pan = Pan{0.9f, 0.4f};
        voices.push_back(std::move(v));
    }
    Mixer m;
    m.bus_volumes["sfx"] = 0.7f;
    for (const Voice& v : voices) m.play(v);
    std::vector<Frame> expected(1200);
    for (Frame& f : expected) {
        Frame dry{};
        for (Voice& v : voices) {
            const Frame c = contribution(v, m.bus_volumes);
            dry.left += c.left;
            dry.right += c.right;
        }
        f = Frame{std::clamp(dry.left, -1.0f, 1.0f), std::clamp(dry.right, -1.0f, 1.0f)};
    }
    std::vector<Frame> out(600);
    m.render(out);
    std::vector<Frame> second(600);
    m.render(second);
    out.insert(out.end(), second.begin(), second.end());
    EXPECT_EQ(frame_bits(out), frame_bits(expected));
}

// With bus chains, a master chain and music crossfading, one render of many frames gives the
// frame_bits of as many renders of one frame each: the effects see the same stream either way.
TEST(MixerTest, BlockRenderWithChainsAndMusicMatchesSingleFrameRenders) {
    Mixer m;
    m.bus_volumes = {{"musik", 0.5f}, {"sfx", 0.9f}};
    m.bus_effects["sfx"].push(Delay(300, 0.6f, 0.5f, 1.0f));
    m.bus_effects["musik"].push(Reverb::room());
    m.bus_effects["musik"].push(Delay(7, 0.9f, 1.0f, 0.5f));
    m.set_master_effects(EffectChain::with({}, Reverb::hall()));
    const char* buses[] = {"sfx", "musik", "", "sprache"};
    for (int i = 0; i < 12; ++i) {
        Voice v;
        for (int k = 0; k < 900 + 250 * i; ++k)
            v.samples.push_back(std::sin(0.02f * static_cast<float>(k * (i + 1))) * 0.5f);
        v.bus = buses[i % 4];
        v.looping = i % 3 != 0;
        v.pitch = i % 4 == 1 ? 1.25f : (i % 4 == 3 ? 0.7f : 1.0f);
        v.fade_in = i == 2 ? 1000 : 0;
        v.pan = Pan::from_position(static_cast<float>(i) / 6.0f - 1.0f);
        m.play(std::move(v));
    }
    m.play_music(voice_of(std::vector<float>(5000, 0.3f), "musik"));
    Mixer single = m;

    std::vector<Frame> out;
    std::vector<Frame> expected;
    for (const std::size_t n : {480, 1, 300, 1024, 17, 2000, 480}) {
        std::vector<Frame> block(n);
        m.render(block);
        out.insert(out.end(), block.begin(), block.end());
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<Frame> one(1);
            single.render(one);
            expected.push_back(one[0]);
        }
        for (Mixer* each : {&m, &single}) {
            if (n == 300) each->crossfade_music(voice_of(std::vector<float>(3000, -0.2f), "musik"), 700);
            if (n == 1024) each->fade_out(VoiceHandle{4, 0}, 900);
            if (n == 17) each->pause(VoiceHandle{5, 0});
        }
    }
    EXPECT_EQ(frame_bits(out), frame_bits(expected));
    EXPECT_EQ(m.voice_count(), single.voice_count());
}

}  // namespace
}  // namespace engine_audio
