/*
 * Collects bind-group entries through chained calls and creates the layout from them. An entry's
 * position in the list is its binding number, so the order of the calls is part of the contract
 * with the shaders and bind groups.
 */
#include "engine/render/3d/model_layouts.hpp"

#include <utility>

namespace engine_render {

namespace gpu = platform_gpu;

// The reference points into `entries_` and is good only until the next `add`, which may
// reallocate; callers fill in their extra fields at once.
gpu::BindGroupLayoutEntry& LayoutBuilder::add(std::uint32_t stages, gpu::BindingType type) {
    gpu::BindGroupLayoutEntry& e = entries_.emplace_back();
    e.binding = static_cast<std::uint32_t>(entries_.size() - 1);
    e.visibility = stages;
    e.type = type;
    return e;
}

LayoutBuilder& LayoutBuilder::uniform(std::uint32_t stages) {
    add(stages, gpu::BindingType::UniformBuffer);
    return *this;
}

LayoutBuilder& LayoutBuilder::storage(std::uint32_t stages, bool read_only) {
    add(stages, read_only ? gpu::BindingType::ReadOnlyStorageBuffer : gpu::BindingType::StorageBuffer);
    return *this;
}

LayoutBuilder& LayoutBuilder::texture(gpu::TextureSampleType sample_type,
                                      gpu::TextureViewDimension dimension) {
    gpu::BindGroupLayoutEntry& e = add(gpu::ShaderStage::FRAGMENT, gpu::BindingType::Texture);
    e.sample_type = sample_type;
    e.view_dimension = dimension;
    return *this;
}

LayoutBuilder& LayoutBuilder::sampler(gpu::SamplerBindingType type) {
    add(gpu::ShaderStage::FRAGMENT, gpu::BindingType::Sampler).sampler_type = type;
    return *this;
}

// Leaves the builder unchanged, so it can be built again or extended.
gpu::BindGroupLayout LayoutBuilder::build(const gpu::Device& device) const {
    return device.create_bind_group_layout({label_, entries_});
}

// The order gives textures 0 to 2, sampler 3, uniform 4 and normal map 5. It returns the builder,
// leaving `build` to the caller.
LayoutBuilder material_layout(std::string label) {
    LayoutBuilder b(std::move(label));
    b.texture().texture().texture().sampler().uniform(gpu::ShaderStage::FRAGMENT).texture();
    return b;
}

gpu::Sampler material_sampler(const gpu::Device& device, std::string label) {
    gpu::SamplerDescriptor sd;
    sd.label = std::move(label);
    sd.address_mode_u = sd.address_mode_v = sd.address_mode_w = gpu::AddressMode::Repeat;
    sd.mag_filter = sd.min_filter = gpu::FilterMode::Linear;
    sd.mipmap_filter = gpu::FilterMode::Nearest;
    return device.create_sampler(sd);
}

}  // namespace engine_render
