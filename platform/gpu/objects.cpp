// Buffers, textures and views, samplers, layouts, bind groups, shader modules, pipelines and
// query sets, each mapped onto its GL object.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/binding.hpp"
#include "platform/gpu/internal.hpp"

namespace platform_gpu {

using namespace detail;

namespace detail {

// Translates descriptors into GL objects and owns the resulting names. The create functions that
// need GL make the device's context current, fill a state struct and wrap it in a handle; layouts,
// bind groups and shader modules make no GL calls of their own. Bad input goes to the device's
// error handler and a handle is still returned, so callers look at the handler or, for pipelines,
// is_valid. Each state holds its device, directly or through its texture, so the context outlives
// the GL names and the destructors can bind it before deleting them.
GlFormat gl_format(TextureFormat format) {
    switch (format) {
        case TextureFormat::R8Unorm:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::Rg8Unorm:
            return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8Unorm:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8UnormSrgb:
            return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        // GL core has no BGRA storage: the texels are kept as RGBA and only the byte order of
        // copies differs, which is all a BGRA format means to its users.
        case TextureFormat::Bgra8Unorm:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case TextureFormat::Bgra8UnormSrgb:
            return {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case TextureFormat::R16Float:
            return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case TextureFormat::Rgba16Float:
            return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case TextureFormat::R32Float:
            return {GL_R32F, GL_RED, GL_FLOAT};
        case TextureFormat::Rg32Float:
            return {GL_RG32F, GL_RG, GL_FLOAT};
        case TextureFormat::Rgba32Float:
            return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        // Integer textures need the _INTEGER transfer formats; GL rejects a transfer that pairs
        // GL_RED with integer storage.
        case TextureFormat::R32Uint:
            return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
        case TextureFormat::Depth32Float:
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case TextureFormat::Depth24Plus:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        // Depth and stencil share one 32-bit word in copies: depth in the upper 24 bits, stencil
        // in the lower 8.
        case TextureFormat::Depth24PlusStencil8:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    }
    // Reached only by a value without a case above.
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// A value without a case compares as Always, so it rejects nothing.
GLenum gl_compare(CompareFunction f) {
    switch (f) {
        case CompareFunction::Never:
            return GL_NEVER;
        case CompareFunction::Less:
            return GL_LESS;
        case CompareFunction::Equal:
            return GL_EQUAL;
        case CompareFunction::LessEqual:
            return GL_LEQUAL;
        case CompareFunction::Greater:
            return GL_GREATER;
        case CompareFunction::NotEqual:
            return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual:
            return GL_GEQUAL;
        case CompareFunction::Always:
            return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// The length is passed explicitly, so GL does not look for a terminator. A label of
// GL_MAX_LABEL_LENGTH characters or more is a GL error.
void label_object(GLenum kind, GLuint name, const std::string& label) {
    if (!label.empty() && name) glObjectLabel(kind, name, static_cast<GLsizei>(label.size()), label.data());
}

// Dropping the last reference makes this device's context current on the calling thread, a side
// effect shared by the destructors below that delete GL names.
BufferState::~BufferState() {
    if (!name) return;
    use(device);
    glDeleteBuffers(1, &name);
}

TextureState::~TextureState() {
    // A texture that is not owned leaves its name to whoever created it.
    if (!name || !owned) return;
    use(device);
    glDeleteTextures(1, &name);
}

ViewState::~ViewState() {
    // Without its own name the view borrows the texture's, and deleting that would destroy the
    // texture for its other users.
    if (!own_name) return;
    use(texture->device);
    glDeleteTextures(1, &name);
}

SamplerState::~SamplerState() {
    // No test for zero is needed, as glDeleteSamplers ignores the name 0.
    use(device);
    glDeleteSamplers(1, &name);
}

// Either name can be 0: both when the vertex module was missing, the program alone when compiling
// or linking failed.
RenderPipelineState::~RenderPipelineState() {
    use(device);
    if (program) glDeleteProgram(program);
    if (vao) glDeleteVertexArrays(1, &vao);
}

ComputePipelineState::~ComputePipelineState() {
    use(device);
    if (program) glDeleteProgram(program);
}

QuerySetState::~QuerySetState() {
    use(device);
    if (!names.empty()) glDeleteQueries(static_cast<GLsizei>(names.size()), names.data());
}

}  // namespace detail

// Buffers

Buffer Device::create_buffer(const BufferDescriptor& desc) const {
    DeviceState& d = use(s_);
    auto b = std::make_shared<BufferState>();
    b->device = s_;
    b->label = desc.label;
    b->size = desc.size;
    b->usage = desc.usage;
    // The error is only reported; the allocation below is still attempted.
    if (desc.size > d.limits.max_buffer_size)
        d.error(GpuErrorKind::Validation,
                fmt::format("buffer \"{}\" of {} bytes exceeds the largest buffer", desc.label, desc.size));
    // The storage allocated next is immutable. GL_DYNAMIC_STORAGE_BIT is what permits the later
    // glNamedBufferSubData in unmap, and a requested size of 0 becomes 4 because GL refuses empty
    // storage. BufferState::size keeps the requested value.
    glCreateBuffers(1, &b->name);
    // Storage with at least one byte, so that empty buffers are still valid GL names.
    glNamedBufferStorage(
        b->name, static_cast<GLsizeiptr>(std::max<std::uint64_t>(desc.size, 4)), nullptr,
        GL_DYNAMIC_STORAGE_BIT | ((desc.usage & BufferUsage::MAP_READ) ? GL_MAP_READ_BIT : 0));
    label_object(GL_BUFFER, b->name, desc.label);
    // The caller writes into CPU memory, which unmap uploads. make_unique zeroes that memory, so
    // bytes the caller leaves alone arrive as zeros, as in the other branch; until unmap the GL
    // storage itself is undefined.
    if (desc.mapped_at_creation) {
        b->mapped_at_creation = true;
        b->mapped = true;
        b->mapped_bytes = std::make_unique<std::byte[]>(desc.size);
    } else {
        // WebGPU-style buffers start zeroed.
        glClearNamedBufferData(b->name, GL_R8, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    }
    return Access::make<Buffer>(std::move(b));
}

Buffer Device::create_buffer_init(const std::string& label, std::span<const std::byte> contents,
                                  std::uint32_t usage) const {
    // Rounds up to a multiple of 4: 5 bytes give (5 + 3) / 4 * 4 = 8, and 8 stay 8. The padding
    // bytes are zero, since the mapped memory starts zeroed.
    std::uint64_t size = (contents.size() + 3) / 4 * 4;
    Buffer b = create_buffer({label, size, usage, true});
    // Skipped for empty contents, whose data pointer may be null, which memcpy does not accept.
    if (!contents.empty()) std::memcpy(b.mapped_range().data(), contents.data(), contents.size());
    // The upload to GL happens here.
    b.unmap();
    return b;
}

std::uint64_t Buffer::size() const {
    return s_->size;
}
std::uint32_t Buffer::usage() const {
    return s_->usage;
}
// A refused request calls the callback at once, inside this call. An accepted one calls it from a
// later Device::poll, so nothing arrives unless the device is polled.
void Buffer::map_read_async(MapCallback callback) const {
    if (!(s_->usage & BufferUsage::MAP_READ)) {
        if (callback) callback(MapStatus::NotMappable);
        return;
    }
    // One mapping at a time: a buffer that awaits its poll, is mapped for reading or is still
    // mapped from creation answers Pending, and the earlier request stands.
    if (s_->map_pending || s_->mapped) {
        if (callback) callback(MapStatus::Pending);
        return;
    }
    s_->map_pending = true;
    s_->callback = std::move(callback);
    // Stored as a weak reference, so a queued request does not keep the buffer alive.
    s_->device->pending_maps.push_back(s_);
}

// Empty unless the buffer is mapped. Do not keep the span past unmap: creation memory is freed
// there, and read-back memory is overwritten by the next mapping.
std::span<std::byte> Buffer::mapped_range() const {
    if (!s_->mapped) return {};
    return {s_->mapped_bytes.get(), static_cast<std::size_t>(s_->size)};
}

void Buffer::unmap() const {
    if (!s_->mapped) return;
    // Only a creation mapping is written back to GL. Changes made to a read mapping stay in CPU
    // memory and are lost at the next read-back.
    if (s_->mapped_at_creation) {
        use(s_->device);
        if (s_->size)
            glNamedBufferSubData(s_->name, 0, static_cast<GLsizeiptr>(s_->size), s_->mapped_bytes.get());
        s_->mapped_at_creation = false;
        // The creation copy is dropped after the upload; poll allocates again if the buffer is
        // later mapped for reading. A read mapping keeps its memory for reuse.
        s_->mapped_bytes.reset();
    }
    s_->mapped = false;
}

// Textures

Texture Device::create_texture(const TextureDescriptor& desc) const {
    DeviceState& d = use(s_);
    auto t = std::make_shared<TextureState>();
    t->device = s_;
    t->desc = desc;
    const Extent3d& e = desc.size;
    std::uint32_t largest = desc.dimension == TextureDimension::D3 ? d.limits.max_texture_dimension_3d
                                                                   : d.limits.max_texture_dimension_2d;
    // Layers have to be non-zero but are not compared with a limit here.
    if (e.width == 0 || e.height == 0 || e.depth_or_array_layers == 0 || e.width > largest ||
        e.height > largest) {
        d.error(GpuErrorKind::Validation,
                fmt::format("texture \"{}\" has the size {}x{}x{}, outside 1 to {}", desc.label, e.width,
                            e.height, e.depth_or_array_layers, largest));
        t->desc.size = {1, 1, 1};
    }
    // Taken from t->desc rather than desc, so that the replaced size is the one used.
    const Extent3d& s = t->desc.size;
    GlFormat f = gl_format(desc.format);
    auto w = static_cast<GLsizei>(s.width), h = static_cast<GLsizei>(s.height);
    auto layers = static_cast<GLsizei>(s.depth_or_array_layers);
    // A mip count of 0 is treated as 1; create_view applies the same rule.
    auto mips = static_cast<GLsizei>(std::max<std::uint32_t>(desc.mip_level_count, 1));
    if (desc.dimension == TextureDimension::D1) {
        t->target = GL_TEXTURE_1D;
        glCreateTextures(t->target, 1, &t->name);
        glTextureStorage1D(t->name, mips, f.internal, w);
    } else if (desc.dimension == TextureDimension::D3) {
        t->target = GL_TEXTURE_3D;
        glCreateTextures(t->target, 1, &t->name);
        // For a 3D texture the third extent is depth and halves with each mip level. In the array
        // branch below the same GL call takes a layer count, which stays constant across levels.
        glTextureStorage3D(t->name, mips, f.internal, w, h, layers);
    } else if (desc.sample_count > 1) {
        // Multisample textures have a single level, so mips goes unused in this branch.
        t->target = layers > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
        glCreateTextures(t->target, 1, &t->name);
        if (layers > 1) {
            // The final GL_TRUE asks for fixed sample locations. GL requires the multisample
            // textures attached to one framebuffer to agree on this, so both calls pass the same
            // value.
            glTextureStorage3DMultisample(t->name, static_cast<GLsizei>(desc.sample_count), f.internal, w, h,
                                          layers, GL_TRUE);
        } else {
            glTextureStorage2DMultisample(t->name, static_cast<GLsizei>(desc.sample_count), f.internal, w, h,
                                          GL_TRUE);
        }
    } else if (layers > 1) {
        t->target = GL_TEXTURE_2D_ARRAY;
        glCreateTextures(t->target, 1, &t->name);
        glTextureStorage3D(t->name, mips, f.internal, w, h, layers);
    } else {
        t->target = GL_TEXTURE_2D;
        glCreateTextures(t->target, 1, &t->name);
        glTextureStorage2D(t->name, mips, f.internal, w, h);
    }
    if (desc.sample_count <= 1) {
        // Level numbers start at 0, so 4 mips give a highest level of 3.
        glTextureParameteri(t->name, GL_TEXTURE_MAX_LEVEL, mips - 1);
    }
    label_object(GL_TEXTURE, t->name, desc.label);
    return Access::make<Texture>(std::move(t));
}

Extent3d Texture::size() const {
    return s_->desc.size;
}
TextureFormat Texture::format() const {
    return s_->desc.format;
}
std::uint32_t Texture::mip_level_count() const {
    return s_->desc.mip_level_count;
}
std::uint32_t Texture::sample_count() const {
    return s_->desc.sample_count;
}
std::uint32_t Texture::usage() const {
    return s_->desc.usage;
}
TextureDimension Texture::dimension() const {
    return s_->desc.dimension;
}

namespace {

// The dimension of a view that names none. A 2D texture with 6 layers yields D2Array, not Cube, so
// cube views have to be requested explicitly.
TextureViewDimension natural_dimension(const TextureState& t) {
    switch (t.desc.dimension) {
        case TextureDimension::D1:
            return TextureViewDimension::D1;
        case TextureDimension::D3:
            return TextureViewDimension::D3;
        case TextureDimension::D2:
            break;
    }
    return t.desc.size.depth_or_array_layers > 1 ? TextureViewDimension::D2Array : TextureViewDimension::D2;
}

// The sample count matters only for D2 and D2Array; GL has no multisampled 1D, 3D or cube targets.
GLenum view_target(TextureViewDimension dim, bool multisampled) {
    switch (dim) {
        case TextureViewDimension::D1:
            return GL_TEXTURE_1D;
        case TextureViewDimension::D2:
            return multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        case TextureViewDimension::D2Array:
            return multisampled ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
        case TextureViewDimension::Cube:
            return GL_TEXTURE_CUBE_MAP;
        case TextureViewDimension::CubeArray:
            return GL_TEXTURE_CUBE_MAP_ARRAY;
        case TextureViewDimension::D3:
            return GL_TEXTURE_3D;
    }
    return GL_TEXTURE_2D;
}

}  // namespace

TextureView Texture::create_view(const TextureViewDescriptor& desc) const {
    DeviceState& d = use(s_->device);
    auto v = std::make_shared<ViewState>();
    v->texture = s_;
    v->format = desc.format.value_or(s_->desc.format);
    v->dimension = desc.dimension.value_or(natural_dimension(*s_));
    std::uint32_t mips = std::max<std::uint32_t>(s_->desc.mip_level_count, 1);
    // The slices of a 3D texture are depth, not array layers, so GL sees one layer whatever the
    // depth.
    std::uint32_t layers =
        s_->desc.dimension == TextureDimension::D3 ? 1 : s_->desc.size.depth_or_array_layers;
    v->base_mip = desc.base_mip_level;
    // The comparison prevents unsigned wrap-around: base level 5 of a 4-level texture gives 0
    // rather than 4294967295, and the range check then reports the zero count. The layer count
    // works the same way.
    v->mip_count = desc.mip_level_count.value_or(mips > v->base_mip ? mips - v->base_mip : 0);
    v->base_layer = desc.base_array_layer;
    v->layer_count = desc.array_layer_count.value_or(layers > v->base_layer ? layers - v->base_layer : 0);
    // With 4 mips, base 2 and count 2 fit because 2 + 2 = 4, while count 3 reaches 5 and is
    // reported.
    if (v->base_mip + v->mip_count > mips || v->mip_count == 0 || v->base_layer + v->layer_count > layers ||
        v->layer_count == 0) {
        d.error(GpuErrorKind::Validation,
                fmt::format("view \"{}\" lies outside the texture \"{}\"", desc.label, s_->desc.label));
        // After the error the view covers the full range of the texture, so what follows works
        // with a range that exists.
        v->base_mip = 0;
        v->mip_count = mips;
        v->base_layer = 0;
        v->layer_count = layers;
    }
    bool whole = v->format == s_->desc.format && v->dimension == natural_dimension(*s_) && v->base_mip == 0 &&
                 v->mip_count == mips && v->base_layer == 0 && v->layer_count == layers;
    // Compares storage rather than API formats: Rgba8Unorm and Bgra8Unorm are both GL_RGBA8, so a
    // full-range view from one to the other needs no GL view and shares the texture's name.
    bool same_storage = gl_format(v->format).internal == gl_format(s_->desc.format).internal;
    if (whole || (same_storage && v->dimension == natural_dimension(*s_) && v->base_mip == 0 &&
                  v->mip_count == mips && v->base_layer == 0 && v->layer_count == layers)) {
        v->name = s_->name;
    } else {
        // glTextureView wants a name that has no target yet, so this has to be glGenTextures;
        // glCreateTextures would give the name a target and make the next call fail. The source
        // also needs immutable storage, which the glTextureStorage calls in create_texture
        // provide.
        glGenTextures(1, &v->name);
        glTextureView(v->name, view_target(v->dimension, s_->desc.sample_count > 1), s_->name,
                      gl_format(v->format).internal, v->base_mip, v->mip_count, v->base_layer,
                      v->layer_count);
        v->own_name = true;
        label_object(GL_TEXTURE, v->name, desc.label);
    }
    return Access::make<TextureView>(std::move(v));
}

TextureFormat TextureView::format() const {
    return s_->format;
}
std::uint32_t TextureView::sample_count() const {
    return s_->texture->desc.sample_count;
}
Extent3d TextureView::size() const {
    // Extent of the view's first level: a 100x60 texture seen from mip 3 gives 100 >> 3 = 12 by 60
    // >> 3 = 7, and a side shifted down to 0 counts as 1. The third extent remains that of the
    // whole texture.
    Extent3d e = s_->texture->desc.size;
    e.width = std::max<std::uint32_t>(e.width >> s_->base_mip, 1);
    e.height = std::max<std::uint32_t>(e.height >> s_->base_mip, 1);
    return e;
}

// Samplers

namespace {
GLint gl_address(AddressMode m) {
    switch (m) {
        case AddressMode::ClampToEdge:
            return GL_CLAMP_TO_EDGE;
        case AddressMode::Repeat:
            return GL_REPEAT;
        case AddressMode::MirrorRepeat:
            return GL_MIRRORED_REPEAT;
        // create_sampler sets no border colour, so GL's default of transparent black applies.
        case AddressMode::ClampToBorder:
            return GL_CLAMP_TO_BORDER;
    }
    return GL_CLAMP_TO_EDGE;
}
}  // namespace

Sampler Device::create_sampler(const SamplerDescriptor& desc) const {
    use(s_);
    auto s = std::make_shared<SamplerState>();
    s->device = s_;
    s->desc = desc;
    glCreateSamplers(1, &s->name);
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_S, gl_address(desc.address_mode_u));
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_T, gl_address(desc.address_mode_v));
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_R, gl_address(desc.address_mode_w));
    glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER,
                        desc.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
    // GL folds two settings into one enum: the first word filters within a level, the last one
    // between levels. A linear min_filter with a nearest mipmap_filter becomes
    // GL_LINEAR_MIPMAP_NEAREST.
    GLint min = 0;
    bool lin = desc.min_filter == FilterMode::Linear, mip_lin = desc.mipmap_filter == FilterMode::Linear;
    if (lin) {
        min = mip_lin ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    } else {
        min = mip_lin ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc.lod_min_clamp);
    glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc.lod_max_clamp);
    // Comparison is off by default in GL. When set, a lookup returns the outcome of comparing the
    // reference value with the texel instead of the texel.
    if (desc.compare) {
        glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(gl_compare(*desc.compare)));
    }
    if (desc.anisotropy_clamp > 1)
        glSamplerParameterf(s->name, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(desc.anisotropy_clamp));
    label_object(GL_SAMPLER, s->name, desc.label);
    return Access::make<Sampler>(std::move(s));
}

// Layouts and bind groups

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& desc) const {
    auto l = std::make_shared<BindGroupLayoutState>();
    l->device = s_;
    l->desc = desc;
    for (const auto& e : desc.entries) {
        // Binding numbers double as GL binding points within a group, with the group's offset
        // added at draw, so each group has a fixed range. The layout is still returned after the
        // error.
        if (e.binding >= BINDINGS_PER_GROUP)
            s_->error(GpuErrorKind::Validation,
                      fmt::format("layout \"{}\" uses binding {}; this back end maps bindings 0 to {} only",
                                  desc.label, e.binding, BINDINGS_PER_GROUP - 1));
    }
    return Access::make<BindGroupLayout>(std::move(l));
}

const std::vector<BindGroupLayoutEntry>& BindGroupLayout::entries() const {
    return s_->desc.entries;
}

// An absent size means the rest of the buffer and is worked out in create_bind_group. The of_
// helpers each fill one resource field, and that function checks that the field suits the layout's
// type.
BindGroupEntry BindGroupEntry::of_buffer(std::uint32_t binding, Buffer buffer, std::uint64_t offset,
                                         std::optional<std::uint64_t> size) {
    BindGroupEntry e;
    e.binding = binding;
    e.buffer = BufferBinding{std::move(buffer), offset, size};
    return e;
}
BindGroupEntry BindGroupEntry::of_view(std::uint32_t binding, TextureView view) {
    BindGroupEntry e;
    e.binding = binding;
    e.texture_view = std::move(view);
    return e;
}
BindGroupEntry BindGroupEntry::of_sampler(std::uint32_t binding, Sampler sampler) {
    BindGroupEntry e;
    e.binding = binding;
    e.sampler = std::move(sampler);
    return e;
}

// Walks the layout's entries rather than the caller's and resolves each to plain GL names. A
// missing or unsuitable entry is reported and left out, and the group is returned with the
// remaining bindings.
BindGroup Device::create_bind_group(const BindGroupDescriptor& desc) const {
    auto g = std::make_shared<BindGroupState>();
    g->device = s_;
    g->label = desc.label;
    // The group returned here has a null layout and no bindings.
    if (!desc.layout) {
        s_->error(GpuErrorKind::Validation, fmt::format("bind group \"{}\" has no layout", desc.label));
        return Access::make<BindGroup>(std::move(g));
    }
    g->layout = Access::state(desc.layout);
    const auto& entries = g->layout->desc.entries;
    // If a binding number occurs twice, the first entry wins.
    auto find_entry = [&](std::uint32_t binding) -> const BindGroupEntry* {
        for (const auto& e : desc.entries)
            if (e.binding == binding) return &e;
        return nullptr;
    };
    auto bad = [&](const std::string& what) {
        s_->error(GpuErrorKind::Validation, fmt::format("bind group \"{}\": {}", desc.label, what));
    };
    // A wrong count does not stop the build; surplus entries are simply not looked up, and absent
    // ones are reported again by number below.
    if (desc.entries.size() != entries.size())
        bad(fmt::format("{} entries for a layout of {}", desc.entries.size(), entries.size()));
    for (const auto& le : entries) {
        const BindGroupEntry* e = find_entry(le.binding);
        if (!e) {
            bad(fmt::format("binding {} is missing", le.binding));
            continue;
        }
        GlBinding gb;
        gb.binding = le.binding;
        gb.point = le.binding;
        switch (le.type) {
            case BindingType::UniformBuffer:
            case BindingType::StorageBuffer:
            case BindingType::ReadOnlyStorageBuffer: {
                if (!e->buffer || !e->buffer->buffer) {
                    bad(fmt::format("binding {} needs a buffer", le.binding));
                    // This continue moves on to the next layout entry and skips the push_back
                    // after the switch, whereas a break reaches it. The sampler case ends in
                    // continue for the same reason, as it adds no binding of its own.
                    continue;
                }
                const auto& bs = Access::state(e->buffer->buffer);
                gb.kind = le.type == BindingType::UniformBuffer ? GlBinding::Kind::Uniform
                                                                : GlBinding::Kind::Storage;
                gb.name = bs->name;
                gb.offset = e->buffer->offset;
                // Without an explicit size the binding runs to the end: 256 bytes at offset 64
                // leave 192. An offset beyond the end gives 0 instead of wrapping around.
                gb.size = e->buffer->size.value_or(bs->size > gb.offset ? bs->size - gb.offset : 0);
                gb.dynamic = le.has_dynamic_offset;
                if (le.type == BindingType::StorageBuffer) g->writes_storage = true;
                // GlBinding holds a bare GL name. This reference keeps the buffer alive; otherwise
                // its destructor could delete the name while the group still uses it.
                g->keep.push_back(bs);
                break;
            }
            case BindingType::Texture:
            case BindingType::StorageTexture: {
                if (!e->texture_view) {
                    bad(fmt::format("binding {} needs a texture view", le.binding));
                    continue;
                }
                const auto& vs = Access::state(e->texture_view);
                gb.name = vs->name;
                g->keep.push_back(vs);
                if (le.type == BindingType::Texture) {
                    gb.kind = GlBinding::Kind::Texture;
                    // GL samples through a texture unit that takes a texture and a sampler
                    // together, so the sampler's name travels with the texture's binding. If none
                    // is found it stays 0, which in GL means the texture's own sampling
                    // parameters.
                    if (auto sb = paired_sampler(entries, le)) {
                        if (const BindGroupEntry* se = find_entry(*sb); se && se->sampler) {
                            gb.sampler = Access::state(se->sampler)->name;
                        }
                    }
                } else {
                    gb.kind = GlBinding::Kind::Image;
                    // A GL texture view numbers its levels from its own start, so a view made at
                    // base mip 2 is bound at level 0. A view that shares the texture's name starts
                    // at mip 0 anyway.
                    gb.level = static_cast<GLint>(vs->own_name ? 0 : vs->base_mip);
                    gb.layered = vs->layer_count > 1 ? GL_TRUE : GL_FALSE;
                    gb.layer = 0;
                    gb.access = le.storage_access == StorageTextureAccess::ReadOnly    ? GL_READ_ONLY
                                : le.storage_access == StorageTextureAccess::WriteOnly ? GL_WRITE_ONLY
                                                                                       : GL_READ_WRITE;
                    // Comes from the layout, not from the view's own format.
                    gb.format = gl_format(le.storage_format).internal;
                    g->writes_storage = true;
                }
                break;
            }
            case BindingType::Sampler:
                if (!e->sampler) {
                    bad(fmt::format("binding {} needs a sampler", le.binding));
                    continue;
                }
                // Reaches GL with the texture it is paired with.
                g->keep.push_back(Access::state(e->sampler));
                continue;
        }
        g->bindings.push_back(gb);
    }
    return Access::make<BindGroup>(std::move(g));
}

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& desc) const {
    auto p = std::make_shared<PipelineLayoutState>();
    p->device = s_;
    p->label = desc.label;
    if (desc.bind_group_layouts.size() > MAX_GROUPS)
        s_->error(GpuErrorKind::Validation,
                  fmt::format("pipeline layout \"{}\" has {} groups, more than {}", desc.label,
                              desc.bind_group_layouts.size(), MAX_GROUPS));
    // The position in this list is the group index that group() takes.
    for (const auto& l : desc.bind_group_layouts) p->groups.push_back(Access::state(l));
    return Access::make<PipelineLayout>(std::move(p));
}

std::size_t PipelineLayout::group_count() const {
    return s_->groups.size();
}
BindGroupLayout PipelineLayout::group(std::size_t index) const {
    // An index past the end gives an empty handle.
    if (index >= s_->groups.size()) return {};
    return Access::make<BindGroupLayout>(s_->groups[index]);
}

// Shaders and pipelines

ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& desc) const {
    // Nothing is compiled yet, because the stage and entry point are known only to a pipeline.
    // Errors in the source therefore surface when a pipeline is created.
    auto m = std::make_shared<ShaderModuleState>();
    m->device = s_;
    m->desc = desc;
    return Access::make<ShaderModule>(std::move(m));
}

const std::string& ShaderModule::source() const {
    return s_->desc.glsl;
}

namespace {

GLuint compile_stage(DeviceState& d, GLenum stage, const ShaderModuleState& module, const std::string& entry,
                     const std::string& pipeline) {
    const char* stage_macro = stage == GL_VERTEX_SHADER     ? "STAGE_VERTEX"
                              : stage == GL_FRAGMENT_SHADER ? "STAGE_FRAGMENT"
                                                            : "STAGE_COMPUTE";
    // One source can serve several stages. For the vertex entry vs_main the prefix defines
    // STAGE_VERTEX and ENTRY_vs_main, and renames vs_main to main, the name GLSL requires. The
    // #line directive makes line numbers in the log match the module's source. Since #version has
    // to come first, the source must not carry its own.
    std::string text =
        fmt::format("#version 450 core\n#define {} 1\n#define ENTRY_{} 1\n#define {} main\n#line 1\n{}",
                    stage_macro, entry, entry, module.desc.glsl);
    GLuint shader = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
        // At least one character is allocated even if the driver reports length 0. The message
        // uses c_str(), so the terminator GL writes does not end up in the text.
        std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
        glGetShaderInfoLog(shader, len, nullptr, log.data());
        d.error(GpuErrorKind::Validation,
                fmt::format("shader \"{}\" entry \"{}\" of pipeline \"{}\" does not compile: {}",
                            module.desc.label, entry, pipeline, log.c_str()));
        glDeleteShader(shader);
        // Zero marks failure, and link_program recognises it.
        return 0;
    }
    return shader;
}

// Takes ownership of the shaders and deletes them on every path. If any is 0, it returns 0 without
// an error of its own, since compile_stage has already reported the cause.
GLuint link_program(DeviceState& d, std::initializer_list<GLuint> shaders, const std::string& pipeline) {
    for (GLuint s : shaders)
        if (!s) {
            for (GLuint t : shaders)
                if (t) glDeleteShader(t);
            return 0;
        }
    GLuint program = glCreateProgram();
    for (GLuint s : shaders) glAttachShader(program, s);
    glLinkProgram(program);
    // A linked program keeps its executable, so the shaders can go. They are detached first
    // because GL only marks an attached shader for deletion.
    for (GLuint s : shaders) {
        glDetachShader(program, s);
        glDeleteShader(s);
    }
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<std::size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(program, len, nullptr, log.data());
        d.error(GpuErrorKind::Validation,
                fmt::format("pipeline \"{}\" does not link: {}", pipeline, log.c_str()));
        glDeleteProgram(program);
        return 0;
    }
    label_object(GL_PROGRAM, program, pipeline);
    return program;
}

struct AttribFormat {
    GLint size;
    GLenum type;
    bool normalized;
    bool integer;
};
AttribFormat attrib_format(VertexFormat f) {
    switch (f) {
        case VertexFormat::Float32:
            return {1, GL_FLOAT, false, false};
        case VertexFormat::Float32x2:
            return {2, GL_FLOAT, false, false};
        case VertexFormat::Float32x3:
            return {3, GL_FLOAT, false, false};
        case VertexFormat::Float32x4:
            return {4, GL_FLOAT, false, false};
        case VertexFormat::Uint32:
            return {1, GL_UNSIGNED_INT, false, true};
        case VertexFormat::Uint32x2:
            return {2, GL_UNSIGNED_INT, false, true};
        case VertexFormat::Uint32x4:
            return {4, GL_UNSIGNED_INT, false, true};
        case VertexFormat::Sint32:
            return {1, GL_INT, false, true};
        case VertexFormat::Sint32x4:
            return {4, GL_INT, false, true};
        // A byte of 255 reaches the shader as 1.0 with Unorm8x4, but as the integer 255 with
        // Uint8x4 below.
        case VertexFormat::Unorm8x4:
            return {4, GL_UNSIGNED_BYTE, true, false};
        case VertexFormat::Uint8x4:
            return {4, GL_UNSIGNED_BYTE, false, true};
    }
    return {4, GL_FLOAT, false, false};
}

}  // namespace

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& desc) const {
    DeviceState& d = use(s_);
    auto p = std::make_shared<RenderPipelineState>();
    p->device = s_;
    p->desc = desc;
    if (desc.layout) p->layout = Access::state(desc.layout);
    // Returns with program 0, so is_valid is false on the result.
    if (!desc.vertex.module) {
        d.error(GpuErrorKind::Validation, fmt::format("pipeline \"{}\" has no vertex module", desc.label));
        return Access::make<RenderPipeline>(std::move(p));
    }
    GLuint vs = compile_stage(d, GL_VERTEX_SHADER, *Access::state(desc.vertex.module),
                              desc.vertex.entry_point, desc.label);
    if (desc.fragment) {
        // Compiled even if the vertex stage failed, so one attempt reports the errors of both
        // stages.
        GLuint fs = compile_stage(d, GL_FRAGMENT_SHADER, *Access::state(desc.fragment->module),
                                  desc.fragment->entry_point, desc.label);
        p->program = link_program(d, {vs, fs}, desc.label);
    } else {
        // A pipeline without a fragment stage is linked from the vertex shader alone.
        p->program = link_program(d, {vs}, desc.label);
    }
    // Created even when linking failed. It records attribute formats and step rates; no vertex
    // buffer or stride is attached here.
    glCreateVertexArrays(1, &p->vao);
    // The index in the descriptor is the GL binding index, separate from an attribute's
    // shader_location, so several attributes can read from one buffer.
    for (std::size_t slot = 0; slot < desc.vertex.buffers.size(); ++slot) {
        const auto& layout = desc.vertex.buffers[slot];
        auto binding = static_cast<GLuint>(slot);
        for (const auto& a : layout.attributes) {
            AttribFormat f = attrib_format(a.format);
            glEnableVertexArrayAttrib(p->vao, a.shader_location);
            if (f.integer) {
                glVertexArrayAttribIFormat(p->vao, a.shader_location, f.size, f.type,
                                           static_cast<GLuint>(a.offset));
            } else {
                glVertexArrayAttribFormat(p->vao, a.shader_location, f.size, f.type,
                                          f.normalized ? GL_TRUE : GL_FALSE, static_cast<GLuint>(a.offset));
            }
            glVertexArrayAttribBinding(p->vao, a.shader_location, binding);
        }
        // Divisor 1 advances the buffer once per instance, 0 once per vertex.
        glVertexArrayBindingDivisor(p->vao, binding, layout.step_mode == VertexStepMode::Instance ? 1 : 0);
    }
    label_object(GL_VERTEX_ARRAY, p->vao, desc.label);
    return Access::make<RenderPipeline>(std::move(p));
}

// False for an empty handle as well as for a pipeline that failed to compile or link.
bool RenderPipeline::is_valid() const {
    return s_ && s_->program != 0;
}

ComputePipeline Device::create_compute_pipeline(const ComputePipelineDescriptor& desc) const {
    DeviceState& d = use(s_);
    auto p = std::make_shared<ComputePipelineState>();
    p->device = s_;
    p->desc = desc;
    if (desc.layout) p->layout = Access::state(desc.layout);
    if (!desc.module) {
        d.error(GpuErrorKind::Validation, fmt::format("pipeline \"{}\" has no module", desc.label));
        return Access::make<ComputePipeline>(std::move(p));
    }
    GLuint cs =
        compile_stage(d, GL_COMPUTE_SHADER, *Access::state(desc.module), desc.entry_point, desc.label);
    // A failed compile arrives here as 0 and leaves the program 0.
    p->program = link_program(d, {cs}, desc.label);
    return Access::make<ComputePipeline>(std::move(p));
}

bool ComputePipeline::is_valid() const {
    return s_ && s_->program != 0;
}

QuerySet Device::create_query_set(const QuerySetDescriptor& desc) const {
    use(s_);
    auto q = std::make_shared<QuerySetState>();
    q->device = s_;
    q->desc = desc;
    // names and written run in parallel, one element per query, and every query starts as not
    // written.
    q->names.resize(desc.count);
    q->written.assign(desc.count, false);
    // Only reserves names; GL creates a query object when its name is first used. A count of 0
    // skips the call, and the destructor makes the same check.
    if (desc.count) glGenQueries(static_cast<GLsizei>(desc.count), q->names.data());
    // Checks the features requested for the device, not those of the adapter. The set is returned
    // even when the feature was not requested.
    if (!s_->features.contains(Feature::TimestampQuery))
        s_->error(GpuErrorKind::Validation,
                  fmt::format("query set \"{}\" needs the timestamp-query feature", desc.label));
    return Access::make<QuerySet>(std::move(q));
}

QueryType QuerySet::type() const {
    return s_->desc.type;
}
std::uint32_t QuerySet::count() const {
    return s_->desc.count;
}

}  // namespace platform_gpu
