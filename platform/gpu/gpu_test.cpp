/*
 * Runs the GPU layer on an offscreen GL context and checks what it draws, computes and reports by
 * reading pixels and buffers back. The fixture opens an adapter, a device and a queue for each
 * test and gathers the device's errors in a list that must be empty when the test ends. A drawing
 * test creates its resources and a pipeline, records passes into an encoder, submits the finished
 * commands, then copies the target into a mappable buffer and compares chosen pixels with values
 * worked out by hand. Two tests near the end use no device: one checks how textures find their
 * samplers, the other how an instance without OpenGL refuses an adapter.
 */
#include "platform/gpu/gpu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/binding.hpp"
#include "platform/gpu/current.hpp"

namespace platform_gpu {
namespace {

// A device on an offscreen context; every GL error reported during a test fails it.
class GpuTest : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal for the set-up, so googletest skips the test body and no test
    // runs with an empty device handle. The adapter is kept as a member because the timestamp test
    // asks it for a second device with other features.
    void SetUp() override {
        Instance instance = Instance::create({BackendSet::of({Backend::Gl}), WindowSystem::Offscreen});
        auto adapter = instance.request_adapter({});
        ASSERT_TRUE(adapter) << adapter.error().message;
        adapter_ = *adapter;
        // Asking for exactly what the adapter offers cannot go beyond it, so the request is not
        // refused for a feature or a limit, and the tests may use whatever the machine has.
        auto dq = adapter_.request_device({"test", adapter_.features(), adapter_.limits()});
        ASSERT_TRUE(dq) << dq.error().message;
        device_ = dq->first;
        queue_ = dq->second;
        // Errors are stored rather than failed on the spot, so a test that provokes one can check
        // its text or count and then clear the list. The handler captures the fixture, which
        // therefore has to outlive the device's last report.
        device_.set_error_handler([this](const GpuError& e) { errors_.push_back(e.message); });
    }
    // Runs after the body even when an ASSERT left it early. A test that expects errors must empty
    // errors_ itself, or each entry still there becomes a failure here.
    void TearDown() override {
        for (const auto& e : errors_) ADD_FAILURE() << "GPU error: " << e;
    }

    // Multisampled textures get the attachment usage alone. read() copies straight from its
    // texture and needs COPY_SRC, so a multisampled result has to be resolved into a
    // single-sampled texture before it can be checked.
    Texture color_texture(std::uint32_t w, std::uint32_t h, std::uint32_t samples = 1,
                          TextureFormat format = TextureFormat::Rgba8Unorm) {
        std::uint32_t usage = TextureUsage::RENDER_ATTACHMENT;
        if (samples == 1) usage |= TextureUsage::COPY_SRC | TextureUsage::TEXTURE_BINDING;
        return device_.create_texture({"color", {w, h, 1}, 1, samples, TextureDimension::D2, format, usage});
    }

    // Tightly packed rows, top row first.
    std::vector<std::uint8_t> read(const Texture& t) {
        // Assumes four bytes per texel, which fits the Rgba8Unorm targets of these tests; a format
        // of another size would need another row length here and in px().
        std::uint32_t w = t.size().width, h = t.size().height;
        // Rounds the row length up to a multiple of 256 bytes, the row alignment of the copy. A
        // row of 8 pixels has 32 bytes and gets a pitch of (32 + 255) / 256 * 256 = 256; 64 pixels
        // fill 256 exactly, and 65 pixels (260 bytes) take 512.
        std::uint32_t pitch = (w * 4 + 255) / 256 * 256;
        Buffer b = device_.create_buffer(
            {"readback", std::uint64_t{pitch} * h, BufferUsage::MAP_READ | BufferUsage::COPY_DST});
        CommandEncoder e = device_.create_command_encoder();
        e.copy_texture_to_buffer({t}, {b, {0, pitch, h}}, {w, h, 1});
        queue_.submit(e.finish());
        // Starts as Pending so that a callback that never runs fails the Success check below. The
        // callback writes to this local by reference, which holds because poll(true) completes the
        // mapping before the function returns.
        MapStatus status = MapStatus::Pending;
        b.map_read_async([&](MapStatus s) { status = s; });
        EXPECT_EQ(device_.poll(true), PollStatus::Ok);
        EXPECT_EQ(status, MapStatus::Success);
        std::vector<std::uint8_t> out;
        auto bytes = b.mapped_range();
        // Drops the padding of each row: the source advances by the pitch while the output grows
        // by w * 4 bytes. An 8 by 8 image thus shrinks from 2048 mapped bytes to 256.
        for (std::uint32_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data()) + std::size_t{y} * pitch;
            out.insert(out.end(), row, row + w * 4);
        }
        // Comes after the copy loop, because the span points into the mapping and must not be read
        // once the buffer is unmapped.
        b.unmap();
        return out;
    }

    // Takes the tightly packed rows that read() returns, so w must be the width of that same
    // image. In an 8 pixel wide image, pixel (1, 3) starts at byte (3 * 8 + 1) * 4 = 100.
    // Coordinates are not checked against the size.
    static std::array<std::uint8_t, 4> px(const std::vector<std::uint8_t>& img, std::uint32_t w,
                                          std::uint32_t x, std::uint32_t y) {
        std::size_t i = (std::size_t{y} * w + x) * 4;
        return {img[i], img[i + 1], img[i + 2], img[i + 3]};
    }

    Adapter adapter_;
    Device device_;
    Queue queue_;
    std::vector<std::string> errors_;
};

using Px = std::array<std::uint8_t, 4>;

// Builds a pass with one colour attachment that is cleared on load, since the attachment's load
// operation keeps its default. An empty resolve view means no resolve. Tests that pass no clear
// colour count on transparent black, so an untouched pixel reads back as four zeros.
RenderPassDescriptor color_pass(const std::string& label, TextureView view, Color clear = {},
                                TextureView resolve = {}, StoreOp store = StoreOp::Store) {
    RenderPassColorAttachment a;
    a.view = std::move(view);
    a.resolve_target = std::move(resolve);
    a.clear_value = clear;
    a.store = store;
    RenderPassDescriptor d;
    d.label = label;
    d.color_attachments.push_back(a);
    return d;
}

// Leaves the remaining fields at their defaults. Tests that need a depth sample type, a comparison
// sampler or an array, cube or 3D view set those on the returned entry before they build the
// layout.
BindGroupLayoutEntry entry(std::uint32_t binding, std::uint32_t visibility, BindingType type) {
    BindGroupLayoutEntry e;
    e.binding = binding;
    e.visibility = visibility;
    e.type = type;
    return e;
}

ComputePassDescriptor compute_pass(const std::string& label) {
    ComputePassDescriptor d;
    d.label = label;
    return d;
}

// A triangle in the upper half of clip space (y up) ends up in the first rows of the read-back.
constexpr const char* TRIANGLE = R"(
#ifdef STAGE_VERTEX
void vs_main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, 0.0), vec2(1.0, 0.0), vec2(-1.0, 1.0));
    gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) out vec4 color;
void fs_main() { color = vec4(0.0, 1.0, 0.0, 1.0); }
#endif
)";

// On the 8 by 8 target the slanted edge is y = (1 - x) / 2 in clip space. Pixel (0, 0) has its
// centre at (-0.875, 0.875), under the edge height 0.9375, so it is covered; pixel (7, 0) at
// (0.875, 0.875) lies far above 0.0625. Pixel (1, 3) at (-0.625, 0.125) is inside, just above the
// triangle's base at y = 0.
TEST_F(GpuTest, TriangleInTheUpperHalfOfClipSpaceIsInTheTopRowsWithCcwFrontFaces) {
    Texture target = color_texture(8, 8);
    ShaderModule module = device_.create_shader_module({"triangle", TRIANGLE});
    PipelineLayout layout = device_.create_pipeline_layout({"triangle", {}});
    RenderPipelineDescriptor pd;
    pd.label = "triangle";
    pd.layout = layout;
    pd.vertex = {module, "vs_main", {}};
    // Ties row order to winding: if the rows were turned over without the front face following,
    // the triangle would count as a back face, be culled, and leave the whole target blue.
    pd.primitive.cull_mode = CullMode::Back;  // the triangle is counter-clockwise in clip space
    pd.fragment = FragmentState{module, "fs_main", {ColorTargetState{}}};
    RenderPipeline pipeline = device_.create_render_pipeline(pd);
    ASSERT_TRUE(pipeline.is_valid());

    CommandEncoder e = device_.create_command_encoder();
    // The clear colour is opaque blue and the triangle green, so an uncovered pixel differs both
    // from a covered one and from memory that was never written.
    RenderPassEncoder pass = e.begin_render_pass(color_pass("draw", target.create_view(), {0, 0, 1, 1}));
    pass.set_pipeline(pipeline);
    pass.draw(3);
    pass.end();
    queue_.submit(e.finish());

    auto img = read(target);
    EXPECT_EQ(px(img, 8, 0, 0), (Px{0, 255, 0, 255}));  // top-left corner is inside
    EXPECT_EQ(px(img, 8, 7, 0), (Px{0, 0, 255, 255}));  // top-right is outside the diagonal
    EXPECT_EQ(px(img, 8, 0, 7), (Px{0, 0, 255, 255}));  // bottom half untouched
    EXPECT_EQ(px(img, 8, 1, 3), (Px{0, 255, 0, 255}));
}

// No draw is recorded, so the clear and the resolve at the end of the pass must work without a
// pipeline. The multisampled samples are discarded, which means the resolve has to read them
// before they are dropped. The clear value 0.5 becomes 0.5 * 255 = 127.5, read back as 128.
TEST_F(GpuTest, MultisampledPassResolvesIntoTheSingleSampledTexture) {
    Texture msaa = color_texture(4, 4, 4);
    Texture resolved = color_texture(4, 4);
    CommandEncoder e = device_.create_command_encoder();
    RenderPassEncoder pass = e.begin_render_pass(
        color_pass("msaa", msaa.create_view(), {1, 0.5, 0, 1}, resolved.create_view(), StoreOp::Discard));
    pass.end();
    queue_.submit(e.finish());
    auto img = read(resolved);
    EXPECT_EQ(px(img, 4, 3, 3), (Px{255, 128, 0, 255}));
}

// Depth compare through a comparison sampler: one depth texture cleared to 0.5, sampled with
// reference depths below, at and above it.
constexpr const char* DEPTH_COMPARE = R"(
#ifdef STAGE_VERTEX
void vs() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(binding = 0) uniform sampler2DShadow shadow_map;   // group 0, binding 0 with its sampler at 1
layout(std140, binding = 2) uniform Params { vec4 reference; };
layout(location = 0) out vec4 color;
void fs() {
    float lit = texture(shadow_map, vec3(0.5, 0.5, reference.x));
    color = vec4(lit, 0.0, 0.0, 1.0);
}
#endif
)";

// The depth texture is first written as an attachment and then sampled, so its contents must
// survive from one submission to the next. The stored 0.5 is exact in a 32-bit float, which lets
// the middle case test true equality rather than a rounding accident.
TEST_F(GpuTest, LessEqualComparisonSamplerCountsEqualDepthAsLit) {
    Texture depth = device_.create_texture({"depth",
                                            {4, 4, 1},
                                            1,
                                            1,
                                            TextureDimension::D2,
                                            TextureFormat::Depth32Float,
                                            TextureUsage::RENDER_ATTACHMENT | TextureUsage::TEXTURE_BINDING});
    TextureView depth_view = depth.create_view();
    {
        // A pass with no colour attachment and no draw: opening and ending it is enough to carry
        // out the depth clear. It is submitted on its own, ahead of the passes that sample the
        // texture.
        CommandEncoder e = device_.create_command_encoder();
        RenderPassDescriptor rp;
        rp.label = "depth clear";
        RenderPassDepthStencilAttachment da;
        da.view = depth_view;
        da.depth_clear_value = 0.5f;
        rp.depth_stencil_attachment = da;
        e.begin_render_pass(rp).end();
        queue_.submit(e.finish());
    }
    SamplerDescriptor sd;
    sd.label = "compare";
    // Linear filtering blends the comparison results of neighbouring texels. Because the whole
    // texture holds one depth, these results agree and the blend is still exactly 0 or 1.
    sd.mag_filter = sd.min_filter = FilterMode::Linear;
    // The reference is the left operand: 0.25 <= 0.5 and 0.5 <= 0.5 are lit, 0.75 <= 0.5 is not.
    // With a strict comparison the second case would turn dark.
    sd.compare = CompareFunction::LessEqual;
    Sampler sampler = device_.create_sampler(sd);
    // The layout lists texture and sampler as two entries, while the GLSL declares one combined
    // sampler at the texture's binding. The layer joins them by the pairing rule: texture 0 takes
    // the sampler above it, at binding 1.
    BindGroupLayoutEntry tex = entry(0, ShaderStage::FRAGMENT, BindingType::Texture);
    tex.sample_type = TextureSampleType::Depth;
    BindGroupLayoutEntry smp = entry(1, ShaderStage::FRAGMENT, BindingType::Sampler);
    smp.sampler_type = SamplerBindingType::Comparison;
    BindGroupLayoutEntry ubo = entry(2, ShaderStage::FRAGMENT, BindingType::UniformBuffer);
    BindGroupLayout bgl = device_.create_bind_group_layout({"shadow", {tex, smp, ubo}});
    ShaderModule module = device_.create_shader_module({"compare", DEPTH_COMPARE});
    RenderPipelineDescriptor pd;
    pd.label = "compare";
    pd.layout = device_.create_pipeline_layout({"compare", {bgl}});
    pd.vertex = {module, "vs", {}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline pipeline = device_.create_render_pipeline(pd);
    ASSERT_TRUE(pipeline.is_valid());

    struct Case {
        float reference;
        std::uint8_t expected;
    };
    for (Case c : {Case{0.25f, 255}, Case{0.5f, 255}, Case{0.75f, 0}}) {
        // The uniform block holds a vec4, so the reference is padded to 16 bytes; the shader reads
        // just its x component.
        std::array<float, 4> params{c.reference, 0, 0, 0};
        Buffer ubuf =
            device_.create_buffer_init("params", std::as_bytes(std::span(params)), BufferUsage::UNIFORM);
        BindGroup group = device_.create_bind_group(
            {"shadow",
             bgl,
             {BindGroupEntry::of_view(0, depth_view), BindGroupEntry::of_sampler(1, sampler),
              BindGroupEntry::of_buffer(2, ubuf)}});
        Texture target = color_texture(2, 2);
        CommandEncoder e = device_.create_command_encoder();
        RenderPassEncoder pass = e.begin_render_pass(color_pass("sample", target.create_view()));
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, group);
        pass.draw(3);
        pass.end();
        queue_.submit(e.finish());
        // Byte 0 is the red channel of the top-left pixel. One pixel is enough, because the
        // triangle covers the whole target and the shader samples the same point for each
        // fragment.
        EXPECT_EQ(read(target)[0], c.expected) << "reference " << c.reference;
    }
}

// A compute pass fills an indirect draw's instance count through an atomic in a storage buffer;
// the draw then places one instance-rate quad per surviving instance.
constexpr const char* COUNT_AND_DRAW = R"(
#ifdef STAGE_COMPUTE
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Input { vec4 offsets[]; };
layout(std430, binding = 1) buffer Args { uint args[5]; };
layout(std430, binding = 2) buffer Output { vec4 kept[]; };
void main_cs() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= 4u) return;
    if (offsets[i].z > 0.0) {
        uint slot = atomicAdd(args[1], 1u);
        kept[slot] = offsets[i];
    }
}
#endif
#ifdef STAGE_VERTEX
layout(location = 0) in vec2 corner;
layout(location = 4) in vec4 offset;
void vs() { gl_Position = vec4(corner * 0.25 + offset.xy, 0.0, 1.0); }
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) out vec4 color;
void fs() { color = vec4(1.0); }
#endif
)";

// The instance count starts at zero and is raised by the compute pass alone. If the draw read its
// arguments before those writes were visible, it would draw nothing and the two lit pixels would
// stay black. The same holds for the kept offsets, which the draw fetches as vertex data.
TEST_F(GpuTest, ComputeFilledIndirectInstancedDraw) {
    ShaderModule module = device_.create_shader_module({"count", COUNT_AND_DRAW});
    BindGroupLayoutEntry in = entry(0, ShaderStage::COMPUTE, BindingType::ReadOnlyStorageBuffer);
    BindGroupLayoutEntry args = entry(1, ShaderStage::COMPUTE, BindingType::StorageBuffer);
    BindGroupLayoutEntry out = entry(2, ShaderStage::COMPUTE, BindingType::StorageBuffer);
    BindGroupLayout bgl = device_.create_bind_group_layout({"cull", {in, args, out}});
    ComputePipeline cull = device_.create_compute_pipeline(
        {"cull", device_.create_pipeline_layout({"cull", {bgl}}), module, "main_cs"});
    ASSERT_TRUE(cull.is_valid());

    // Quads centred in the four quadrants; z > 0 keeps an instance. Top-left and bottom-right survive.
    std::array<float, 16> offsets{-0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 0, 0, -0.5f, -0.5f, 0, 0, 0.5f, -0.5f, 1, 0};
    Buffer input = device_.create_buffer_init("in", std::as_bytes(std::span(offsets)), BufferUsage::STORAGE);
    // The five values of an indexed indirect draw. The index count of 6 is fixed; the second value
    // is the instance count that the shader's atomicAdd on args[1] raises, here to 2.
    std::array<std::uint32_t, 5> init{6, 0, 0, 0, 0};
    Buffer indirect =
        device_.create_buffer_init("args", std::as_bytes(std::span(init)),
                                   BufferUsage::STORAGE | BufferUsage::INDIRECT | BufferUsage::COPY_SRC);
    // Holds 64 bytes, four vec4 values, so all four input instances would fit if none were culled.
    // It is written as storage and then read as an instance-rate vertex buffer.
    Buffer kept = device_.create_buffer({"kept", 64, BufferUsage::STORAGE | BufferUsage::VERTEX});
    BindGroup group = device_.create_bind_group(
        {"cull",
         bgl,
         {BindGroupEntry::of_buffer(0, input), BindGroupEntry::of_buffer(1, indirect),
          BindGroupEntry::of_buffer(2, kept)}});

    std::array<float, 8> corners{-1, -1, 1, -1, 1, 1, -1, 1};
    std::array<std::uint16_t, 6> indices{0, 1, 2, 0, 2, 3};
    Buffer vb = device_.create_buffer_init("corners", std::as_bytes(std::span(corners)), BufferUsage::VERTEX);
    Buffer ib = device_.create_buffer_init("indices", std::as_bytes(std::span(indices)), BufferUsage::INDEX);
    RenderPipelineDescriptor pd;
    pd.label = "quads";
    pd.layout = device_.create_pipeline_layout({"quads", {}});
    // Each attribute gives its format, byte offset and shader location. The second buffer feeds
    // location 4, so the test also covers locations that do not follow on from one another. Its
    // stride of 16 matches the vec4 elements the compute shader writes.
    pd.vertex = {module,
                 "vs",
                 {VertexBufferLayout{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}},
                  VertexBufferLayout{16, VertexStepMode::Instance, {{VertexFormat::Float32x4, 0, 4}}}}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline draw = device_.create_render_pipeline(pd);
    ASSERT_TRUE(draw.is_valid());

    Texture target = color_texture(8, 8);
    CommandEncoder e = device_.create_command_encoder();
    ComputePassEncoder cp = e.begin_compute_pass(compute_pass("cull"));
    cp.set_pipeline(cull);
    cp.set_bind_group(0, group);
    // One workgroup makes 64 invocations for four instances; the shader returns early for indices
    // from 4 up, which keeps it within the input. The survivors may claim slots 0 and 1 in either
    // order, and the picture is the same both ways.
    cp.dispatch_workgroups(1);
    cp.end();
    RenderPassEncoder rp = e.begin_render_pass(color_pass("draw", target.create_view()));
    rp.set_pipeline(draw);
    rp.set_vertex_buffer(0, vb);
    rp.set_vertex_buffer(1, kept);
    rp.set_index_buffer(ib, IndexFormat::Uint16);
    rp.draw_indexed_indirect(indirect, 0);
    rp.end();
    queue_.submit(e.finish());

    auto img = read(target);
    // A quad reaches 0.25 to each side of its centre, so the top-left one spans -0.75 to -0.25 in
    // x and 0.25 to 0.75 in y. Pixel (2, 2) has its centre at (-0.375, 0.375), inside it; pixel
    // (5, 5) mirrors this at (0.375, -0.375).
    EXPECT_EQ(px(img, 8, 2, 2)[0], 255);  // top-left quad
    EXPECT_EQ(px(img, 8, 5, 5)[0], 255);  // bottom-right quad
    EXPECT_EQ(px(img, 8, 5, 2)[0], 0);    // culled
    EXPECT_EQ(px(img, 8, 2, 5)[0], 0);    // culled
}

// Reuses the shader of the compute test but feeds the offsets directly. In GL the first instance
// shifts the fetch of instance-rate attributes, so record 1 has to read offsets 1 and 2. Were it
// ignored, the record would draw instances 0 and 1 and leave the bottom-left quad dark.
TEST_F(GpuTest, MultiDrawIndirectTakesItsCountFromABufferAndHonoursFirstInstance) {
    ShaderModule module = device_.create_shader_module({"quads", COUNT_AND_DRAW});
    RenderPipelineDescriptor pd;
    pd.label = "quads";
    pd.layout = device_.create_pipeline_layout({"quads", {}});
    pd.vertex = {module,
                 "vs",
                 {VertexBufferLayout{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}},
                  VertexBufferLayout{16, VertexStepMode::Instance, {{VertexFormat::Float32x4, 0, 4}}}}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline draw = device_.create_render_pipeline(pd);
    ASSERT_TRUE(draw.is_valid());
    std::array<float, 8> corners{-1, -1, 1, -1, 1, 1, -1, 1};
    std::array<std::uint16_t, 6> indices{0, 1, 2, 0, 2, 3};
    // Instances: top-left, top-right, bottom-left quad centres.
    std::array<float, 12> offsets{-0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, -0.5f, -0.5f, 0, 0};
    // Record 0 draws instance 0; record 1 draws instances 1 and 2 (first instance 1).
    std::array<std::uint32_t, 10> args{6, 1, 0, 0, 0, 6, 2, 0, 0, 1};
    Buffer vb = device_.create_buffer_init("corners", std::as_bytes(std::span(corners)), BufferUsage::VERTEX);
    Buffer ib = device_.create_buffer_init("indices", std::as_bytes(std::span(indices)), BufferUsage::INDEX);
    Buffer inst =
        device_.create_buffer_init("offsets", std::as_bytes(std::span(offsets)), BufferUsage::VERTEX);
    Buffer indirect =
        device_.create_buffer_init("args", std::as_bytes(std::span(args)), BufferUsage::INDIRECT);

    struct Case {
        bool with_count;
        std::uint32_t count;
        std::array<std::uint8_t, 3> lit;  // top-left, top-right, bottom-left
    };
    // The first case draws both records without a count buffer. The second has a count of 1 in the
    // buffer and must stop after record 0 although up to 2 are allowed; the third runs both
    // records through the same path.
    for (Case c :
         {Case{false, 2, {255, 255, 255}}, Case{true, 1, {255, 0, 0}}, Case{true, 2, {255, 255, 255}}}) {
        std::array<std::uint32_t, 1> count{c.count};
        Buffer count_buffer =
            device_.create_buffer_init("count", std::as_bytes(std::span(count)), BufferUsage::INDIRECT);
        Texture target = color_texture(8, 8);
        CommandEncoder e = device_.create_command_encoder();
        RenderPassEncoder rp = e.begin_render_pass(color_pass("draw", target.create_view()));
        rp.set_pipeline(draw);
        rp.set_vertex_buffer(0, vb);
        rp.set_vertex_buffer(1, inst);
        rp.set_index_buffer(ib, IndexFormat::Uint16);
        if (c.with_count) {
            // The last argument is the upper limit and matches the two records stored in the
            // buffer. They lie back to back, five 32-bit values each, so record 1 starts at byte
            // 20.
            rp.multi_draw_indexed_indirect_count(indirect, 0, count_buffer, 0, 2);
        } else {
            rp.multi_draw_indexed_indirect(indirect, 0, 2);
        }
        rp.end();
        queue_.submit(e.finish());
        auto img = read(target);
        EXPECT_EQ(px(img, 8, 2, 2)[0], c.lit[0]) << c.count;
        EXPECT_EQ(px(img, 8, 5, 2)[0], c.lit[1]) << c.count;
        EXPECT_EQ(px(img, 8, 2, 5)[0], c.lit[2]) << c.count;
        // No instance has its centre in the bottom-right quadrant, so light there would mean that
        // an offset was read from the wrong place.
        EXPECT_EQ(px(img, 8, 5, 5)[0], 0) << c.count;
    }
}

// Fullscreen passes for the sampling tests: the fragment stage gets `uv` with (0, 0) top-left.
std::string fullscreen(const std::string& fragment) {
    // The three vertices are (-1, -1), (3, -1) and (-1, 3), one triangle that covers the target
    // without an inner edge. The y term of uv is turned over, so the top-left clip corner (-1, 1)
    // gets (0, 0) and the bottom-right corner (1, -1) gets (1, 1). The fragment text must define
    // fs() and may use uv and color, which are declared ahead of it.
    return R"(
#ifdef STAGE_VERTEX
layout(location = 0) out vec2 uv;
void vs() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2(p.x + 1.0, 1.0 - p.y) * 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
)" + fragment +
           "\n#endif\n";
}

// The third extent counts layers for a 2D texture and slices for a 3D one. The texture has one mip
// level and one sample.
Texture texture_of(Device& device, TextureDimension dimension, Extent3d size, TextureFormat format,
                   std::uint32_t usage) {
    return device.create_texture({"tex", size, 1, 1, dimension, format, usage});
}

// Every layer gets its own colour, so a wrong layer, slice or face shows up in the value read back
// and not merely as a missing picture.
TEST_F(GpuTest, ArrayCubeAnd3dTexturesSampleTheLayerOrSliceThatWasWritten) {
    struct Case {
        const char* name;
        TextureDimension dimension;
        TextureViewDimension view;
        std::uint32_t layers;
        const char* fragment;  // reads layer or slice 2 (the cube: face -Y)
    };
    // The 3D case samples at 2.5 / 4, the centre of slice 2, where linear filtering would give the
    // neighbouring slices no weight. The array case passes the layer number itself, 2.0. In the
    // cube case y has the largest magnitude and is negative, which selects the -Y face.
    const Case cases[] = {
        {"2d array", TextureDimension::D2, TextureViewDimension::D2Array, 3,
         "layout(binding = 0) uniform sampler2DArray t; void fs() { color = texture(t, vec3(uv, 2.0)); }"},
        {"cube", TextureDimension::D2, TextureViewDimension::Cube, 6,
         "layout(binding = 0) uniform samplerCube t; void fs() { color = texture(t, vec3(0.1, -1.0, 0.2)); "
         "}"},
        {"3d", TextureDimension::D3, TextureViewDimension::D3, 4,
         "layout(binding = 0) uniform sampler3D t; void fs() { color = texture(t, vec3(uv, 2.5 / 4.0)); }"},
    };
    for (const Case& c : cases) {
        Texture t = texture_of(device_, c.dimension, {2, 2, c.layers}, TextureFormat::Rgba8Unorm,
                               TextureUsage::TEXTURE_BINDING | TextureUsage::COPY_DST);
        // Layer or slice k is filled with (40 k, 255 - 40 k, 7, 255), one write per layer.
        for (std::uint32_t k = 0; k < c.layers; ++k) {
            // Four equal texels fill one 2 by 2 layer, so the exact position sampled within it
            // does not matter. The largest layer index is 5, giving 200 and 55, so neither byte
            // wraps.
            std::vector<std::uint8_t> texels;
            for (int i = 0; i < 4; ++i)
                texels.insert(texels.end(), {static_cast<std::uint8_t>(40 * k),
                                             static_cast<std::uint8_t>(255 - 40 * k), 7, 255});
            // The origin's z picks the layer or slice to write, and the extent is one deep. A row
            // is 2 texels of 4 bytes, hence 8 bytes per row with no padding.
            queue_.write_texture({t, 0, 0, 0, k}, std::as_bytes(std::span(texels)), {0, 8, 2}, {2, 2, 1});
        }
        TextureViewDescriptor vd;
        // The view and the layout entry below must name the same dimension. For the cube, the view
        // is what turns a 2D texture of six layers into cube faces.
        vd.dimension = c.view;
        BindGroupLayoutEntry tex = entry(0, ShaderStage::FRAGMENT, BindingType::Texture);
        tex.view_dimension = c.view;
        BindGroupLayout bgl = device_.create_bind_group_layout(
            {"sample", {tex, entry(1, ShaderStage::FRAGMENT, BindingType::Sampler)}});
        ShaderModule module = device_.create_shader_module({c.name, fullscreen(c.fragment)});
        RenderPipelineDescriptor pd;
        pd.label = c.name;
        pd.layout = device_.create_pipeline_layout({c.name, {bgl}});
        pd.vertex = {module, "vs", {}};
        pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
        RenderPipeline pipeline = device_.create_render_pipeline(pd);
        ASSERT_TRUE(pipeline.is_valid()) << c.name;
        BindGroup group =
            device_.create_bind_group({c.name,
                                       bgl,
                                       {BindGroupEntry::of_view(0, t.create_view(vd)),
                                        BindGroupEntry::of_sampler(1, device_.create_sampler({}))}});
        Texture target = color_texture(2, 2);
        CommandEncoder e = device_.create_command_encoder();
        RenderPassEncoder pass = e.begin_render_pass(color_pass("sample", target.create_view()));
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, group);
        pass.draw(3);
        pass.end();
        queue_.submit(e.finish());
        // Cube layers run +X, -X, +Y, -Y, +Z, -Z, so the -Y face is layer 3 and the expected
        // colour is (120, 135, 7, 255). The other two cases read index 2, which is (80, 175, 7,
        // 255).
        const std::uint8_t k = c.view == TextureViewDimension::Cube ? 3 : 2;
        EXPECT_EQ(px(read(target), 2, 1, 1),
                  (Px{static_cast<std::uint8_t>(40 * k), static_cast<std::uint8_t>(255 - 40 * k), 7, 255}))
            << c.name;
    }
}

// Each layer of a depth array is drawn through its own view, then all are compared at once
// through an array shadow sampler (GLSL has no textureLod on sampler2DArrayShadow: `texture`).
constexpr const char* DEPTH_AT = R"(
layout(std140, binding = 0) uniform Depth { vec4 depth; };
#ifdef STAGE_VERTEX
void vs() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, depth.x, 1.0);
}
#endif
)";

// Also fixes the clip-space depth range at 0 to 1. With a range of -1 to 1, the 0.2 written to
// layer 0 would be stored as (0.2 + 1) / 2 = 0.6 and pixel 0 would be lit instead of dark.
TEST_F(GpuTest, DepthArrayLayersAreAttachedOneByOneAndComparedThroughAnArrayShadowSampler) {
    Texture depth = texture_of(device_, TextureDimension::D2, {3, 1, 3}, TextureFormat::Depth32Float,
                               TextureUsage::RENDER_ATTACHMENT | TextureUsage::TEXTURE_BINDING);
    BindGroupLayout ubo = device_.create_bind_group_layout(
        {"depth", {entry(0, ShaderStage::VERTEX, BindingType::UniformBuffer)}});
    ShaderModule module = device_.create_shader_module({"depth at", DEPTH_AT});
    RenderPipelineDescriptor pd;
    pd.label = "depth at";
    pd.layout = device_.create_pipeline_layout({"depth at", {ubo}});
    // There is no fragment state: the pipeline writes depth alone. The depths 0.2, 0.5 and 0.8
    // have to pass the default depth test against the clear value of 1.0.
    pd.vertex = {module, "vs", {}};
    pd.depth_stencil = DepthStencilState{};
    RenderPipeline write = device_.create_render_pipeline(pd);
    ASSERT_TRUE(write.is_valid());
    const std::array<float, 3> depths{0.2f, 0.5f, 0.8f};
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        std::array<float, 4> d{depths[layer], 0, 0, 0};
        Buffer b = device_.create_buffer_init("depth", std::as_bytes(std::span(d)), BufferUsage::UNIFORM);
        // Narrows the view to a single layer, so the pass clears and draws that layer alone. If it
        // reached the others, a later pass would overwrite the depth of an earlier layer.
        TextureViewDescriptor vd;
        vd.dimension = TextureViewDimension::D2;
        vd.base_array_layer = layer;
        vd.array_layer_count = 1;
        RenderPassDescriptor rp;
        rp.label = "layer";
        RenderPassDepthStencilAttachment da;
        da.view = depth.create_view(vd);
        rp.depth_stencil_attachment = da;
        CommandEncoder e = device_.create_command_encoder();
        RenderPassEncoder pass = e.begin_render_pass(rp);
        pass.set_pipeline(write);
        pass.set_bind_group(0, device_.create_bind_group({"depth", ubo, {BindGroupEntry::of_buffer(0, b)}}));
        pass.draw(3);
        pass.end();
        queue_.submit(e.finish());
    }
    // Pixel x compares layer x against the reference 0.5 (less-or-equal: lit when 0.5 <= stored).
    SamplerDescriptor sd;
    sd.compare = CompareFunction::LessEqual;
    BindGroupLayoutEntry tex = entry(0, ShaderStage::FRAGMENT, BindingType::Texture);
    tex.sample_type = TextureSampleType::Depth;
    tex.view_dimension = TextureViewDimension::D2Array;
    BindGroupLayoutEntry smp = entry(1, ShaderStage::FRAGMENT, BindingType::Sampler);
    smp.sampler_type = SamplerBindingType::Comparison;
    BindGroupLayout bgl = device_.create_bind_group_layout({"shadow", {tex, smp}});
    ShaderModule sample = device_.create_shader_module(
        {"compare", fullscreen("layout(binding = 0) uniform sampler2DArrayShadow s; void fs() {"
                               " float layer = floor(uv.x * 3.0);"
                               " color = vec4(texture(s, vec4(uv, layer, 0.5)), 0.0, 0.0, 1.0); }")});
    // On a target 3 pixels wide, uv.x is 1/6, 1/2 and 5/6 at the pixel centres; times 3 and
    // rounded down this gives layers 0, 1 and 2. The comparisons are 0.5 <= 0.2 (dark), 0.5 <= 0.5
    // (lit) and 0.5 <= 0.8 (lit).
    RenderPipelineDescriptor sp;
    sp.label = "compare";
    sp.layout = device_.create_pipeline_layout({"compare", {bgl}});
    sp.vertex = {sample, "vs", {}};
    sp.fragment = FragmentState{sample, "fs", {ColorTargetState{}}};
    RenderPipeline compare = device_.create_render_pipeline(sp);
    ASSERT_TRUE(compare.is_valid());
    Texture target = color_texture(3, 1);
    CommandEncoder e = device_.create_command_encoder();
    RenderPassEncoder pass = e.begin_render_pass(color_pass("compare", target.create_view()));
    pass.set_pipeline(compare);
    // The view made with the default descriptor has to cover all three layers as an array, since
    // the layout entry and the shader both expect one.
    pass.set_bind_group(
        0, device_.create_bind_group({"shadow",
                                      bgl,
                                      {BindGroupEntry::of_view(0, depth.create_view()),
                                       BindGroupEntry::of_sampler(1, device_.create_sampler(sd))}}));
    pass.draw(3);
    pass.end();
    queue_.submit(e.finish());
    auto img = read(target);
    EXPECT_EQ(px(img, 3, 0, 0)[0], 0);
    EXPECT_EQ(px(img, 3, 1, 0)[0], 255);
    EXPECT_EQ(px(img, 3, 2, 0)[0], 255);
}

// Integers reach the shader unconverted: 2^24 + 1 has no exact float.
constexpr const char* INTEGER_ATTRIBUTES = R"(
#ifdef STAGE_VERTEX
layout(location = 0) in uint id;
layout(location = 1) in ivec4 offsets;
layout(location = 2) in uvec4 bytes;
layout(location = 0) flat out int ok;
void vs() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    ok = (id == 16777217u && offsets == ivec4(-3, 70000, 0, -2147483647) && bytes == uvec4(1, 2, 250, 255)) ? 1 : 0;
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) flat in int ok;
layout(location = 0) out vec4 color;
void fs() { color = ok == 1 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";

// The shader compares the attributes itself and passes on one flat integer, so no precision is
// lost on the way to the check. A conversion through float would turn 16777217 into 16777216 and
// the pixel red.
TEST_F(GpuTest, IntegerVertexAttributesKeepTheirExactValues) {
    // The members are 4, 16 and 4 bytes long and need no padding, which gives the attribute
    // offsets 0, 4 and 20 used below and a stride of 24. A change to the order or types here must
    // be carried over to the vertex layout.
    struct Instance {
        std::uint32_t id;
        std::int32_t offsets[4];
        std::uint8_t bytes[4];
    };
    // The bytes 250 and 255 tell unsigned from signed reading, since a signed fetch would give -6
    // and -1. The negative offsets do the same for the signed attribute.
    const Instance instance{16777217u, {-3, 70000, 0, -2147483647}, {1, 2, 250, 255}};
    Buffer vb =
        device_.create_buffer_init("instance", std::as_bytes(std::span(&instance, 1)), BufferUsage::VERTEX);
    ShaderModule module = device_.create_shader_module({"integers", INTEGER_ATTRIBUTES});
    RenderPipelineDescriptor pd;
    pd.label = "integers";
    pd.layout = device_.create_pipeline_layout({"integers", {}});
    pd.vertex = {
        module,
        "vs",
        {VertexBufferLayout{
            sizeof(Instance),
            VertexStepMode::Instance,
            {{VertexFormat::Uint32, 0, 0}, {VertexFormat::Sint32x4, 4, 1}, {VertexFormat::Uint8x4, 20, 2}}}}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline pipeline = device_.create_render_pipeline(pd);
    ASSERT_TRUE(pipeline.is_valid());
    Texture target = color_texture(2, 2);
    CommandEncoder e = device_.create_command_encoder();
    RenderPassEncoder pass = e.begin_render_pass(color_pass("integers", target.create_view()));
    pass.set_pipeline(pipeline);
    pass.set_vertex_buffer(0, vb);
    // Draws three vertices of one instance. The buffer steps per instance, so its single record
    // serves all three vertices.
    pass.draw(3);
    pass.end();
    queue_.submit(e.finish());
    EXPECT_EQ(px(read(target), 2, 0, 0), (Px{0, 255, 0, 255}));
}

// One buffer is written by a compute pass (64 invocations per workgroup, slots claimed with an
// atomic) and then read in the same frame as indirect arguments and as instance vertices; the
// vertex stage reads its corners from a storage buffer.
constexpr const char* STORAGE_EVERYWHERE = R"(
#ifdef STAGE_COMPUTE
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Shared { uint args[4]; uint pad[60]; vec4 colors[]; };
void main_cs() {
    if (gl_GlobalInvocationID.x >= 100u) return;
    uint slot = atomicAdd(args[1], 1u);
    colors[slot] = vec4(0.0, 1.0, 0.0, 1.0);
}
#endif
#ifdef STAGE_VERTEX
layout(std430, binding = 16) readonly buffer Corners { vec4 corners[]; };
layout(location = 0) in vec4 instance_color;
layout(location = 0) out vec4 tint;
void vs() {
    gl_Position = vec4(corners[gl_VertexID].xy, 0.0, 1.0);
    tint = instance_color * (gl_InstanceID == 99 ? 1.0 : 0.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec4 tint;
layout(location = 0) out vec4 color;
void fs() { color = tint; }
#endif
)";

TEST_F(GpuTest, OneBufferIsComputeStorageIndirectArgumentsAndVerticesAndTheVertexStageReadsStorage) {
    ShaderModule module = device_.create_shader_module({"storage", STORAGE_EVERYWHERE});
    BindGroupLayout shared_layout = device_.create_bind_group_layout(
        {"shared", {entry(0, ShaderStage::COMPUTE, BindingType::StorageBuffer)}});
    BindGroupLayout corners_layout = device_.create_bind_group_layout(
        {"corners", {entry(0, ShaderStage::VERTEX, BindingType::ReadOnlyStorageBuffer)}});
    ComputePipeline fill = device_.create_compute_pipeline(
        {"fill", device_.create_pipeline_layout({"fill", {shared_layout}}), module, "main_cs"});
    ASSERT_TRUE(fill.is_valid());
    RenderPipelineDescriptor pd;
    pd.label = "draw";
    // The empty layout leaves group 0 unused and puts the corners in group 1. Their binding 0 then
    // lands on GL binding 16, the number written in the vertex shader.
    pd.layout = device_.create_pipeline_layout({"draw", {BindGroupLayout{}, corners_layout}});
    pd.vertex = {
        module, "vs", {VertexBufferLayout{16, VertexStepMode::Instance, {{VertexFormat::Float32x4, 0, 0}}}}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline draw = device_.create_render_pipeline(pd);
    ASSERT_TRUE(draw.is_valid());

    // Arguments: 3 vertices, instances counted by the compute pass; the colours start at byte 256.
    std::vector<std::uint32_t> init(64 + 4 * 100, 0);
    // The first value is the vertex count. The instance count beside it stays 0 until the compute
    // pass adds 1 for each claimed slot. The 64 leading integers match args[4] and pad[60] in the
    // shader, which is where byte 256 comes from.
    init[0] = 3;
    Buffer shared =
        device_.create_buffer_init("shared", std::as_bytes(std::span(init)),
                                   BufferUsage::STORAGE | BufferUsage::INDIRECT | BufferUsage::VERTEX);
    // Each corner is padded to a vec4, the element type of the storage array, and the shader uses
    // its xy. The corners (-1, -1), (3, -1) and (-1, 3) cover the whole target.
    const std::array<float, 12> corners{-1, -1, 0, 0, 3, -1, 0, 0, -1, 3, 0, 0};
    Buffer corner_buffer =
        device_.create_buffer_init("corners", std::as_bytes(std::span(corners)), BufferUsage::STORAGE);

    Texture target = color_texture(2, 2);
    CommandEncoder e = device_.create_command_encoder();
    ComputePassEncoder cp = e.begin_compute_pass(compute_pass("fill"));
    cp.set_pipeline(fill);
    cp.set_bind_group(
        0, device_.create_bind_group({"shared", shared_layout, {BindGroupEntry::of_buffer(0, shared)}}));
    cp.dispatch_workgroups(2);  // 128 invocations, 100 of them claim a slot
    cp.end();
    RenderPassEncoder rp = e.begin_render_pass(color_pass("draw", target.create_view()));
    rp.set_pipeline(draw);
    rp.set_bind_group(1, device_.create_bind_group(
                             {"corners", corners_layout, {BindGroupEntry::of_buffer(0, corner_buffer)}}));
    // The offset skips the arguments and padding, so instance 0 reads the first colour slot. The
    // same buffer is bound for vertices here and read for arguments by the next call, both after
    // the compute writes.
    rp.set_vertex_buffer(0, shared, 256);
    // Each instance covers the target, and the shader gives a visible tint to instance 99 alone.
    // The pixel is green if the count reached 100 and slot 99 was filled; with 99 instances or
    // fewer it would stay at zero.
    rp.draw_indirect(shared, 0);
    rp.end();
    queue_.submit(e.finish());
    // Only the hundredth instance is green: all 100 were drawn, each with its own colour slot.
    EXPECT_EQ(px(read(target), 2, 1, 1), (Px{0, 255, 0, 255}));
}

// If the base vertex were ignored, the second quad would land on the first and paint the top-left
// blue. The green colour belongs to instance 1, which neither record draws, so green on the target
// would mean that the first instance was misread.
TEST_F(GpuTest, MultiDrawIndirectHonoursBaseVertexAndFirstInstance) {
    constexpr const char* SOURCE = R"(
#ifdef STAGE_VERTEX
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 instance_color;
layout(location = 0) out vec4 tint;
void vs() { gl_Position = vec4(corner, 0.0, 1.0); tint = instance_color; }
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec4 tint;
layout(location = 0) out vec4 color;
void fs() { color = tint; }
#endif
)";
    ShaderModule module = device_.create_shader_module({"quads", SOURCE});
    RenderPipelineDescriptor pd;
    pd.label = "quads";
    pd.layout = device_.create_pipeline_layout({"quads", {}});
    pd.vertex = {module,
                 "vs",
                 {VertexBufferLayout{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}},
                  VertexBufferLayout{16, VertexStepMode::Instance, {{VertexFormat::Float32x4, 0, 1}}}}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    RenderPipeline draw = device_.create_render_pipeline(pd);
    ASSERT_TRUE(draw.is_valid());
    // Corners 0-3 cover the top-left quadrant, 4-7 the bottom-right one; both use indices 0-3.
    const std::array<float, 16> corners{-1, 0, 0, 0, 0, 1, -1, 1, 0, -1, 1, -1, 1, 0, 0, 0};
    const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
    const std::array<float, 12> colors{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    // Record 0: top-left quad, instance 0 (red). Record 1: base vertex 4, first instance 2 (blue).
    const std::array<std::uint32_t, 10> args{6, 1, 0, 0, 0, 6, 1, 0, 4, 2};
    Buffer vb = device_.create_buffer_init("corners", std::as_bytes(std::span(corners)), BufferUsage::VERTEX);
    Buffer cb = device_.create_buffer_init("colors", std::as_bytes(std::span(colors)), BufferUsage::VERTEX);
    Buffer ib = device_.create_buffer_init("indices", std::as_bytes(std::span(indices)), BufferUsage::INDEX);
    Buffer indirect =
        device_.create_buffer_init("args", std::as_bytes(std::span(args)), BufferUsage::INDIRECT);
    Texture target = color_texture(4, 4);
    CommandEncoder e = device_.create_command_encoder();
    RenderPassEncoder rp = e.begin_render_pass(color_pass("draw", target.create_view()));
    rp.set_pipeline(draw);
    rp.set_vertex_buffer(0, vb);
    rp.set_vertex_buffer(1, cb);
    // These indices are 32 bits wide, where the earlier indexed tests use 16 bits, so both index
    // formats are covered.
    rp.set_index_buffer(ib, IndexFormat::Uint32);
    rp.multi_draw_indexed_indirect(indirect, 0, 2);
    rp.end();
    queue_.submit(e.finish());
    auto img = read(target);
    EXPECT_EQ(px(img, 4, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(img, 4, 3, 3), (Px{0, 0, 255, 255}));
    // Neither quad reaches the top-right quadrant, so this pixel still holds the clear colour of
    // transparent black.
    EXPECT_EQ(px(img, 4, 3, 0), (Px{0, 0, 0, 0}));
}

// The slanted edge is the line x + y = 0. On the 4 by 4 target, pixel (2, 2) has its centre at
// (0.25, -0.25), exactly on that line, while (0, 3) at (-0.75, -0.75) is inside and (3, 0) at
// (0.75, 0.75) outside.
TEST_F(GpuTest, MultisampledDrawingIsResolvedWithItsEdgesBlended) {
    // A triangle whose hypotenuse crosses pixel centres diagonally, with a multisampled depth too.
    constexpr const char* SOURCE = R"(
#ifdef STAGE_VERTEX
void vs() {
    const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0));
    gl_Position = vec4(p[gl_VertexID], 0.5, 1.0);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) out vec4 color;
void fs() { color = vec4(1.0); }
#endif
)";
    ShaderModule module = device_.create_shader_module({"edge", SOURCE});
    RenderPipelineDescriptor pd;
    pd.label = "edge";
    pd.layout = device_.create_pipeline_layout({"edge", {}});
    pd.vertex = {module, "vs", {}};
    pd.fragment = FragmentState{module, "fs", {ColorTargetState{}}};
    pd.depth_stencil = DepthStencilState{};
    // The pipeline's sample count has to equal that of both attachments, so the colour and depth
    // textures below are made with 4 samples as well.
    pd.multisample.count = 4;
    RenderPipeline pipeline = device_.create_render_pipeline(pd);
    ASSERT_TRUE(pipeline.is_valid());
    Texture msaa = color_texture(4, 4, 4);
    Texture depth = device_.create_texture({"depth",
                                            {4, 4, 1},
                                            1,
                                            4,
                                            TextureDimension::D2,
                                            TextureFormat::Depth32Float,
                                            TextureUsage::RENDER_ATTACHMENT});
    Texture resolved = color_texture(4, 4);
    RenderPassDescriptor rp = color_pass("msaa", msaa.create_view(), {0, 0, 0, 1}, resolved.create_view());
    RenderPassDepthStencilAttachment da;
    da.view = depth.create_view();
    rp.depth_stencil_attachment = da;
    CommandEncoder e = device_.create_command_encoder();
    RenderPassEncoder pass = e.begin_render_pass(rp);
    pass.set_pipeline(pipeline);
    pass.draw(3);
    pass.end();
    queue_.submit(e.finish());
    auto img = read(resolved);
    EXPECT_EQ(px(img, 4, 0, 3)[0], 255);            // inside
    EXPECT_EQ(px(img, 4, 3, 0)[0], 0);              // outside
    const std::uint8_t edge = px(img, 4, 2, 2)[0];  // on the diagonal: some samples covered
    // Only bounds are checked, because how many of the four samples fall inside depends on the
    // sample pattern. A value of 0 or 255 would mean that the edge was not multisampled or not
    // blended by the resolve.
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

// The three requests fill the list in a fixed order. The first waits for a poll, while the second
// and third are answered at once with Pending and NotMappable, so two entries are there before the
// poll and Success comes last. The refused second request must not disturb the first one.
TEST_F(GpuTest, MappingTwiceOrWithoutMapReadFailsAtOnce) {
    Buffer readable = device_.create_buffer({"r", 16, BufferUsage::MAP_READ | BufferUsage::COPY_DST});
    Buffer plain = device_.create_buffer({"p", 16, BufferUsage::UNIFORM});
    std::vector<MapStatus> seen;
    readable.map_read_async([&](MapStatus s) { seen.push_back(s); });
    readable.map_read_async([&](MapStatus s) { seen.push_back(s); });
    plain.map_read_async([&](MapStatus s) { seen.push_back(s); });
    ASSERT_EQ(seen, (std::vector{MapStatus::Pending, MapStatus::NotMappable}));
    device_.poll(true);
    EXPECT_EQ(seen.back(), MapStatus::Success);
    EXPECT_EQ(readable.mapped_range().size(), 16u);
}

TEST_F(GpuTest, LostDeviceFailsPendingMappingsAndIsReported) {
    Buffer readable = device_.create_buffer({"r", 16, BufferUsage::MAP_READ | BufferUsage::COPY_DST});
    // Starts as Success, so the check for DeviceLost passes only if the callback really runs.
    MapStatus status = MapStatus::Success;
    readable.map_read_async([&](MapStatus s) { status = s; });
    device_.simulate_loss();
    EXPECT_EQ(device_.poll(true), PollStatus::Lost);
    EXPECT_EQ(status, MapStatus::DeviceLost);
    EXPECT_TRUE(readable.mapped_range().empty());
    // The loss must reach the handler exactly once. The list is then cleared, because TearDown
    // would otherwise report this expected error as a failure.
    ASSERT_EQ(errors_.size(), 1u);
    errors_.clear();
}

// Covers two routes to the handler: a shader that uses an undeclared name, and a write of 8 bytes
// into a buffer of 4. Each must give one error. The list is cleared between them so that the
// counts stay separate.
TEST_F(GpuTest, GlErrorsAndShaderFailuresReachTheErrorHandler) {
    ShaderModule broken =
        device_.create_shader_module({"broken", "#ifdef STAGE_VERTEX\nvoid vs() { nope; }\n#endif\n"});
    RenderPipelineDescriptor pd;
    pd.label = "broken";
    pd.vertex = {broken, "vs", {}};
    // The failed pipeline comes back as an object that answers false to is_valid(), and the reason
    // arrives through the handler, so callers have to check validity before they draw.
    EXPECT_FALSE(device_.create_render_pipeline(pd).is_valid());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("does not compile"), std::string::npos) << errors_[0];
    errors_.clear();
    Buffer small = device_.create_buffer({"small", 4, BufferUsage::COPY_DST});
    std::array<std::byte, 8> bytes{};
    queue_.write_buffer(small, 0, bytes);
    EXPECT_EQ(errors_.size(), 1u);
    errors_.clear();
}

TEST_F(GpuTest, PassTimestampsResolveIntoABufferInOrder) {
    // A device with timestamps, as the profiling context asks for them.
    auto dq = adapter_.request_device({"timed", Features::of({Feature::TimestampQuery}), adapter_.limits()});
    ASSERT_TRUE(dq) << dq.error().message;
    Device device = dq->first;
    Queue queue = dq->second;
    // The fixture's handler belongs to the first device, so the second one needs its own to have
    // its errors counted in TearDown too.
    device.set_error_handler([this](const GpuError& e) { errors_.push_back(e.message); });
    // Three slots at 8 bytes each explain the 24 bytes of both buffers below. The pass writes slot
    // 0 at its beginning and slot 1 at its end.
    QuerySet set = device.create_query_set({"timestamps", QueryType::Timestamp, 3});
    Texture target = device.create_texture({"color",
                                            {16, 16, 1},
                                            1,
                                            1,
                                            TextureDimension::D2,
                                            TextureFormat::Rgba8Unorm,
                                            TextureUsage::RENDER_ATTACHMENT});
    Buffer resolved =
        device.create_buffer({"resolved", 24, BufferUsage::QUERY_RESOLVE | BufferUsage::COPY_SRC});
    Buffer readable = device.create_buffer({"readable", 24, BufferUsage::MAP_READ | BufferUsage::COPY_DST});
    CommandEncoder e = device.create_command_encoder();
    RenderPassDescriptor rp = color_pass("timed", target.create_view(), {1, 1, 1, 1});
    rp.timestamp_writes = PassTimestampWrites{set, 0u, 1u};
    e.begin_render_pass(rp).end();
    // Index 2 is never written: it resolves to zero.
    e.resolve_query_set(set, 0, 3, resolved, 0);
    // The resolve buffer is not made for mapping, so the values take a second step into one that
    // is. The copy is recorded after the resolve, and the commands run in that order.
    e.copy_buffer_to_buffer(resolved, 0, readable, 0, 24);
    queue.submit(e.finish());
    MapStatus status = MapStatus::Pending;
    readable.map_read_async([&](MapStatus s) { status = s; });
    device.poll(true);
    ASSERT_EQ(status, MapStatus::Success);
    std::array<std::uint64_t, 3> ticks{};
    // Copies the bytes out instead of reading them through a cast pointer, which avoids any
    // question of alignment or aliasing. The ASSERT above has to stay in front of it, since
    // without a successful mapping the range is empty.
    std::memcpy(ticks.data(), readable.mapped_range().data(), 24);
    EXPECT_GT(ticks[0], 0u);
    // Equality is allowed, because a pass that just clears may begin and end within one tick.
    EXPECT_GE(ticks[1], ticks[0]);
    EXPECT_EQ(ticks[2], 0u);
    EXPECT_EQ(queue.timestamp_period(), 1.0f);
}

// Textures 0 to 2 of the material share sampler 3, the first one above them; texture 5 has none
// above and falls back to 3 below. In the light layout, texture 4 takes sampler 5 although sampler
// 3 is just as near, because the search goes upwards first.
TEST(BindingRule, TexturesPairWithTheNearestSamplerAboveElseBelow) {
    auto entry = [](std::uint32_t b, BindingType t) {
        return platform_gpu::entry(b, ShaderStage::FRAGMENT, t);
    };
    // The material and light layouts of the 3D renderer.
    std::vector<BindGroupLayoutEntry> material{
        entry(0, BindingType::Texture), entry(1, BindingType::Texture),       entry(2, BindingType::Texture),
        entry(3, BindingType::Sampler), entry(4, BindingType::UniformBuffer), entry(5, BindingType::Texture)};
    std::vector<BindGroupLayoutEntry> light{
        entry(0, BindingType::UniformBuffer), entry(1, BindingType::UniformBuffer),
        entry(2, BindingType::Texture),       entry(3, BindingType::Sampler),
        entry(4, BindingType::Texture),       entry(5, BindingType::Sampler)};
    EXPECT_EQ(paired_sampler(material, material[0]), 3u);
    EXPECT_EQ(paired_sampler(material, material[5]), 3u);
    EXPECT_EQ(paired_sampler(light, light[2]), 3u);
    EXPECT_EQ(paired_sampler(light, light[4]), 5u);
    BindGroupLayoutEntry explicit_pair = entry(4, BindingType::Texture);
    // An explicit sampler binding overrides the search: the same texture 4 that paired with 5 now
    // gets 3.
    explicit_pair.sampler_binding = 3;
    EXPECT_EQ(paired_sampler(light, explicit_pair), 3u);
    std::vector<BindGroupLayoutEntry> no_sampler{entry(0, BindingType::Texture)};
    EXPECT_EQ(paired_sampler(no_sampler, no_sampler[0]), std::nullopt);
    // Each group takes up 16 GL bindings, so group 2, binding 5 becomes 2 * 16 + 5 = 37.
    EXPECT_EQ(gl_binding(2, 5), 37u);
}

// Creating the instance does not fail; the missing back end comes to light when an adapter is
// asked for. Both the kind and the exact text are compared, so a change of wording has to be made
// here as well.
TEST(Backends, AnInstanceWithoutOpenGlHasNoAdapterAndSaysWhichBackEndIsMissing) {
    Instance vulkan = Instance::create({BackendSet::of({Backend::Vulkan}), WindowSystem::Offscreen});
    auto adapter = vulkan.request_adapter({});
    ASSERT_FALSE(adapter);
    EXPECT_EQ(adapter.error(), (GpuError{GpuErrorKind::Unavailable, "this build has no Vulkan back end"}));
    EXPECT_EQ(Instance::available_backends(), BackendSet::of({Backend::Gl}));
}

// The editor's request workers take turns with one device: each lets it go, the next takes it up.
TEST_F(GpuTest, ADeviceLetGoByOneThreadIsTakenUpByTheNext) {
    Texture target = color_texture(4, 4);
    // Recording and submitting use whichever thread calls this, so the same lambda serves to take
    // the device up on the main thread and on the worker.
    auto clear = [&](Color colour) {
        CommandEncoder e = device_.create_command_encoder();
        RenderPassEncoder pass = e.begin_render_pass(color_pass("clear", target.create_view(), colour));
        pass.end();
        queue_.submit(e.finish());
    };
    clear({1, 0, 0, 1});
    // A GL context can be current on one thread at a time, so the main thread has to let go before
    // the worker starts to use the device.
    release_current(device_);
    std::vector<std::uint8_t> seen;
    // Nothing takes the device up explicitly: the first use inside read() does. The worker sees
    // the red left by the main thread, clears to blue, and lets go before it ends, or the main
    // thread could not go on with the device.
    std::thread other([&] {
        seen = read(target);
        clear({0, 0, 1, 1});
        release_current(device_);
    });
    // The join also orders the access to `seen`, which the worker writes without a lock. The last
    // read then shows the blue clear, so the device works again on the thread that first had it.
    other.join();
    EXPECT_EQ(px(seen, 4, 3, 3), (Px{255, 0, 0, 255}));
    EXPECT_EQ(px(read(target), 4, 0, 0), (Px{0, 0, 255, 255}));
    release_current(device_);
    release_current(device_);  // not current anywhere: nothing to do
}

}  // namespace
}  // namespace platform_gpu
