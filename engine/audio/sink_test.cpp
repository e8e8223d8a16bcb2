/*
 * Pins the sample conversions, the resampler and the crossfade length to exact values, then runs
 * an AudioSink on SDL's dummy and disk drivers. In the sink tests a ScopedEnv sets SDL_AUDIODRIVER
 * before AudioSink::open, since the driver is picked at opening. The disk test closes the sink
 * first and then reads the recorded file back as raw stereo floats.
 */
#include "engine/audio/sink.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_audio {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ConversionTest, IntegerTypesTruncateSaturateAndZeroNaN) {
    // The u16 column equals the i16 column plus 32768: 0.5 x 32768 is 16384, and 16384 + 32768 is
    // 49152. Zero and NaN therefore both land on 32768, the middle of the unsigned range.
    struct Case {
        float v;
        std::int32_t i32;
        std::int16_t i16;
        std::uint16_t u16;
    };
    for (const Case c : {
             // 1.0 x 32768 is one past the largest int16, so full scale saturates at 32767, just
             // as 3.0 does.
             Case{1.0f, 2147483647, 32767, 65535},
             Case{-1.0f, -2147483647 - 1, -32768, 0},
             Case{0.0f, 0, 0, 32768},
             Case{0.5f, 1073741824, 16384, 49152},
             Case{-0.00002f, -42949, 0, 32768},  // x 32768 is -0.655, truncated to 0
             Case{3.0f, 2147483647, 32767, 65535},
             Case{-INFINITY, -2147483647 - 1, -32768, 0},
             Case{NAN, 0, 0, 32768},
         }) {
        EXPECT_EQ(to_i32(c.v), c.i32) << c.v;
        EXPECT_EQ(to_i16(c.v), c.i16) << c.v;
        EXPECT_EQ(to_u16(c.v), c.u16) << c.v;
    }
}

// Copies with memcpy because a byte buffer cannot be read through a T pointer. The division drops
// trailing bytes that do not fill a whole T.
template <typename T>
std::vector<T> decode(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

TEST(ConversionTest, FramesFillChannelsLeftRightInTurn) {
    // The NaN on the right of the second frame must come out as silence: 0 in I16, 32768 in U16.
    const std::vector<Frame> frames = {{0.25f, -0.5f}, {1.0f, NAN}};
    std::vector<std::uint8_t> six(2 * 6 * 2, 0xAB);
    write_frames(frames, 6, SampleFormat::I16, six);
    EXPECT_THAT(decode<std::int16_t>(six),
                ElementsAre(8192, -16384, 8192, -16384, 8192, -16384, 32767, 0, 32767, 0, 32767, 0));

    // A mono device gets the left channel; a trailing incomplete group stays as it was.
    std::vector<std::uint8_t> mono(3 * 4, 0);
    write_frames(frames, 1, SampleFormat::F32, mono);
    EXPECT_THAT(decode<float>(mono), ElementsAre(0.25f, 1.0f, 0.0f));
    // Five values hold two stereo frames and half of a third, so the last keeps 0xFFFF. 0.25 gives
    // 32768 + 8192 = 40960.
    std::vector<std::uint8_t> odd(5 * 2, 0xFF);
    write_frames(frames, 2, SampleFormat::U16, odd);
    EXPECT_THAT(decode<std::uint16_t>(odd), ElementsAre(40960, 16384, 65535, 32768, 0xFFFF));

    // Here the buffer is the limit: two doubles hold one stereo frame, so the second frame is left
    // out.
    std::vector<std::uint8_t> wide(2 * 8);
    write_frames(frames, 2, SampleFormat::F64, wide);
    EXPECT_THAT(decode<double>(wide), ElementsAre(0.25, -0.5));
    std::vector<std::uint8_t> i32(2 * 4);
    write_frames(frames, 2, SampleFormat::I32, i32);
    EXPECT_THAT(decode<std::int32_t>(i32), ElementsAre(536870912, -1073741824));
}

TEST(ResampleTest, ToTheDeviceRate) {
    std::vector<float> second(44100);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(i) / 44100.0f;
    const std::vector<float> up = resample(second, 48000);
    ASSERT_EQ(up.size(), 48000u);
    EXPECT_EQ(up.front(), second.front());
    // Output 47999 maps to source position 44099.08, past the last index 44099, so the last value
    // is held.
    EXPECT_EQ(up.back(), second.back());

    EXPECT_EQ(resample(second, 44100), second);
    // A rate of 0 returns the input unchanged, unlike Sample::from_pcm, which gives an empty
    // sample for it.
    EXPECT_EQ(resample(second, 0), second);
    const std::vector<float> four = {0.0f, 1.0f, 2.0f, 3.0f};
    EXPECT_THAT(resample(four, 22050), ElementsAre(0.0f, 2.0f));
    // 88 200 Hz puts a value halfway between each pair, the last one held.
    EXPECT_THAT(resample(four, 88200), ElementsAre(0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f));
    EXPECT_TRUE(resample({}, 48000).empty());
}

TEST(ResampleTest, CrossfadeSecondsToFrames) {
    EXPECT_EQ(seconds_to_frames(48000, 1.5f), 72000u);
    EXPECT_EQ(seconds_to_frames(48000, 0.0f), 0u);
    EXPECT_EQ(seconds_to_frames(48000, -2.0f), 0u);
    EXPECT_EQ(seconds_to_frames(48000, NAN), 0u);
    // An endless crossfade would never let the new track in: it switches at once.
    EXPECT_EQ(seconds_to_frames(48000, INFINITY), 0u);
    EXPECT_EQ(seconds_to_frames(48000, -INFINITY), 0u);
    EXPECT_EQ(seconds_to_frames(44100, 0.5f / 44100.0f), 1u);  // halves away from zero
}

TEST(AudioSinkTest, AnUnknownDriverIsReported) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    const auto sink = AudioSink::open();
    ASSERT_THAT(sink, FailsWith(ErrorCode::WINDOW_UNAVAILABLE));
    EXPECT_THAT(sink.error().message, HasSubstr("no default audio output device: "));
    EXPECT_FALSE(sink.error().hint.has_value());
}

TEST(AudioSinkTest, OpensOnTheDummyDriverAndTakesControlCalls) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto sink = AudioSink::open();
    ASSERT_TRUE(sink.has_value()) << sink.error().message;
    EXPECT_GT(sink->sample_rate(), 0u);
    const Sample tone = Sample::sine(440.0f, 0.05f, 0.5f);
    // From here on no result is checked: the test shows that these calls can run on an open sink
    // without a crash.
    const VoiceHandle h = sink->play_on(tone, Pan::from_position(0.5f), "sfx");
    sink->set_voice_gain(h, 0.5f);
    sink->set_voice_loop(h, true);
    sink->pause(h);
    sink->resume(h);
    sink->fade_out(h, 100);
    sink->set_bus_volume("sfx", 0.5f);
    sink->set_master(0.8f);
    sink->set_master_effects(EffectChain::with({}, Reverb::room()));
    sink->crossfade_music(tone, "musik", 0.1f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sink->stop(h);
    // Repeats the stop with a handle that has already been stopped, which has to be harmless too.
    sink->stop(h);
}

TEST(AudioSinkTest, TheDiskDriverRecordsAPlayedVoice) {
    engine_test_support::TempDir dir;
    const auto file = dir.path() / "out.raw";
    std::vector<float> known(2000);
    // Runs from 0.0004 to 0.8 without a zero, so the first nonzero value in the file marks the
    // start of the voice.
    for (std::size_t i = 0; i < known.size(); ++i) known[i] = 0.0004f * static_cast<float>(i + 1);
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
        // Declared after both ScopedEnv objects, so the sink is destroyed before them, and before
        // the file is read below.
        auto sink = AudioSink::open();
        ASSERT_TRUE(sink.has_value()) << sink.error().message;
        ASSERT_EQ(sink->format(), SampleFormat::F32);
        ASSERT_EQ(sink->channels(), 2);
        Voice v;
        v.samples = known;
        v.pan = Pan{1.0f, 0.5f};
        sink->play_voice(std::move(v));
        // The disk driver writes in real time; the voice lasts well under 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::vector<float> written = decode<float>(bytes);
    // Skips the silence recorded before the voice, one stereo frame at a time, so start stays on a
    // left value.
    std::size_t start = 0;
    while (start + 1 < written.size() && written[start] == 0.0f) start += 2;
    ASSERT_LE(start + known.size() * 2, written.size()) << "the voice is not in the file";
    for (std::size_t i = 0; i < known.size(); ++i) {
        ASSERT_EQ(written[start + 2 * i], known[i]) << i;
        ASSERT_EQ(written[start + 2 * i + 1], known[i] * 0.5f) << i;
    }
    EXPECT_EQ(written[start + 2 * known.size()], 0.0f);
}

}  // namespace
}  // namespace engine_audio
