/*
 * Converts a reply to RON bytes and back. One record description serves both directions, so the
 * field names cannot drift apart between writer and reader.
 */
#include "plugins/cheat/outcome.hpp"

#include <string_view>

#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace cheatbox {
namespace {

using platform_ron::field;
using platform_ron::required;

// Built at first use and then shared. When reading, `ok` and `meldung` must be present, while a
// missing `daten` keeps the member's default, the empty list.
const platform_ron::Record<Outcome>& outcome_record() {
    static const platform_ron::Record<Outcome> record{"Outcome",
                                                      {
                                                          required("ok", &Outcome::ok),
                                                          required("meldung", &Outcome::meldung),
                                                          field("daten", &Outcome::daten),
                                                      }};
    return record;
}

constexpr std::string_view WRITE_FAILED = "(ok:false,meldung:\"\",daten:[])";

}  // namespace

std::vector<std::uint8_t> Outcome::bytes() const {
    platform_ron::WriterSettings settings = platform_ron::compact();
    // These two settings leave no blanks after colons and commas.
    settings.separator = "";
    settings.item_separator = ",";
    platform_ron::Writer w(std::move(settings));
    outcome_record().write(w, *this);
    const auto text = w.finish();
    const std::string_view out = text ? std::string_view(*text) : WRITE_FAILED;
    // Copies the characters while `text` is still alive, since `out` only views them.
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

engine_core::Result<Outcome, CheatError> read_outcome(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Tested before parsing, so that bad bytes get a message of their own.
    if (!engine_core::is_valid_utf8(text)) return std::unexpected(CheatError{"result is not UTF-8"});
    auto read = platform_ron::read_document<Outcome>(
        text, [](platform_ron::Reader& r) { return outcome_record().read(r); });
    if (!read) return std::unexpected(CheatError{"result RON unreadable: " + read.error().to_string()});
    return std::move(*read);
}

}  // namespace cheatbox
