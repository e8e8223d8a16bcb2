/*
 * Checks the compositor by drawing tiny pictures on a headless GPU and reading the pixels back.
 * Most tests clear a target to a known colour with draw_frame(), run a chain of small materials
 * and compare the first pixel, since the result is the same all over. The fixture owns the
 * registry and an inverting material; tests add their own materials to it. The last test has a
 * picture that varies by position and compares it with a stored image.
 */
#include "engine/gpu/compositor.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/image.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_gpu {
namespace {

using engine_test_support::HeadlessTest;

namespace gpu = platform_gpu;
using Px = std::array<std::uint8_t, 4>;

// Keeps alpha and undoes itself when run twice, so the colour tells whether the number of passes
// was odd or even.
constexpr const char* INVERT = R"(
layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;
void fs() { vec4 c = texture(src_tex, uv); out_color = vec4(1.0 - c.rgb, c.a); }
)";

// Writes its uniform block as the colour: shows exactly which bytes reached the buffer.
constexpr const char* SHOW_ONE = R"(
layout(std140, binding = 16) uniform Params { vec4 a; };
layout(location = 0) out vec4 out_color;
void fs() { out_color = a; }
)";
// Adds its two vectors, so the result depends on both halves of a 32-byte block.
constexpr const char* SHOW_TWO = R"(
layout(std140, binding = 16) uniform Params { vec4 a; vec4 b; };
layout(location = 0) out vec4 out_color;
void fs() { out_color = a + b; }
)";
// Does not read the input picture, so its colour can come only from the auxiliary target.
constexpr const char* SHOW_AUX = R"(
layout(binding = 32) uniform sampler2D aux_tex;
layout(location = 0) out vec4 out_color;
void fs() { out_color = texture(aux_tex, uv); }
)";

// Copies the floats in memory order, four bytes each: three values give 12 bytes, which is how a
// test makes a block shorter than its material's.
std::vector<std::uint8_t> float_bytes(std::initializer_list<float> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// The EXPECT records a failed read without leaving the function, as an ASSERT cannot be used in
// one that returns a value. The caller then gets a zero pixel instead of reading past the data.
Px first_pixel(const engine_core::Result<std::vector<std::uint8_t>>& bytes) {
    EXPECT_TRUE(bytes);
    if (!bytes || bytes->size() < 4) return {};
    return {(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

class CompositorTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so without this
        // check the registry would be built on a context that may not be there.
        if (HasFatalFailure()) return;
        registry_.emplace(MaterialRegistry(ctx()));
        invert_ = registry_->register_(ctx(), "invert", INVERT, 0, false);
    }
    void TearDown() override {
        // The registry holds GPU objects made from the context, so it goes before the base class
        // tears down.
        registry_.reset();
        HeadlessTest::TearDown();
    }
    // The owner's part of a frame: current = 0 and a picture in the first target.
    void draw_frame(Compositor& c, std::array<double, 4> rgba) {
        // Puts the compositor back to target 0, so one compositor can serve several cases whatever
        // the last run left. The clear is submitted by itself, ahead of the run that samples it.
        c.current = 0;
        gpu::CommandEncoder e = ctx().device().create_command_encoder();
        c.targets[0].begin_clear_pass(e, rgba);
        ctx().queue().submit(e.finish());
    }

    // Optional because the registry can be made only once SetUp() has a context.
    std::optional<MaterialRegistry> registry_;
    MaterialId invert_ = 0;
};

TEST_F(CompositorTest, PassesPingPongBetweenTheTwoTargets) {
    Compositor c = Compositor(ctx(), 4, 4);
    struct Case {
        int passes;
        std::size_t current;
        Px pixel;
    };
    // Red turns to cyan after one pass, in target 1, and back to red after two, in target 0. No
    // passes leave both the picture and `current` untouched.
    for (Case k :
         {Case{0, 0, {255, 0, 0, 255}}, Case{1, 1, {0, 255, 255, 255}}, Case{2, 0, {255, 0, 0, 255}}}) {
        draw_frame(c, {1, 0, 0, 1});
        PassChain chain;
        for (int i = 0; i < k.passes; ++i) chain.add_fullscreen_pass(invert_, {});
        c.run(ctx(), *registry_, chain);
        EXPECT_EQ(c.current, k.current) << k.passes;
        EXPECT_EQ(first_pixel(c.read_final(ctx())), k.pixel) << k.passes;
        // Reads the expected target directly, so read_final() is also shown to follow `current`.
        EXPECT_EQ(first_pixel(c.targets[k.current].read_rgba8(ctx())), k.pixel) << k.passes;
    }
}

TEST_F(CompositorTest, UniformsArePaddedToSixteenAndCutToTheMaterialsSize) {
    MaterialId one = registry_->register_(ctx(), "one", SHOW_ONE, 12, false);
    MaterialId two = registry_->register_(ctx(), "two", SHOW_TWO, 32, false);
    EXPECT_EQ(registry_->materials()[one].uniform_size, 16u);
    EXPECT_EQ(registry_->materials()[two].uniform_size, 32u);
    EXPECT_EQ(registry_->materials()[invert_].uniform_size, 0u);
    // For 17 the sum is 32, which gives 32; for 0 it is 15, which the integer division turns into
    // 0.
    for (auto [asked, stored] : {std::pair{1, 16}, {16, 16}, {17, 32}, {0, 0}})
        EXPECT_EQ(padded_uniform_size(asked), static_cast<std::uint64_t>(stored));

    Compositor c = Compositor(ctx(), 2, 2);
    // 12 bytes: the fourth float reads as zero.
    draw_frame(c, {0, 0, 0, 0});
    PassChain pad;
    pad.add_fullscreen_pass(one, float_bytes({1.0f, 0.5f, 0.25f}));
    c.run(ctx(), *registry_, pad);
    // 0.5 * 255 is 127.5, stored as 128, and 0.25 * 255 is 63.75, stored as 64. The zero alpha
    // comes from the padding.
    EXPECT_EQ(first_pixel(c.read_final(ctx())), (Px{255, 128, 64, 0}));
    // 40 bytes for 32: the last two floats never reach the buffer (no overlong write either).
    draw_frame(c, {0, 0, 0, 0});
    PassChain cut;
    // The first eight floats are two vectors of (0.5, 0, 0, 0.5), which add up to opaque red.
    cut.add_fullscreen_pass(two, float_bytes({0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 9.0f, 9.0f}));
    c.run(ctx(), *registry_, cut);
    EXPECT_EQ(first_pixel(c.read_final(ctx())), (Px{255, 0, 0, 255}));
}

TEST_F(CompositorTest, UniformSlotsFollowPassesWithUniformsAndAreReused) {
    MaterialId one = registry_->register_(ctx(), "one", SHOW_ONE, 16, false);
    MaterialId two = registry_->register_(ctx(), "two", SHOW_TWO, 32, false);
    Compositor c = Compositor(ctx(), 2, 2);
    PassChain chain;
    chain.add_fullscreen_pass(one, float_bytes({0, 0, 0, 1}))
        .add_fullscreen_pass(invert_, float_bytes({7, 7, 7, 7}))  // no uniforms: bytes ignored, no slot
        .add_fullscreen_pass(two, float_bytes({0, 0, 0, 0, 0, 1, 0, 1}));
    c.run(ctx(), *registry_, chain);
    // Three passes but two slots, as the inverting pass in the middle takes none.
    ASSERT_EQ(c.uniform_slots().size(), 2u);
    EXPECT_EQ(c.uniform_slots()[0].size, 16u);
    EXPECT_EQ(c.uniform_slots()[1].size, 32u);
    // Handles kept from the first run, to tell a reused buffer from a new one of the same size.
    gpu::Buffer first = c.uniform_slots()[0].buffer, second = c.uniform_slots()[1].buffer;
    // The last material ignores its input, so green is the sum of its own two vectors: (0, 0, 0,
    // 0) + (0, 1, 0, 1).
    EXPECT_EQ(first_pixel(c.read_final(ctx())), (Px{0, 255, 0, 255}));
    c.run(ctx(), *registry_, chain);
    EXPECT_TRUE(c.uniform_slots()[0].buffer == first);
    EXPECT_TRUE(c.uniform_slots()[1].buffer == second);
    // A slot whose size no longer fits is replaced.
    PassChain swapped;
    // The order of sizes is now 32, 16 against slots of 16, 32, so neither fits. Empty uniforms
    // are allowed and become all zeros.
    swapped.add_fullscreen_pass(two, {}).add_fullscreen_pass(one, {});
    c.run(ctx(), *registry_, swapped);
    EXPECT_EQ(c.uniform_slots()[0].size, 32u);
    EXPECT_EQ(c.uniform_slots()[1].size, 16u);
}

TEST_F(CompositorTest, AuxMaterialWithoutUniformsLeavesGroupOneEmptyAndSamplesTheAuxTarget) {
    MaterialId aux = registry_->register_(ctx(), "aux", SHOW_AUX, 0, true);
    const Material& m = registry_->materials()[aux];
    ASSERT_EQ(m.layout.group_count(), 3u);
    // Group 1 is there as a place but holds no layout, which keeps the auxiliary layout at 2.
    EXPECT_FALSE(m.layout.group(1));
    EXPECT_TRUE(m.layout.group(2) == registry_->sample_layout());

    // The lender's picture is blue and the input red, so a blue result proves that group 2 was
    // sampled. The lender is a separate compositor, so its target is never the one being drawn to.
    Compositor lender = Compositor(ctx(), 2, 2);
    draw_frame(lender, {0, 0, 1, 1});
    Compositor c = Compositor(ctx(), 2, 2);
    draw_frame(c, {1, 0, 0, 1});
    PassChain chain;
    chain.add_fullscreen_pass_with_aux(aux, {}, lender.targets[lender.current]);
    c.run(ctx(), *registry_, chain);
    EXPECT_EQ(first_pixel(c.read_final(ctx())), (Px{0, 0, 255, 255}));
}

TEST_F(CompositorTest, UnregisteredMaterialIdIsAFaultBeforeAnythingIsSubmitted) {
    // This style starts the test program anew for the dying child instead of only forking, which
    // matters when the process may already have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Compositor c = Compositor(ctx(), 2, 2);
    PassChain chain;
    // invert_ is the first material registered, so its id is 0 and the bad one is 5. The valid
    // pass in front shows that the check looks beyond the first entry.
    chain.add_fullscreen_pass(invert_, {}).add_fullscreen_pass(invert_ + 5, {});
    EXPECT_DEATH(c.run(ctx(), *registry_, chain), "material id 5 was never registered");
}

// A colour target of another format and size, as a window frame would be.
class BgraTarget : public ColorTarget {
public:
    BgraTarget(const GpuContext& ctx, std::uint32_t w, std::uint32_t h) : w_(w), h_(h) {
        gpu::TextureDescriptor d;
        d.label = "bgra";
        d.size = {w, h, 1};
        d.format = gpu::TextureFormat::Bgra8Unorm;
        // present() draws to this texture, so it has to be a render attachment; nothing samples
        // it.
        d.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::COPY_SRC;
        texture_ = ctx.device().create_texture(d);
        view_ = texture_.create_view();
    }
    gpu::TextureFormat format() const override { return gpu::TextureFormat::Bgra8Unorm; }
    gpu::TextureView color_view() const override { return view_; }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {w_, h_}; }
    gpu::Texture texture_;
    gpu::TextureView view_;
    std::uint32_t w_, h_;
};

TEST_F(CompositorTest, PresentBuildsOnePipelinePerFormatAndStretchesTheLatestPicture) {
    Compositor c = Compositor(ctx(), 2, 2);
    draw_frame(c, {1, 0.5, 0, 1});
    RenderTarget rgba = RenderTarget(ctx(), 4, 4);
    BgraTarget bgra(ctx(), 3, 3);
    // The first two calls each add a pipeline, one per format. The next two find theirs and leave
    // the count at 2.
    c.present(ctx(), rgba);
    EXPECT_EQ(c.present_pipeline_count(), 1u);
    c.present(ctx(), bgra);
    EXPECT_EQ(c.present_pipeline_count(), 2u);
    c.present(ctx(), rgba);
    c.present(ctx(), bgra);
    EXPECT_EQ(c.present_pipeline_count(), 2u);
    auto bytes = rgba.read_rgba8(ctx());
    ASSERT_TRUE(bytes);
    // Steps through the pixels by their green byte: 0.5 is stored as 128 and must fill all 16
    // pixels of the larger target, not just the 2 by 2 of the source.
    for (std::size_t i = 0; i < bytes->size(); i += 4) ASSERT_EQ((*bytes)[i + 1], 128) << i;
}

// Two materials over a gradient: a tinted blend towards uv, then a checker inversion.
constexpr const char* TINT = R"(
layout(binding = 0) uniform sampler2D src_tex;
layout(std140, binding = 16) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 out_color;
void fs() {
    vec4 c = texture(src_tex, uv);
    out_color = vec4(mix(c.rgb, vec3(uv, tint.z), tint.w) * tint.rgb, 1.0);
}
)";
// Four cells each way, so 8 pixels a cell at 32 by 32. Cell (0, 0) has an even sum and is kept;
// its neighbour (1, 0) is odd and inverted.
constexpr const char* CHECKER = R"(
layout(binding = 0) uniform sampler2D src_tex;
layout(location = 0) out vec4 out_color;
void fs() {
    vec4 c = texture(src_tex, uv);
    ivec2 cell = ivec2(floor(uv * 4.0));
    out_color = ((cell.x + cell.y) & 1) == 1 ? vec4(1.0 - c.rgb, 1.0) : c;
}
)";

TEST_F(CompositorTest, TwoMaterialChainMatchesItsGoldenImage) {
    MaterialId tint = registry_->register_(ctx(), "tint", TINT, 16, false);
    MaterialId checker = registry_->register_(ctx(), "checker", CHECKER, 0, false);
    Compositor c = Compositor(ctx(), 32, 32);
    draw_frame(c, {0.2, 0.4, 0.6, 1});
    PassChain chain;
    // The tint's w blends three quarters of the way to (u, v, 0.5), then its rgb scales the
    // result. At uv (0, 0) red is 0.2 * 0.25 = 0.05 and green 0.4 * 0.25 * 0.8 = 0.08. The checker
    // comes second, so it inverts tinted colours; the other order would give another picture.
    chain.add_fullscreen_pass(tint, float_bytes({1.0f, 0.8f, 0.5f, 0.75f})).add_fullscreen_pass(checker, {});
    c.run(ctx(), *registry_, chain);
    auto bytes = c.read_final(ctx());
    ASSERT_TRUE(bytes) << bytes.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("engine/gpu/testdata/compositor_chain.png",
                                                    engine_core::Rgba8Image(32, 32, std::move(*bytes))));
}

}  // namespace
}  // namespace engine_gpu
