#pragma once
// Chains of fullscreen passes over a rendered frame. A material is a fragment stage registered
// once and known by its index; a chain lists passes (material, uniform bytes, optional auxiliary
// target); the compositor runs a chain ping-pong over two equal render targets and brings the
// latest picture to any colour target or back to the CPU.
//
// Material fragment texts are GLSL 4.50 (platform/gpu/binding.hpp): they read `uv` (location 0,
// (0, 0) top left), the input picture at group 0 (`layout(binding = 0) uniform sampler2D`), the
// uniforms at group 1 binding 0 (`layout(std140, binding = 16)`), the auxiliary picture at group 2
// (`layout(binding = 32) uniform sampler2D`), and write location 0; the entry point is "fs".

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/gpu/window.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_gpu {

// The shared vertex stage "vs": one oversized triangle over the screen, uv from the top left.
extern const char* const FULLSCREEN_VERTEX_STAGE;

using MaterialId = std::size_t;

struct Material {
    platform_gpu::RenderPipeline pipeline;
    std::uint64_t uniform_size = 0;  // a multiple of 16; 0 takes no uniforms
    bool needs_aux = false;
    platform_gpu::PipelineLayout layout;
};

// The uniform size stored for a requested one: the next multiple of 16 (0 stays 0).
constexpr std::uint64_t padded_uniform_size(std::uint64_t size) {
    return (size + 15) / 16 * 16;
}

class MaterialRegistry {
public:
    MaterialRegistry() = default;
    explicit MaterialRegistry(const GpuContext& ctx);
    MaterialId register_(const GpuContext& ctx, const std::string& label, const std::string& fragment_source,
                         std::uint64_t uniform_size, bool needs_aux);

    const std::vector<Material>& materials() const { return materials_; }
    const platform_gpu::BindGroupLayout& sample_layout() const { return sample_layout_; }
    const platform_gpu::BindGroupLayout& uniform_layout() const { return uniform_layout_; }

private:
    std::vector<Material> materials_;
    platform_gpu::BindGroupLayout sample_layout_;
    platform_gpu::BindGroupLayout uniform_layout_;
};

struct PassSpec {
    std::vector<std::uint8_t> uniforms;
    MaterialId material = 0;
    const RenderTarget* aux = nullptr;  // borrowed; must outlive the chain's run
};

class PassChain {
public:
    PassChain& add_fullscreen_pass(MaterialId material, std::span<const std::uint8_t> uniforms);
    PassChain& add_fullscreen_pass_with_aux(MaterialId material, std::span<const std::uint8_t> uniforms,
                                            const RenderTarget& aux);
    const std::vector<PassSpec>& passes() const { return passes_; }

private:
    std::vector<PassSpec> passes_;
};

struct UniformSlot {
    platform_gpu::Buffer buffer;
    platform_gpu::BindGroup bind_group;
    std::uint64_t size = 0;
};

class Compositor {
public:
    Compositor() = default;
    explicit Compositor(const GpuContext& ctx, std::uint32_t width, std::uint32_t height, bool msaa = false);

    // One command encoder and one submission for the whole chain; an empty chain does nothing.
    void run(const GpuContext& ctx, const MaterialRegistry& registry, const PassChain& chain);
    // Draws the latest picture onto `target` (stretched to its size); the caller presents it.
    void present(const GpuContext& ctx, const ColorTarget& target);
    engine_core::Result<std::vector<std::uint8_t>> read_final(const GpuContext& ctx) const;

    std::vector<RenderTarget> targets;  // exactly two
    std::size_t current = 0;
    std::uint32_t width = 0, height = 0;
    bool msaa = false;

    const std::vector<UniformSlot>& uniform_slots() const { return uniform_slots_; }
    std::size_t present_pipeline_count() const { return present_pipelines_.size(); }

private:
    std::vector<UniformSlot> uniform_slots_;
    std::map<platform_gpu::TextureFormat, platform_gpu::RenderPipeline> present_pipelines_;
    platform_gpu::ShaderModule present_module_;
    platform_gpu::BindGroupLayout sample_layout_;
    platform_gpu::PipelineLayout present_layout_;
};

}  // namespace engine_gpu
