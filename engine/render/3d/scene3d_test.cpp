/*
 * Pins the default scene values, the order of operations in the model matrix, and what the RON
 * reader of the wind accepts and refuses. The tests share no state.
 */
#include "engine/render/3d/scene3d.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

TEST(Scene3dFrame, TheDefaultFrameIsAnEmptyLitStage) {
    const Scene3dFrame f;
    EXPECT_TRUE(f.instances.empty() && f.instanced.empty() && f.billboards.empty() && f.foliage.empty() &&
                f.ground_overlay.empty());
    // The camera defaults come from OrbitCamera itself, so a change there shows up here too. Exact
    // comparison works because the values are stored literals with no arithmetic behind them;
    // 0.7853982 is pi/4, or 45 degrees.
    EXPECT_EQ(f.camera.target, (Float3{0.0f, 0.6f, 0.0f}));
    EXPECT_EQ(f.camera.distance, 6.05f);
    EXPECT_EQ(f.camera.fov_y, 0.7853982f);
    EXPECT_EQ(f.sun.direction, (Float3{-0.35f, -1.0f, -0.25f}));
    EXPECT_EQ(f.sun.intensity, 3.0f);
    EXPECT_EQ(f.ambient, (Float3{0.14f, 0.15f, 0.18f}));
    EXPECT_EQ(f.background, (Float3{0.07f, 0.08f, 0.1f}));
    EXPECT_EQ(f.wind, (WindState{{1.0f, 0.35f}, 0.06f, 1.6f, 0.6f, 0.1f}));
    EXPECT_EQ(f.time, 0.0f);
}

TEST(ModelInstance, ModelMatrixScalesThenTurnsAboutYThenMoves) {
    // The yaw is pi/2. The point (1, 0, 0) scales to (2, 0, 0), turns to (0, 0, -2) and moves by
    // (1, 2, 3) to (1, 2, 1).
    const ModelInstance m{10, {1, 2, 3}, 1.5707964f, 2.0f};
    const Vec4 p = transform(m.model_matrix(), {1, 0, 0, 1});
    // Positive yaw turns +x toward -z.
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[1], 2.0f, 1e-6f);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);
    // The y axis is untouched by the turn, so this shows scale before translation: 1 * 2 + 2 = 4,
    // where moving first would give (1 + 2) * 2 = 6.
    const Vec4 up = transform(m.model_matrix(), {0, 1, 0, 1});
    EXPECT_NEAR(up[1], 4.0f, 1e-6f);
    // With yaw 0 the term -scale * s is negative zero, which compares equal to 0.0 as a float.
    EXPECT_EQ(ModelInstance{}.model_matrix(), (Mat4{1, 0, -0.0f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(WindState, ReadsFromRonInAnyOrderWithOrWithoutItsName) {
    // The second text drops the name, reverses the fields, writes the integer 1 for a float and
    // adds an unknown field holding a list. Both texts must give the same value.
    const char* texts[] = {
        "WindState(direction: (1.0, 0.35), strength: 0.07, gust_speed: 1.8, gust_scale: 0.5, gust_strength: "
        "0.12)",
        "(gust_strength: 0.12, gust_scale: 0.5, gust_speed: 1.8, strength: 0.07, direction: (1, 0.35), "
        "extra: [1])",
    };
    for (const char* text : texts) {
        auto w = wind_state_from_ron(text);
        ASSERT_TRUE(w) << w.error().to_string();
        EXPECT_EQ(*w, (WindState{{1.0f, 0.35f}, 0.07f, 1.8f, 0.5f, 0.12f})) << text;
    }
}

TEST(WindState, RefusesMissingRepeatedMistypedAndMisnamedFields) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text breaks one rule. In the mistyped one, columns count from 1, and 1:30-1:31 runs
    // from the blank after the colon of strength to the opening quote. The last text is a list
    // where a record is due.
    const Case cases[] = {
        {"(direction: (1, 0), strength: 1, gust_speed: 1, gust_strength: 1)",
         "Unexpected missing field named `gust_scale` in `WindState`"},
        {"(direction: (1, 0), strength: 1, strength: 2, gust_speed: 1, gust_scale: 1, gust_strength: 1)",
         "Unexpected duplicate field named `strength` in `WindState`"},
        {"Wind(direction: (1, 0), strength: 1, gust_speed: 1, gust_scale: 1, gust_strength: 1)",
         "Expected struct `WindState` but found `Wind`"},
        {"(direction: (1, 0), strength: \"hard\", gust_speed: 1, gust_scale: 1, gust_strength: 1)",
         "1:30-1:31: Expected float"},
        {"[1, 2]", "struct `WindState`"},
    };
    for (const Case& c : cases) {
        auto w = wind_state_from_ron(c.text);
        // The test has to stop here if a text is accepted, since there would be no error to look
        // at below.
        ASSERT_FALSE(w) << c.text;
        // A substring search leaves the rest of the message, such as a position in front, free to
        // vary.
        EXPECT_NE(w.error().to_string().find(c.message), std::string::npos) << w.error().to_string();
    }
}

}  // namespace
}  // namespace engine_render
