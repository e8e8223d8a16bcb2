/*
 * Pins down the texts these value types are read from and written as, down to the wording and
 * position of errors. Reading goes through read_document, so each case is a whole document;
 * writing happens inside a small record, because the writer decides how lists are laid out.
 */
#include "engine/scene/core_types_ron.hpp"

#include <gtest/gtest.h>

#include "platform/ron/reader.hpp"
#include "platform/ron/writer.hpp"

namespace engine_scene {
namespace {

using platform_ron::pretty;
using platform_ron::read_document;
using platform_ron::Writer;

// Folds success and failure into one string, so that a case needs a single comparison. T has to be
// named by the caller, as it cannot be deduced from the arguments.
template <class T, class F>
std::string outcome(std::string_view text, F read) {
    auto r = read_document<T>(text, read);
    return r ? std::string("ok") : r.error().to_string();
}

TEST(RonCoreTypes, ReadForms) {
    using engine_core::TerrainLayer;
    // The comma after the last element is accepted.
    auto layers =
        read_document<std::vector<TerrainLayer>>("[Ground, StartMarkers, Cliffs,]", read_terrain_layers);
    ASSERT_TRUE(layers);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*layers, (std::vector{TerrainLayer::Ground, TerrainLayer::StartMarkers, TerrainLayer::Cliffs}));
    auto kind = read_document<engine_core::GridKind>("Hex", read_grid_kind);
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, engine_core::GridKind::Hex);
    auto ids = read_document<std::vector<engine_core::PlayerId>>("[0, 255]", read_player_ids);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<engine_core::PlayerId>{0, 255}));
    // 2^64 - 1, the largest 64-bit value, which a detour through a signed integer or a double
    // would lose.
    auto tick = read_document<engine_core::Tick>("18446744073709551615", read_tick);
    ASSERT_TRUE(tick);
    EXPECT_EQ(*tick, 18446744073709551615u);

    struct Case {
        std::string text;
        std::string error;
    };
    const Case grid[] = {
        {"iso",
         "1:1-1:4: Unexpected variant named `iso` in enum `GridKind`, expected one of `Iso`, `Ortho`, or "
         "`Hex` "
         "instead"},
        {"0", "1:1: Found invalid std identifier \"0\", try the raw identifier `r#0` instead"},
    };
    for (const Case& c : grid) EXPECT_EQ((outcome<engine_core::GridKind>(c.text, read_grid_kind)), c.error);
    // The end column is one past the token: ground starts at column 2 and has 6 letters, giving 8.
    EXPECT_EQ((outcome<std::vector<TerrainLayer>>("[ground]", read_terrain_layers)),
              "1:2-1:8: Unexpected variant named `ground` in enum `TerrainLayer`, expected one of `Ground`, "
              "`Cliffs`, "
              "`Kalmor`, or `StartMarkers` instead");
    EXPECT_EQ((outcome<engine_core::PlayerId>("256", read_player_id)), "1:1-1:4: Integer is out of bounds");
    EXPECT_EQ((outcome<engine_core::PlayerId>("255", read_player_id)), "ok");
}

TEST(RonCoreTypes, WrittenForms) {
    Writer w(pretty("\n", true));
    w.begin_record("TerrainViewSpec");
    w.field("grid_kind");
    write_grid_kind(w, engine_core::GridKind::Ortho);
    w.field("layers");
    write_terrain_layers(w, {engine_core::TerrainLayer::Ground, engine_core::TerrainLayer::Kalmor});
    w.field("none");
    // An empty list stays on one line as [], while a filled one puts each element on its own line.
    write_terrain_layers(w, {});
    w.end_record();
    EXPECT_EQ(*w.finish(),
              "TerrainViewSpec(\n    grid_kind: Ortho,\n    layers: [\n        Ground,\n        Kalmor,\n"
              "    ],\n    none: [],\n)");
}

}  // namespace
}  // namespace engine_scene
