/*
 * Checks the prefab and entity-scene readers on texts held in memory: what a valid text produces,
 * how a refused one is reported, and where nesting stops. Valid texts are compared with expected
 * structs, which covers defaults, skipped fields and string escapes. Refusals are matched against
 * the reader's exact wording and positions, so a change in that wording shows up here.
 */
#include "engine/scene/prefab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/test_support/error_matchers.hpp"

namespace engine_scene {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoLine;
using engine_test_support::MessageContains;
using ::testing::AllOf;

using engine_core::ErrorCode;

// Written out again instead of shared with the reader, so a change to either hint fails a test.
const std::string PREFAB_HINT = "a prefab is (name: \"..\", components: [(name: \"..\", value: \"..\")])";
const std::string SCENE_HINT = "an entity scene is (entities: [<prefab>, <prefab>, ..])";

// Reports a failed read but still returns an empty prefab, so the caller's comparisons can go on.
// The error is read only on failure, since gtest evaluates the streamed text only then.
Prefab read(const std::string& text) {
    auto p = Prefab::from_ron_str(text);
    EXPECT_TRUE(p.has_value()) << text << "\n" << p.error().to_text();
    return p ? *p : Prefab{};
}

TEST(PrefabText, ReadsTemplatesWithTheirTreesAndDefaults) {
    // The C++ raw string passes backslashes through untouched, so the escapes inside are left for
    // the RON reader. Its ron delimiter is needed because the text itself contains a parenthesis
    // followed by a quote.
    const Prefab tower = read(R"ron(Prefab(
        name: "tower",
        components: [
            PrefabComponent(name: "health", value: "Health(hp: 40)"),
            (name: "tag", value: r#"Tag("a \"quoted\" name")"#),
            (name: "label", value: "Label(\"x\ny\")"),
        ],
        children: [
            (prefab: (name: "door", components: [])),
            ChildPrefab(local: (), prefab: (name: "flag", components: [])),
            (local: (scale: (2, 2.5, 3)), prefab: (name: "roof", components: [], children: [
                (local: PrefabTransform(translation: (0.5, -1, 1e2), rotation: (0, 0, 0.5, 0.5)),
                 prefab: (name: "vane", components: [(name: "x", value: "not RON at all ((")]))
            ])),
        ],
    ) // trailing comment
    )ron");
    EXPECT_EQ(tower.name, "tower");
    ASSERT_EQ(tower.components.size(), 3u);
    EXPECT_EQ(tower.components[0], (PrefabComponent{"health", "Health(hp: 40)"}));
    // The RON raw string keeps its backslashes, whereas in the next component the escapes are
    // resolved and \n becomes a real line break.
    EXPECT_EQ(tower.components[1], (PrefabComponent{"tag", R"raw(Tag("a \"quoted\" name"))raw"}));
    EXPECT_EQ(tower.components[2], (PrefabComponent{"label", "Label(\"x\ny\")"}));
    ASSERT_EQ(tower.children.size(), 3u);
    const PrefabTransform identity;
    // Checks the defaults themselves first, because the comparisons below use this object as the
    // expected value.
    EXPECT_EQ(identity.rotation, (std::array<float, 4>{0, 0, 0, 1}));
    // The first child leaves local out and the second writes it as (); both must give the
    // identity.
    EXPECT_EQ(tower.children[0].local, identity);
    EXPECT_EQ(tower.children[1].local, identity);
    EXPECT_EQ(tower.children[2].local.scale, (std::array<float, 3>{2, 2.5f, 3}));
    // Only scale was written for this child, so the other two fields keep their defaults one by
    // one.
    EXPECT_EQ(tower.children[2].local.translation, identity.translation);
    EXPECT_EQ(tower.children[2].local.rotation, identity.rotation);
    const ChildPrefab& vane = tower.children[2].prefab.children.at(0);
    // Whole numbers and exponents are accepted as floats, so 1e2 reads as 100. The rotation below
    // is not of unit length and is kept as written.
    EXPECT_EQ(vane.local.translation, (std::array<float, 3>{0.5f, -1, 100}));
    EXPECT_EQ(vane.local.rotation, (std::array<float, 4>{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(vane.local.scale, identity.scale);
    // The value would not parse as RON, yet it is accepted because component values are kept as
    // plain text.
    EXPECT_EQ(vane.prefab.components.at(0).value, "not RON at all ((");

    // Name-only forms, any field order, and unknown fields of any shape skipped.
    const Prefab plain{"a", {}, {}};
    EXPECT_EQ(read("(name: \"a\", components: [])"), plain);
    EXPECT_EQ(read("Prefab(components: [], name: \"a\",)"), plain);
    // note appears twice without an error, because it is not a declared field; a repeated name is
    // refused in the next test.
    EXPECT_EQ(
        read("(note: 5, name: \"a\", extra: [1, (x: 2)], components: [], more: Some((deep: [])), note: 6)"),
        plain);

    auto empty = EntityScene::from_ron_str("EntityScene(entities: [])");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->entities.empty());
    auto two = EntityScene::from_ron_str(
        "(entities: [(name: \"a\", components: []), (name: \"b\", components: [], "
        "children: [(prefab: (name: \"c\", components: []))])])");
    ASSERT_TRUE(two.has_value()) << two.error().to_text();
    ASSERT_EQ(two->entities.size(), 2u);
    EXPECT_EQ(two->entities[1].children.at(0).prefab.name, "c");
}

TEST(PrefabText, RefusalsCarryThePositionInTheMessageOnly) {
    struct Case {
        std::string what;
        std::string text;
        std::string error;  // the RON reader's text: position and reason
    };
    // Positions are line:column counted from 1, with a range where the reader gives one. A missing
    // field is placed at the closing parenthesis of its record: (name: "a") is eleven characters
    // long, hence 1:11, and () gives 1:2.
    const std::vector<Case> cases = {
        {"other type name", "Template(name: \"a\", components: [])",
         "1:1-1:9: Expected struct `Prefab` but found `Template`"},
        {"no components", "(name: \"a\")", "1:11: Unexpected missing field named `components` in `Prefab`"},
        {"nothing", "()", "1:2: Unexpected missing field named `name` in `Prefab`"},
        {"name twice", "(name: \"a\", name: \"a\", components: [])",
         "1:12-1:17: Unexpected duplicate field named `name` in `Prefab`"},
        {"value missing in a child's component",
         "(name: \"a\", components: [], children: [(prefab: (name: \"b\", components: [(name: \"c\")]))])",
         "1:84: Unexpected missing field named `value` in `PrefabComponent`"},
        {"rotation of three",
         "(name: \"a\", components: [], children: [(local: (rotation: (0, 0, 1)), prefab: (name: \"b\", "
         "components: []))])",
         "1:67: Expected an array of length 4 but found 3 elements instead"},
        {"rotation of five",
         "(name: \"a\", components: [], children: [(local: (rotation: (0, 0, 0, 1, 0)), prefab: (name: "
         "\"b\", "
         "components: []))])",
         "1:71-1:72: Expected closing `)`"},
        {"translation in brackets",
         "(name: \"a\", components: [], children: [(local: (translation: [0, 0, 0]), prefab: (name: \"b\", "
         "components: []))])",
         "1:61-1:62: Expected opening `(`"},
        {"child without prefab", "(name: \"a\", components: [], children: [(local: ())])",
         "1:50: Unexpected missing field named `prefab` in `ChildPrefab`"},
        {"trailing record", "(name: \"a\", components: [])\n()",
         "1:28-2:1: Non-whitespace trailing characters"},
        {"name not a string", "(name: 5, components: [])", "1:7-1:8: Expected string"},
    };
    for (const Case& c : cases) {
        auto p = Prefab::from_ron_str(c.text);
        // Position and reason must appear in the message alone, so the error's own file and line
        // stay unset.
        EXPECT_THAT(
            p, AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, "a prefab template is not valid RON: " + c.error),
                     HasHint(PREFAB_HINT), HasNoFile(), HasNoLine()))
            << c.what;
    }
    // The unknown field is skipped first, so what is reported is the missing entities field, at
    // the closing parenthesis in column 12.
    auto scene = EntityScene::from_ron_str("(things: [])");
    EXPECT_THAT(scene, AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                                       "an entity scene is not valid RON: 1:12: Unexpected missing field "
                                       "named `entities` in `EntityScene`"),
                             HasHint(SCENE_HINT), HasNoLine()));
}

// Each generation of children opens three levels: its list, the child record and its prefab.
std::string chain(std::size_t generations, const std::string& leaf_components) {
    std::string text;
    for (std::size_t i = 0; i < generations; ++i)
        text += "(name: \"n\", components: [], children: [(prefab: ";
    text += "(name: \"leaf\", components: " + leaf_components + ")";
    // Closes the child, the list and the enclosing prefab, in that order. chain(1, "[]") gives one
    // prefab "n" whose only child holds the prefab "leaf".
    for (std::size_t i = 0; i < generations; ++i) text += ")])";
    return text;
}

// The root takes one level and 42 generations take 42 * 3 = 126, which makes 127. The leaf's
// component list is the 128th and still passes; one record inside it goes over.
TEST(PrefabText, NestingStopsAtTheLimitInsteadOfTheStack) {
    // The root record, 42 generations and the leaf's component list: 128 levels.
    auto deepest = Prefab::from_ron_str(chain(42, "[]"));
    EXPECT_TRUE(deepest.has_value()) << deepest.error().to_text();
    // A component record inside that list opens the 129th.
    auto too_deep = Prefab::from_ron_str(chain(42, "[(name: \"x\", value: \"y\")]"));
    EXPECT_THAT(too_deep, MessageContains("Exceeded recursion limit"));
    // Inputs this deep must come back as ordinary errors. Recursing into them without a limit
    // could exhaust the call stack and end the test program.
    EXPECT_FALSE(Prefab::from_ron_str(std::string(100000, '[')).has_value());
    EXPECT_FALSE(EntityScene::from_ron_str("(entities: [" + chain(100000, "[]") + "])").has_value());
}

}  // namespace
}  // namespace engine_scene
