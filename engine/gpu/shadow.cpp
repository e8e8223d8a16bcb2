#include "engine/gpu/shadow.hpp"

#include "engine/gpu/target.hpp"

namespace engine_gpu {

namespace gpu = platform_gpu;

ShadowMap ShadowMap::new_(const GpuContext& ctx, std::uint32_t size) {
    const gpu::Device& device = ctx.device();
    ShadowMap m;
    m.size = size;
    gpu::TextureDescriptor td;
    td.label = "shadow map depth";
    td.size = {size, size, 1};
    td.format = gpu::TextureFormat::Depth32Float;
    td.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
    gpu::Texture texture = device.create_texture(td);
    m.view = texture.create_view();

    gpu::SamplerDescriptor sd;
    sd.label = "shadow map comparison sampler";
    sd.mag_filter = gpu::FilterMode::Linear;
    sd.min_filter = gpu::FilterMode::Linear;
    sd.mipmap_filter = gpu::FilterMode::Nearest;
    sd.compare = gpu::CompareFunction::LessEqual;
    m.sampler = device.create_sampler(sd);

    m.layout = device.create_bind_group_layout(sample_layout_descriptor(
        "shadow map sample layout", gpu::TextureSampleType::Depth, gpu::SamplerBindingType::Comparison));
    m.bind_group = device.create_bind_group(
        {"shadow map sample group",
         m.layout,
         {gpu::BindGroupEntry::of_view(0, m.view), gpu::BindGroupEntry::of_sampler(1, m.sampler)}});
    return m;
}

}  // namespace engine_gpu
