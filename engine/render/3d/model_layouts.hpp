#pragma once
// Bind-group layouts of the model renderers (shadowed, skinned, lit), stated entry by entry in
// binding order, and the material group they all share.
//
//     gpu::BindGroupLayout light = LayoutBuilder("lit model light layout")
//                                      .uniform(FRAGMENT)
//                                      .texture(TextureSampleType::Float, TextureViewDimension::Cube)
//                                      .sampler()
//                                      .build(device);

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace engine_render {

class LayoutBuilder {
public:
    explicit LayoutBuilder(std::string label) : label_(std::move(label)) {}

    // Each call adds the next binding, starting at 0.
    LayoutBuilder& uniform(std::uint32_t stages);
    LayoutBuilder& storage(std::uint32_t stages, bool read_only);
    // Textures and samplers are read by the fragment stage.
    LayoutBuilder& texture(
        platform_gpu::TextureSampleType sample_type = platform_gpu::TextureSampleType::Float,
        platform_gpu::TextureViewDimension dimension = platform_gpu::TextureViewDimension::D2);
    LayoutBuilder& sampler(
        platform_gpu::SamplerBindingType type = platform_gpu::SamplerBindingType::Filtering);

    const std::vector<platform_gpu::BindGroupLayoutEntry>& entries() const { return entries_; }
    platform_gpu::BindGroupLayout build(const platform_gpu::Device& device) const;

private:
    platform_gpu::BindGroupLayoutEntry& add(std::uint32_t stages, platform_gpu::BindingType type);

    std::string label_;
    std::vector<platform_gpu::BindGroupLayoutEntry> entries_;
};

// The material group of every lit model: base colour, metallic-roughness and emissive textures,
// their sampler, the material uniform, the normal map.
LayoutBuilder material_layout(std::string label);
// Repeating, linear, nearest mip: what the material textures are read with.
platform_gpu::Sampler material_sampler(const platform_gpu::Device& device, std::string label);

}  // namespace engine_render
