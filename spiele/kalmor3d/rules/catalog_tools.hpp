#pragma once
// The catalog tools: the canonical text (one fixed layout and value form, so equal catalogs give
// equal files), the one-line JSON check report and the JSON schema a value editor builds its
// grid from. JSON objects have their keys in ascending byte order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"

namespace kalmor3d::catalog {

// (0, building kind), (1, unit kind) or (2, 0) for any other id.
std::pair<std::uint8_t, std::uint8_t> order_key(std::string_view id);
// ["a", "b"], or [] for none.
std::string render_id_list(std::span<const std::string> ids);
// The rows sorted stably by their order key, in the canonical layout; the rows are not changed.
std::string render_canonical(std::span<const BlueprintData> rows);
engine_core::Result<std::string> canonical_catalog(std::string_view text);

// The shortest decimal that reads back as the same float, always with a fraction digit, in
// exponent form from 1e16 up and below 1e-4.
std::string canonical_float(float v);
// The float widened to 64 bits, its shortest decimal, in exponent form from 1e16 up and below
// 1e-5; null when not finite.
std::string report_float(float v);

// The error object of a catalog that cannot be read or installed.
std::string catalog_error_json(const engine_core::EngineError& error);
// The error object, or every row as read with the canonical text; never fails.
std::string catalog_check_json(std::string_view text);
std::string catalog_schema_json();

}  // namespace kalmor3d::catalog
