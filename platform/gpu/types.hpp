/*
 * Defines the values that callers fill in and pass to the GPU layer, nearly all of them
 * enumerations and aggregates whose members have defaults. Descriptors nest by value, so a copy of
 * a bind group layout or vertex layout owns its entries outright. BackendSet and Features derive
 * each bit from an enumerator's position, while usages, shader stages and color writes are plain
 * 32-bit masks that the type system does not tell apart. An empty optional means not given, as
 * distinct from every ordinary value. Refusals travel as GpuError in the unexpected side of a
 * std::expected.
 */
#pragma once
// Plain values of the GPU layer: back ends, features, limits, formats, usages and the
// descriptors every object is created from. Nothing here touches OpenGL.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform_gpu {

// A position here is a bit number in BackendSet: Noop is 0, Vulkan 1, BrowserWebGpu 5. Reordering
// changes the meaning of stored bits, and a position above 7 would not fit the set's 8 bits.
enum class Backend : std::uint8_t { Noop, Vulkan, Metal, Dx12, Gl, BrowserWebGpu };

// A bit set over the five real back ends.
struct BackendSet {
    std::uint8_t bits = 0;

    // Bits are joined with OR, so a repeated back end changes nothing and an empty list gives the
    // empty set. Vulkan and Gl give 2 | 16 = 18.
    static constexpr BackendSet of(std::initializer_list<Backend> list) {
        BackendSet set;
        for (Backend b : list) set.bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(b));
        return set;
    }
    // The list is written out by hand, so a new back end joins only when added here. The result is
    // 2 + 4 + 8 + 16 + 32 = 62; bit 0 stays clear, so contains(Noop) is false.
    static constexpr BackendSet all() {
        return of({Backend::Vulkan, Backend::Metal, Backend::Dx12, Backend::Gl, Backend::BrowserWebGpu});
    }
    constexpr bool contains(Backend b) const { return (bits >> static_cast<unsigned>(b)) & 1u; }
    constexpr bool empty() const { return bits == 0; }
    bool operator==(const BackendSet&) const = default;
};

enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };
enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

const char* backend_name(Backend backend);      // "Noop", "Vulkan", "Metal", "Dx12", "Gl", "BrowserWebGpu"
const char* device_type_name(DeviceType type);  // "Other", "IntegratedGpu", ...

struct AdapterInfo {
    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    DeviceType device_type = DeviceType::Other;
    std::string driver;
    std::string driver_info;
    Backend backend = Backend::Noop;
};

// Each position is a bit number in Features, so the list can grow to 32 entries; a shift by 32 or
// more is undefined.
enum class Feature : std::uint8_t {
    TimestampQuery,
    IndirectFirstInstance,
    Float32Filterable,
    MultiDrawIndirectCount
};

struct Features {
    std::uint32_t bits = 0;
    static constexpr Features of(std::initializer_list<Feature> list) {
        Features f;
        for (Feature x : list) f.bits |= 1u << static_cast<unsigned>(x);
        return f;
    }
    constexpr bool contains(Feature f) const { return (bits >> static_cast<unsigned>(f)) & 1u; }
    constexpr void insert(Feature f) { bits |= 1u << static_cast<unsigned>(f); }
    // True when no bit of other is missing, so an empty request always fits. With bits 5, a
    // request of 4 passes (5 & 4 = 4) and one of 6 fails (5 & 6 = 4).
    constexpr bool contains_all(Features other) const { return (bits & other.bits) == other.bits; }
    bool operator==(const Features&) const = default;
};

// Device limits. "max_*" fields are upper bounds, "min_*" alignments are lower bounds.
struct Limits {
    std::uint32_t max_texture_dimension_1d = 8192;
    std::uint32_t max_texture_dimension_2d = 8192;
    std::uint32_t max_texture_dimension_3d = 2048;
    std::uint32_t max_texture_array_layers = 256;
    std::uint32_t max_bind_groups = 4;
    std::uint32_t max_bind_groups_plus_vertex_buffers = 24;
    std::uint32_t max_bindings_per_bind_group = 1000;
    std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
    std::uint32_t max_sampled_textures_per_shader_stage = 16;
    std::uint32_t max_samplers_per_shader_stage = 16;
    std::uint32_t max_storage_buffers_per_shader_stage = 8;
    std::uint32_t max_storage_textures_per_shader_stage = 4;
    std::uint32_t max_uniform_buffers_per_shader_stage = 12;
    std::uint32_t max_binding_array_elements_per_shader_stage = 0;
    std::uint32_t max_binding_array_sampler_elements_per_shader_stage = 0;
    std::uint32_t max_binding_array_acceleration_structure_elements_per_shader_stage = 0;
    std::uint32_t max_uniform_buffer_binding_size = 65536;
    std::uint64_t max_storage_buffer_binding_size = 134217728;
    // 268435456 bytes is 256 MiB, twice the default storage binding size, so a buffer of full size
    // has to be bound in parts when used as storage.
    std::uint64_t max_buffer_size = 268435456;
    std::uint32_t max_vertex_buffers = 8;
    std::uint32_t max_vertex_attributes = 16;
    std::uint32_t max_vertex_buffer_array_stride = 2048;
    std::uint32_t max_inter_stage_shader_variables = 16;
    // Here the smaller number is the more capable one. Offsets that are multiples of 256 also suit
    // a device that needs 64, but not one that needs 512, so a fit test runs the other way round
    // than for the maxima.
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint32_t max_color_attachments = 8;
    std::uint32_t max_color_attachment_bytes_per_sample = 32;
    std::uint32_t max_compute_workgroup_storage_size = 16384;
    // Bounds the product of the three workgroup sizes, on top of the bound for each axis: 16 x 16
    // x 1 gives 256 and fits, 256 x 2 x 1 gives 512 and does not.
    std::uint32_t max_compute_invocations_per_workgroup = 256;
    std::uint32_t max_compute_workgroup_size_x = 256;
    std::uint32_t max_compute_workgroup_size_y = 256;
    std::uint32_t max_compute_workgroup_size_z = 64;
    std::uint32_t max_compute_workgroups_per_dimension = 65535;
    std::uint32_t max_immediate_size = 0;
    std::uint32_t max_non_sampler_bindings = 1000000;
    std::uint32_t max_buffers_and_acceleration_structures_per_shader_stage = 24;
    // Task, mesh, ray-tracing, acceleration-structure and multiview limits: none of them exist
    // on this back end, so one field stands for all of them.
    std::uint32_t max_task_mesh_ray_multiview = 0;

    // The first limit that does not fit, for the refusal message; empty when all fit.
    std::string first_misfit(const Limits& available) const;
    bool operator==(const Limits&) const = default;
};

enum class TextureFormat : std::uint8_t {
    R8Unorm,
    Rg8Unorm,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Bgra8Unorm,
    Bgra8UnormSrgb,
    R16Float,
    Rgba16Float,
    R32Float,
    Rg32Float,
    Rgba32Float,
    R32Uint,
    Depth32Float,
    Depth24Plus,
    Depth24PlusStencil8,
};
const char* texture_format_name(TextureFormat format);
bool is_srgb(TextureFormat format);
// Rows in a buffer copy lie at multiples of 256 bytes: 100 texels of 4 bytes fill 400 bytes and
// take a pitch of 512. A result of 0 has to be ruled out before it is used as a divisor.
std::uint32_t bytes_per_texel(TextureFormat format);  // 0 for depth formats that cannot be copied

// The copy row alignment of texture-to-buffer and buffer-to-texture copies.
inline constexpr std::uint32_t COPY_BYTES_PER_ROW_ALIGNMENT = 256;

namespace BufferUsage {
inline constexpr std::uint32_t MAP_READ = 1u << 0;
inline constexpr std::uint32_t MAP_WRITE = 1u << 1;
inline constexpr std::uint32_t COPY_SRC = 1u << 2;
inline constexpr std::uint32_t COPY_DST = 1u << 3;
inline constexpr std::uint32_t INDEX = 1u << 4;
inline constexpr std::uint32_t VERTEX = 1u << 5;
inline constexpr std::uint32_t UNIFORM = 1u << 6;
inline constexpr std::uint32_t STORAGE = 1u << 7;
inline constexpr std::uint32_t INDIRECT = 1u << 8;
inline constexpr std::uint32_t QUERY_RESOLVE = 1u << 9;
}  // namespace BufferUsage

namespace TextureUsage {
// The same name has another value than in BufferUsage: BufferUsage::COPY_SRC is 4, which as a
// texture usage reads as TEXTURE_BINDING. Both are plain integers, so a mix-up compiles.
inline constexpr std::uint32_t COPY_SRC = 1u << 0;
inline constexpr std::uint32_t COPY_DST = 1u << 1;
inline constexpr std::uint32_t TEXTURE_BINDING = 1u << 2;
inline constexpr std::uint32_t STORAGE_BINDING = 1u << 3;
inline constexpr std::uint32_t RENDER_ATTACHMENT = 1u << 4;
}  // namespace TextureUsage

namespace ShaderStage {
inline constexpr std::uint32_t VERTEX = 1u << 0;
inline constexpr std::uint32_t FRAGMENT = 1u << 1;
inline constexpr std::uint32_t COMPUTE = 1u << 2;
}  // namespace ShaderStage

struct Extent3d {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth_or_array_layers = 1;
    bool operator==(const Extent3d&) const = default;
};

enum class TextureDimension : std::uint8_t { D1, D2, D3 };
enum class TextureViewDimension : std::uint8_t { D1, D2, D2Array, Cube, CubeArray, D3 };

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;
    std::uint32_t usage = 0;
    bool mapped_at_creation = false;
};

struct TextureDescriptor {
    std::string label;
    Extent3d size;
    // Counts the full-size level too, so 1 means no smaller levels; a full chain for 256 x 256 has
    // 9, from 256 down to 1.
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;
    TextureDimension dimension = TextureDimension::D2;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::uint32_t usage = 0;
};

struct TextureViewDescriptor {
    std::string label;
    std::optional<TextureFormat> format;            // the texture's own when absent
    std::optional<TextureViewDimension> dimension;  // from the texture when absent
    std::uint32_t base_mip_level = 0;
    std::optional<std::uint32_t> mip_level_count;  // the rest when absent
    std::uint32_t base_array_layer = 0;
    std::optional<std::uint32_t> array_layer_count;  // the rest when absent
};

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat, ClampToBorder };
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class CompareFunction : std::uint8_t {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};

struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    AddressMode address_mode_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::optional<CompareFunction> compare;
    std::uint16_t anisotropy_clamp = 1;
};

enum class BindingType : std::uint8_t {
    UniformBuffer,
    StorageBuffer,  // read-write
    ReadOnlyStorageBuffer,
    Texture,
    StorageTexture,
    Sampler,
};
enum class TextureSampleType : std::uint8_t { Float, UnfilterableFloat, Depth, Sint, Uint };
enum class SamplerBindingType : std::uint8_t { Filtering, NonFiltering, Comparison };
enum class StorageTextureAccess : std::uint8_t { WriteOnly, ReadOnly, ReadWrite };

// A flat record for every kind of binding: type decides which of the later fields carry meaning,
// and the others just keep their defaults. binding is a number of its own, not a position in the
// entries vector, so numbers may have gaps.
struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    std::uint32_t visibility = 0;  // ShaderStage bits
    BindingType type = BindingType::UniformBuffer;
    bool has_dynamic_offset = false;
    std::uint64_t min_binding_size = 0;  // 0: none
    TextureSampleType sample_type = TextureSampleType::Float;
    TextureViewDimension view_dimension = TextureViewDimension::D2;
    bool multisampled = false;
    SamplerBindingType sampler_type = SamplerBindingType::Filtering;
    StorageTextureAccess storage_access = StorageTextureAccess::WriteOnly;
    TextureFormat storage_format = TextureFormat::Rgba8Unorm;
    // For a texture: the binding of the sampler it is sampled with (see binding.hpp).
    std::optional<std::uint32_t> sampler_binding;
};

struct BindGroupLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

enum class PrimitiveTopology : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class VertexStepMode : std::uint8_t { Vertex, Instance };
// Unorm8x4 and Uint8x4 both take 4 bytes, but the shader sees 255 as 1.0 with the first and as the
// integer 255 with the second.
enum class VertexFormat : std::uint8_t {
    Float32,
    Float32x2,
    Float32x3,
    Float32x4,
    Uint32,
    Uint32x2,
    Uint32x4,
    Sint32,
    Sint32x4,
    Unorm8x4,
    Uint8x4,
};
enum class BlendFactor : std::uint8_t {
    Zero,
    One,
    Src,
    OneMinusSrc,
    SrcAlpha,
    OneMinusSrcAlpha,
    Dst,
    OneMinusDst,
    DstAlpha,
    OneMinusDstAlpha,
    Constant,
    OneMinusConstant,
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

// Combines source x src_factor with target x dst_factor by the operation. The defaults keep the
// source alone. With SrcAlpha and OneMinusSrcAlpha, source 0.8 at alpha 0.25 over 0.4 gives 0.2 +
// 0.3 = 0.5. Min and Max ignore the factors.
struct BlendComponent {
    BlendFactor src_factor = BlendFactor::One;
    BlendFactor dst_factor = BlendFactor::Zero;
    BlendOperation operation = BlendOperation::Add;
};
struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
};

namespace ColorWrites {
inline constexpr std::uint32_t RED = 1u << 0;
inline constexpr std::uint32_t GREEN = 1u << 1;
inline constexpr std::uint32_t BLUE = 1u << 2;
inline constexpr std::uint32_t ALPHA = 1u << 3;
inline constexpr std::uint32_t ALL = 0xF;
}  // namespace ColorWrites

struct ColorTargetState {
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::optional<BlendState> blend;
    std::uint32_t write_mask = ColorWrites::ALL;
};

struct VertexAttribute {
    VertexFormat format = VertexFormat::Float32x4;
    std::uint64_t offset = 0;
    std::uint32_t shader_location = 0;
};
struct VertexBufferLayout {
    // Bytes from one element to the next: with stride 32, the attribute at offset 12 of vertex 3
    // starts at byte 3 x 32 + 12 = 108.
    std::uint64_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::Vertex;
    std::vector<VertexAttribute> attributes;
};

struct DepthBiasState {
    std::int32_t constant = 0;
    float slope_scale = 0.0f;
    float clamp = 0.0f;
};
struct DepthStencilState {
    TextureFormat format = TextureFormat::Depth32Float;
    bool depth_write_enabled = true;
    // Passes fragments nearer than the stored depth, so the attachment has to be cleared to a far
    // value such as 1.0; cleared to 0.0, nothing would pass.
    CompareFunction depth_compare = CompareFunction::Less;
    DepthBiasState bias;
};

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    // Matters for strips drawn with indices: the highest index of the format, 0xFFFF for Uint16,
    // ends one strip and starts another.
    std::optional<IndexFormat> strip_index_format;
    FrontFace front_face = FrontFace::Ccw;
    CullMode cull_mode = CullMode::None;
};

struct MultisampleState {
    std::uint32_t count = 1;
    // Bit n lets sample n be written; with a count of 4 only the low four bits matter.
    std::uint32_t mask = 0xFFFFFFFFu;
    bool alpha_to_coverage_enabled = false;
};

enum class LoadOp : std::uint8_t { Clear, Load };
enum class StoreOp : std::uint8_t { Store, Discard };

struct Color {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

enum class QueryType : std::uint8_t { Timestamp };
struct QuerySetDescriptor {
    std::string label;
    QueryType type = QueryType::Timestamp;
    std::uint32_t count = 0;
};

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
};

struct SurfaceConfiguration {
    std::uint32_t usage = TextureUsage::RENDER_ATTACHMENT;
    TextureFormat format = TextureFormat::Bgra8Unorm;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    PresentMode present_mode = PresentMode::Fifo;
    std::uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::Opaque;
    std::vector<TextureFormat> view_formats;
};

// What the layer reports through a device's error handler: validation errors (GL debug messages
// of type error, shader compile and link failures, misuse the layer detects) and a lost device;
// and what a request for an adapter, a device or a surface answers when the layer cannot give
// one (`Unavailable`, the message saying why).
enum class GpuErrorKind : std::uint8_t { Validation, OutOfMemory, Lost, Unavailable };
struct GpuError {
    GpuErrorKind kind = GpuErrorKind::Validation;
    std::string message;
    // Compares the wording too, so two errors of one kind with different messages are unequal.
    bool operator==(const GpuError&) const = default;
};

// std::unexpected converts to a std::expected of any value type with GpuError as its error, so one
// helper serves functions that return adapters, devices or surfaces.
inline std::unexpected<GpuError> unavailable(std::string reason) {
    return std::unexpected(GpuError{GpuErrorKind::Unavailable, std::move(reason)});
}

}  // namespace platform_gpu
