/*
 * Runs a table of RON texts through read_entity_id by way of read_document and checks either the
 * id that comes out or a part of the error text.
 */
#include "engine/ecs/entity_ron.hpp"

#include <gtest/gtest.h>

namespace engine_ecs {
namespace {

TEST(EntityIdRon, ReadsTheStructFormAndRefusesOthers) {
    struct Case {
        std::string_view text;
        std::optional<EntityId> id;  // nothing: refused
        std::string_view error_part = "";
    };
    // 4294967296 is one past the largest u32, so index cannot hold it.
    const Case cases[] = {
        {"(index: 7, generation: 2)", EntityId{7, 2}},
        {"(generation: 2, index: 7)", EntityId{7, 2}},
        {"EntityId(index: 7, generation: 2, extra: 5)", EntityId{7, 2}},
        {"(index: 7)", std::nullopt, "generation"},
        {"()", std::nullopt, "index"},
        {"Other(index: 7, generation: 2)", std::nullopt, "EntityId"},
        {"(index: 7, index: 8, generation: 1)", std::nullopt, "duplicate"},
        {"(index: 4294967296, generation: 0)", std::nullopt},
        {"7", std::nullopt},
        {"(7, 2)", std::nullopt},
    };
    for (const Case& c : cases) {
        auto id = platform_ron::read_document<EntityId>(
            c.text, [](platform_ron::Reader& r) { return read_entity_id(r); });
        // The ASSERT in either branch ends the whole test, so the lines after it never look into
        // the wrong side of the result.
        if (c.id) {
            ASSERT_TRUE(id) << c.text << ": " << id.error().to_string();
            EXPECT_EQ(*id, *c.id);
        } else {
            ASSERT_FALSE(id) << c.text;
            EXPECT_NE(id.error().to_string().find(c.error_part), std::string::npos) << id.error().to_string();
        }
    }
}

}  // namespace
}  // namespace engine_ecs
