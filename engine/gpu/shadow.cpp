/*
 * Builds what a shadow pass needs: a square depth texture to render into, a comparison sampler,
 * and the layout and bind group through which later passes read it. The steps run in dependency
 * order, as the group refers to the layout, view and sampler made before it.
 */
#include "engine/gpu/shadow.hpp"

#include "engine/gpu/target.hpp"

namespace engine_gpu {

namespace gpu = platform_gpu;

ShadowMap::ShadowMap(const GpuContext& ctx, std::uint32_t map_size) {
    const gpu::Device& device = ctx.device();
    size = map_size;
    gpu::TextureDescriptor td;
    td.label = "shadow map depth";
    td.size = {size, size, 1};
    td.format = gpu::TextureFormat::Depth32Float;
    td.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
    gpu::Texture texture = device.create_texture(td);
    view = texture.create_view();

    gpu::SamplerDescriptor sd;
    sd.label = "shadow map comparison sampler";
    sd.mag_filter = gpu::FilterMode::Linear;
    sd.min_filter = gpu::FilterMode::Linear;
    sd.mipmap_filter = gpu::FilterMode::Nearest;
    // The test is reference <= stored depth, so a surface at exactly the stored depth counts as
    // lit.
    sd.compare = gpu::CompareFunction::LessEqual;
    sampler = device.create_sampler(sd);

    layout = device.create_bind_group_layout(sample_layout_descriptor(
        "shadow map sample layout", gpu::TextureSampleType::Depth, gpu::SamplerBindingType::Comparison));
    bind_group = device.create_bind_group(
        {"shadow map sample group",
         layout,
         {gpu::BindGroupEntry::of_view(0, view), gpu::BindGroupEntry::of_sampler(1, sampler)}});
}

}  // namespace engine_gpu
