/*
 * Checks the source list against small folders of freshly baked files, a pack built in memory and
 * the built content. Each test writes just the files it wants found, reads them through a PackFs
 * and compares the ids in list order, so a wrongly dropped, added or reordered row shows up.
 * Captured standard error tells silent omissions from reported ones. Marks baked into colours and
 * pixels prove which file a source came from.
 */
#include "spiele/kalmor3d/scene3d/model_sources.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/pack/keys.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::scene3d {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using testing::ElementsAre;

// Baked files are binary; building the string from the iterator range keeps zero bytes that a C
// string conversion would cut off.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A baked model whose one material's red channel tells the models apart.
std::string baked_model(float mark) {
    // One triangle with one material is all the model holds; `mark` survives the bake as the first
    // component of the base colour.
    engine_assets::ModelData m;
    engine_assets::Primitive p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    p.material = 0;
    m.primitives.push_back(p);
    engine_assets::MaterialData material;
    material.base_color_factor = {mark, 0, 0, 1};
    m.materials.push_back(material);
    return text_of(engine_assets::write_baked_model(m));
}

// A 2 x 2 image of four channels takes 2 * 2 * 4 = 16 bytes, all set to `shade`, so one look at
// the first pixel identifies the image.
std::string baked_image(std::uint8_t shade) {
    return text_of(engine_assets::write_baked_image(
        engine_core::Rgba8Image(2, 2, std::vector<std::uint8_t>(16, shade))));
}

std::vector<std::uint32_t> ids_of(const ModelSourceList& list) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, source] : list) ids.push_back(id);
    return ids;
}

// Handed in place of the game's ground material, so the expected factors do not depend on a data
// file.
const GroundMaterial MATTE{{0.9f, 0.8f, 0.7f, 1.0f}, 0.0f, 0.95f, {0.0f, 0.1f, 0.0f}, 1.5f};

// Mixes the cases that matter: slugs with a file, one without, one whose file is damaged, "rock"
// shared by two ground kinds, and "half", for which only one of the two images is written.
ModelMap small_map() {
    auto map = parse_model_map(R"((
        buildings: [(kind: Radar, slug: "radar", scale: 0.4), (kind: Base, slug: "missing", scale: 0.3)],
        units: [(kind: Tank, slug: "tank", scale: 0.27), (kind: Scout, slug: "broken", scale: 0.5)],
        ground_textures: [(ground: Rubble, slug: "rock"), (ground: Earth, slug: "earth"),
                          (ground: Cliff, slug: "rock"), (ground: Road, slug: "half")],
        foliage: [(handle_offset: 2, slug: "stone")],
    ))");
    if (!map) ADD_FAILURE() << map.error().to_string();
    return *map;
}

// Follows one mixed map through all groups and checks ids, contents and messages together.
TEST(ModelSources, LoadedEntriesComeInTheirOrderAndMissingOrDamagedOnesAreLeftOut) {
    TempDir root;
    root.write("radar.model", baked_model(0.1f));
    root.write("tank.model", baked_model(0.2f));
    root.write("broken.model", "MDL0 but not really");
    // Of the four crystal stages just stage 1 has a file, so 301 must appear without 300, 302 or
    // 303.
    root.write("kalmor-field-1.model", baked_model(0.3f));
    root.write("stone.model", baked_model(0.4f));
    root.write("ground-rock-diff.image", baked_image(10));
    root.write("ground-rock-nor.image", baked_image(20));
    root.write("ground-earth-diff.image", baked_image(30));
    root.write("ground-earth-nor.image", baked_image(40));
    root.write("ground-half-diff.image", baked_image(50));  // its normal map is missing
    int asked = 0;
    testing::internal::CaptureStderr();
    const ModelSourceList list =
        model_sources_from(engine_pack::fs::PackFs(root.path()), small_map(), [&]() -> const GroundMaterial& {
            ++asked;
            return MATTE;
        });
    const std::string err = testing::internal::GetCapturedStderr();

    // In order: radar 100 + 5, tank 200 + 1, crystal stage 300 + 1, stone 400 + 2, then Rubble 5,
    // Earth 3 and Cliff 6. The ground ids follow the rows and are not sorted; Road is absent
    // because its set is incomplete.
    EXPECT_THAT(ids_of(list), ElementsAre(105, 201, 301, 402, 5, 3, 6));
    EXPECT_EQ(list[0].second.model.materials[0].base_color_factor[0], 0.1f);
    // Position 3 is the foliage entry, so the mark expected is the one written to stone.model.
    EXPECT_EQ(list[3].second.model.materials[0].base_color_factor[0], 0.4f);
    // Only the damaged model says a word; the missing ones and the half texture set stay silent.
    EXPECT_THAT(err, testing::MatchesRegex("kalmor3d: Modell broken\\.model nicht dekodierbar \\([^\n]*\\), "
                                           "faellt auf den Wuerfel zurueck\n"));

    // A texture set: no primitives, the two images in order, the preset's factors.
    const engine_assets::ModelData& rock = list[4].second.model;
    EXPECT_TRUE(rock.primitives.empty());
    EXPECT_FALSE(rock.skin);
    ASSERT_EQ(rock.images.size(), 2u);
    // Shade 10 was written as the diffuse image and 20 as the normal map, so swapped images would
    // fail here.
    EXPECT_EQ(rock.images[0].pixels[0], 10);
    EXPECT_EQ(rock.images[1].pixels[0], 20);
    ASSERT_EQ(rock.materials.size(), 1u);
    const engine_assets::MaterialData& m = rock.materials[0];
    EXPECT_EQ(m.base_color_factor, MATTE.base_color_factor);
    EXPECT_EQ(m.roughness_factor, 0.95f);
    EXPECT_EQ(m.emissive_factor, MATTE.emissive_factor);
    EXPECT_EQ(m.normal_scale, 1.5f);
    EXPECT_EQ(m.base_color_texture, 0u);
    EXPECT_EQ(m.normal_texture, 1u);
    EXPECT_EQ(m.metallic_roughness_texture, std::nullopt);
    EXPECT_EQ(m.emissive_texture, std::nullopt);
    // The shared "rock" set: the same images under both ground kinds.
    EXPECT_EQ(list[6].second.model, rock);
    // Confirms that the preset was asked for at all; how often is left open, and the loader asks
    // once per complete row.
    EXPECT_GT(asked, 0);
}

// Three ground rows share one slug whose diffuse image reads well and whose normal map does not.
// The failure has to be remembered with the slug, or each row would report it again.
TEST(ModelSources, ADamagedNormalMapSharedByGroundKindsIsReportedOnceAndGivesNoneOfThemASet) {
    TempDir root;
    root.write("ground-rock-diff.image", baked_image(10));
    root.write("ground-rock-nor.image", "not an image");
    int asked = 0;
    ModelMap map;
    for (auto g : {engine_assets::Ground::Rubble, engine_assets::Ground::Cliff, engine_assets::Ground::Water})
        map.ground_textures.push_back({g, "rock"});
    testing::internal::CaptureStderr();
    const ModelSourceList list =
        model_sources_from(engine_pack::fs::PackFs(root.path()), map, [&]() -> const GroundMaterial& {
            ++asked;
            return MATTE;
        });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(list.empty());
    // The preset is requested after the completeness check, so a map without complete sets must
    // leave the counter at zero.
    EXPECT_EQ(asked, 0) << "no complete set, so the material file is never read";
    EXPECT_THAT(err, testing::StartsWith("kalmor3d: Bild ground-rock-nor.image nicht dekodierbar ("));
    // Each report ends in a newline, so one newline for three rows means that the file was tried
    // once.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// The loader does not merge rows of the same kind; it passes both on and relies on their order.
TEST(ModelSources, AKindInTwoRowsOffersTheFirstRowsModelFirst) {
    TempDir root;
    root.write("one.model", baked_model(0.1f));
    root.write("two.model", baked_model(0.2f));
    auto map = parse_model_map(
        "(buildings: [(kind: Radar, slug: \"one\", scale: 0.4), (kind: Radar, slug: \"two\", scale: 0.5)],"
        " units: [], ground_textures: [], foliage: [])");
    ASSERT_TRUE(map);
    const ModelSourceList list = model_sources_from(engine_pack::fs::PackFs(root.path()), *map,
                                                    [&]() -> const GroundMaterial& { return MATTE; });
    // The renderer keeps the first source of an id, so the first row's model is the one drawn.
    EXPECT_THAT(ids_of(list), ElementsAre(105, 105));
    // Both entries have id 105, so the mark is what shows that "one" comes before "two".
    EXPECT_EQ(list[0].second.model.materials[0].base_color_factor[0], 0.1f);
}

TEST(ModelSources, TheModelsRootIsTheOverridesFolderElseTheProgramsElseTheDevelopmentFolders) {
    TempDir with, without;
    fs::create_directories(with / "models-3d");
    const fs::path base = "/base", dev = "/dev-folder";
    // "/base" wins although `with` really has a models folder: an override is taken without
    // looking at the disk.
    EXPECT_EQ(choose_models_root(base, with.path(), dev), base / "models-3d");
    EXPECT_EQ(choose_models_root(std::nullopt, with.path(), dev), with / "models-3d");
    // `without` exists but has no "models-3d" inside, which is enough to pass over the program's
    // folder.
    EXPECT_EQ(choose_models_root(std::nullopt, without.path(), dev), dev / "models-3d");
    // With no development folder to fall back on there is no root at all, and the caller must cope
    // with an empty result.
    EXPECT_EQ(choose_models_root(std::nullopt, without.path(), std::nullopt), std::nullopt);
    EXPECT_EQ(choose_models_root(std::nullopt, std::nullopt, dev), dev / "models-3d");
}

// The chosen root names a folder that does not exist, which must neither fail nor print anything
// while the mounted pack still delivers its entry.
TEST(ModelSources, WithoutALooseFolderOnlyThePackSuppliesModels) {
    TempDir base;  // an override with no "models-3d" in it
    const auto root = choose_models_root(base.path(), std::nullopt, std::nullopt);
    ASSERT_TRUE(root);
    engine_pack::fs::PackFs files(*root);
    const std::string tank = baked_model(0.5f);
    const std::vector<engine_pack::pack::PlainEntry> entries{
        {"tank.model", std::vector<std::uint8_t>(tank.begin(), tank.end())}};
    // The pack is written and opened in memory, with the same game id used for the writing and for
    // the key.
    auto pack = engine_pack::pack::Pack::open(engine_pack::pack::write_pack(look::GAME_ID, entries),
                                              engine_pack::keys::game_key_for(look::GAME_ID));
    ASSERT_TRUE(pack);
    files.mount(std::move(*pack));
    testing::internal::CaptureStderr();
    const ModelSourceList list =
        model_sources_from(files, small_map(), [&]() -> const GroundMaterial& { return MATTE; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // small_map() names several more slugs, but the tank is the one entry in the pack, so 200 + 1
    // is left alone in the list.
    EXPECT_THAT(ids_of(list), ElementsAre(201));
}

// Guards the built content against the built-in map: a slug without a readable file would leave a
// gap in the id list.
TEST(ModelSources, TheBuiltContentGivesEveryShippedRowItsSource) {
    engine_pack::fs::PackFs files{fs::path(KALMOR_MODELS_3D)};
    testing::internal::CaptureStderr();
    const ModelSourceList list = model_sources_from(files, *parse_model_map(builtin_model_map_text()),
                                                    [&]() -> const GroundMaterial& { return MATTE; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The ids stand in the order of the map's rows, hence 103 before 101. The groups hold 9
    // buildings, 13 units, 4 crystal stages, 3 plants and 7 ground sets, 36 in all.
    EXPECT_THAT(ids_of(list),
                ElementsAre(100, 103, 101, 102, 105, 106, 107, 108, 104,                      // buildings
                            200, 203, 201, 205, 202, 204, 206, 207, 208, 209, 210, 211, 212,  // units
                            300, 301, 302, 303, 400, 401, 402,  // crystals, foliage
                            3, 4, 5, 6, 7, 8, 9));              // ground sets
    // Units with figures carry their skin and clip; the crystals glow.
    EXPECT_TRUE(list[9].second.model.skin);
    EXPECT_FALSE(list[9].second.model.animations.empty());
    // Position 22 is 9 buildings plus 13 units, so it is crystal stage 0, id 300; the component
    // tested is green.
    EXPECT_GT(list[22].second.model.materials[0].emissive_factor[1], 0.0f);
}

}  // namespace
}  // namespace kalmor3d::scene3d
