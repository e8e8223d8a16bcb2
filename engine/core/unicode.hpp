#pragma once
// Unicode character properties from one pinned database version (see unicode_tables.inc).

#include <cstdint>
#include <string_view>

namespace engine_core {

enum class GeneralCategory : std::uint8_t {
    Lu,
    Ll,
    Lt,
    Lm,
    Lo,
    Mn,
    Mc,
    Me,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Ps,
    Pe,
    Pi,
    Pf,
    Po,
    Sm,
    Sc,
    Sk,
    So,
    Zs,
    Zl,
    Zp,
    Cc,
    Cf,
    Cs,
    Co,
    Cn,
};

// The Unicode version the tables were generated from ("15.0.0").
std::string_view unicode_version();

GeneralCategory general_category(char32_t c);
bool is_grapheme_extend(char32_t c);
bool is_white_space(char32_t c);
// Printable: not a control, format, surrogate, private-use, unassigned or separator character,
// except that the plain space is printable.
bool is_printable(char32_t c);

}  // namespace engine_core
