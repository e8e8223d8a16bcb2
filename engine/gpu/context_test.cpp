/*
 * Checks back-end choice, context creation, the device fallback, recovery and buffer readback
 * against real contexts on the software OpenGL adapter. Refusals are staged by passing a fake
 * device request, which either fails always or fails once and then forwards to the real one.
 * Because one lock serves the whole process, tests that create contexts while another might be
 * alive set the lock timeout to zero, turning a lock still held into an immediate error instead of
 * a long wait.
 */
#include "engine/gpu/context.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/gpu.hpp"
#include "engine/test_support/scoped_env.hpp"

namespace engine_gpu {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HeadlessTest;
using engine_test_support::MessageThat;
using engine_test_support::ScopedEnv;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace gpu = platform_gpu;
using engine_core::ErrorCode;

// Covers each way to reach the default set: unset, empty, unknown and invalid UTF-8. "\tGL\n"
// exercises trimming and case folding together: the tab and newline go, and "GL" becomes "gl".
// "DX12" has no branch of its own and gets the default set like any unknown word.
TEST(Backends, TalvexBackendTable) {
    struct Case {
        std::optional<std::string_view> text;
        BackendSet expected;
    };
    const Case cases[] = {
        {std::nullopt, DEFAULT_WINDOW_BACKENDS},
        {"gl", BackendSet::of({Backend::Gl})},
        {"\tGL\n", BackendSet::of({Backend::Gl})},
        {" Primary ", BackendSet::all()},
        {" Vulkan ", BackendSet::of({Backend::Vulkan, Backend::Gl})},
        {"DX12", DEFAULT_WINDOW_BACKENDS},
        {"dx12", DEFAULT_WINDOW_BACKENDS},
        {"metal", DEFAULT_WINDOW_BACKENDS},
        {"", DEFAULT_WINDOW_BACKENDS},
        {"\xff\xfe", DEFAULT_WINDOW_BACKENDS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window_backends(c.text), c.expected) << (c.text ? std::string(*c.text) : "unset");
}

// The sets are passed directly, bypassing window_backends, which would have added OpenGL. If a
// failed creation kept the lock, the next one would report GPU_CONTEXT_BUSY instead of the
// expected result.
TEST(Backends, SetsWithoutOpenGLFailAsNoAdapterAndFreeTheLock) {
    ScopedEnv timeout("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    for (BackendSet set : {BackendSet::of({Backend::Vulkan}), BackendSet::of({Backend::Dx12})}) {
        auto ctx = GpuContext::new_with_backends(set);
        ASSERT_THAT(ctx, AllOf(FailsWith(ErrorCode::GPU_NO_ADAPTER),
                               MessageThat(StartsWith("no graphics adapter found: this build has no "))));
        EXPECT_THAT(ctx, HasHint("install mesa-vulkan-drivers for the llvmpipe software rasteriser"));
    }
    // The failed creations left the lock free: this one does not wait.
    auto ok = GpuContext::new_with_backends(DEFAULT_WINDOW_BACKENDS);
    // The default set pairs Dx12, which failed alone above, with OpenGL, so one usable back end in
    // a set is enough.
    EXPECT_TRUE(ok) << ok.error().to_text();
}

TEST_F(HeadlessTest, DescribesTheSoftwareAdapterHonestly) {
    EXPECT_EQ(ctx().adapter_info().backend, Backend::Gl);
    EXPECT_EQ(ctx().adapter_info().device_type, gpu::DeviceType::Cpu);
    std::string d = ctx().adapter_description();
    EXPECT_TRUE(d.starts_with("llvmpipe")) << d;
    EXPECT_TRUE(d.ends_with(" | Cpu | Gl")) << d;
    // The device's limit can be compared with the adapter's because the raised profile requests
    // the adapter's limits unchanged. A device from the fallback would report 2048 instead.
    EXPECT_EQ(ctx().limits_summary(), "max_texture_dimension_2d " +
                                          std::to_string(ctx().adapter().limits().max_texture_dimension_2d));
    EXPECT_FALSE(ctx().timestamps());
    EXPECT_TRUE(ctx().supports_indirect_first_instance());
    EXPECT_EQ(ctx().timestamp_period_ns(), 1.0f);
}

// The fixture's context holds the lock on this same thread. With a timeout of zero the second
// creation fails in its first step, before an instance or adapter is requested.
TEST_F(HeadlessTest, SecondContextWithZeroTimeoutIsBusy) {
    ScopedEnv timeout("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    auto second = GpuContext::new_headless();
    EXPECT_THAT(second, FailsWith(ErrorCode::GPU_CONTEXT_BUSY));
}

// A plain TEST, since the headless fixture's live context would hold the lock this one needs.
// Creation also succeeds without timestamp support, so the flag and the device's feature are both
// checked.
TEST(Profiling, TimestampsAreOnWhenAskedAndOffered) {
    auto ctx = GpuContext::new_headless_profiling(true);
    ASSERT_TRUE(ctx) << ctx.error().to_text();
    EXPECT_TRUE(ctx->timestamps());
    EXPECT_TRUE(ctx->device().features().contains(gpu::Feature::TimestampQuery));
}

// The common constructor: timestamps only when asked and offered, either power preference, and
// a set without OpenGL finds no adapter.
TEST(Profiling, CommonConstructorTakesTheSetTimestampsAndPowerPreference) {
    ScopedEnv timeout("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
    for (const bool timestamps : {false, true})
        for (const bool high_performance : {false, true}) {
            // The context dies at the end of each pass and frees the lock; with the zero timeout,
            // one that outlived its pass would make the next creation fail.
            auto ctx = GpuContext::new_with_backends_and_timestamps(BackendSet::of({Backend::Gl}), timestamps,
                                                                    high_performance);
            ASSERT_TRUE(ctx) << ctx.error().to_text();
            EXPECT_EQ(ctx->timestamps(), timestamps);
            EXPECT_EQ(ctx->device().features().contains(gpu::Feature::TimestampQuery), timestamps);
            EXPECT_EQ(ctx->adapter_info().backend, Backend::Gl);
        }
    // Expecting the adapter error rather than the busy one also shows that the last pass released
    // the lock.
    EXPECT_THAT(GpuContext::new_with_backends_and_timestamps(BackendSet::of({Backend::Vulkan}), true, true),
                FailsWith(ErrorCode::GPU_NO_ADAPTER));
}

// The raised profile asks for multi-draw-indirect-count whenever the adapter offers it (llvmpipe
// does), and the context answers from its device.
TEST_F(HeadlessTest, NativeMultiDrawFollowsTheDevicesFeature) {
    EXPECT_TRUE(ctx().adapter().features().contains(gpu::Feature::MultiDrawIndirectCount));
    EXPECT_TRUE(ctx().device().features().contains(gpu::Feature::MultiDrawIndirectCount));
    EXPECT_TRUE(ctx().supports_native_multi_draw());
    ::testing::internal::CaptureStderr();
    // create_device_using is static and takes no lock, so a second device can be made while the
    // fixture's context lives. The counter sits inside the closure: call 0 is refused, call 1
    // reaches the real request.
    auto downlevel = GpuContext::create_device_using(
        ctx().adapter(), false,
        [calls = 0](const gpu::Adapter& a, const gpu::Limits& l, gpu::Features f) mutable {
            if (calls++ == 0)
                return Result<DeviceAndQueue>(std::unexpected(
                    engine_core::EngineError(ErrorCode::GPU_DEVICE_FAILED, "cannot create device: refused")));
            return GpuContext::request_device(a, l, f);
        });
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("falling back to the conservative"));
    ASSERT_TRUE(downlevel) << downlevel.error().to_text();
    // The adapter still offers the feature, but the fallback asks for none except timestamps, so
    // the device lacks it. This is why the context must query its device and not the adapter.
    EXPECT_FALSE(downlevel->device.features().contains(gpu::Feature::MultiDrawIndirectCount));
}

TEST_F(HeadlessTest, RefusedRaisedProfileWarnsOnceAndFallsBackToTheDownlevelLimits) {
    int calls = 0;
    DeviceRequest refuse_first = [&](const gpu::Adapter& a, const gpu::Limits& l, gpu::Features f) {
        if (calls++ == 0)
            return Result<DeviceAndQueue>(std::unexpected(
                engine_core::EngineError(ErrorCode::GPU_DEVICE_FAILED, "cannot create device: too much")));
        return GpuContext::request_device(a, l, f);
    };
    ::testing::internal::CaptureStderr();
    auto dq = GpuContext::create_device_using(ctx().adapter(), false, refuse_first);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dq) << dq.error().to_text();
    // Comparing the whole captured text, not a part of it, proves that exactly one warning was
    // written and that it carries the refusal's message.
    EXPECT_EQ(
        err,
        "warning: the raised GPU profile was refused (cannot create device: too much); falling back to the "
        "conservative downlevel profile so a device is still created\n");
    EXPECT_EQ(dq->device.limits().max_texture_dimension_2d, 2048u);
    // Comparing the full set shows that the device reports the limits it was asked for, not the
    // adapter's own.
    EXPECT_EQ(dq->device.limits(), downlevel_limits());
}

TEST_F(HeadlessTest, RecoverThatFailsThreeTimesIsDeviceLostAndKeepsTheOldDevice) {
    int calls = 0;
    DeviceRequest refuse = [&](const gpu::Adapter&, const gpu::Limits&, gpu::Features) {
        ++calls;
        return Result<DeviceAndQueue>(std::unexpected(
            engine_core::EngineError(ErrorCode::GPU_DEVICE_FAILED, "cannot create device: gone")));
    };
    // A copy of the device handle, compared below to tell whether the context still holds the same
    // device.
    gpu::Device before = ctx().device();
    ::testing::internal::CaptureStderr();
    // Standard error is captured because each of the three attempts prints a fallback warning.
    auto r = ctx_->recover_using(refuse);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_EQ(calls, 6);  // three attempts, each with its fallback
    EXPECT_THAT(
        r,
        FailsWith(
            ErrorCode::GPU_DEVICE_LOST,
            "the GPU device was lost and could not be recreated in 3 attempts: cannot create device: gone"));
    // Recovery assigns device and queue only after a successful attempt, so six refusals leave the
    // old device in place.
    EXPECT_TRUE(ctx().device() == before);
    // A real recovery replaces the device.
    ASSERT_TRUE(ctx_->recover());
    EXPECT_FALSE(ctx().device() == before);
}

TEST_F(HeadlessTest, ReadMappableBufferCopiesAndFailsAsDeviceLost) {
    gpu::BufferDescriptor d;
    d.label = "result";
    d.size = 8;
    // MAP_READ permits the mapping and COPY_DST permits write_buffer to fill the buffer; the test
    // needs both.
    d.usage = gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST;
    gpu::Buffer b = ctx().device().create_buffer(d);
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ctx().queue().write_buffer(b, 0, std::as_bytes(std::span(bytes)));
    auto read = ctx().read_mappable_buffer(b);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<std::uint8_t>(bytes, bytes + 8));
    // A read that left the buffer mapped would make this second mapping fail.
    auto again = ctx().read_mappable_buffer(b);  // unmapped after each read
    EXPECT_TRUE(again);

    ctx().device().simulate_loss();
    auto lost = ctx().read_mappable_buffer(b);
    EXPECT_THAT(lost, FailsWith(ErrorCode::GPU_DEVICE_LOST));
    // The failed read is reported through its result alone and adds no second entry here. The list
    // is then cleared, as this error was expected.
    EXPECT_EQ(errors_.size(), 1u);  // the loss itself went to the error handler
    errors_.clear();
}

}  // namespace
}  // namespace engine_gpu
