/*
 * Checks the sealed baked model format, first at the payload level and then through the bake and
 * the manifest lookup. The payload tests build bytes with small helpers, seal them with
 * write_sealed so that the checksum holds, and hand them to read_baked_model, so a refusal comes
 * from the payload rather than the seal. Good models go through write_baked_model and back. The
 * ModelBake tests work in temporary directories, and there a bake must come first and its entry be
 * saved in a manifest before a lookup can find the file. Expected byte counts are worked out by
 * hand from the field order, so a change of layout needs them changed too.
 */
#include "engine/assets/model_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "engine/assets/gltf_load.hpp"
#include "engine/core/checksum.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/glb.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_assets {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using engine_test_support::HasNoAsset;
using engine_test_support::MessageContains;
using engine_test_support::MessageThat;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::HasSubstr;

const char* HINT = "run engine bake again; a baked file is never edited by hand";

// Every field set, with values whose bits a sloppy copy would change.
ModelData full_model() {
    ModelData m;
    Primitive p;
    // The minus zero equals plus zero under ==, so a lost sign shows only where written bytes are
    // compared.
    p.positions = {{1, 2, 3}, {-0.0f, 4, 5}};
    p.normals = {{0, 0, 1}};
    p.uvs = {{0.5f, 0.25f}};
    p.tangents = {{1, 0, 0, -1}};
    p.indices = {0, 1, 1};
    p.joints = std::vector<std::array<std::uint16_t, 4>>{{1, 0, 65535, 2}};
    p.weights = std::vector<Vec4>{{0.5f, 0.5f, 0, 0}};
    p.material = 0;
    p.morph_targets = {{{{0, 1, 0}}, {}}};
    p.morph_weights = {0.75f};
    // The default-built second primitive, like the second material, image and animation below,
    // takes the path of empty lists and absent parts right after a full record, so a reader that
    // loses its place in the first one fails on the second.
    m.primitives = {p, Primitive{}};
    MaterialData mat;
    mat.base_color_factor = {1, 0.5f, 0.25f, 1};
    mat.normal_texture = 0;
    mat.normal_scale = 2;
    mat.emissive_texture = 0;
    m.materials = {mat, MaterialData{}};
    m.images = {engine_core::Rgba8Image(1, 2, {1, 2, 3, 4, 5, 6, 7, 8}), engine_core::Rgba8Image()};
    SkinData s;
    s.joints = {4, 7};
    s.inverse_bind_matrices = {Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, Mat4{}};
    s.parents = {std::nullopt, 0};
    s.rest_translations = {{0, 0, 0}, {0, 1, 0}};
    s.rest_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    s.rest_scales = {{1, 1, 1}, {2, 2, 2}};
    m.skin = s;
    AnimationData a;
    a.name = "wave";
    a.channels = {{1, ChannelPath::Scale, Interpolation::CubicSpline, {0, 1}, {1, 2, 3}}};
    a.morph_channels = {{3, Interpolation::Step, {0}, {0.5f}}};
    m.animations = {a, AnimationData{}};
    return m;
}

// Opens the seal and gives back the bare payload, for tests that count or patch its bytes. The
// result is used unchecked, so pass only a file that has just been sealed under MDL0 with the
// built-in key.
Bytes payload_of(const Bytes& sealed) {
    return read_sealed(sealed, built_in_key(), MDL0, ErrorCode::ASSET_DECRYPT_FAILED, "x")->payload;
}

// Writes the bits of the float, not its value, so minus zero and NaN payloads come out unchanged.
void put_f(Bytes& b, float f) {
    put_u32(b, std::bit_cast<std::uint32_t>(f));
}

TEST(BakedModel, WritingAndReadingGivesTheSameModelBitForBit) {
    ModelData m = full_model();
    m.primitives[0].positions[1][0] = std::bit_cast<float>(0x7fc01234u);  // a NaN with a payload
    const Bytes bytes = write_baked_model(m);
    auto back = read_baked_model(bytes, "m.model");
    ASSERT_TRUE(back.has_value()) << back.error().to_text();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->primitives[0].positions[1][0]), 0x7fc01234u);
    // Comparing the rewritten bytes covers the whole model at once, including what == cannot tell
    // apart or never finds equal.
    EXPECT_EQ(write_baked_model(*back), bytes);
    // A NaN is unequal even to itself, so it is cleared on both sides before the models are
    // compared with ==.
    m.primitives[0].positions[1][0] = 0;
    back->primitives[0].positions[1][0] = 0;
    EXPECT_EQ(*back, m);
}

// The parts are compared one by one, so a failure names the list that differs rather than just the
// model.
TEST(BakedModel, GlbToMdl0ToModelIsEqualFieldByField) {
    for (const auto& glb : {engine_test_support::cube_glb(), engine_test_support::skinned_strip_glb()}) {
        const ModelData imported = *load_glb(glb);
        auto back = read_baked_model(write_baked_model(imported), "m.model");
        ASSERT_TRUE(back.has_value()) << back.error().to_text();
        EXPECT_EQ(back->primitives, imported.primitives);
        EXPECT_EQ(back->materials, imported.materials);
        EXPECT_EQ(back->images, imported.images);
        EXPECT_EQ(back->skin, imported.skin);
        EXPECT_EQ(back->animations, imported.animations);
    }
}

TEST(BakedModel, SmallestPayloadIsAnEmptyModel) {
    // Seventeen zero bytes are four 32-bit counts (primitives at 0, materials at 4, images at 8,
    // animations at 13) and the one-byte skin tag at 12. Later tests patch this empty payload at
    // those offsets.
    auto m = read_baked_model(write_sealed(MDL0, 4, Bytes(17, 0)), "m");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(*m, ModelData{});
    EXPECT_EQ(payload_of(write_baked_model(ModelData{})), Bytes(17, 0));
}

// Version 2 and 3 payloads written by hand: one primitive, one material.
Bytes old_payload(int version) {
    Bytes b;
    put_u32(b, 1);
    put_u32(b, 1), put_f(b, 1), put_f(b, 2), put_f(b, 3);  // positions
    put_u32(b, 0);                                         // normals
    put_u32(b, 0);                                         // uvs
    // Tangents came with version 3 and stand between uvs and indices. Writing them for version 2
    // would make the reader take their count for the index count.
    if (version >= 3) put_u32(b, 1), put_f(b, 1), put_f(b, 0), put_f(b, 0), put_f(b, 1);
    put_u32(b, 0);                  // indices
    b.push_back(0);                 // joints
    b.push_back(0);                 // weights
    b.push_back(1), put_u32(b, 0);  // material
    put_u32(b, 1);
    // A version 2 material is nine floats and three one-byte tags, 39 bytes when its optional
    // parts are absent. Version 3 appends the normal texture and its scale, here 1 + 4 + 4 bytes.
    for (int i = 0; i < 9; ++i) put_f(b, 0.5f);
    b.push_back(0), b.push_back(0), b.push_back(0);
    if (version >= 3) b.push_back(1), put_u32(b, 0), put_f(b, 3);
    put_u32(b, 0);   // images
    b.push_back(0);  // skin
    put_u32(b, 1);   // one animation, no name, no channels
    // An absent name and a channel count of 0 end the animation here: the morph channel count that
    // follows in version 4 does not exist in versions 2 and 3, nor do the two morph lists at the
    // end of a primitive.
    b.push_back(0), put_u32(b, 0);
    return b;
}

TEST(BakedModel, OlderVersionsGetDefaultsForWhatTheyLack) {
    auto v2 = read_baked_model(write_sealed(MDL0, 2, old_payload(2)), "m");
    ASSERT_TRUE(v2.has_value()) << v2.error().to_text();
    EXPECT_TRUE(v2->primitives[0].tangents.empty());
    EXPECT_FALSE(v2->materials[0].normal_texture.has_value());
    EXPECT_EQ(v2->materials[0].normal_scale, 1.0f);
    EXPECT_EQ(v2->primitives[0].material, 0u);
    auto v3 = read_baked_model(write_sealed(MDL0, 3, old_payload(3)), "m");
    ASSERT_TRUE(v3.has_value()) << v3.error().to_text();
    EXPECT_EQ(v3->primitives[0].tangents, (std::vector<Vec4>{{1, 0, 0, 1}}));
    EXPECT_EQ(v3->materials[0].normal_texture, 0u);
    EXPECT_EQ(v3->materials[0].normal_scale, 3.0f);
    EXPECT_TRUE(v3->primitives[0].morph_targets.empty());
    EXPECT_EQ(v3->animations.size(), 1u);
}

// One payload that must be refused. The message is matched as a prefix, so a case may leave off a
// tail it does not want to pin, as the utf-8 case does after its colon.
struct Damage {
    const char* name;
    Bytes sealed;
    std::string message;
};

// Overwrites bytes in a copy without changing the length, so the fields behind them stay where
// they were. The patched range must lie inside the payload.
Bytes patched(Bytes payload, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
    return payload;
}

// Builds a sealed version 4 model holding one animation with one channel aimed at `joint`, and a
// skin of `joints` joints if `skin` is set. All else is empty, so the joint index alone decides
// whether it is read or refused.
Bytes joint_channel(std::uint32_t joint, std::uint32_t joints, bool skin) {
    Bytes b(12, 0);
    b.push_back(skin ? 1 : 0);
    if (skin) {
        put_u32(b, joints);
        for (std::uint32_t i = 0; i < joints; ++i) put_u32(b, i);
        // No inverse bind matrices, which a skin may leave out whatever its joint count. The
        // parents that follow are one absent tag per joint.
        put_u32(b, 0);
        put_u32(b, joints);
        for (std::uint32_t i = 0; i < joints; ++i) b.push_back(0);
        // Rest translations, rotations and scales, in that order: 3, 4 and 3 floats per joint,
        // each list under its own count.
        for (const int size : {3, 4, 3}) {
            put_u32(b, joints);
            for (std::uint32_t i = 0; i < joints * size; ++i) put_f(b, 0);
        }
    }
    put_u32(b, 1);
    b.push_back(0);
    put_u32(b, 1);
    put_u32(b, joint);
    b.push_back(0), b.push_back(0);
    // The channel's empty time and value lists, then the animation's morph channel count.
    put_u32(b, 0), put_u32(b, 0);
    put_u32(b, 0);
    return write_sealed(MDL0, 4, b);
}

TEST(BakedModel, DamagedPayloadsAreRefusedAsCorrupt) {
    // After the count 16 bytes remain, while a version 4 primitive takes at least 31, so the
    // reader asks for 31 x 1 000 000 bytes and refuses.
    Bytes big(20, 0);
    big[0] = 0x40, big[1] = 0x42, big[2] = 0x0f;  // 1 000 000 primitives
    Bytes empty(17, 0);
    Bytes trailing(18, 0);
    // One image, its width and height put in right after the image count. At 4 bytes a pixel,
    // 4294967295 x 4294967295 needs about 7.4e19 bytes, more than 64 bits can count, so the size
    // must be checked for overflow before it is compared with what remains.
    Bytes image(17, 0);
    image[8] = 1;
    image.insert(image.begin() + 12, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    Bytes tiny_image(17, 0);
    tiny_image[8] = 1;
    tiny_image.insert(tiny_image.begin() + 12, {0, 0, 0, 0, 0, 0, 0, 0});
    // One animation whose name is present, one byte long and 0xff, a byte that no utf-8 text
    // contains. The payload stops after the channel count, which is enough because the name is
    // refused first.
    Bytes name(17, 0);
    name[13] = 1;
    name.insert(name.end(), {1, 1, 0, 0, 0, 0xff, 0, 0, 0, 0});
    const Bytes sealed_full = payload_of(write_baked_model(full_model()));
    std::vector<Damage> cases = {
        {"version 1", write_sealed(MDL0, 1, empty),
         "this file is baked model format version 1, this engine reads 2 through 4"},
        {"version 5", write_sealed(MDL0, 5, empty),
         "this file is baked model format version 5, this engine reads 2 through 4"},
        {"huge count", write_sealed(MDL0, 4, big),
         "a baked model wants 31000000 more bytes but only 16 remain"},
        {"cut short", write_sealed(MDL0, 4, Bytes(12, 0)),
         "a baked model wants 1 more bytes but only 0 remain"},
        {"trailing byte", write_sealed(MDL0, 4, trailing),
         "a baked model has 1 trailing bytes after its last field"},
        {"skin tag", write_sealed(MDL0, 4, patched(empty, 12, {2})), "a skin tag is 2, not 0 or 1"},
        {"huge image", write_sealed(MDL0, 4, image), "a 4294967295x4294967295 image overflows a std::size_t"},
        {"name not utf-8", write_sealed(MDL0, 4, name), "an animation name is not valid utf-8: "},
        {"channel without skin", joint_channel(0, 0, false),
         "an animation channel targets joint 0, but the model has 0 joints"},
        {"joint out of range", joint_channel(3, 3, true),
         "an animation channel targets joint 3, but the model has 3 joints"},
    };
    // The first primitive's joints tag sits after its positions, normals, uvs, tangents and indices.
    const std::size_t joints_tag = 4 + (4 + 24) + (4 + 12) + (4 + 8) + (4 + 16) + (4 + 12);
    // The offset comes to 4 + 28 + 16 + 12 + 20 + 16 = 96, from the list lengths in full_model.
    // Changing those lists there moves this tag and the two behind it.
    cases.push_back({"joints tag", write_sealed(MDL0, 4, patched(sealed_full, joints_tag, {7})),
                     "a joints tag is 7, not 0 or 1"});
    // Past the joints tag lie a 4-byte count and one set of four 16-bit joints, so the weights tag
    // is at 96 + 13 = 109. The material tag of the next case follows a count and one Vec4, at 109
    // + 21 = 130.
    cases.push_back({"weights tag", write_sealed(MDL0, 4, patched(sealed_full, joints_tag + 1 + 4 + 8, {9})),
                     "a weights tag is 9, not 0 or 1"});
    cases.push_back({"option tag",
                     write_sealed(MDL0, 4, patched(sealed_full, joints_tag + 1 + 4 + 8 + 1 + 4 + 16, {3})),
                     "an Option tag is 3, not 0 (absent) or 1 (present)"});
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        EXPECT_THAT(
            read_baked_model(d.sealed, "units/tank.model"),
            AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), MessageThat(::testing::StartsWith(d.message)),
                  HasAsset("units/tank.model"), HasHint(HINT)));
        // Damaged as well, the file is reported as damaged before anything its payload says.
        Bytes damaged = d.sealed;
        // Flips one bit after sealing, so the checksum no longer matches. The version 1 and
        // version 5 cases run through here as well, which shows that the checksum is compared
        // before the version is judged.
        damaged[damaged.size() - 9] ^= 1;
        EXPECT_THAT(
            read_baked_model(damaged, "units/tank.model"),
            AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), MessageContains("the file states checksum")));
    }
    // The accepted neighbours of refused cases: joint 2 is the last of 3, and a 0x0 image has no
    // pixels to read. Without them a reader that refused too much would still pass.
    EXPECT_TRUE(read_baked_model(joint_channel(2, 3, true), "m").has_value());
    EXPECT_TRUE(read_baked_model(write_sealed(MDL0, 4, tiny_image), "m").has_value());
    // The same empty payload under another magic gives a different error code, since the file is
    // then no baked model at all rather than a damaged one.
    EXPECT_THAT(read_baked_model(write_sealed(IMG0, 4, empty), "m"),
                FailsWith(ErrorCode::ASSET_DECRYPT_FAILED));
}

// Replaces a 32-bit count in a copy, lowest byte first: 1 000 000 becomes 40 42 0f 00 in hex. `at`
// + 4 must not pass the end of the payload.
Bytes with_le32(Bytes payload, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) payload[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    return payload;
}

// A count of records is checked against the fewest bytes such a record takes, not one byte per
// record: the records are reserved right after the check, and each is far larger in memory.
TEST(BakedModel, ACountIsCheckedAgainstTheSmallestRecordItCounts) {
    constexpr std::uint32_t N = 1000000;
    const Bytes empty(17, 0);  // no primitives, materials, images, skin or animations
    // One primitive with every list empty and every part absent, then the empty rest.
    Bytes primitive(4, 0);
    primitive[0] = 1;
    // The primitive count, five empty lists (positions, normals, uvs, tangents, indices) and three
    // absent tags (joints, weights, material) make 27 bytes, so the morph target count starts at
    // offset 27.
    primitive.resize(4 + 5 * 4 + 3);
    const std::size_t morph_count = primitive.size();
    // Both morph list counts, then the materials, images, skin tag and animations of an empty
    // model: 21 more bytes, 48 in all.
    primitive.resize(primitive.size() + 8 + 4 + 4 + 1 + 4);
    // One animation without a name, then its channel and morph channel counts.
    Bytes animation = with_le32(empty, 13, 1);
    // The name tag lands at 17, the channel count at 18 and the morph channel count at 22, which
    // is why the cases below patch at 17 + 1 and 17 + 1 + 4.
    animation.resize(animation.size() + 1 + 4 + 4);
    struct Case {
        const char* name;
        std::uint16_t version;
        Bytes payload;
        std::uint64_t wanted;
    };
    // The factor is the smallest record of that version. A version 4 primitive has seven counts
    // and three tags, 31 bytes; version 3 lacks the two morph counts, 23; version 2 lacks the
    // tangent count too, 19. An animation is a tag and two counts, 9 bytes, or 5 with one count. A
    // channel is a joint, two one-byte enums and two counts, 14 bytes; a morph channel has one
    // enum byte, 13.
    const Case cases[] = {
        {"primitives", 4, with_le32(empty, 0, N), 31ull * N},
        {"primitives, version 3", 3, with_le32(empty, 0, N), 23ull * N},
        {"primitives, version 2", 2, with_le32(empty, 0, N), 19ull * N},
        {"materials", 4, with_le32(empty, 4, N), 44ull * N},
        {"materials, version 2", 2, with_le32(empty, 4, N), 39ull * N},
        {"animations", 4, with_le32(empty, 13, N), 9ull * N},
        {"animations, version 3", 3, with_le32(empty, 13, N), 5ull * N},
        {"morph targets", 4, with_le32(primitive, morph_count, N), 8ull * N},
        {"channels", 4, with_le32(animation, 17 + 1, N), 14ull * N},
        {"morph channels", 4, with_le32(animation, 17 + 1 + 4, N), 13ull * N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(read_baked_model(write_sealed(MDL0, c.version, c.payload), "m"),
                    AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT),
                          MessageThat(::testing::StartsWith("a baked model wants " +
                                                            std::to_string(c.wanted) + " more bytes"))));
    }
    // The lists as built read back empty: the damage is only in the counts.
    EXPECT_TRUE(read_baked_model(write_sealed(MDL0, 4, primitive), "m").has_value());
    // Its one animation takes exactly the 9 bytes left after the count, so this also shows that a
    // count whose records just fit is accepted.
    EXPECT_TRUE(read_baked_model(write_sealed(MDL0, 4, animation), "m").has_value());
}

// 4 000 000 claimed primitives in a 4 MB file: refused at the count, in a process whose address
// space leaves no room for a reservation of the claimed records (248 bytes each in memory).
TEST(BakedModel, AClaimedCountNeverReservesMoreThanTheFileCouldHold) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
    // Exactly N bytes follow the count, so a check of one byte per record would let it pass. The
    // reservation would then be 4 000 000 x 248 bytes, about 992 MB, well over the room the child
    // gets. At 31 bytes a record the reader wants 124 000 000 and stops.
    constexpr std::uint32_t N = 4000000;
    Bytes payload(4 + N, 0);
    payload = with_le32(std::move(payload), 0, N);
    const Bytes file = write_sealed(MDL0, 4, payload);
    // The limit is set in a child process because it would otherwise stay in force for the tests
    // that run after this one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        // The first number in statm is the process's whole address space in pages. The limit is
        // that size plus 256 MiB, so ordinary work still fits whatever the test binary has already
        // mapped. Only the soft limit changes; the hard one stays as getrlimit gave it.
        limit.rlim_cur = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        // The child ends here whatever happens; it must not go on into the test runner.
        try {
            // The exit status is the child's only report: 0 for the expected refusal, 1 for a
            // model or another message, 2 for an exception. _exit skips exit handlers and the
            // flushing of output buffers copied from the parent.
            const auto model = read_baked_model(file, "m");
            ::_exit(!model && model.error().message ==
                                  "a baked model wants 124000000 more bytes but only 4000000 remain"
                        ? 0
                        : 1);
        } catch (...) {
            ::_exit(2);  // out of memory: the reader reserved for the claimed count
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this must hold before the two
    // checks below mean anything.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 2) << "the reader ran out of memory";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(BakedModel, SkinListsMustAgree) {
    ModelData m;
    SkinData s;
    s.joints = {0, 1, 2};
    s.parents = {std::nullopt, 0, 1};
    s.rest_translations = {{}, {}, {}};
    s.rest_rotations = {{}, {}, {}};
    s.rest_scales = {{}, {}, {}};
    m.skin = s;
    EXPECT_TRUE(read_baked_model(write_baked_model(m), "m").has_value());
    // An empty matrix list was accepted above, but a list that is present must have one matrix per
    // joint. The writer puts out 2 matrices for 3 joints as they stand; it is the reader that
    // compares the lengths.
    m.skin->inverse_bind_matrices = {Mat4{}, Mat4{}};
    EXPECT_THAT(
        read_baked_model(write_baked_model(m), "m"),
        FailsWith(
            ErrorCode::BAKED_ASSET_CORRUPT,
            "a baked skin is inconsistent: 3 joints, 3 parents, 2 inverse bind matrices, rest lists 3/3/3"));
}

TEST(ModelBake, BakedNamesDropTheLastExtension) {
    // A file name that is only a dot and letters counts as having no extension, with or without a
    // directory before it, so .glb keeps its whole name and gains .model.
    const std::pair<const char*, const char*> cases[] = {{"units/tank.glb", "units/tank.model"},
                                                         {"tank", "tank.model"},
                                                         {".glb", ".glb.model"},
                                                         {"units/.glb", "units/.glb.model"},
                                                         {"a.b/c", "a.model"}};
    for (const auto& [source, baked] : cases) EXPECT_EQ(baked_model_relative_name(source), baked) << source;
}

TEST(ModelBake, BakeWritesTheFileAndTheLookupFindsIt) {
    TempDir src("mdl-src"), out("mdl-out");
    const auto cube = engine_test_support::cube_glb();
    const fs::path source = src.write("props/box.glb", std::string(cube.begin(), cube.end()));
    auto baked = bake_model(source, "props/box.glb", out.path());
    ASSERT_TRUE(baked.has_value()) << baked.error().to_text();
    EXPECT_EQ(baked->path, out / "props/box.model");
    EXPECT_EQ(baked->entry.source, "props/box.glb");
    EXPECT_EQ(baked->entry.baked, "props/box.model");
    EXPECT_EQ(baked->entry.kind, BakedKind::Model);
    EXPECT_EQ(baked->entry.baked_checksum, engine_core::to_hex64(*file_checksum(baked->path)));
    EXPECT_EQ(baked->entry.source_checksum, engine_core::to_hex64(*file_checksum(source)));
    // Baking the same source again must give an equal entry, checksums included, so the output
    // depends on nothing that changes between runs.
    EXPECT_EQ(bake_model(source, "props/box.glb", out.path())->entry, baked->entry);
    // bake_model writes the baked file and only returns its entry. The caller has to save the
    // manifest, and the lookup goes through that.
    ASSERT_TRUE(BakeManifest::new_({baked->entry}).save(out.path()).has_value());

    auto model = load_baked_model_from_manifest(out.path(), "props/box.glb", source);
    ASSERT_TRUE(model.has_value()) << model.error().to_text();
    EXPECT_EQ(*model, *load_glb(cube));

    // The quotes in the name are escaped in the message, while the asset field of the error keeps
    // the name as it was passed.
    EXPECT_THAT(load_baked_model_from_manifest(out.path(), "props/\"x\".glb"),
                AllOf(FailsWith(ErrorCode::ASSET_MISSING, "the bake manifest in " + out.path().string() +
                                                              " holds no entry for \"props/\\\"x\\\".glb\""),
                      HasAsset("props/\"x\".glb"), HasHint("bake the directory the scene's assets live in")));

    // The new content is not a GLB at all, yet the answer is stale, not broken: the source is
    // compared by checksum. Without a source path, as in the last lookup before the file is
    // removed, nothing is compared and the old bake still loads.
    src.write("props/box.glb", "changed");
    EXPECT_THAT(
        load_baked_model_from_manifest(out.path(), "props/box.glb", source),
        AllOf(FailsWith(ErrorCode::BAKED_ASSET_STALE),
              MessageThat(HasSubstr("props/box.glb was baked from checksum " + baked->entry.source_checksum)),
              HasAsset("props/box.glb"), HasHint("run engine bake again, or load without --baked")));
    EXPECT_TRUE(load_baked_model_from_manifest(out.path(), "props/box.glb").has_value());

    // The manifest still lists the model, so the entry is found and the failure comes from reading
    // the file.
    fs::remove(baked->path);
    EXPECT_THAT(
        load_baked_model_from_manifest(out.path(), "props/box.glb"),
        AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
              MessageThat(HasSubstr("cannot read baked model " + baked->path.string())), HasNoAsset()));
}

TEST(ModelBake, TheLookupReadsNoBakedNameOutsideTheBakeDirectory) {
    TempDir src("mdl-src"), root("mdl-root");
    const auto cube = engine_test_support::cube_glb();
    const fs::path source = src.write("box.glb", std::string(cube.begin(), cube.end()));
    // The bake directory sits one level down so that the test can put a file beside it that is
    // still inside the temporary root.
    const fs::path out = root / "bake";
    auto baked = bake_model(source, "box.glb", out);
    ASSERT_TRUE(baked.has_value()) << baked.error().to_text();
    // A good baked file beside the bake directory, named relatively and absolutely: neither is read.
    fs::copy_file(baked->path, root / "outside.model");
    struct Case {
        std::string baked;
        bool read;
    };
    // The first three names all lead to the good copy in the root, the third by stepping into a
    // subdirectory and out twice. The last one shows that a dot component by itself is no reason
    // to refuse: what counts is where the path ends up.
    const Case cases[] = {
        {"../outside.model", false},
        {(root / "outside.model").string(), false},
        {"sub/../../outside.model", false},
        {"box.model", true},
        {"./box.model", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baked);
        // Only the baked name changes. The entry keeps its source, so the lookup for box.glb finds
        // it and gets as far as the path check.
        BakeEntry entry = baked->entry;
        entry.baked = c.baked;
        ASSERT_TRUE(BakeManifest::new_({entry}).save(out).has_value());
        const auto model = load_baked_model_from_manifest(out, "box.glb");
        if (c.read) {
            ASSERT_TRUE(model.has_value()) << model.error().to_text();
            EXPECT_EQ(*model, *load_glb(cube));
        } else {
            // The file named here exists and would load, so this error can only come from the
            // check of the path, not from a failed read.
            EXPECT_THAT(model, FailsWith(ErrorCode::ASSET_PATH_ESCAPES_ROOT));
        }
    }
}

TEST(ModelBake, BrokenSourceIsRefusedAndWritesNothing) {
    TempDir src("mdl-src"), out("mdl-out");
    const fs::path source =
        src.write("bad.glb", R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{}}]}]})");
    // The source path appears twice in the message because the importer's own error, which already
    // begins with it, is quoted whole behind the bake's.
    EXPECT_THAT(bake_model(source, "bad.glb", out.path()),
                AllOf(FailsWith(ErrorCode::BAKE_REFUSED, "refusing to bake " + source.string() + ": " +
                                                             source.string() +
                                                             ": a mesh primitive has no POSITION attribute"),
                      HasAsset("bad.glb"),
                      HasHint("a broken source is refused rather than baked into something unusable")));
    // A source that cannot be read keeps its read error; BAKE_REFUSED is for one that was read and
    // turned down.
    EXPECT_THAT(bake_model(src / "none.glb", "none.glb", out.path()), FailsWith(ErrorCode::IO_READ_FAILED));
    // Checked after both failures: neither may leave a file or even a subdirectory behind.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace
}  // namespace engine_assets
