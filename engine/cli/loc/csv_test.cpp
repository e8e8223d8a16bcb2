/*
 * Tests parse_csv and write_csv apart from any catalog, first on accepted texts, then on refused
 * ones, then as a round trip.
 */
#include "engine/cli/loc/csv.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using Records = std::vector<CsvRecord>;

// Pairs each text with its exact records. The line "" gives one empty field while blank lines give
// nothing, a lone comma gives two empty fields, and CR, LF and CR LF all end a record. Spaces and
// a byte-order mark stay part of the field.
TEST(Csv, ReadsTheDialectsFieldsAndRecordEnds) {
    const struct {
        std::string_view text;
        Records records;
    } cases[] = {
        {"", {}},
        {"\n\r\n\r", {}},
        {"a,b", {{"a", "b"}}},
        {"a,b,", {{"a", "b", ""}}},
        {" a , b ", {{" a ", " b "}}},
        {"\"x,\"\"y\"\"\nz\",w\n", {{"x,\"y\"\nz", "w"}}},
        {"\"a\r\nb\"", {{"a\r\nb"}}},
        {"a\rb\n", {{"a"}, {"b"}}},
        {"a\n\rb", {{"a"}, {"b"}}},
        {"a\r\n\r\nb", {{"a"}, {"b"}}},
        {"\"\"\n", {{""}}},
        {",\n", {{"", ""}}},
        {"   \n", {{"   "}}},
        {"\xEF\xBB\xBFkey,de", {{"\xEF\xBB\xBFkey", "de"}}},
        {"grün,\"größer\"", {{"grün", "größer"}}},
    };
    for (const auto& c : cases) {
        auto records = parse_csv(c.text);
        ASSERT_TRUE(records) << c.text << ": " << records.error().to_text();
        EXPECT_EQ(*records, c.records) << c.text;
    }
}

// Covers the three faults: a quote after unquoted text, anything but a comma or line break after a
// closing quote, and a quote left open. In the text a,"b"" the last two quotes are an escaped one,
// so the field is still open at the end.
TEST(Csv, RefusesMisplacedQuotesWithTheirReason) {
    const struct {
        std::string_view text;
        std::string_view reason;
    } cases[] = {
        {"ab\"c\",d", "a quote may only open a field, not sit inside an unquoted one"},
        {"\"ab\"c,d", "a quoted field must end at a comma or a line break"},
        {"\"ab\" ,d", "a quoted field must end at a comma or a line break"},
        {"a,\"", "a quoted field was never closed"},
        {"a,\"b\"\"", "a quoted field was never closed"},
        {"\"multi\nline", "a quoted field was never closed"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(parse_csv(c.text),
                    FailsWith(ErrorCode::LOCALE_PARSE_FAILED, "malformed CSV: " + std::string(c.reason)))
            << c.text;
}

TEST(Csv, WritesQuotesOnlyWhereAFieldNeedsThemAndReadsBack) {
    EXPECT_EQ(write_csv({{"a,b", "c"}}), "\"a,b\",c\n");
    EXPECT_EQ(write_csv({{"say \"\"hi\"\""}}), "\"say \"\"\"\"hi\"\"\"\"\"\n");
    EXPECT_EQ(write_csv({{" padded ", ""}, {"cr\r", "lf\n"}}), " padded ,\n\"cr\r\",\"lf\n\"\n");
    EXPECT_EQ(write_csv({}), "");
    EXPECT_EQ(write_csv({{""}}), "\n");
    // A record of one empty field is the exception to the round trip: it is written as an empty
    // line, which reads as no record.
    EXPECT_EQ(*parse_csv(write_csv({{""}})), Records{});

    // Quotes, CR LF and a lone comma inside fields, along with empty fields, must all survive
    // writing and reading.
    const Records records = {
        {"key", "tags", "context"}, {"a.b", "ui;menu", "line one\r\nline \"two\""}, {"", "", ","}};
    EXPECT_EQ(*parse_csv(write_csv(records)), records);
}

}  // namespace
}  // namespace engine_cli::loc
