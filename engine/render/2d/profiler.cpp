/*
 * The probe runs five stages in a fixed order and wraps each in a Section, which appends its CPU
 * time to the profile when its scope closes. The first pass clears a source target to a fixed
 * colour and the second samples that target into a destination, whose pixels are read back and
 * hashed, so the checksum depends on both passes. When the context has timestamps, four ticks go
 * from a query set through a resolve buffer into a mappable one and become the two pass times. A
 * failure returns its error at once and drops the partly filled profile.
 */
#include "engine/render/2d/profiler.hpp"

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;
using engine_core::EngineError;
using engine_core::ErrorCode;

// Splits off the whole seconds as integers first, so only the remainder below one second is
// divided. For 1'500'000'250 ns that is 1 s plus 500'000'250 ns, or 1500.00025 ms.
double to_milliseconds(std::chrono::nanoseconds span) {
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
    auto nanos = (span - whole).count();
    return (static_cast<double>(whole.count()) + static_cast<double>(nanos) / 1'000'000'000.0) * 1000.0;
}

// The XOR comes before the multiply, which is what makes this FNV-1a and not FNV-1. The product
// wraps modulo 2^64, as the hash requires, and an empty span returns the starting value.
std::uint64_t image_checksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

double pass_milliseconds(std::uint64_t begin, std::uint64_t end, double period_ns) {
    // The ticks are unsigned, so subtracting an end that lies before its begin would wrap to an
    // enormous duration.
    std::uint64_t ticks = end < begin ? 0 : end - begin;
    return static_cast<double>(ticks) * period_ns / 1'000'000.0;
}

namespace {

// The name uv is not declared here, so this text compiles only behind the vertex stage source that
// profile_probe puts in front of it.
constexpr const char* PASSTHROUGH = R"(
layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;
void fs() { out_color = texture(src_tex, uv); }
)";

// Records on destruction, so a stage left by an early return is still timed. It keeps a reference
// to the vector and a bare name pointer that ends up in the CpuSection, so both must outlive it;
// the names passed here are literals. A copy would record the same stage twice, hence no copying.
class Section {
public:
    Section(std::vector<CpuSection>& out, const char* name)
        : out_(out), name_(name), start_(std::chrono::steady_clock::now()) {}
    ~Section() { out_.push_back({name_, to_milliseconds(std::chrono::steady_clock::now() - start_)}); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    std::vector<CpuSection>& out_;
    const char* name_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

engine_core::Result<FrameProfile> profile_probe(std::uint32_t width, std::uint32_t height, bool timestamps) {
    if (width == 0 || height == 0)
        return std::unexpected(EngineError(ErrorCode::INVALID_DIMENSIONS,
                                           "a GPU profile needs a width and a height of at least 1"));
    FrameProfile profile;
    profile.width = width;
    profile.height = height;
    // Declared outside the timed block, which has to close to stop its clock while the context
    // lives on. Being declared before the targets, pipeline and buffers, it is also destroyed
    // after them.
    std::optional<engine_gpu::GpuContext> ctx;
    {
        Section s(profile.cpu_sections, "context");
        auto made = ENGINE_TRY(engine_gpu::GpuContext::new_headless_profiling(timestamps));
        ctx.emplace(std::move(made));
    }
    // Refused before any GPU object exists: the device would only log the misfit and hand back
    // stand-in textures whose picture means nothing.
    const std::uint32_t limit = ctx->device().limits().max_texture_dimension_2d;
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("a GPU profile of {}x{} does not fit the device's largest texture of {} "
                                    "pixels a side",
                                    width, height, limit))
                .with_hint("choose a width and a height within the device's limit"));
    const gpu::Device& device = ctx->device();
    // What the context reports decides whether queries are made, not what the caller asked for.
    bool timed = ctx->timestamps();
    std::optional<engine_gpu::RenderTarget> source, destination;
    gpu::RenderPipeline pipeline;
    gpu::QuerySet queries;
    gpu::Buffer resolve, readback;
    {
        Section s(profile.cpu_sections, "build");
        source.emplace(engine_gpu::RenderTarget(*ctx, width, height));
        destination.emplace(engine_gpu::RenderTarget(*ctx, width, height));
        gpu_util::PipelineSpec spec;
        spec.label = "profiler passthrough";
        // The guard keeps the fragment's sampler and output declarations out of a compile that
        // does not define STAGE_FRAGMENT.
        spec.module = device.create_shader_module(
            {"profiler passthrough", std::string(engine_gpu::FULLSCREEN_VERTEX_STAGE) +
                                         "\n#ifdef STAGE_FRAGMENT\n" + PASSTHROUGH + "\n#endif\n"});
        spec.layout = device.create_pipeline_layout({"profiler passthrough", {source->sample_layout()}});
        spec.vertex_entry = "vs";
        spec.fragment_entry = "fs";
        pipeline = gpu_util::pipeline(*ctx, spec);
        if (timed) {
            // Two passes with a begin and an end tick each need 4 queries, and 4 ticks of 8 bytes
            // give the 32 bytes used for both buffers and for the copy.
            queries = device.create_query_set({"profiler timestamps", gpu::QueryType::Timestamp, 4});
            gpu::BufferDescriptor d;
            d.label = "profiler timestamp resolve";
            d.size = 32;
            d.usage = gpu::BufferUsage::QUERY_RESOLVE | gpu::BufferUsage::COPY_SRC;
            resolve = device.create_buffer(d);
            // The resolve buffer is not mappable, so the ticks need a second buffer for the CPU to
            // read. The descriptor is reused and keeps its size.
            d.label = "profiler timestamp readback";
            d.usage = gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST;
            readback = device.create_buffer(d);
        }
    }
    gpu::CommandEncoder encoder;
    {
        Section s(profile.cpu_sections, "encode");
        encoder = device.create_command_encoder("profiler");
        // A pass owns the query pair starting at first: 0 and 1 for clear, 2 and 3 for present.
        // Without a query set the passes run untimed.
        auto writes = [&](std::uint32_t first) -> std::optional<gpu::PassTimestampWrites> {
            if (!queries) return std::nullopt;
            return gpu::PassTimestampWrites{queries, first, first + 1};
        };
        gpu::RenderPassDescriptor clear;
        clear.label = "clear";
        clear.color_attachments.push_back(
            gpu_util::color_attachment(source->color_view(), gpu::Color{0.2, 0.4, 0.6, 1.0}));
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = source->depth_view();
        clear.depth_stencil_attachment = depth;
        clear.timestamp_writes = writes(0);
        // Nothing is drawn in this pass; the picture is just the attachment's clear colour.
        encoder.begin_render_pass(clear).end();
        gpu::RenderPassDescriptor present;
        present.label = "present";
        present.color_attachments.push_back(
            gpu_util::color_attachment(destination->color_view(), gpu::Color{0, 0, 0, 1}));
        present.timestamp_writes = writes(2);
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(present);
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, source->sample_group());
        // No vertex buffer is bound, so the vertex stage has to make the three corners by itself.
        pass.draw(3, 1);
        pass.end();
        // Recorded after both passes have ended, so that all four ticks are written before they
        // are resolved, and resolved before they are copied.
        if (queries && resolve && readback) {
            encoder.resolve_query_set(queries, 0, 4, resolve, 0);
            encoder.copy_buffer_to_buffer(resolve, 0, readback, 0, 32);
        }
    }
    {
        Section s(profile.cpu_sections, "submit");
        ctx->queue().submit(encoder.finish());
        if (device.poll(true) == gpu::PollStatus::Lost)
            return std::unexpected(EngineError(ErrorCode::GPU_DEVICE_LOST,
                                               "the GPU device was lost while the profiled frame ran"));
    }
    std::vector<std::uint8_t> pixels;
    // Both passes are listed even when untimed; their times stay empty unless the readback buffer
    // exists.
    profile.gpu_passes = {{"clear", std::nullopt}, {"present", std::nullopt}};
    {
        Section s(profile.cpu_sections, "readback");
        if (readback) {
            double period = static_cast<double>(ctx->queue().timestamp_period());
            auto bytes = ENGINE_TRY(ctx->read_mappable_buffer(readback));
            std::uint64_t t[4] = {};
            // Copies at most 32 bytes. Ticks missing from a shorter read stay 0, and a pass whose
            // end is missing then counts as 0 ms.
            std::memcpy(t, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof t));
            for (std::size_t i = 0; i < 2; ++i)
                profile.gpu_passes[i].milliseconds = pass_milliseconds(t[2 * i], t[2 * i + 1], period);
        }
        auto read = ENGINE_TRY(destination->read_rgba8(*ctx));
        pixels = std::move(read);
    }
    profile.adapter = ctx->adapter_description();
    profile.timestamps_available = timed;
    if (!timed) profile.timestamp_note = TIMESTAMP_NOTE;
    profile.checksum = image_checksum(pixels);
    return profile;
}

}  // namespace engine_render
