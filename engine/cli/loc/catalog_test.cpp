/*
 * Checks the catalog readers and writers on literal CSV text, including the exact wording of their
 * errors. The reading tests cover row order, empty catalogs, wrong headers and wrong widths. The
 * writing tests compare the full output and then feed it back through the matching reader, which
 * ties both directions together. The runtime table text is read back through
 * engine_core::StringTable, so its escaping is tested against the reader that consumes it.
 */
#include "engine/cli/loc/catalog.hpp"

#include <gtest/gtest.h>

#include "engine/core/locale.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;

// Each row literal in the tests is appended to one of these, so the header check passes and the
// row itself is what gets tested.
constexpr std::string_view BASE_HEADER = "key,tags,context,en,de\n";
constexpr std::string_view LANG_HEADER = "key,tags,context,source_en,source_de,target,status\n";

TEST(Catalog, ReadsRowsInFileOrderAndEmptyCatalogsAsNoRows) {
    // The first two texts hold no record, so no header is demanded; the third holds the header
    // record and nothing after it. All three must give an empty list.
    for (std::string_view empty : {"", "\n\n", "key,tags,context,en,de\n"}) {
        auto entries = parse_base_csv(empty);
        ASSERT_TRUE(entries) << entries.error().to_text();
        EXPECT_TRUE(entries->empty());
    }
    // The doubled semicolon drops an empty tag, the space before "a note" survives, and the quoted
    // comma stays inside its field. The second row's last two fields are empty but still count
    // towards the five.
    auto entries = parse_base_csv(std::string(BASE_HEADER) +
                                  "z.b,ui;;menu, a note,Back,Zurück\n"
                                  "a.a,,\"two, parts\",,\n");
    ASSERT_TRUE(entries) << entries.error().to_text();
    EXPECT_EQ(*entries, (std::vector<BaseEntry>{{"z.b", {"ui", "menu"}, " a note", "Back", "Zurück"},
                                                {"a.a", {}, "two, parts", "", ""}}));

    auto rows = parse_lang_csv(std::string(LANG_HEADER) + "k,hud,c,Ready,Bereit,Prêt,done\n");
    ASSERT_TRUE(rows) << rows.error().to_text();
    EXPECT_EQ(*rows, (std::vector<LangRow>{{"k", {"hud"}, "c", "Ready", "Bereit", "Prêt", "done"}}));
}

TEST(Catalog, RefusesAWrongHeaderShowingBothLists) {
    const std::string expected = R"(["key", "tags", "context", "en", "de"])";
    const struct {
        std::string_view header;
        std::string_view shown;
    } cases[] = {
        {"key ,tags,context,en,de", R"(["key ", "tags", "context", "en", "de"])"},
        {"Key,tags,context,en,de", R"(["Key", "tags", "context", "en", "de"])"},
        {"tags,key,context,en,de", R"(["tags", "key", "context", "en", "de"])"},
        {"key,tags,context,en", R"(["key", "tags", "context", "en"])"},
        {"key,tags,context,en,de,fr", R"(["key", "tags", "context", "en", "de", "fr"])"},
        {"\xEF\xBB\xBFkey,tags,context,en,de", R"(["\u{feff}key", "tags", "context", "en", "de"])"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(parse_base_csv(std::string(c.header) + "\n"),
                    FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                              "the header of base.csv is " + std::string(c.shown) + ", expected " + expected))
            << c.header;
    // A valid base header is still wrong for a translation catalog, so the two kinds cannot be
    // mixed up.
    EXPECT_THAT(
        parse_lang_csv(BASE_HEADER),
        FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                  R"(the header of a translation csv is ["key", "tags", "context", "en", "de"], expected )"
                  R"(["key", "tags", "context", "source_en", "source_de", "target", "status"])"));
}

TEST(Catalog, RefusesRowsOfTheWrongWidth) {
    // A quoted empty field and a line of three spaces are both records of one field, not empty
    // lines, and so fail the width check with a count of 1.
    const struct {
        std::string_view row;
        std::size_t count;
    } cases[] = {{"a,b,c,d", 4}, {"\"\"", 1}, {"   ", 1}, {"a,b,c,d,e,f", 6}};
    for (const auto& c : cases)
        EXPECT_THAT(parse_base_csv(std::string(BASE_HEADER) + std::string(c.row) + "\n"),
                    FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                              "a base.csv row has " + std::to_string(c.count) + " columns, expected 5"))
            << c.row;
    EXPECT_THAT(parse_lang_csv(std::string(LANG_HEADER) + "a,b,c,d,e\n"),
                FailsWith(ErrorCode::LOCALE_PARSE_FAILED, "a translation csv row has 5 columns, expected 7"));
    // The quoting fault is found by parse_csv before any header or width is checked, so its
    // message wins.
    EXPECT_THAT(parse_base_csv(std::string(BASE_HEADER) + "a,\"b\"c,,,\n"),
                FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                          "malformed CSV: a quoted field must end at a comma or a line break"));
}

TEST(Catalog, TagsSplitAtSemicolonsWithoutTrimming) {
    EXPECT_EQ(split_tags("ui;;menu"), (std::vector<std::string>{"ui", "menu"}));
    // A cell made of separators alone yields no tags, the same as an empty cell.
    EXPECT_EQ(split_tags(";"), std::vector<std::string>{});
    EXPECT_EQ(split_tags(""), std::vector<std::string>{});
    EXPECT_EQ(split_tags(" ui; menu"), (std::vector<std::string>{" ui", " menu"}));
    EXPECT_EQ(join_tags(std::vector<std::string>{"ui", "menu"}), "ui;menu");
}

TEST(Catalog, WritersSortByKeyBytesStablyAndReadBack) {
    // The two "b" rows show that the sort is stable, and "B" shows that it goes by bytes, with
    // capitals before small letters.
    const std::vector<BaseEntry> entries = {
        {"b", {"x"}, "first b", "B1", "b1"},
        {"a", {"ui", "menu"}, "with, comma", "A", "\"A\""},
        {"b", {}, "second b", "B2", "b2"},
        {"B", {}, "", "upper", "ober"},
    };
    const std::string text = render_base_csv(entries);
    EXPECT_EQ(text, std::string(BASE_HEADER) +
                        "B,,,upper,ober\n"
                        "a,ui;menu,\"with, comma\",A,\"\"\"A\"\"\"\n"
                        "b,x,first b,B1,b1\n"
                        "b,,second b,B2,b2\n");
    // Reading back gives the sorted order B, a, b, b, which is entries 3, 1, 0, 2 of the input.
    EXPECT_EQ(*parse_base_csv(text),
              (std::vector<BaseEntry>{entries[3], entries[1], entries[0], entries[2]}));

    const LangRow row = new_lang_row(entries[1]);
    EXPECT_EQ(row, (LangRow{"a", {"ui", "menu"}, "with, comma", "A", "\"A\"", "", "fehlt"}));
    // The rows go in as b, a and must come back as a, b.
    const std::vector<LangRow> rows = {new_lang_row(entries[0]), row};
    EXPECT_EQ(*parse_lang_csv(render_lang_csv(rows)), (std::vector<LangRow>{rows[1], rows[0]}));
}

TEST(Catalog, LanguageTablesSortEscapeAndReadBackThroughTheRuntimeReader) {
    // The value starts with a space and holds a line feed, both of which must be escaped to
    // survive a format of one line per key.
    const LangPairs pairs = {{"b", "x"}, {"a", " padded\nsecond"}};
    const std::string text = render_lang_file(pairs);
    EXPECT_EQ(text, "a = \\spadded\\nsecond\nb = x\n");
    auto table = engine_core::StringTable::from_text("en", text);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->get("a"), " padded\nsecond");
    EXPECT_EQ(render_lang_file(LangPairs{}), "");

    // The statuses contradict the targets on purpose of the check: "Oui" is kept despite "fehlt",
    // and the empty target is dropped despite "done".
    const std::vector<LangRow> rows = {{"k1", {}, "", "", "", "Oui", "fehlt"},
                                       {"k2", {}, "", "", "", "", "done"}};
    EXPECT_EQ(translated_pairs(rows), (LangPairs{{"k1", "Oui"}}));
}

}  // namespace
}  // namespace engine_cli::loc
