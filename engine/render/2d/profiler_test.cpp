/*
 * Checks the hash and the time conversions against fixed numbers, then runs the probe on headless
 * contexts to check its picture, its stage and pass names and its refusals. The probe tests need a
 * working GPU device. A live context holds the process-wide lock, so a test must let go of its own
 * context before it probes, except where the busy lock is the very thing under test.
 */
#include "engine/render/2d/profiler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/gpu/context.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/scoped_env.hpp"

namespace engine_render {
namespace {

using engine_test_support::FailsWith;

// A view of the string's own bytes without a copy, so the characters must outlive the span; the
// literals used here do.
std::span<const std::uint8_t> text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The empty input never enters the loop and shows the starting value, the single letter fixes the
// order of XOR and multiply, and the longer word shows that the state carries from byte to byte.
TEST(ImageChecksum, IsPlainFnv1a64) {
    EXPECT_EQ(image_checksum({}), 0xcbf29ce484222325ull);
    EXPECT_EQ(image_checksum(text("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(image_checksum(text("foobar")), 0x85944171f73967e8ull);
}

TEST(PhaseTimer, RecordsEveryPhaseInOrderErrorsIncluded) {
    PhaseTimer timer;
    int v = timer.measure("first", [] { return 7; });
    // The work returns an error instead of a value; measure hands it through unchanged while the
    // phase is still recorded.
    engine_core::Result<int> failed = timer.measure("second", []() -> engine_core::Result<int> {
        return engine_core::fail(engine_core::ErrorCode::INVALID_ARGUMENT, "no");
    });
    timer.record("third", 2.5);
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(failed);
    ASSERT_EQ(timer.sections().size(), 3u);
    EXPECT_STREQ(timer.sections()[0].name, "first");
    EXPECT_STREQ(timer.sections()[1].name, "second");
    EXPECT_GE(timer.sections()[1].milliseconds, 0.0);
    EXPECT_EQ(timer.sections()[2].milliseconds, 2.5);
    EXPECT_EQ(to_milliseconds(std::chrono::nanoseconds(1'500'000'250)), 1500.00025);
    EXPECT_EQ(pass_milliseconds(100, 50, 1.0), 0.0);
    // 2'000'000 ticks of 1.5 ns are 3'000'000 ns, which is 3 ms.
    EXPECT_EQ(pass_milliseconds(0, 2'000'000, 1.5), 3.0);
}

TEST(ProfileProbe, FixedPictureGivesTheSameChecksumEveryRun) {
    std::vector<std::uint8_t> expected;
    // The clear colour 0.2, 0.4, 0.6, 1.0 times 255 gives 51, 102, 153, 255, repeated for 32
    // pixels. The sums match only if the second pass passes every byte on unchanged.
    for (int i = 0; i < 8 * 4; ++i) expected.insert(expected.end(), {51, 102, 153, 255});
    auto first = profile_probe(8, 4, false);
    ASSERT_TRUE(first) << first.error().to_text();
    auto second = profile_probe(8, 4, false);
    ASSERT_TRUE(second) << second.error().to_text();
    EXPECT_EQ(first->checksum, second->checksum);
    EXPECT_EQ(first->checksum, image_checksum(expected));
    EXPECT_EQ(first->width, 8u);
    EXPECT_FALSE(first->timestamps_available);
    EXPECT_EQ(first->timestamp_note, std::optional<std::string>(TIMESTAMP_NOTE));
    std::vector<std::string> sections, passes;
    for (const CpuSection& s : first->cpu_sections) sections.push_back(s.name);
    for (const GpuPass& p : first->gpu_passes) {
        passes.push_back(p.name);
        EXPECT_FALSE(p.milliseconds);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"context", "build", "encode", "submit", "readback"}));
    EXPECT_EQ(passes, (std::vector<std::string>{"clear", "present"}));
    EXPECT_NE(first->adapter.find(" | "), std::string::npos);

    // Asking for timestamps does not guarantee them, so the checks accept either outcome and only
    // tie the pass times and the note to what the profile reports. Timing must not change the
    // picture.
    auto timed = profile_probe(8, 4, true);
    ASSERT_TRUE(timed) << timed.error().to_text();
    EXPECT_EQ(timed->checksum, first->checksum);
    for (const GpuPass& p : timed->gpu_passes)
        EXPECT_EQ(p.milliseconds.has_value(), timed->timestamps_available);
    EXPECT_EQ(timed->timestamp_note.has_value(), !timed->timestamps_available);
}

TEST(ProfileProbe, RefusesAnEmptySizeAndABusyLock) {
    auto empty = profile_probe(0, 4, false);
    EXPECT_THAT(empty, FailsWith(engine_core::ErrorCode::INVALID_DIMENSIONS));
    // With a timeout of 0 the probe reports the busy lock instead of waiting for a context that
    // this same test keeps alive until its end.
    engine_test_support::ScopedEnv no_wait("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    auto held = engine_gpu::GpuContext::new_headless();
    ASSERT_TRUE(held) << held.error().to_text();
    auto busy = profile_probe(4, 4, false);
    EXPECT_THAT(busy, FailsWith(engine_core::ErrorCode::GPU_CONTEXT_BUSY));
}

TEST(ProfileProbe, RefusesASizeAboveTheDeviceLimitAndFreesTheLock) {
    // The limit is read in a block of its own, so that this context is gone before the probe opens
    // another.
    std::uint32_t limit = 0;
    {
        auto ctx = engine_gpu::GpuContext::new_headless();
        ASSERT_TRUE(ctx) << ctx.error().to_text();
        limit = ctx->device().limits().max_texture_dimension_2d;
    }
    struct Case {
        std::uint32_t width, height;
    };
    // The first two cases exceed the limit by one on a single side, so each needs its own half of
    // the size check; the last is far too large on both.
    for (Case c : {Case{limit + 1, 2}, Case{2, limit + 1}, Case{UINT32_MAX, UINT32_MAX}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ::testing::internal::CaptureStderr();
        auto r = profile_probe(c.width, c.height, false);
        // Refused up front: the device never saw the size, so it had nothing to complain about.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << size;
        ASSERT_FALSE(r) << size;
        EXPECT_EQ(r.error().code, engine_core::ErrorCode::INVALID_DIMENSIONS);
        EXPECT_NE(r.error().message.find(size), std::string::npos) << r.error().message;
        EXPECT_NE(r.error().message.find(std::to_string(limit)), std::string::npos) << r.error().message;
    }
    // With no waiting allowed, this probe can succeed only if the refused ones gave the lock back.
    // It also shows that a side of exactly the limit is accepted.
    engine_test_support::ScopedEnv no_wait("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    auto edge = profile_probe(limit, 1, false);
    EXPECT_TRUE(edge) << edge.error().to_text();
}

}  // namespace
}  // namespace engine_render
