#pragma once
// The translation call of game code. It answers the key's text in the current language (with
// the base-language and "(key)" fallbacks of Localization); the key's tags, a note for the
// translators and its English and German text stand beside it in the source, where
// `engine loc gather` reads them into the area's base catalog, so code and catalog cannot drift:
//
//     const auto line = ENGINE_T(loc, "kalmor3d.hud.credits", .tags = {"hud"},
//                                .context = "The local player's money in the side panel",
//                                .en = "Credits: {credits}", .de = "Credits: {credits}",
//                                .args = {{"credits", amount}});
//
// The fields are designated initializers of TextSource, so they stand in this order; `.args`
// fills the placeholders and is left out when there are none. The texts must be string literals
// (adjacent literals join) for the catalog tools to read them.

#include <initializer_list>
#include <span>
#include <string_view>

#include "engine/core/locale.hpp"

namespace engine_core {

struct TextSource {
    std::initializer_list<std::string_view> tags;
    std::string_view context;
    std::string_view en;
    std::string_view de;
    std::initializer_list<LocaleArg> args = {};
};

// The texts of `source` are for the catalog tools; at run time the tables decide.
inline TranslatedText translate(const Translate& loc, std::string_view key, const TextSource& source) {
    if (source.args.size() == 0) return loc.t(key);
    return loc.t_args(key, std::span<const LocaleArg>(source.args.begin(), source.args.size()));
}

}  // namespace engine_core

#define ENGINE_T(loc, key, ...) ::engine_core::translate((loc), (key), ::engine_core::TextSource{__VA_ARGS__})
