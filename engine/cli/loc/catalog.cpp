/*
 * Turns CSV text into catalog rows, and rows back into sorted CSV or runtime table text. Reading
 * runs through parse_rows: parse_csv splits the text, expect_header checks the first record, and a
 * small lambda builds a row from each later one. Writing goes the other way: by_key orders
 * pointers to the rows, header_record supplies the first record and write_csv does the quoting.
 * The pair functions pick key and text in the form render_lang_file takes. The functions share no
 * state; they work on their arguments and return new values.
 */
#include "engine/cli/loc/catalog.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/locale.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;

constexpr std::string_view BASE_LABEL = "base.csv";
constexpr std::string_view LANG_LABEL = "a translation csv";

// A template because the header found in a file holds std::string and the expected one
// std::string_view. Two items key and tags give ["key", "tags"].
template <class List>
std::string shown_list(const List& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        engine_core::append_quoted(out, item);
    }
    out += "]";
    return out;
}

// Hands each data record to make as a mutable reference, so that make can move the strings out;
// records is local and each record is visited once.
template <class Row, class Make>
engine_core::Result<std::vector<Row>> parse_rows(std::string_view text,
                                                 std::span<const std::string_view> columns,
                                                 std::string_view label, std::string_view row_label,
                                                 Make make) {
    auto records = ENGINE_TRY(parse_csv(text));
    // Text without any record passes a null header, which is accepted. The loop below then starts
    // at 1 against a size of 0, so the result is an empty list and not an error.
    ENGINE_TRY(expect_header(records.empty() ? nullptr : &records.front(), columns, label));
    std::vector<Row> rows;
    for (std::size_t i = 1; i < records.size(); ++i) {
        CsvRecord& r = records[i];
        // This check must come before make, whose lambdas index the record at fixed positions, up
        // to r[6] for a translation row.
        if (r.size() != columns.size())
            return engine_core::fail(
                ErrorCode::LOCALE_PARSE_FAILED,
                fmt::format("{} row has {} columns, expected {}", row_label, r.size(), columns.size()));
        rows.push_back(make(r));
    }
    return rows;
}

// Sorts pointers and leaves the caller's rows in place, so the rows behind the span must outlive
// the result.
template <class Row>
std::vector<const Row*> by_key(std::span<const Row> rows) {
    std::vector<const Row*> order;
    for (const Row& r : rows) order.push_back(&r);
    // std::string compares bytes as unsigned values, so "B" sorts before "a". The stable sort
    // keeps rows with equal keys in input order.
    std::stable_sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->key < b->key; });
    return order;
}

std::vector<CsvRecord> header_record(std::span<const std::string_view> columns) {
    CsvRecord header;
    for (std::string_view c : columns) header.emplace_back(c);
    return {std::move(header)};
}

}  // namespace

engine_core::Result<void> expect_header(const CsvRecord* header, std::span<const std::string_view> expected,
                                        std::string_view label) {
    if (header == nullptr) return {};
    // The sizes are compared first because std::equal takes its length from header and would read
    // past the end of expected if header were longer.
    const bool same = header->size() == expected.size() &&
                      std::equal(header->begin(), header->end(), expected.begin(),
                                 [](const std::string& a, std::string_view b) { return a == b; });
    if (same) return {};
    return engine_core::fail(
        ErrorCode::LOCALE_PARSE_FAILED,
        fmt::format("the header of {} is {}, expected {}", label, shown_list(*header), shown_list(expected)));
}

engine_core::Result<std::vector<BaseEntry>> parse_base_csv(std::string_view text) {
    return parse_rows<BaseEntry>(text, BASE_COLUMNS, BASE_LABEL, "a base.csv", [](CsvRecord& r) {
        return BaseEntry{std::move(r[0]), split_tags(r[1]), std::move(r[2]), std::move(r[3]),
                         std::move(r[4])};
    });
}

engine_core::Result<std::vector<LangRow>> parse_lang_csv(std::string_view text) {
    return parse_rows<LangRow>(text, LANG_COLUMNS, LANG_LABEL, "a translation csv", [](CsvRecord& r) {
        return LangRow{std::move(r[0]), split_tags(r[1]), std::move(r[2]), std::move(r[3]),
                       std::move(r[4]), std::move(r[5]),  std::move(r[6])};
    });
}

std::string render_base_csv(std::span<const BaseEntry> entries) {
    std::vector<CsvRecord> records = header_record(BASE_COLUMNS);
    for (const BaseEntry* e : by_key(entries))
        records.push_back({e->key, join_tags(e->tags), e->context, e->en, e->de});
    return write_csv(records);
}

std::string render_lang_csv(std::span<const LangRow> rows) {
    std::vector<CsvRecord> records = header_record(LANG_COLUMNS);
    for (const LangRow* r : by_key(rows))
        records.push_back(
            {r->key, join_tags(r->tags), r->context, r->source_en, r->source_de, r->target, r->status});
    return write_csv(records);
}

std::string render_lang_file(std::span<const std::pair<std::string, std::string>> pairs) {
    std::vector<const std::pair<std::string, std::string>*> order;
    for (const auto& p : pairs) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* p : order) {
        out += p->first;
        out += " = ";
        // Escaping keeps an entry on one line: a value with a leading space and a line feed in it
        // is written with \s and \n.
        out += engine_core::escape_value(p->second);
        out.push_back('\n');
    }
    return out;
}

std::vector<std::string> split_tags(std::string_view cell) {
    std::vector<std::string> tags;
    std::size_t start = 0;
    // For "ui;;menu" the pieces are 0 to 2, 3 to 3 (empty, dropped) and 4 to 8; start then becomes
    // 9, past the size of 8, and the loop ends. std::min turns npos into the end of the cell.
    while (start <= cell.size()) {
        const std::size_t end = std::min(cell.find(';', start), cell.size());
        if (end > start) tags.emplace_back(cell.substr(start, end - start));
        start = end + 1;
    }
    return tags;
}

// split_tags gives the same list back as long as no tag is empty or holds a semicolon of its own.
std::string join_tags(std::span<const std::string> tags) {
    std::string out;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) out.push_back(';');
        out += tags[i];
    }
    return out;
}

LangRow new_lang_row(const BaseEntry& entry) {
    return LangRow{entry.key, entry.tags, entry.context, entry.en, entry.de, "", std::string(NEW_ROW_STATUS)};
}

// Entries with an empty text are kept here, and the input order too; sorting is left to
// render_lang_file.
LangPairs english_pairs(std::span<const BaseEntry> entries) {
    LangPairs pairs;
    for (const BaseEntry& e : entries) pairs.emplace_back(e.key, e.en);
    return pairs;
}

LangPairs german_pairs(std::span<const BaseEntry> entries) {
    LangPairs pairs;
    for (const BaseEntry& e : entries) pairs.emplace_back(e.key, e.de);
    return pairs;
}

LangPairs translated_pairs(std::span<const LangRow> rows) {
    LangPairs pairs;
    // A row without a target adds no pair, so its key does not appear in the rendered table at
    // all.
    for (const LangRow& r : rows)
        if (!r.target.empty()) pairs.emplace_back(r.key, r.target);
    return pairs;
}

}  // namespace engine_cli::loc
