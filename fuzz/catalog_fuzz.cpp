// Catalog text from outside (the editor's previews): reading and checking never fails loudly, the
// report is always one line, and a catalog that passes makes a catalog and has a canonical text
// that reads back to the same rows and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"
#include "spiele/kalmor3d/rules/catalog_tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalmor3d::catalog;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (catalog_check_json(text).find('\n') != std::string::npos) std::abort();
    auto rows = parse_catalog_data(text);
    if (!rows) return 0;
    // Rows that pass every check always make a catalog, as a shot's preview needs.
    if (!Catalog::from_text(text)) std::abort();
    const std::string canonical = render_canonical(*rows);
    auto again = parse_catalog_data(canonical);
    if (!again || render_canonical(*again) != canonical) std::abort();
    return 0;
}
