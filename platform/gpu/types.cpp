/*
 * Answers questions about plain GPU values without touching a device: enumerators become printable
 * names, texture formats give their texel size and sRGB flag, one set of limits is checked against
 * another, and a texture entry in a bind group layout is matched with a sampler. The functions
 * share no state and don't call one another, so they can be used in any order. Failure is reported
 * through the result: a fallback name, a zero size, an empty string or an empty optional.
 */
#include "platform/gpu/types.hpp"

#include <fmt/format.h>

#include "platform/gpu/binding.hpp"

namespace platform_gpu {

// The result is a string literal, so it stays valid for the whole program and must not be freed.
// The switch has no default label, which lets compilers that check enum switches point out an
// enumerator added without a name.
const char* backend_name(Backend backend) {
    switch (backend) {
        case Backend::Noop:
            return "Noop";
        case Backend::Vulkan:
            return "Vulkan";
        case Backend::Metal:
            return "Metal";
        case Backend::Dx12:
            return "Dx12";
        case Backend::Gl:
            return "Gl";
        case Backend::BrowserWebGpu:
            return "BrowserWebGpu";
    }
    // Reached only by a value outside the cases above; the caller can't tell it from a real Noop.
    return "Noop";
}

const char* device_type_name(DeviceType type) {
    switch (type) {
        case DeviceType::Other:
            return "Other";
        case DeviceType::IntegratedGpu:
            return "IntegratedGpu";
        case DeviceType::DiscreteGpu:
            return "DiscreteGpu";
        case DeviceType::VirtualGpu:
            return "VirtualGpu";
        case DeviceType::Cpu:
            return "Cpu";
    }
    // An unlisted value reads the same as DeviceType::Other.
    return "Other";
}

const char* texture_format_name(TextureFormat format) {
    switch (format) {
        case TextureFormat::R8Unorm:
            return "R8Unorm";
        case TextureFormat::Rg8Unorm:
            return "Rg8Unorm";
        case TextureFormat::Rgba8Unorm:
            return "Rgba8Unorm";
        case TextureFormat::Rgba8UnormSrgb:
            return "Rgba8UnormSrgb";
        case TextureFormat::Bgra8Unorm:
            return "Bgra8Unorm";
        case TextureFormat::Bgra8UnormSrgb:
            return "Bgra8UnormSrgb";
        case TextureFormat::R16Float:
            return "R16Float";
        case TextureFormat::Rgba16Float:
            return "Rgba16Float";
        case TextureFormat::R32Float:
            return "R32Float";
        case TextureFormat::Rg32Float:
            return "Rg32Float";
        case TextureFormat::Rgba32Float:
            return "Rgba32Float";
        case TextureFormat::R32Uint:
            return "R32Uint";
        case TextureFormat::Depth32Float:
            return "Depth32Float";
        case TextureFormat::Depth24Plus:
            return "Depth24Plus";
        case TextureFormat::Depth24PlusStencil8:
            return "Depth24PlusStencil8";
    }
    // Unlike the two functions above, the fallback here matches no real format name, so an
    // unlisted value stands out in a message.
    return "?";
}

// A new sRGB format has to be added here by hand, since an unlisted one counts as linear.
bool is_srgb(TextureFormat format) {
    return format == TextureFormat::Rgba8UnormSrgb || format == TextureFormat::Bgra8UnormSrgb;
}

// Gives the size of one texel in tightly packed data: a row of 256 Rgba16Float texels takes 256 *
// 8 = 2048 bytes. Check for 0 before dividing by the result.
std::uint32_t bytes_per_texel(TextureFormat format) {
    switch (format) {
        case TextureFormat::R8Unorm:
            return 1;
        case TextureFormat::Rg8Unorm:
            return 2;
        case TextureFormat::Rgba8Unorm:
        case TextureFormat::Rgba8UnormSrgb:
        case TextureFormat::Bgra8Unorm:
        case TextureFormat::Bgra8UnormSrgb:
            return 4;
        case TextureFormat::R16Float:
            return 2;
        case TextureFormat::Rgba16Float:
            return 8;
        case TextureFormat::R32Float:
            return 4;
        case TextureFormat::Rg32Float:
            return 8;
        case TextureFormat::Rgba32Float:
            return 16;
        case TextureFormat::R32Uint:
            return 4;
        case TextureFormat::Depth32Float:
            return 4;
        // These two formats report no size, so a byte count multiplied from it comes out as 0,
        // whereas Depth32Float has a real size of 4.
        case TextureFormat::Depth24Plus:
        case TextureFormat::Depth24PlusStencil8:
            return 0;
    }
    return 0;
}

// Compares these limits with those of the adapter, passed as a, and returns a message for the
// first one that doesn't fit, or an empty string when all the listed limits do. Equal values fit.
std::string Limits::first_misfit(const Limits& a) const {
// The macro returns from the enclosing function, so the first failing line ends the check. #field
// puts the member's own name into the message.
#define TALVEX_MAX(field) \
    if (field > a.field) return fmt::format("{} {} exceeds the adapter's {}", #field, field, a.field);
// Alignments run the other way, as a smaller one is the stricter demand: asking for 64 where the
// adapter has 256 fails, while asking for 512 passes.
#define TALVEX_MIN(field) \
    if (field < a.field) return fmt::format("{} {} is below the adapter's {}", #field, field, a.field);
    // The order of this list decides which misfit is reported when there are several. A limit
    // added to the struct goes unchecked until it gets a line here.
    TALVEX_MAX(max_texture_dimension_1d)
    TALVEX_MAX(max_texture_dimension_2d)
    TALVEX_MAX(max_texture_dimension_3d)
    TALVEX_MAX(max_texture_array_layers)
    TALVEX_MAX(max_bind_groups)
    TALVEX_MAX(max_bind_groups_plus_vertex_buffers)
    TALVEX_MAX(max_bindings_per_bind_group)
    TALVEX_MAX(max_dynamic_uniform_buffers_per_pipeline_layout)
    TALVEX_MAX(max_dynamic_storage_buffers_per_pipeline_layout)
    TALVEX_MAX(max_sampled_textures_per_shader_stage)
    TALVEX_MAX(max_samplers_per_shader_stage)
    TALVEX_MAX(max_storage_buffers_per_shader_stage)
    TALVEX_MAX(max_storage_textures_per_shader_stage)
    TALVEX_MAX(max_uniform_buffers_per_shader_stage)
    TALVEX_MAX(max_binding_array_elements_per_shader_stage)
    TALVEX_MAX(max_binding_array_sampler_elements_per_shader_stage)
    TALVEX_MAX(max_binding_array_acceleration_structure_elements_per_shader_stage)
    TALVEX_MAX(max_uniform_buffer_binding_size)
    TALVEX_MAX(max_storage_buffer_binding_size)
    TALVEX_MAX(max_buffer_size)
    TALVEX_MAX(max_vertex_buffers)
    TALVEX_MAX(max_vertex_attributes)
    TALVEX_MAX(max_vertex_buffer_array_stride)
    TALVEX_MAX(max_inter_stage_shader_variables)
    TALVEX_MIN(min_uniform_buffer_offset_alignment)
    TALVEX_MIN(min_storage_buffer_offset_alignment)
    TALVEX_MAX(max_color_attachments)
    TALVEX_MAX(max_color_attachment_bytes_per_sample)
    TALVEX_MAX(max_compute_workgroup_storage_size)
    TALVEX_MAX(max_compute_invocations_per_workgroup)
    TALVEX_MAX(max_compute_workgroup_size_x)
    TALVEX_MAX(max_compute_workgroup_size_y)
    TALVEX_MAX(max_compute_workgroup_size_z)
    TALVEX_MAX(max_compute_workgroups_per_dimension)
    TALVEX_MAX(max_immediate_size)
    TALVEX_MAX(max_non_sampler_bindings)
    TALVEX_MAX(max_buffers_and_acceleration_structures_per_shader_stage)
    TALVEX_MAX(max_task_mesh_ray_multiview)
#undef TALVEX_MAX
#undef TALVEX_MIN
    return {};
}

// Picks the sampler binding for a texture entry: the explicit one if set, else the nearest sampler
// above the texture's binding, else the nearest below. With the texture at 3 and samplers at 1, 5
// and 7 the result is 5; with samplers at 0 and 1 only, it is 1. Without any sampler the result is
// empty.
std::optional<std::uint32_t> paired_sampler(std::span<const BindGroupLayoutEntry> entries,
                                            const BindGroupLayoutEntry& texture) {
    // An explicit choice is returned as it stands, without looking it up in entries.
    if (texture.sampler_binding) return texture.sampler_binding;
    // Both candidates are gathered in one pass over all entries, so the entries needn't be sorted
    // by binding.
    std::optional<std::uint32_t> above, below;
    for (const auto& e : entries) {
        if (e.type != BindingType::Sampler) continue;
        // Strict comparisons on both sides mean that a sampler with the texture's own binding
        // number is never chosen.
        if (e.binding > texture.binding && (!above || e.binding < *above)) above = e.binding;
        if (e.binding < texture.binding && (!below || e.binding > *below)) below = e.binding;
    }
    // A sampler above wins even when one below is closer: for a texture at 3 with samplers at 2
    // and 9, the result is 9.
    return above ? above : below;
}

}  // namespace platform_gpu
