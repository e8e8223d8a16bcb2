// The catalogs' CSV dialect: reading gives records or one LOCALE_PARSE_FAILED error, what the
// writer makes of the records reads back the same (records that are one empty field aside), and
// a catalog that reads renders to a text that reads back as the same rows sorted by key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/cli/loc/catalog.hpp"
#include "engine/cli/loc/csv.hpp"

using namespace engine_cli::loc;

namespace {

template <class Row, class Parse, class Render>
void round_trip(std::string_view text, Parse parse, Render render) {
    auto rows = parse(text);
    if (!rows) {
        if (rows.error().code != engine_core::ErrorCode::LOCALE_PARSE_FAILED) std::abort();
        return;
    }
    std::vector<Row> sorted = *rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    auto back = parse(render(*rows));
    if (!back || *back != sorted) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto records = parse_csv(text);
    if (!records) {
        if (records.error().code != engine_core::ErrorCode::LOCALE_PARSE_FAILED) std::abort();
    } else {
        std::vector<CsvRecord> kept;
        for (const CsvRecord& r : *records)
            if (!(r.size() == 1 && r[0].empty())) kept.push_back(r);
        auto back = parse_csv(write_csv(*records));
        if (!back || *back != kept) std::abort();
    }
    round_trip<BaseEntry>(text, parse_base_csv, [](const auto& rows) { return render_base_csv(rows); });
    round_trip<LangRow>(text, parse_lang_csv, [](const auto& rows) { return render_lang_csv(rows); });
    return 0;
}
