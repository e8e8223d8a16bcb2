#pragma once
// The one comma-separated dialect of the localisation catalogs. Comma between fields, LF, CR or
// CR LF between records, the double quote around a field that holds any of them and doubled
// inside it; nothing else means anything (no comments, no trimming, a byte-order mark is text).
// The dialect knows no header and no width: the catalog readers check those.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_cli::loc {

using CsvRecord = std::vector<std::string>;

// Every record in document order; empty lines give none. The first fault is LOCALE_PARSE_FAILED
// "malformed CSV: {reason}" without a position.
engine_core::Result<std::vector<CsvRecord>> parse_csv(std::string_view text);

// Each record's fields joined by commas and ended by LF; a field is quoted only when it holds a
// comma, a quote, CR or LF. A record of one empty field is an empty line, which reads as none.
std::string write_csv(const std::vector<CsvRecord>& records);

}  // namespace engine_cli::loc
