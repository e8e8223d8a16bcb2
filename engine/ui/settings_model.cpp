/*
 * Turns RON text into a settings menu through nested records: the menu lists pages, a page lists
 * settings, and a setting's kind goes through a codec that picks one of four variants. Each record
 * is a function-local static built on first use, so an outer record builds the inner ones it
 * refers to by calling their functions. That keeps them independent of static initialisation
 * order. from_ron starts the chain at the menu record and turns a reader fault into a UiError.
 */
#include "engine/ui/settings_model.hpp"

#include "platform/ron/fields.hpp"

namespace engine_ui {
namespace {

using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// The quoted strings are the field names in the file and the member pointers say where the values
// go, so renaming a C++ member leaves the file format alone.
const Record<setting::Slider>& slider_setting_record() {
    static const Record<setting::Slider> record{
        "", {required("max", &setting::Slider::max), required("step", &setting::Slider::step)}};
    return record;
}
const Record<setting::Options>& options_setting_record() {
    static const Record<setting::Options> record{
        "",
        {required("options", &setting::Options::options), required("selected", &setting::Options::selected)}};
    return record;
}
const Record<setting::KeyBind>& key_bind_setting_record() {
    static const Record<setting::KeyBind> record{"", {required("binding", &setting::KeyBind::binding)}};
    return record;
}
// The order must be that of the SettingKind alternatives, because the position serves as the index
// both ways: "Options" is entry 2, is read by case 2 and is written when kind.index() is 2. A new
// kind needs its name, its case and its write branch at the same position.
const platform_ron::EnumSpec& setting_kind_spec() {
    static const platform_ron::EnumSpec spec{"SettingKind", {"Toggle", "Slider", "Options", "KeyBind"}};
    return spec;
}

// The return type is deduced, so this function has to stand before setting_def_record, which calls
// it.
const auto& setting_kind_codec() {
    static const auto codec = platform_ron::codec<SettingKind>(
        [](Reader& r, SettingKind& out) -> engine_core::Result<void, Error> {
            return r.read_enum(setting_kind_spec(),
                               [&](Reader& pr, std::size_t index) -> engine_core::Result<void, Error> {
                                   switch (index) {
                                       case 0:
                                           // A toggle carries no data, so nothing is read from the
                                           // payload reader.
                                           out = setting::Toggle{};
                                           // A unit variant, or one written with empty parentheses.
                                           return {};
                                       case 1: {
                                           // The payload goes into a local first; out is assigned
                                           // only once the read has succeeded, so a fault leaves
                                           // it untouched.
                                           setting::Slider s;
                                           ENGINE_TRY(slider_setting_record().read_payload(pr, s));
                                           out = s;
                                           return {};
                                       }
                                       case 2: {
                                           setting::Options o;
                                           ENGINE_TRY(options_setting_record().read_payload(pr, o));
                                           // Moved because the option texts live in a vector; the
                                           // slider's two integers are simply copied.
                                           out = std::move(o);
                                           return {};
                                       }
                                       // Index 3, the key binding. As the default it would also
                                       // catch a fifth name added to the spec without a case of
                                       // its own.
                                       default: {
                                           setting::KeyBind k;
                                           ENGINE_TRY(key_bind_setting_record().read_payload(pr, k));
                                           out = std::move(k);
                                           return {};
                                       }
                                   }
                               });
        },
        [](Writer& w, const SettingKind& kind) {
            // The active alternative's index selects the name, so a kind holding a KeyBind, index
            // 3, is written as "KeyBind".
            const std::string& name = setting_kind_spec().variants.at(kind.index());
            // The lambda is compiled once per alternative and if constexpr keeps only the matching
            // branch, so each record meets only its own type. The decay is needed because k is a
            // const reference.
            std::visit(
                [&](const auto& k) {
                    using T = std::decay_t<decltype(k)>;
                    if constexpr (std::is_same_v<T, setting::Toggle>)
                        w.unit_variant(name);
                    else if constexpr (std::is_same_v<T, setting::Slider>)
                        slider_setting_record().write_variant(w, name, k);
                    else if constexpr (std::is_same_v<T, setting::Options>)
                        options_setting_record().write_variant(w, name, k);
                    else
                        key_bind_setting_record().write_variant(w, name, k);
                },
                kind);
        });
    return codec;
}

// The kind needs the codec passed explicitly; the two text fields are given by name and member
// alone.
const Record<SettingDef>& setting_def_record() {
    static const Record<SettingDef> record{
        "SettingDef",
        {required("id", &SettingDef::id), required("label", &SettingDef::label),
         required("kind", &SettingDef::kind, setting_kind_codec())}};
    return record;
}
const Record<SettingsPage>& settings_page_record() {
    static const Record<SettingsPage> record{
        "SettingsPage",
        {required("title", &SettingsPage::title),
         required("settings", &SettingsPage::settings, platform_ron::list_of(setting_def_record()))}};
    return record;
}
const Record<SettingsMenu>& settings_menu_record() {
    static const Record<SettingsMenu> record{
        "SettingsMenu",
        {required("pages", &SettingsMenu::pages, platform_ron::list_of(settings_page_record()))}};
    return record;
}

}  // namespace

engine_core::Result<SettingsMenu, UiError> SettingsMenu::from_ron(std::string_view text) {
    auto menu = platform_ron::read_document<SettingsMenu>(
        text, [](Reader& r) { return settings_menu_record().read(r); });
    // The reader's error type ends here: callers get its message as text inside a UiError,
    // returned as a value.
    if (!menu) return std::unexpected(UiError{"Einstellungen-RON unlesbar: " + menu.error().to_string()});
    // Moves the pages out of the local result instead of copying them.
    return std::move(*menu);
}

// Titles keep the page order, so an index into the result is also an index into menu.pages. Equal
// titles stay separate, and an empty menu gives an empty vector.
std::vector<std::string> page_titles(const SettingsMenu& menu) {
    std::vector<std::string> titles;
    titles.reserve(menu.pages.size());
    for (const SettingsPage& p : menu.pages) titles.push_back(p.title);
    return titles;
}

}  // namespace engine_ui
