/*
 * Feeds short texts to `read_ground` as whole documents and compares the resulting kind, or the
 * full error text with its position. One test covers accepted names, alone and inside a list; the
 * other covers refusals.
 */
#include "engine/assets/ground_ron.hpp"

#include <gtest/gtest.h>

#include "platform/ron/reader.hpp"

namespace engine_assets {
namespace {

engine_core::Result<Ground, platform_ron::Error> read(std::string_view text) {
    return platform_ron::read_document<Ground>(text, [](platform_ron::Reader& r) { return read_ground(r); });
}

TEST(GroundRon, ReadsTheSevenNames) {
    for (std::uint8_t i = 0; i < GROUND_KINDS; ++i) {
        const Ground g = static_cast<Ground>(i);
        EXPECT_EQ(read(ground_name(g)), g) << ground_name(g);
    }
    // Spaces and a block comment around the name do not disturb the read.
    EXPECT_EQ(read(" /* tile */ Road "), Ground::Road);
    // In a list, as data files write several kinds.
    std::vector<Ground> kinds;
    // The document's own bool result only signals success; the kinds are gathered through the
    // captured vector, and the trailing comma must not add a third.
    auto list = platform_ron::read_document<bool>(
        "[Water, Tree,]", [&](platform_ron::Reader& r) -> engine_core::Result<bool, platform_ron::Error> {
            auto res = r.read_list([&](platform_ron::Reader& e) -> engine_core::Result<void, platform_ron::Error> {
                auto g = ENGINE_TRY(read_ground(e));
                kinds.push_back(g);
                return {};
            });
            if (!res) return std::unexpected(res.error());
            return true;
        });
    ASSERT_TRUE(list);
    EXPECT_EQ(kinds, (std::vector<Ground>{Ground::Water, Ground::Tree}));
}

TEST(GroundRon, RefusesOtherNamesAndOtherKinds) {
    // `earth` can start a name, so it fails in the variant lookup, while the next five fail on
    // their first character. In `Earth(1)` the name itself reads well, and the document then fails
    // on what follows it at column 6.
    const std::pair<const char*, const char*> cases[] = {
        {"earth",
         "1:1-1:6: Unexpected variant named `earth` in enum `Ground`, expected one of `Earth`, `Sand`, "
         "`Rubble`, "
         "`Cliff`, `Water`, `Tree`, or `Road` instead"},
        {"4", "1:1-1:2: Expected enum Ground but found the unsigned integer `4` instead"},
        {"-1", "1:1-1:3: Expected enum Ground but found the signed integer `-1` instead"},
        {"\"Earth\"", "1:1-1:8: Expected enum Ground but found the string \"Earth\" instead"},
        {"(kind: Earth)", "1:1-1:14: Expected enum Ground but found a map instead"},
        {"[Earth]", "1:1-1:8: Expected enum Ground but found a sequence instead"},
        {"Earth(1)", "1:6: Non-whitespace trailing characters"},
    };
    for (const auto& [text, want] : cases) {
        auto g = read(text);
        ASSERT_FALSE(g) << text;
        EXPECT_EQ(g.error().to_string(), want) << text;
    }
}

}  // namespace
}  // namespace engine_assets
