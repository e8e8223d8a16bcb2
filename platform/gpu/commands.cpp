// Command encoders, render and compute passes, and the queue. An encoder only records; the
// recorded commands reach GL, in order, when its command buffer is submitted.
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/binding.hpp"
#include "platform/gpu/internal.hpp"

namespace platform_gpu {

using namespace detail;

namespace detail {

// What the recorded commands pass to each other while a command buffer runs. `Queue::submit` makes
// a fresh one per submission, so a pipeline, group or buffer set in one command buffer is not
// known to draws in the next. Setters mostly store here and mark things dirty; the GL calls follow
// at the next draw or dispatch.
struct ExecState {
    explicit ExecState(DeviceState& d) : device(d) {}
    DeviceState& device;
    // The render pass being run.
    GLuint fbo = 0;
    // False outside a render pass and when the attachments were refused. Draws check it and do
    // nothing, so a bad pass reports its error once instead of failing at every draw.
    bool pass_valid = false;
    // Size shared by the pass's attachments at their chosen mip level; 0 by 0 means no attachment
    // has been seen yet.
    std::uint32_t width = 0, height = 0;
    struct Resolve {
        GLenum attachment;
        std::shared_ptr<ViewState> target;
    };
    // Resolves and discards are noted when the pass begins and carried out when it ends, after the
    // draws.
    std::vector<Resolve> resolves;
    std::vector<GLenum> discards;
    // Set when the pass wants a timestamp at its end, null otherwise. It is cleared at the end so
    // that a later pass does not write it again.
    std::shared_ptr<QuerySetState> end_query;
    std::uint32_t end_query_index = 0;
    // Draw state.
    std::shared_ptr<RenderPipelineState> pipeline;
    std::shared_ptr<ComputePipelineState> compute;
    // Groups stay set across passes of one command buffer. The dirty bit limits rebinding to
    // groups set since they were last applied.
    std::array<std::shared_ptr<BindGroupState>, MAX_GROUPS> groups{};
    std::array<std::vector<std::uint32_t>, MAX_GROUPS> offsets{};
    std::array<bool, MAX_GROUPS> dirty{};
    std::shared_ptr<BufferState> index_buffer;
    IndexFormat index_format = IndexFormat::Uint32;
    std::uint64_t index_offset = 0;
    // The 16 slots match the range check in `set_vertex_buffer`, which keeps a recorded slot from
    // indexing past these arrays.
    std::array<std::shared_ptr<BufferState>, 16> vertex_buffers{};
    std::array<std::uint64_t, 16> vertex_offsets{};
    // Covers the index buffer as well as the vertex buffers, since both are stored in the
    // pipeline's vertex array object.
    bool vertex_dirty = false;
    // Raised when a group that writes storage is applied; the end of a render pass turns it into a
    // memory barrier.
    bool storage_written = false;
};

}  // namespace detail

namespace {

// Attaches one mip level of one layer. Giving an array, 3D or cube texture to
// `glNamedFramebufferTexture` would attach all its layers at once and make a layered framebuffer,
// so those targets name the layer, which for a cube map is the face.
void attach(GLuint fbo, GLenum point, const ViewState& v) {
    const TextureState& t = *v.texture;
    bool layered = t.target == GL_TEXTURE_2D_ARRAY || t.target == GL_TEXTURE_3D ||
                   t.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || t.target == GL_TEXTURE_CUBE_MAP;
    if (layered) {
        glNamedFramebufferTextureLayer(fbo, point, t.name, static_cast<GLint>(v.base_mip),
                                       static_cast<GLint>(v.base_layer));
    } else {
        glNamedFramebufferTexture(fbo, point, t.name, static_cast<GLint>(v.base_mip));
    }
}

// A format with stencil must go to the combined point, or its stencil part would stay unattached.
// The same point is used later to discard the attachment.
GLenum depth_point(TextureFormat f) {
    return f == TextureFormat::Depth24PlusStencil8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

GLenum gl_mode(PrimitiveTopology t) {
    switch (t) {
        case PrimitiveTopology::PointList:
            return GL_POINTS;
        case PrimitiveTopology::LineList:
            return GL_LINES;
        case PrimitiveTopology::LineStrip:
            return GL_LINE_STRIP;
        case PrimitiveTopology::TriangleList:
            return GL_TRIANGLES;
        case PrimitiveTopology::TriangleStrip:
            return GL_TRIANGLE_STRIP;
    }
    // Reached only by a value outside the enumeration; the switch covers each named topology.
    return GL_TRIANGLES;
}

// The plain Src and Dst factors are the colour ones, applied per channel; the alpha factors use
// the alpha value for all channels.
GLenum gl_blend_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::Src:
            return GL_SRC_COLOR;
        case BlendFactor::OneMinusSrc:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::Dst:
            return GL_DST_COLOR;
        case BlendFactor::OneMinusDst:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::DstAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::Constant:
            return GL_CONSTANT_COLOR;
        case BlendFactor::OneMinusConstant:
            return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

GLenum gl_blend_op(BlendOperation o) {
    switch (o) {
        case BlendOperation::Add:
            return GL_FUNC_ADD;
        case BlendOperation::Subtract:
            return GL_FUNC_SUBTRACT;
        case BlendOperation::ReverseSubtract:
            return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOperation::Min:
            return GL_MIN;
        case BlendOperation::Max:
            return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// Writes the off state as well as the on state for almost every setting, because GL keeps whatever
// the previous pipeline left behind. A setting added here needs both branches for the same reason.
void apply_render_pipeline(const RenderPipelineState& p) {
    const auto& d = p.desc;
    glUseProgram(p.program);
    glBindVertexArray(p.vao);
    if (d.primitive.cull_mode == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(d.primitive.cull_mode == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    glFrontFace(d.primitive.front_face == FrontFace::Ccw ? GL_CCW : GL_CW);
    // With the fixed index, restart happens at the largest value of the index type: 0xFFFF for
    // 16-bit and 0xFFFFFFFF for 32-bit indices.
    if (d.primitive.strip_index_format) {
        glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    } else {
        glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    }
    if (d.depth_stencil) {
        const auto& ds = *d.depth_stencil;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(gl_compare(ds.depth_compare));
        glDepthMask(ds.depth_write_enabled ? GL_TRUE : GL_FALSE);
        // A clamp without a constant or slope bias has nothing to limit, so it does not turn the
        // offset on by itself.
        if (ds.bias.constant != 0 || ds.bias.slope_scale != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // GL takes the slope factor first and the constant units second, the other way round
            // from the test above.
            glPolygonOffsetClamp(ds.bias.slope_scale, static_cast<float>(ds.bias.constant), ds.bias.clamp);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    } else {
        // GL writes no depth while the test is disabled; the mask is turned off too, which is why
        // a clear at the start of a later pass has to turn it on again.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    const auto& ms = d.multisample;
    if (ms.count > 1) {
        glEnable(GL_MULTISAMPLE);
    }
    // All bits set means every sample is kept, so the mask stage can stay off.
    if (ms.mask != 0xFFFFFFFFu) {
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, ms.mask);
    } else {
        glDisable(GL_SAMPLE_MASK);
    }
    if (ms.alpha_to_coverage_enabled) {
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    } else {
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    // A pipeline without a fragment stage has no colour targets, and the loop below then closes
    // all eight.
    std::size_t targets = d.fragment ? d.fragment->targets.size() : 0;
    // Goes through all eight draw buffers and not just the pipeline's own, so that masks and
    // blending of an earlier pipeline with more targets do not linger.
    for (std::size_t i = 0; i < 8; ++i) {
        auto idx = static_cast<GLuint>(i);
        const std::optional<ColorTargetState>* t = i < targets ? &d.fragment->targets[i] : nullptr;
        // Covers two cases: an index past the pipeline's targets, and a gap left empty among them.
        if (!t || !t->has_value()) {
            glColorMaski(idx, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDisablei(GL_BLEND, idx);
            continue;
        }
        const ColorTargetState& c = **t;
        glColorMaski(idx, (c.write_mask & ColorWrites::RED) != 0, (c.write_mask & ColorWrites::GREEN) != 0,
                     (c.write_mask & ColorWrites::BLUE) != 0, (c.write_mask & ColorWrites::ALPHA) != 0);
        if (c.blend) {
            glEnablei(GL_BLEND, idx);
            glBlendFuncSeparatei(
                idx, gl_blend_factor(c.blend->color.src_factor), gl_blend_factor(c.blend->color.dst_factor),
                gl_blend_factor(c.blend->alpha.src_factor), gl_blend_factor(c.blend->alpha.dst_factor));
            glBlendEquationSeparatei(idx, gl_blend_op(c.blend->color.operation),
                                     gl_blend_op(c.blend->alpha.operation));
        } else {
            glDisablei(GL_BLEND, idx);
        }
    }
}

// Binds the groups that changed since the last call. Both draws and dispatches come through here,
// so render and compute passes share the same binding points and the same tracking.
void apply_groups(ExecState& x) {
    for (std::uint32_t g = 0; g < MAX_GROUPS; ++g) {
        // A group that is not dirty is still bound in GL from an earlier call within this
        // submission.
        if (!x.dirty[g] || !x.groups[g]) continue;
        x.dirty[g] = false;
        const BindGroupState& group = *x.groups[g];
        // Dynamic offsets go to the dynamic entries in binding order.
        std::vector<std::uint32_t> dynamic_bindings;
        // The caller passes offsets without naming bindings, so their order has to be rebuilt. If
        // bindings 5 and 2 are dynamic and the offsets are {256, 512}, sorting gives 2, 5: binding
        // 2 gets 256 and binding 5 gets 512.
        for (const auto& b : group.bindings)
            if (b.dynamic) dynamic_bindings.push_back(b.binding);
        std::sort(dynamic_bindings.begin(), dynamic_bindings.end());
        for (const auto& b : group.bindings) {
            // The GL point comes from `point`, while the ordering of offsets uses `binding`. For
            // group 1 and point 3 the result is 16 * 1 + 3 = 19.
            GLuint point = gl_binding(g, b.point);
            std::uint64_t offset = b.offset;
            if (b.dynamic) {
                auto it = std::find(dynamic_bindings.begin(), dynamic_bindings.end(), b.binding);
                auto k = static_cast<std::size_t>(it - dynamic_bindings.begin());
                // The dynamic offset is added to the entry's own offset. A dynamic entry for which
                // no offset was passed keeps its own.
                if (k < x.offsets[g].size()) offset += x.offsets[g][k];
            }
            switch (b.kind) {
                case GlBinding::Kind::Uniform:
                    glBindBufferRange(GL_UNIFORM_BUFFER, point, b.name, static_cast<GLintptr>(offset),
                                      static_cast<GLsizeiptr>(b.size));
                    break;
                case GlBinding::Kind::Storage:
                    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, point, b.name, static_cast<GLintptr>(offset),
                                      static_cast<GLsizeiptr>(b.size));
                    break;
                case GlBinding::Kind::Texture:
                    glBindTextureUnit(point, b.name);
                    // The sampler goes to the same unit as its texture, since the shader sees the
                    // two as one combined sampler.
                    glBindSampler(point, b.sampler);
                    break;
                case GlBinding::Kind::Image:
                    glBindImageTexture(point, b.name, b.level, b.layered, b.layer, b.access, b.format);
                    break;
            }
        }
        if (group.writes_storage) x.storage_written = true;
    }
}

// Gate for all draws: refuses without a valid pass and a linked program, then brings GL up to date
// with what the setters stored. Doing it here lets callers set pipeline, groups and buffers in
// whichever order they like.
bool ready_to_draw(ExecState& x) {
    // Skips quietly, without an error of its own.
    if (!x.pass_valid || !x.pipeline || !x.pipeline->program) return false;
    apply_groups(x);
    // The vertex array object belongs to the pipeline, so a pipeline change also sets this flag:
    // the new object has not yet been given the current buffers.
    if (x.vertex_dirty) {
        x.vertex_dirty = false;
        const auto& layouts = x.pipeline->desc.vertex.buffers;
        // The stride is known only from the pipeline's layout, which is why buffers cannot be
        // bound at the time they are set. Buffers in slots beyond the layout are ignored.
        for (std::size_t slot = 0; slot < layouts.size() && slot < x.vertex_buffers.size(); ++slot) {
            if (!x.vertex_buffers[slot]) continue;
            glVertexArrayVertexBuffer(x.pipeline->vao, static_cast<GLuint>(slot),
                                      x.vertex_buffers[slot]->name,
                                      static_cast<GLintptr>(x.vertex_offsets[slot]),
                                      static_cast<GLsizei>(layouts[slot].array_stride));
        }
        // The element buffer is part of the vertex array object, so it must be set again for each
        // pipeline; 0 detaches the one from an earlier use.
        glVertexArrayElementBuffer(x.pipeline->vao, x.index_buffer ? x.index_buffer->name : 0);
    }
    return true;
}

GLenum gl_index_type(IndexFormat f) {
    return f == IndexFormat::Uint16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}
// Bytes per index, returned as 64 bits so that the multiplication in `draw_indexed` is done in 64
// bits too.
std::uint64_t index_size(IndexFormat f) {
    return f == IndexFormat::Uint16 ? 2 : 4;
}

// Records a GPU timestamp into the set. It runs during submission, so a bad index is reported then
// and not while recording.
void query_counter(QuerySetState& q, std::uint32_t index) {
    if (index >= q.names.size()) {
        q.device->error(GpuErrorKind::Validation,
                        fmt::format("timestamp index {} outside query set \"{}\"", index, q.desc.label));
        return;
    }
    glQueryCounter(q.names[index], GL_TIMESTAMP);
    // Tells `resolve_query_set` that this index holds a result; indices never written are resolved
    // as zero.
    q.written[index] = true;
}

}  // namespace

// The recording is shared: the encoder, its pass encoders and the finished command buffer all hold
// the same object, which also holds the device state.
CommandEncoder Device::create_command_encoder(const std::string& label) const {
    CommandEncoder e;
    e.rec_ = std::make_shared<Recording>();
    e.rec_->device = s_;
    e.rec_->label = label;
    return e;
}

// Splits the work in two: here the descriptor is copied into shared states and values, and the
// command pushed below builds the framebuffer and clears when it runs. The caller's descriptor
// need not live until submission.
RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& desc) {
    if (rec_->in_pass || rec_->finished)
        rec_->device->error(
            GpuErrorKind::Validation,
            fmt::format("render pass \"{}\" begun while the encoder is busy or finished", desc.label));
    rec_->in_pass = true;
    // Keeps the attachment's load, store and clear settings together with shared ownership of its
    // views.
    struct ColorTarget {
        std::shared_ptr<ViewState> view, resolve;
        RenderPassColorAttachment a;
    };
    std::vector<std::optional<ColorTarget>> colors;
    for (const auto& c : desc.color_attachments) {
        // An empty entry keeps its place, so that attachment numbers still match the shader's
        // output locations.
        if (!c || !c->view) {
            colors.emplace_back();
            continue;
        }
        colors.push_back(ColorTarget{Access::state(c->view),
                                     c->resolve_target ? Access::state(c->resolve_target) : nullptr, *c});
    }
    std::shared_ptr<ViewState> depth;
    RenderPassDepthStencilAttachment depth_a;
    if (desc.depth_stencil_attachment && desc.depth_stencil_attachment->view) {
        depth = Access::state(desc.depth_stencil_attachment->view);
        depth_a = *desc.depth_stencil_attachment;
    }
    std::shared_ptr<QuerySetState> ts;
    std::optional<std::uint32_t> ts_begin, ts_end;
    if (desc.timestamp_writes && desc.timestamp_writes->query_set) {
        ts = Access::state(desc.timestamp_writes->query_set);
        ts_begin = desc.timestamp_writes->beginning_of_pass_write_index;
        ts_end = desc.timestamp_writes->end_of_pass_write_index;
    }
    std::string label = desc.label;
    // Everything is captured by value, and the shared pointers keep views and query set alive
    // until the command buffer has run.
    rec_->commands.push_back([colors, depth, depth_a, ts, ts_begin, ts_end, label](ExecState& x) {
        x.pass_valid = true;
        // The lists and the size still hold what an earlier pass of this submission left, so they
        // are reset first.
        x.resolves.clear();
        x.discards.clear();
        x.width = 0;
        x.height = 0;
        // The first attachment sets the size of the pass and the others must match it. A 1024 by
        // 512 texture seen at mip 1 counts as 512 by 256; the lower bound of 1 handles long, thin
        // textures, where 4 >> 3 would give 0.
        auto size_of = [&](const ViewState& v) {
            Extent3d e = v.texture->desc.size;
            std::uint32_t w = std::max<std::uint32_t>(e.width >> v.base_mip, 1);
            std::uint32_t h = std::max<std::uint32_t>(e.height >> v.base_mip, 1);
            // Works as a "not yet set" test because every size measured here is at least 1 by 1.
            if (x.width == 0 && x.height == 0) {
                x.width = w;
                x.height = h;
            } else if (w != x.width || h != x.height) {
                x.device.error(GpuErrorKind::Validation,
                               fmt::format("render pass \"{}\" has attachments of different sizes", label));
                x.pass_valid = false;
            }
        };
        // A framebuffer is made for each pass and deleted in `RenderPassEncoder::end`, so nothing
        // has to track when attachments go away.
        glCreateFramebuffers(1, &x.fbo);
        label_object(GL_FRAMEBUFFER, x.fbo, label);
        std::vector<GLenum> draw_buffers;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (!colors[i]) {
                // Keeps the draw buffer list in step with the attachment index. With colours {A,
                // none, B} the list is attachment 0, none, attachment 2, and shader output 2 still
                // reaches B.
                draw_buffers.push_back(GL_NONE);
                continue;
            }
            GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            attach(x.fbo, point, *colors[i]->view);
            size_of(*colors[i]->view);
            draw_buffers.push_back(point);
            if (colors[i]->resolve) x.resolves.push_back({point, colors[i]->resolve});
            if (colors[i]->a.store == StoreOp::Discard) x.discards.push_back(point);
        }
        if (depth) {
            attach(x.fbo, depth_point(depth->format), *depth);
            size_of(*depth);
            if (depth_a.depth_store == StoreOp::Discard) x.discards.push_back(depth_point(depth->format));
        }
        // A depth-only pass arrives here with an empty list, which leaves the framebuffer without
        // colour outputs.
        glNamedFramebufferDrawBuffers(x.fbo, static_cast<GLsizei>(draw_buffers.size()), draw_buffers.data());
        GLenum status = glCheckNamedFramebufferStatus(x.fbo, GL_DRAW_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            x.device.error(
                GpuErrorKind::Validation,
                fmt::format("render pass \"{}\": its attachments do not form a complete framebuffer "
                            "(status 0x{:04X})",
                            label, static_cast<unsigned>(status)));
            x.pass_valid = false;
        }
        // Taken before the clears, so the measured span includes them. The end timestamp is
        // likewise taken after resolves and discards.
        if (ts && ts_begin) query_counter(*ts, *ts_begin);
        x.end_query = ts_end ? ts : nullptr;
        x.end_query_index = ts_end.value_or(0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, x.fbo);
        // The end query is already stored by now, so even a refused pass writes both timestamps,
        // and its `end` still deletes the framebuffer.
        if (!x.pass_valid) return;
        // Clears ignore the scissor and the masks of whatever pipeline ran before.
        glDisable(GL_SCISSOR_TEST);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (!colors[i] || colors[i]->a.load != LoadOp::Clear) continue;
            auto idx = static_cast<GLint>(i);
            // A buffer clear obeys the colour mask, and a previous pipeline may have closed this
            // target. The next pipeline set in the pass writes its own masks again.
            glColorMaski(static_cast<GLuint>(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const auto& c = colors[i]->a.clear_value;
            // An integer target has to be cleared through the unsigned call; the float version
            // does not apply to it. The clear value is converted, so 7.0 becomes 7.
            if (colors[i]->view->format == TextureFormat::R32Uint) {
                const GLuint v[4] = {static_cast<GLuint>(c.r), static_cast<GLuint>(c.g),
                                     static_cast<GLuint>(c.b), static_cast<GLuint>(c.a)};
                glClearNamedFramebufferuiv(x.fbo, GL_COLOR, idx, v);
            } else {
                const GLfloat v[4] = {static_cast<float>(c.r), static_cast<float>(c.g),
                                      static_cast<float>(c.b), static_cast<float>(c.a)};
                glClearNamedFramebufferfv(x.fbo, GL_COLOR, idx, v);
            }
        }
        if (depth && depth_a.depth_load == LoadOp::Clear) {
            // The depth mask applies to clears as well. Without this, a pass that follows a
            // pipeline with depth writes off would start with old depth values.
            glDepthMask(GL_TRUE);
            if (depth->format == TextureFormat::Depth24PlusStencil8) {
                // Depth and stencil are cleared in one call, with stencil set to 0.
                glClearNamedFramebufferfi(x.fbo, GL_DEPTH_STENCIL, 0, depth_a.depth_clear_value, 0);
            } else {
                glClearNamedFramebufferfv(x.fbo, GL_DEPTH, 0, &depth_a.depth_clear_value);
            }
        }
        // The scissor test stays on for the rest of the pass. Viewport and rectangle start out
        // covering the whole target, so a pass that sets neither draws everywhere, and values from
        // an earlier pass do not carry over.
        glEnable(GL_SCISSOR_TEST);
        glViewportIndexedf(0, 0.0f, 0.0f, static_cast<float>(x.width), static_cast<float>(x.height));
        glDepthRangeIndexed(0, 0.0, 1.0);
        glScissor(0, 0, static_cast<GLsizei>(x.width), static_cast<GLsizei>(x.height));
        // Each pass has to set its own pipeline. The clears above changed masks the old pipeline
        // had set, so drawing on with it would use the wrong state.
        x.pipeline = nullptr;
    });
    return RenderPassEncoder(rec_);
}

// Applies the fixed state at once but leaves buffers and groups to the next draw. Setting the same
// pipeline again is allowed and simply repeats the work.
void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) {
    auto p = Access::state(pipeline);
    rec_->commands.push_back([p](ExecState& x) {
        x.pipeline = p;
        x.vertex_dirty = true;
        if (p && p->program) apply_render_pipeline(*p);
    });
}

// The range is checked while recording, so a bad index records nothing and the command can index
// the arrays directly.
void RenderPassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group,
                                       std::span<const std::uint32_t> dynamic_offsets) {
    if (index >= MAX_GROUPS) {
        rec_->device->error(GpuErrorKind::Validation,
                            fmt::format("bind group index {} is out of range", index));
        return;
    }
    auto g = Access::state(group);
    // The span may point at memory that is gone by submission, so the offsets are copied.
    std::vector<std::uint32_t> offsets(dynamic_offsets.begin(), dynamic_offsets.end());
    rec_->commands.push_back([index, g, offsets](ExecState& x) {
        x.groups[index] = g;
        x.offsets[index] = offsets;
        x.dirty[index] = true;
    });
}

// Nothing is bound yet: the stride this needs comes from the pipeline, which may be set after the
// buffer.
void RenderPassEncoder::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
    if (slot >= 16) {
        rec_->device->error(GpuErrorKind::Validation,
                            fmt::format("vertex buffer slot {} is out of range", slot));
        return;
    }
    auto b = Access::state(buffer);
    rec_->commands.push_back([slot, b, offset](ExecState& x) {
        x.vertex_buffers[slot] = b;
        x.vertex_offsets[slot] = offset;
        x.vertex_dirty = true;
    });
}

void RenderPassEncoder::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
    auto b = Access::state(buffer);
    rec_->commands.push_back([b, format, offset](ExecState& x) {
        x.index_buffer = b;
        x.index_format = format;
        x.index_offset = offset;
        // The index buffer shares the vertex flag because it is attached to the vertex array
        // object in the same step.
        x.vertex_dirty = true;
    });
}

// Takes effect directly in GL when the command runs and lasts until it is set again or the next
// render pass resets it to the full target.
void RenderPassEncoder::set_viewport(float x0, float y0, float w, float h, float min_depth, float max_depth) {
    rec_->commands.push_back([=](ExecState&) {
        glViewportIndexedf(0, x0, y0, w, h);
        glDepthRangeIndexed(0, min_depth, max_depth);
    });
}

void RenderPassEncoder::set_scissor_rect(std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                                         std::uint32_t h) {
    rec_->commands.push_back([=](ExecState&) {
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(w),
                  static_cast<GLsizei>(h));
    });
}

void RenderPassEncoder::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                             std::uint32_t first_vertex, std::uint32_t first_instance) {
    // The copy capture holds only the draw's numbers and nothing of the pass encoder, which may be
    // gone when the command runs.
    rec_->commands.push_back([=](ExecState& x) {
        // Readiness is checked first, so even a draw with a zero count binds pending groups and
        // buffers; only the draw call itself is left out.
        if (!ready_to_draw(x) || vertex_count == 0 || instance_count == 0) return;
        glDrawArraysInstancedBaseInstance(
            gl_mode(x.pipeline->desc.primitive.topology), static_cast<GLint>(first_vertex),
            static_cast<GLsizei>(vertex_count), static_cast<GLsizei>(instance_count), first_instance);
    });
}

void RenderPassEncoder::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                                     std::uint32_t first_index, std::int32_t base_vertex,
                                     std::uint32_t first_instance) {
    rec_->commands.push_back([=](ExecState& x) {
        if (!ready_to_draw(x) || index_count == 0 || instance_count == 0) return;
        if (!x.index_buffer) {
            x.device.error(GpuErrorKind::Validation, "an indexed draw has no index buffer");
            return;
        }
        // GL wants a byte position in the index buffer. With 16-bit indices bound at offset 100
        // and a first index of 6, that is 100 + 6 * 2 = 112.
        auto offset = static_cast<std::uintptr_t>(x.index_offset + first_index * index_size(x.index_format));
        glDrawElementsInstancedBaseVertexBaseInstance(
            gl_mode(x.pipeline->desc.primitive.topology), static_cast<GLsizei>(index_count),
            gl_index_type(x.index_format), reinterpret_cast<const void*>(offset),
            static_cast<GLsizei>(instance_count), base_vertex, first_instance);
    });
}

namespace {
// Indirect indexed draws read first_index from the buffer and cannot add a byte offset.
bool indirect_index_ready(ExecState& x) {
    if (!x.index_buffer) {
        x.device.error(GpuErrorKind::Validation, "an indexed draw has no index buffer");
        return false;
    }
    if (x.index_offset != 0) {
        x.device.error(GpuErrorKind::Validation,
                       "indirect indexed draws need an index buffer bound at offset 0");
        return false;
    }
    return true;
}
}  // namespace

void RenderPassEncoder::draw_indirect(const Buffer& buffer, std::uint64_t offset) {
    auto b = Access::state(buffer);
    rec_->commands.push_back([b, offset](ExecState& x) {
        if (!ready_to_draw(x)) return;
        // With a buffer bound here, the pointer argument of the draw is read as a byte offset into
        // it. The binding is cleared afterwards so that it does not outlive the command.
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, b->name);
        glDrawArraysIndirect(gl_mode(x.pipeline->desc.primitive.topology),
                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)));
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    });
}

void RenderPassEncoder::draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset) {
    // A single draw is a multi-draw with a count of 1, so both share the same checks.
    multi_draw_indexed_indirect(buffer, offset, 1);
}

void RenderPassEncoder::multi_draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset,
                                                    std::uint32_t count) {
    auto b = Access::state(buffer);
    rec_->commands.push_back([b, offset, count](ExecState& x) {
        if (!ready_to_draw(x) || !indirect_index_ready(x) || count == 0) return;
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, b->name);
        // The last argument is the distance between commands: five 32-bit fields (index count,
        // instance count, first index, base vertex, base instance) make 20 bytes, tightly packed.
        glMultiDrawElementsIndirect(gl_mode(x.pipeline->desc.primitive.topology),
                                    gl_index_type(x.index_format),
                                    reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)),
                                    static_cast<GLsizei>(count), 20);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    });
}

void RenderPassEncoder::multi_draw_indexed_indirect_count(const Buffer& buffer, std::uint64_t offset,
                                                          const Buffer& count_buffer,
                                                          std::uint64_t count_offset,
                                                          std::uint32_t max_count) {
    // Checked while recording, so on a device without the feature no command is added and the GL
    // function is never reached.
    if (!rec_->device->features.contains(Feature::MultiDrawIndirectCount)) {
        rec_->device->error(GpuErrorKind::Validation,
                            "multi-draw-indirect-count was not enabled on the device");
        return;
    }
    auto b = Access::state(buffer);
    auto c = Access::state(count_buffer);
    rec_->commands.push_back([b, c, offset, count_offset, max_count](ExecState& x) {
        if (!ready_to_draw(x) || !indirect_index_ready(x) || max_count == 0) return;
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, b->name);
        glBindBuffer(GL_PARAMETER_BUFFER_ARB, c->name);
        // The number of draws is read by GL from the count buffer at `count_offset`, and
        // `max_count` is the upper limit: a stored 50 with a limit of 32 gives 32 draws.
        glMultiDrawElementsIndirectCountARB(
            gl_mode(x.pipeline->desc.primitive.topology), gl_index_type(x.index_format),
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)),
            static_cast<GLintptr>(count_offset), static_cast<GLsizei>(max_count), 20);
        glBindBuffer(GL_PARAMETER_BUFFER_ARB, 0);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    });
}

// Records the closing half of the pass and frees the encoder for the next one. Order matters
// inside the command: resolves read the attachments, so they come before the discards that make
// their contents undefined, and the framebuffer is deleted last.
void RenderPassEncoder::end() {
    // A second call returns before recording, so the closing command is added only once per pass.
    if (ended_) {
        rec_->device->error(GpuErrorKind::Validation, "a render pass was ended twice");
        return;
    }
    ended_ = true;
    rec_->in_pass = false;
    rec_->commands.push_back([](ExecState& x) {
        // The blits below obey the scissor test, so a small rectangle left by the pass would cut
        // the resolved image.
        glDisable(GL_SCISSOR_TEST);
        if (x.pass_valid) {
            for (const auto& r : x.resolves) {
                GLuint target = 0;
                glCreateFramebuffers(1, &target);
                // The resolve target gets a framebuffer of its own for the blit, removed again
                // right after. Source and destination rectangles are the same size, as a
                // multisample resolve requires.
                attach(target, GL_COLOR_ATTACHMENT0, *r.target);
                glNamedFramebufferDrawBuffer(target, GL_COLOR_ATTACHMENT0);
                // A blit reads only from the selected read buffer, so each resolve has to pick its
                // own attachment first.
                glNamedFramebufferReadBuffer(x.fbo, r.attachment);
                glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glBlitNamedFramebuffer(x.fbo, target, 0, 0, static_cast<GLint>(x.width),
                                       static_cast<GLint>(x.height), 0, 0, static_cast<GLint>(x.width),
                                       static_cast<GLint>(x.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glDeleteFramebuffers(1, &target);
            }
            // Tells the driver that these contents are no longer needed. Skipped for a refused
            // pass, whose framebuffer may be incomplete.
            if (!x.discards.empty())
                glInvalidateNamedFramebufferData(x.fbo, static_cast<GLsizei>(x.discards.size()),
                                                 x.discards.data());
        }
        if (x.end_query) query_counter(*x.end_query, x.end_query_index);
        x.end_query = nullptr;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &x.fbo);
        x.fbo = 0;
        x.pipeline = nullptr;
        x.pass_valid = false;
        // Shader writes to storage buffers and images are not ordered against later reads without
        // a barrier. Passes whose groups write nothing are spared its cost.
        if (x.storage_written) {
            glMemoryBarrier(GL_ALL_BARRIER_BITS);
            x.storage_written = false;
        }
    });
}

// Needs no framebuffer: the command only takes the first timestamp, notes the last one and drops
// the pipeline of an earlier compute pass, so each pass must set its own.
ComputePassEncoder CommandEncoder::begin_compute_pass(const ComputePassDescriptor& desc) {
    if (rec_->in_pass || rec_->finished)
        rec_->device->error(
            GpuErrorKind::Validation,
            fmt::format("compute pass \"{}\" begun while the encoder is busy or finished", desc.label));
    rec_->in_pass = true;
    std::shared_ptr<QuerySetState> ts;
    std::optional<std::uint32_t> ts_begin, ts_end;
    if (desc.timestamp_writes && desc.timestamp_writes->query_set) {
        ts = Access::state(desc.timestamp_writes->query_set);
        ts_begin = desc.timestamp_writes->beginning_of_pass_write_index;
        ts_end = desc.timestamp_writes->end_of_pass_write_index;
    }
    rec_->commands.push_back([ts, ts_begin, ts_end](ExecState& x) {
        if (ts && ts_begin) query_counter(*ts, *ts_begin);
        x.end_query = ts_end ? ts : nullptr;
        x.end_query_index = ts_end.value_or(0);
        x.compute = nullptr;
    });
    return ComputePassEncoder(rec_);
}

void ComputePassEncoder::set_pipeline(const ComputePipeline& pipeline) {
    auto p = Access::state(pipeline);
    rec_->commands.push_back([p](ExecState& x) {
        x.compute = p;
        // A later render pass is not disturbed by this, since it must set its own pipeline, which
        // selects its program again.
        if (p && p->program) glUseProgram(p->program);
    });
}

void ComputePassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group,
                                        std::span<const std::uint32_t> dynamic_offsets) {
    if (index >= MAX_GROUPS) {
        rec_->device->error(GpuErrorKind::Validation,
                            fmt::format("bind group index {} is out of range", index));
        return;
    }
    auto g = Access::state(group);
    std::vector<std::uint32_t> offsets(dynamic_offsets.begin(), dynamic_offsets.end());
    // Uses the same slots as render passes, so a group set here replaces the one a render pass set
    // at the same index.
    rec_->commands.push_back([index, g, offsets](ExecState& x) {
        x.groups[index] = g;
        x.offsets[index] = offsets;
        x.dirty[index] = true;
    });
}

void ComputePassEncoder::dispatch_workgroups(std::uint32_t gx, std::uint32_t gy, std::uint32_t gz) {
    rec_->commands.push_back([=](ExecState& x) {
        // A dispatch with no program or with an empty dimension does nothing; unlike the draws, it
        // returns before any group is bound.
        if (!x.compute || !x.compute->program || gx == 0 || gy == 0 || gz == 0) return;
        apply_groups(x);
        glDispatchCompute(gx, gy, gz);
        // Later passes and copies see what the shader wrote.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    });
}

void ComputePassEncoder::end() {
    if (ended_) {
        rec_->device->error(GpuErrorKind::Validation, "a compute pass was ended twice");
        return;
    }
    ended_ = true;
    rec_->in_pass = false;
    rec_->commands.push_back([](ExecState& x) {
        if (x.end_query) query_counter(*x.end_query, x.end_query_index);
        x.end_query = nullptr;
        x.compute = nullptr;
    });
}

// Both ranges are checked while recording, against the sizes the buffers have then; a refused copy
// adds no command.
void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset,
                                           const Buffer& destination, std::uint64_t destination_offset,
                                           std::uint64_t size) {
    auto s = Access::state(source);
    auto d = Access::state(destination);
    if (source_offset + size > s->size || destination_offset + size > d->size) {
        rec_->device->error(GpuErrorKind::Validation,
                            fmt::format("a copy of {} bytes from \"{}\" to \"{}\" runs past a buffer's end",
                                        size, s->label, d->label));
        return;
    }
    rec_->commands.push_back([s, d, source_offset, destination_offset, size](ExecState&) {
        if (size)
            glCopyNamedBufferSubData(s->name, d->name, static_cast<GLintptr>(source_offset),
                                     static_cast<GLintptr>(destination_offset),
                                     static_cast<GLsizeiptr>(size));
    });
}

namespace {

// Row length and image height are counted in texels and rows, as GL's pixel store settings want
// them, while `bytes` is the room the copy needs in the buffer, counted from the layout's offset.
struct CopyShape {
    GLint row_length = 0;
    GLint image_height = 0;
    std::uint64_t bytes = 0;
};

// Shared by texture reads and writes so that both apply the same layout rules. An empty result
// means the error has been reported and the caller only has to return.
std::optional<CopyShape> copy_shape(DeviceState& d, TextureFormat format, const TexelCopyBufferLayout& layout,
                                    Extent3d size) {
    std::uint32_t bpp = bytes_per_texel(format);
    if (bpp == 0) {
        d.error(GpuErrorKind::Validation,
                fmt::format("the format {} cannot be copied", texture_format_name(format)));
        return std::nullopt;
    }
    // Without a given row size, rows are taken as tightly packed.
    std::uint32_t row = layout.bytes_per_row.value_or(size.width * bpp);
    // GL is told the row length in texels, so it must be a whole number of them. With 4 bytes per
    // texel and a width of 100, 402 fails the first test, 256 is shorter than the 400 needed, and
    // 512 passes with a row length of 128.
    if (row % bpp != 0 || row < size.width * bpp) {
        d.error(GpuErrorKind::Validation,
                fmt::format("bytes per row {} do not fit rows of {} texels", row, size.width));
        return std::nullopt;
    }
    std::uint32_t rows = layout.rows_per_image.value_or(size.height);
    CopyShape c;
    c.row_length = static_cast<GLint>(row / bpp);
    c.image_height = static_cast<GLint>(rows);
    // The last row counts only its texels, not its padding, and the last layer stops at its last
    // row. For 100 by 50 texels of 4 bytes, 2 layers, 512 bytes per row and 64 rows per image: 512
    // * 64 * 1 + 512 * 49 + 400 = 58256.
    c.bytes = std::uint64_t{row} * rows * (size.depth_or_array_layers - 1) +
              std::uint64_t{row} * (size.height - 1) + std::uint64_t{size.width} * bpp;
    return c;
}

// Picks the upload call by the texture's target. Everything that is neither 1D nor 2D goes through
// the 3D call, where `z` is the first layer, slice or face and the depth is their number.
void texture_sub_image(const TextureState& t, const TexelCopyTextureInfo& dst, Extent3d size,
                       const void* pixels) {
    GlFormat f = gl_format(t.desc.format);
    auto level = static_cast<GLint>(dst.mip_level);
    if (t.target == GL_TEXTURE_2D) {
        glTextureSubImage2D(t.name, level, static_cast<GLint>(dst.x), static_cast<GLint>(dst.y),
                            static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), f.format,
                            f.type, pixels);
    } else if (t.target == GL_TEXTURE_1D) {
        glTextureSubImage1D(t.name, level, static_cast<GLint>(dst.x), static_cast<GLsizei>(size.width),
                            f.format, f.type, pixels);
    } else {
        glTextureSubImage3D(t.name, level, static_cast<GLint>(dst.x), static_cast<GLint>(dst.y),
                            static_cast<GLint>(dst.z), static_cast<GLsizei>(size.width),
                            static_cast<GLsizei>(size.height),
                            static_cast<GLsizei>(size.depth_or_array_layers), f.format, f.type, pixels);
    }
}

}  // namespace

// Checks happen while recording, the read when the command runs, so the buffer receives what the
// texture holds at that point of the submission.
void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                            const TexelCopyBufferInfo& destination, Extent3d size) {
    auto t = Access::state(source.texture);
    auto b = Access::state(destination.buffer);
    DeviceState& d = *rec_->device;
    if (t->desc.sample_count > 1) {
        d.error(GpuErrorKind::Validation,
                fmt::format("the multisampled texture \"{}\" cannot be copied", t->desc.label));
        return;
    }
    auto shape = copy_shape(d, t->desc.format, destination.layout, size);
    if (!shape) return;
    if (destination.layout.offset + shape->bytes > b->size) {
        d.error(GpuErrorKind::Validation,
                fmt::format("copying \"{}\" needs {} bytes past offset {} of \"{}\", which holds {}",
                            t->desc.label, shape->bytes, destination.layout.offset, b->label, b->size));
        return;
    }
    std::uint64_t offset = destination.layout.offset;
    TexelCopyTextureInfo src = source;
    CopyShape cs = *shape;
    rec_->commands.push_back([t, b, src, size, cs, offset](ExecState&) {
        GlFormat f = gl_format(t->desc.format);
        // With a pack buffer bound, the destination pointer of the read is a byte offset into that
        // buffer, and the copy stays on the GL side.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b->name);
        glPixelStorei(GL_PACK_ROW_LENGTH, cs.row_length);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, cs.image_height);
        glGetTextureSubImage(t->name, static_cast<GLint>(src.mip_level), static_cast<GLint>(src.x),
                             static_cast<GLint>(src.y), static_cast<GLint>(src.z),
                             static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                             static_cast<GLsizei>(size.depth_or_array_layers), f.format, f.type,
                             static_cast<GLsizei>(b->size - offset),
                             reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset)));
        // Pixel store settings are global to the context, so they go back to their defaults, where
        // rows and images are tightly packed.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    });
}

// Writes 8 bytes per query, so query `first + i` lands at `destination_offset + 8 * i`.
void CommandEncoder::resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count,
                                       const Buffer& destination, std::uint64_t destination_offset) {
    auto q = Access::state(set);
    auto b = Access::state(destination);
    if (first + count > q->names.size() || destination_offset + 8ull * count > b->size) {
        rec_->device->error(GpuErrorKind::Validation, "a query resolve lies outside its query set or buffer");
        return;
    }
    rec_->commands.push_back([q, b, first, count, destination_offset](ExecState&) {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto at = static_cast<GLintptr>(destination_offset + 8ull * i);
            // Looked up when the command runs, so timestamps of passes recorded earlier in the
            // same command buffer are already marked.
            if (q->written[first + i]) {
                glGetQueryBufferObjectui64v(q->names[first + i], b->name, GL_QUERY_RESULT, at);
            } else {
                // An index that no pass has written has no result to fetch; zero gives the reader
                // a defined value.
                const std::uint64_t zero = 0;
                glNamedBufferSubData(b->name, at, 8, &zero);
            }
        }
        glMemoryBarrier(GL_QUERY_BUFFER_BARRIER_BIT);
    });
}

// Hands the same recording to the command buffer instead of copying it, and marks it finished,
// which `begin_render_pass`, `begin_compute_pass` and `submit` look at.
CommandBuffer CommandEncoder::finish() {
    if (rec_->in_pass) rec_->device->error(GpuErrorKind::Validation, "an encoder was finished inside a pass");
    rec_->finished = true;
    CommandBuffer b;
    b.rec_ = rec_;
    return b;
}

// Runs the recorded commands in order on the calling thread and returns the new submission count.
// An empty command buffer runs nothing and returns the current count unchanged.
std::uint64_t Queue::submit(CommandBuffer buffer) const {
    DeviceState& d = use(s_);
    if (!buffer.rec_) return d.submissions;
    if (!buffer.rec_->finished)
        d.error(GpuErrorKind::Validation, "a command buffer was submitted before it was finished");
    ExecState x(d);
    x.dirty.fill(false);
    for (auto& c : buffer.rec_->commands) c(x);
    // Drops the captured states, so resources held only by the recording can go now. The recording
    // is shared, so submitting a copy of the same command buffer again finds no commands, though
    // it still counts as a submission.
    buffer.rec_->commands.clear();
    // Leaves no pipeline program or vertex array bound, so that GL work done after the submission
    // cannot alter a pipeline's vertex array by accident.
    glUseProgram(0);
    glBindVertexArray(d.empty_vao);
    return ++d.submissions;
}

// Issued to GL at the call, not recorded. A write made after recording a draw but before
// submitting it is therefore seen by that draw, and of two writes to one range before a submit,
// only the later one is seen.
void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) const {
    DeviceState& d = use(s_);
    const auto& b = Access::state(buffer);
    if (offset + data.size() > b->size) {
        d.error(GpuErrorKind::Validation,
                fmt::format("a write of {} bytes at {} runs past the end of \"{}\" ({} bytes)", data.size(),
                            offset, b->label, b->size));
        return;
    }
    // An empty span at a valid offset is accepted and does nothing.
    if (!data.empty())
        glNamedBufferSubData(b->name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                             data.data());
}

// Like `write_buffer`, this goes to GL at the call, ahead of recorded work that is submitted
// later.
void Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                          const TexelCopyBufferLayout& layout, Extent3d size) const {
    DeviceState& d = use(s_);
    const auto& t = Access::state(destination.texture);
    auto shape = copy_shape(d, t->desc.format, layout, size);
    if (!shape) return;
    // `data` must cover the layout's offset plus the copy itself; padding after the very last row
    // may be missing.
    if (layout.offset + shape->bytes > data.size()) {
        d.error(GpuErrorKind::Validation,
                fmt::format("a texture write to \"{}\" has {} bytes, the copy needs {}", t->desc.label,
                            data.size(), layout.offset + shape->bytes));
        return;
    }
    // With an unpack buffer bound, GL would take the data pointer as an offset into it; unbinding
    // makes it read from the caller's memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, shape->row_length);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, shape->image_height);
    texture_sub_image(*t, destination, size, data.data() + layout.offset);
    // Back to the defaults, so that other uploads in this context are not read with this copy's
    // row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
}

}  // namespace platform_gpu
