/*
 * Builds fullscreen pipelines from fragment texts and runs chains of them over two targets that
 * take turns as input and output. A material registered first yields the id that a chain's passes
 * carry; run() looks each one up, uploads its uniforms and draws one triangle. `current` names the
 * target with the latest picture, and run() moves it after each pass, while present() and
 * read_final() only read it. The owner has to put a picture into targets[current] before a run.
 */
#include "engine/gpu/compositor.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/fault.hpp"

namespace engine_gpu {

namespace gpu = platform_gpu;

// The corners get uv (0, 1), (2, 1) and (0, -1), so the part inside the screen spans 0 to 1 both
// ways. Clip space has y upwards, hence the flip in uv.y.
const char* const FULLSCREEN_VERTEX_STAGE = R"(#ifdef STAGE_VERTEX
layout(location = 0) out vec2 uv;
void vs() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p.x, p.y, 0.0, 1.0);
    uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
#endif)";

namespace {

constexpr const char* PRESENT_STAGE = R"(
layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;
void fs() { out_color = texture(src_tex, uv); }
)";

// The vertex stage, a line feed, then the fragment text, kept to the fragment stage's compile.
std::string fullscreen_module_text(const std::string& fragment) {
    // The vertex text ends in #endif without a line feed, and a directive needs a line of its own.
    // The guard also keeps the fragment's location 0 output from clashing with the vertex stage's
    // uv at location 0.
    return std::string(FULLSCREEN_VERTEX_STAGE) + "\n#ifdef STAGE_FRAGMENT\n" + fragment + "\n#endif\n";
}

// Materials and present() share this; they differ in layout, module and format. The format must be
// that of the view the pipeline later draws to.
gpu::RenderPipeline fullscreen_pipeline(const gpu::Device& device, const std::string& label,
                                        const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                        gpu::TextureFormat format) {
    gpu::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = layout;
    d.vertex.module = module;
    d.vertex.entry_point = "vs";
    d.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    d.primitive.front_face = gpu::FrontFace::Ccw;
    // Nothing is culled, so the winding of the triangle does not matter.
    d.primitive.cull_mode = gpu::CullMode::None;
    gpu::ColorTargetState target;
    target.format = format;
    target.write_mask = gpu::ColorWrites::ALL;
    gpu::FragmentState fragment;
    fragment.module = module;
    fragment.entry_point = "fs";
    fragment.targets.push_back(target);
    d.fragment = fragment;
    return device.create_render_pipeline(d);
}

gpu::BindGroupLayout make_uniform_layout(const gpu::Device& device) {
    gpu::BindGroupLayoutEntry e;
    e.binding = 0;
    e.visibility = gpu::ShaderStage::FRAGMENT;
    e.type = gpu::BindingType::UniformBuffer;
    return device.create_bind_group_layout({"fullscreen uniform layout", {e}});
}

// The triangle covers the whole view, so the old contents are not needed and a clear takes the
// place of loading them.
gpu::RenderPassDescriptor output_pass(const char* label, gpu::TextureView view) {
    gpu::RenderPassColorAttachment color;
    color.view = std::move(view);
    color.load = gpu::LoadOp::Clear;
    color.clear_value = {0, 0, 0, 0};
    color.store = gpu::StoreOp::Store;
    gpu::RenderPassDescriptor d;
    d.label = label;
    d.color_attachments.push_back(color);
    return d;
}

}  // namespace

MaterialRegistry::MaterialRegistry(const GpuContext& ctx) {
    sample_layout_ =
        ctx.device().create_bind_group_layout(sample_layout_descriptor("fullscreen sample layout"));
    uniform_layout_ = make_uniform_layout(ctx.device());
}

// The id is the index in materials_, which only grows, so an id stays valid as long as its
// registry and means nothing in another one.
MaterialId MaterialRegistry::register_(const GpuContext& ctx, const std::string& label,
                                       const std::string& fragment_source, std::uint64_t uniform_size,
                                       bool needs_aux) {
    const gpu::Device& device = ctx.device();
    Material m;
    m.uniform_size = padded_uniform_size(uniform_size);
    m.needs_aux = needs_aux;
    gpu::ShaderModule module = device.create_shader_module({label, fullscreen_module_text(fragment_source)});
    // A group's place in this list is its number in the shader. With uniforms only the list is
    // sample, uniform; with aux only it is sample, empty, sample; with both it is sample, uniform,
    // sample. The empty entry keeps the auxiliary picture at group 2.
    std::vector<gpu::BindGroupLayout> groups{sample_layout_};
    if (m.uniform_size > 0) {
        groups.push_back(uniform_layout_);
    } else if (needs_aux) {
        groups.emplace_back();  // group 1 stays empty
    }
    if (needs_aux) groups.push_back(sample_layout_);
    m.layout = device.create_pipeline_layout({label, groups});
    m.pipeline = fullscreen_pipeline(device, label, m.layout, module, RENDER_TARGET_FORMAT);
    materials_.push_back(std::move(m));
    return materials_.size() - 1;
}

PassChain& PassChain::add_fullscreen_pass(MaterialId material, std::span<const std::uint8_t> uniforms) {
    // The bytes are copied, so the caller's span may end before the chain runs. Their length is
    // not checked here; run() fits them to the material's size.
    passes_.push_back({std::vector<std::uint8_t>(uniforms.begin(), uniforms.end()), material, nullptr});
    return *this;
}

// A material registered with needs_aux has to be added through this method, since run() binds
// group 2 only when the pass carries a target.
PassChain& PassChain::add_fullscreen_pass_with_aux(MaterialId material,
                                                   std::span<const std::uint8_t> uniforms,
                                                   const RenderTarget& aux) {
    passes_.push_back({std::vector<std::uint8_t>(uniforms.begin(), uniforms.end()), material, &aux});
    return *this;
}

Compositor::Compositor(const GpuContext& ctx, std::uint32_t target_width, std::uint32_t target_height,
                       bool multisampled) {
    const gpu::Device& device = ctx.device();
    // Two targets are needed because a pass cannot sample the picture it is drawing into.
    targets.push_back(RenderTarget(ctx, target_width, target_height, multisampled));
    targets.push_back(RenderTarget(ctx, target_width, target_height, multisampled));
    present_module_ =
        device.create_shader_module({"compositor present", fullscreen_module_text(PRESENT_STAGE)});
    // Made from the same descriptor as the registry's sample layout, so a target's one sample
    // group serves both material passes and present().
    sample_layout_ = device.create_bind_group_layout(sample_layout_descriptor("fullscreen sample layout"));
    present_layout_ = device.create_pipeline_layout({"compositor present", {sample_layout_}});
    width = target_width;
    height = target_height;
    msaa = multisampled;
}

void Compositor::run(const GpuContext& ctx, const MaterialRegistry& registry, const PassChain& chain) {
    // `current` stays as it is, so the owner's picture remains the latest one.
    if (chain.passes().empty()) return;
    // An id the registry never issued is the caller's bug: stop before anything is recorded.
    for (const PassSpec& pass : chain.passes())
        if (pass.material >= registry.materials().size())
            engine_core::fault(
                fmt::format("compositor: material id {} was never registered (the registry has {})",
                            pass.material, registry.materials().size()));
    const gpu::Device& device = ctx.device();
    gpu::CommandEncoder encoder = device.create_command_encoder("compositor");
    // Counts the passes that take uniforms, not all passes: in a chain of uniform, plain, uniform
    // the third pass uses slot 1.
    std::size_t slot = 0;
    for (const PassSpec& pass : chain.passes()) {
        const Material& m = registry.materials()[pass.material];
        const UniformSlot* uniforms = nullptr;
        if (m.uniform_size != 0) {
            std::vector<std::uint8_t> bytes = pass.uniforms;
            bytes.resize(m.uniform_size, 0);  // shorter input is padded with zeros, longer input cut
            // A slot is kept from run to run while its size matches. The bind group refers to the
            // buffer, so the two are replaced together.
            if (slot >= uniform_slots_.size() || uniform_slots_[slot].size != m.uniform_size) {
                UniformSlot s;
                gpu::BufferDescriptor bd;
                bd.label = "fullscreen uniforms";
                bd.size = m.uniform_size;
                bd.usage = gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST;
                s.buffer = device.create_buffer(bd);
                s.bind_group = device.create_bind_group({"fullscreen uniforms",
                                                         registry.uniform_layout(),
                                                         {gpu::BindGroupEntry::of_buffer(0, s.buffer)}});
                s.size = m.uniform_size;
                if (slot < uniform_slots_.size()) {
                    uniform_slots_[slot] = std::move(s);
                } else {
                    uniform_slots_.push_back(std::move(s));
                }
            }
            // The draws are submitted together after the loop, so each pass needs a buffer of its
            // own; with a shared one, a later pass would overwrite the bytes of an earlier one.
            ctx.queue().write_buffer(uniform_slots_[slot].buffer, 0, std::as_bytes(std::span(bytes)));
            // Valid for this pass only: a later push_back may move the slots.
            uniforms = &uniform_slots_[slot];
            ++slot;
        }
        // Turns 0 into 1 and 1 into 0.
        std::size_t output = 1 - current;
        gpu::RenderPassEncoder rp =
            encoder.begin_render_pass(output_pass("fullscreen pass", targets[output].color_view()));
        rp.set_pipeline(m.pipeline);
        rp.set_bind_group(0, targets[current].sample_group());
        if (uniforms) rp.set_bind_group(1, uniforms->bind_group);
        if (pass.aux) rp.set_bind_group(2, pass.aux->sample_group());
        rp.draw(3, 1);
        rp.end();
        // The next pass samples what this one drew. Three passes from target 0 write 1, 0, 1 and
        // leave `current` at 1.
        current = output;
    }
    ctx.queue().submit(encoder.finish());
}

void Compositor::present(const GpuContext& ctx, const ColorTarget& target) {
    gpu::TextureFormat format = target.format();
    // A pipeline is tied to its output format, so one is built at the first use of a format and
    // kept for later frames.
    auto it = present_pipelines_.find(format);
    if (it == present_pipelines_.end())
        it = present_pipelines_
                 .emplace(format, fullscreen_pipeline(ctx.device(), "compositor present", present_layout_,
                                                      present_module_, format))
                 .first;
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("compositor present");
    gpu::RenderPassEncoder rp =
        encoder.begin_render_pass(output_pass("compositor present", target.color_view()));
    rp.set_pipeline(it->second);
    // uv runs from 0 to 1 whatever the output size, which is what stretches the picture. `current`
    // is not moved, so the same picture can be presented again or read back.
    rp.set_bind_group(0, targets[current].sample_group());
    rp.draw(3, 1);
    rp.end();
    ctx.queue().submit(encoder.finish());
}

engine_core::Result<std::vector<std::uint8_t>> Compositor::read_final(const GpuContext& ctx) const {
    return targets[current].read_rgba8(ctx);
}

}  // namespace engine_gpu
