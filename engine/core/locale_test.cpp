/*
 * Pins down the language file format and the lookup rules by feeding short texts in and comparing
 * whole results, error texts included. Parsing tests go through `StringTable::from_text` directly
 * or through the helper `table`, which turns a parse failure into a test failure. The lookup and
 * placeholder tests share one German and English set, built afresh for each test because
 * `set_language` changes it. Error tests also check which details an error must not carry, such as
 * a file or line for a duplicated key.
 */
#include "engine/core/locale.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_core {
namespace {

using engine_test_support::AtLine;
using engine_test_support::FailsWith;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using engine_test_support::HasNoLine;
using engine_test_support::InFile;
using ::testing::AllOf;

// Hands back an empty table after a failed parse, so the calling test goes on to its own
// comparisons instead of reading a value that is not there.
StringTable table(std::string language, std::string_view text) {
    auto t = StringTable::from_text(std::move(language), text);
    EXPECT_TRUE(t) << t.error().to_text();
    return t ? *t : StringTable{};
}

TEST(StringTable, ParsesKeysValuesCommentsAndLineEnds) {
    const auto t = table("de",
                         "# Kommentar\n"
                         "\n"
                         "  # a = b\n"
                         "a # b = c\r\n"
                         "a = b = c\r\n"
                         "key =\n"
                         " \xc2\xa0 z.last\t=\\s\\shi\\s  \r\n"
                         "b.first = Größe\n");
    // Listed in key byte order, not file order: "a" comes before "a # b" because it is its prefix.
    // `a = b = c` splits at the first equals sign, and a `#` starts a comment only at the front of
    // a line. The no-break space before `z.last` is trimmed, while the `\s` escapes keep their
    // spaces because unescaping follows trimming.
    const std::vector<std::pair<std::string, std::string>> want{
        {"a", "b = c"}, {"a # b", "c"}, {"b.first", "Größe"}, {"key", ""}, {"z.last", "  hi "}};
    EXPECT_EQ(t.entries, want);
    EXPECT_EQ(t.language, "de");
    EXPECT_EQ(t.get("a # b"), "c");
    // Keys match whole and by case: "b" does not find "b.first".
    EXPECT_EQ(t.get("A"), std::nullopt);
    EXPECT_EQ(t.get("b"), std::nullopt);

    for (std::string_view empty : {"", "\n\n", "# only\r\n  \t\n#x=y"})
        EXPECT_TRUE(table("en", empty).entries.empty());
}

TEST(StringTable, BadLinesFailWithLanguageFileAndLine) {
    struct Case {
        std::string_view text;
        std::uint32_t line;
        const char* message;
    };
    const Case cases[] = {
        {"# c\n= x\n", 2, "Sprache \"de\": leerer Schlüssel: \"= x\""},
        {"a=b\r\n\r\n#\r\n  abc\t\r\n", 4, "Sprache \"de\": Zeile ohne '=': \"abc\""},
        {"x\"\\y\n", 1, "Sprache \"de\": Zeile ohne '=': \"x\\\"\\\\y\""},
        {"ok = 1\n \t= 2\nno equals\n", 2, "Sprache \"de\": leerer Schlüssel: \"= 2\""},
    };
    for (const Case& c : cases) {
        auto r = StringTable::from_text("de", c.text);
        ASSERT_THAT(r, AllOf(FailsWith(ErrorCode::LOCALE_PARSE_FAILED, c.message), InFile("<locale de>"),
                             AtLine(c.line)))
            << c.text;
        EXPECT_THAT(r, AllOf(HasNoHint(), HasNoAsset()));
    }
}

TEST(StringTable, DuplicateKeyNamedWithoutFileOrLine) {
    auto r = StringTable::from_text("en", "b = 1\nzz = 2\na = 3\n\n\n\nzz=4\nb = 5\n");
    ASSERT_THAT(r, FailsWith(ErrorCode::LOCALE_PARSE_FAILED, "Sprache \"en\": doppelter Schlüssel \"b\""));
    EXPECT_THAT(r, AllOf(HasNoFile(), HasNoLine(), HasNoHint()));
}

TEST(LocaleValue, UnescapeReadsValidEscapesAndKeepsTheRest) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain {x} = y", "plain {x} = y"},
        {"\\s\\shi\\s", "  hi "},
        {"a\\\\n\\nb\\r\\tc", "a\\n\nb\r\tc"},
        {"\\u{48}\\u{+48}\\u{00000000048}\\u{1F600}", "HHH\xf0\x9f\x98\x80"},
        {"\\u{d800}", "\\u{d800}"},
        {"\\u{110000}", "\\u{110000}"},
        {"\\u{100000048}", "\\u{100000048}"},
        {"\\u{}", "\\u{}"},
        {"\\u{-1}", "\\u{-1}"},
        {"\\u{++48}", "\\u{++48}"},
        {"\\u{4\\s8}x", "\\u{4\\s8}x"},
        {"\\q", "\\q"},
        {"x \\u{48", "x \\u{48"},
        {"\\u", "\\u"},
        {"\\u\\s", "\\u "},
        {"end\\", "end\\"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(unescape_value(in), out) << in;
}

TEST(LocaleValue, EscapeProtectsOuterWhiteSpaceAndReadsBack) {
    // Only white space at the ends is escaped, since trimming would remove it; a tab or wide space
    // inside stays raw. Line breaks are escaped wherever they stand because they would end the
    // line. The literal with the wide space is split so that the `c` is not read as another hex
    // digit.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  a b\t", "\\s\\sa b\\t"},
        {"\t", "\\t"},
        {"\xc2\xa0x", "\\u{a0}x"},
        {"\\n", "\\\\n"},
        {"a\tb\xe3\x80\x80"
         "c",
         "a\tb\xe3\x80\x80"
         "c"},
        {"line\nnext\r", "line\\nnext\\r"},
        {" \xe2\x80\xa8 ", "\\s\\u{2028}\\s"},
        {"= #{x}", "= #{x}"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escape_value(in), out) << in;

    // Every value survives being written as a line and read back.
    for (std::string_view value : {"  x  ", "\\s literal", "a = b", "\\u{48}", " \t\n\r\\ ",
                                   "\xe2\x80\x83mid\xe2\x80\x83", "ü\\", "\x0b\x0c", "#"}) {
        // Reading drops the space after the equals sign and the line end, so white space at the
        // value's own ends comes back only through its escapes.
        auto t = StringTable::from_text("en", "k = " + escape_value(value) + "\r\n");
        ASSERT_TRUE(t) << value;
        EXPECT_EQ(t->get("k"), value);
    }
}

// The set starts in English, its base, so a test that wants German texts has to call
// `set_language` first.
Localization german_over_english() {
    std::vector<StringTable> tables;
    tables.push_back(
        table("de", "greet = Hallo {name}\nonly.de = nur\nbraces = {{x}} a}b x {n\nempty = {}\n"));
    tables.push_back(table("en", "greet = Hello {name}\nonly.en = base\nm = {m}\n"));
    auto loc = Localization::new_(std::move(tables));
    EXPECT_TRUE(loc);
    return std::move(*loc);
}

TEST(Localization, LooksUpCurrentThenBaseThenShowsTheKey) {
    Localization loc = german_over_english();
    EXPECT_EQ(loc.current_language(), "en");
    EXPECT_EQ(loc.t("only.en"), "base");
    EXPECT_TRUE(loc.t("only.en").is_borrowed());
    // English is both current and base here, so the German table is not consulted.
    EXPECT_EQ(loc.t("only.de"), "(only.de)");

    EXPECT_FALSE(loc.set_language("fr"));
    EXPECT_EQ(loc.current_language(), "en");
    EXPECT_TRUE(loc.set_language("de"));
    EXPECT_EQ(loc.t("only.de"), "nur");
    EXPECT_EQ(loc.t("only.en"), "base");
    EXPECT_EQ(loc.try_t("only.en"), std::nullopt);
    EXPECT_EQ(loc.try_t("only.de"), "nur");
    EXPECT_EQ(loc.t("kalmor3d.hud.credits"), "(kalmor3d.hud.credits)");
    // The parentheses are in no table, so this text has to be owned.
    EXPECT_FALSE(loc.t("kalmor3d.hud.credits").is_borrowed());
}

TEST(Localization, FillsPlaceholders) {
    Localization loc = german_over_english();
    ASSERT_TRUE(loc.set_language("de"));
    // Braced argument lists take the `initializer_list` overload of the interface, which forwards
    // to the span override.
    const Translate& tr = loc;
    EXPECT_EQ(tr.t_args("greet", {{"name", "Ada"}}), "Hallo Ada");
    // The unknown `x` is ignored, the first of two arguments with the same name wins, and the
    // inserted `{name}}` is not scanned again.
    EXPECT_EQ(tr.t_args("greet", {{"x", "1"}, {"name", "{name}}"}, {"name", "zweite"}}), "Hallo {name}}");
    EXPECT_EQ(tr.t_args("greet", {}), "Hallo {name}");
    // Doubled braces become single ones, so `{{x}}` shows `{x}` and is no placeholder. A lone
    // closing brace and an unclosed `{n` stay as written.
    EXPECT_EQ(tr.t_args("braces", {{"x", "X"}, {"n", "N"}}), "{x} a}b x {n");
    // The template comes from the English base table, and a placeholder without an argument stays
    // visible.
    EXPECT_EQ(tr.t_args("m", {}), "{m}");
    EXPECT_EQ(tr.t_args("empty", {{"", "leer"}}), "leer");
    EXPECT_EQ(tr.t_args("nope", {{"nope", "x"}}), "(nope)");
    // Passing arguments alone does not force a copy: "nur" has nothing to fill.
    EXPECT_TRUE(tr.t_args("only.de", {{"a", "b"}}).is_borrowed());
    EXPECT_EQ(tr.t("greet"), "Hallo {name}");
}

TEST(Localization, BuildingTheSetRefusesBadTableLists) {
    auto tables_of = [](std::initializer_list<const char*> langs) {
        std::vector<StringTable> out;
        for (const char* l : langs) out.push_back(StringTable{l, {}});
        return out;
    };
    struct Case {
        std::vector<StringTable> tables;
        std::string_view base;
        const char* message;
    };
    // Not const, because each row's tables are moved into the call. The two "de" tables stand
    // apart, so comparing neighbours in the order passed would miss them.
    Case cases[] = {
        {tables_of({}), "en", "keine Sprachtabelle übergeben"},
        {tables_of({"de", "fr"}), "en", "Basissprache \"en\" fehlt unter den Tabellen"},
        {tables_of({"en", "de", "fr", "de"}), "en", "Sprache \"de\" doppelt übergeben"},
        {tables_of({"de", "en"}), "d\"e", "Basissprache \"d\\\"e\" fehlt unter den Tabellen"},
    };
    for (Case& c : cases) {
        auto r = Localization::with_base_language(std::move(c.tables), c.base);
        ASSERT_THAT(r, FailsWith(ErrorCode::LOCALE_PARSE_FAILED, c.message)) << c.message;
        EXPECT_THAT(r, AllOf(HasNoFile(), HasNoLine(), HasNoHint(), HasNoAsset()));
    }
    // Passed as en, de but held as de, en. The base position has to be taken after sorting:
    // position 1 from the list as passed would name "en".
    auto de_base = Localization::with_base_language(tables_of({"en", "de"}), "de");
    ASSERT_TRUE(de_base);
    EXPECT_EQ(de_base->base_language(), "de");
    EXPECT_EQ(de_base->current_language(), "de");
    EXPECT_EQ(de_base->tables().front().language, "de");
}

}  // namespace
}  // namespace engine_core
