/*
 * Tests the registry reader on files in a temporary folder and on texts passed straight to
 * parse_registry, and the path joining on paths that need not exist. The error code tells the
 * stages apart: IO_READ_FAILED before parsing starts, LOCALE_PARSE_FAILED once the text is being
 * read as a registry.
 */
#include "engine/cli/loc/registry.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;

TEST(AreaRegistry, ReadsAreasSortedByNameAndSkipsUnknownFields) {
    TempDir dir;
    // The three areas are out of order, one lacks the Area tag, and one has an extra field of
    // another shape.
    dir.write("lok/bereiche.ron",
              "// areas\nRegistryFile(bereiche: [\n"
              "    Area(name: \"b\", src: [\"src/b\"], owner: Some(\"x\")),\n"
              "    (name: \"B\", src: []),\n"
              "    Area(name: \"a\", src: [\"src/a\", \"/abs/a\"]),\n"
              "])\n");
    auto areas = read_registry(dir / "lok");
    ASSERT_TRUE(areas) << areas.error().to_text();
    // Names compare by byte, so B (0x42) comes before a (0x61); the order within `src` is kept.
    EXPECT_EQ(*areas, (std::vector<Area>{{"B", {}}, {"a", {"src/a", "/abs/a"}}, {"b", {"src/b"}}}));

    auto empty = parse_registry("(bereiche: [])", "bereiche.ron");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(AreaRegistry, RefusesMissingFilesBrokenRecordsAndRepeatedNames) {
    TempDir dir;
    EXPECT_THAT(read_registry(dir / "lok"),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                      MessageContains("cannot read the area registry " + (dir / "lok/bereiche.ron").string() +
                                      ": ")));
    // The byte 0xff can't occur in UTF-8, so this fails before the parser gets the text.
    dir.write("bad/bereiche.ron", "(bereiche: [(name: \"\xff\", src: [])])");
    EXPECT_THAT(read_registry(dir / "bad"), FailsWith(ErrorCode::IO_READ_FAILED));

    // In order: a missing field, a field given twice, a missing list, text after the end, and a
    // number as a name.
    const std::string_view broken[] = {
        "(bereiche: [(name: \"a\")])",
        "(bereiche: [(name: \"a\", name: \"b\", src: [])])",
        "RegistryFile()",
        "(bereiche: []) trailing",
        "(bereiche: [(name: 3, src: [])])",
    };
    for (std::string_view text : broken)
        EXPECT_THAT(parse_registry(text, "lok/bereiche.ron"),
                    AllOf(FailsWith(ErrorCode::LOCALE_PARSE_FAILED),
                          MessageContains("cannot parse the area registry lok/bereiche.ron: ")))
            << text;

    // The two a entries are not neighbours in the text, so finding them depends on the sort.
    EXPECT_THAT(
        parse_registry("(bereiche: [(name: \"a\", src: []), (name: \"c\", src: []), (name: \"a\", src: [])])",
                       "x"),
        FailsWith(ErrorCode::LOCALE_PARSE_FAILED, "the area registry names 'a' more than once"));
}

TEST(AreaRegistry, SourcesResolveBesideTheLocalisationFolder) {
    const Area area{"ui", {"src/ui", "/abs/ui"}};
    // An empty path and a bare root give no base, so the entries come back unchanged.
    const struct {
        std::filesystem::path loc_dir;
        std::vector<std::filesystem::path> resolved;
    } cases[] = {
        {"project/loc", {"project/src/ui", "/abs/ui"}},
        {"project/loc/", {"project/src/ui", "/abs/ui"}},
        {"lokalisierung", {"src/ui", "/abs/ui"}},
        {"", {"src/ui", "/abs/ui"}},
        {"/", {"src/ui", "/abs/ui"}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_src(c.loc_dir, area), c.resolved) << c.loc_dir;
}

}  // namespace
}  // namespace engine_cli::loc
