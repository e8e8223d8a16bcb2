#include "engine/ui/settings_model.hpp"

#include "platform/ron/fields.hpp"

namespace engine_ui {
namespace {

using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

const Record<setting::Slider> SLIDER_SETTING{
    "", {required("max", &setting::Slider::max), required("step", &setting::Slider::step)}};
const Record<setting::Options> OPTIONS_SETTING{
    "", {required("options", &setting::Options::options), required("selected", &setting::Options::selected)}};
const Record<setting::KeyBind> KEY_BIND_SETTING{"", {required("binding", &setting::KeyBind::binding)}};
const platform_ron::EnumSpec KIND_SPEC{"SettingKind", {"Toggle", "Slider", "Options", "KeyBind"}};

const auto KIND = platform_ron::codec<SettingKind>(
    [](Reader& r, SettingKind& out) -> engine_core::Result<void, Error> {
        return r.read_enum(KIND_SPEC, [&](Reader& pr, std::size_t index) -> engine_core::Result<void, Error> {
            switch (index) {
                case 0:
                    out = setting::Toggle{};
                    // A unit variant, or one written with empty parentheses.
                    return {};
                case 1: {
                    setting::Slider s;
                    ENGINE_TRY(SLIDER_SETTING.read_payload(pr, s));
                    out = s;
                    return {};
                }
                case 2: {
                    setting::Options o;
                    ENGINE_TRY(OPTIONS_SETTING.read_payload(pr, o));
                    out = std::move(o);
                    return {};
                }
                default: {
                    setting::KeyBind k;
                    ENGINE_TRY(KEY_BIND_SETTING.read_payload(pr, k));
                    out = std::move(k);
                    return {};
                }
            }
        });
    },
    [](Writer& w, const SettingKind& kind) {
        const std::string& name = KIND_SPEC.variants.at(kind.index());
        std::visit(
            [&](const auto& k) {
                using T = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<T, setting::Toggle>)
                    w.unit_variant(name);
                else if constexpr (std::is_same_v<T, setting::Slider>)
                    SLIDER_SETTING.write_variant(w, name, k);
                else if constexpr (std::is_same_v<T, setting::Options>)
                    OPTIONS_SETTING.write_variant(w, name, k);
                else
                    KEY_BIND_SETTING.write_variant(w, name, k);
            },
            kind);
    });

const Record<SettingDef> DEF{"SettingDef",
                             {required("id", &SettingDef::id), required("label", &SettingDef::label),
                              required("kind", &SettingDef::kind, KIND)}};
const Record<SettingsPage> PAGE{"SettingsPage",
                                {required("title", &SettingsPage::title),
                                 required("settings", &SettingsPage::settings, platform_ron::list_of(DEF))}};
const Record<SettingsMenu> MENU{"SettingsMenu",
                                {required("pages", &SettingsMenu::pages, platform_ron::list_of(PAGE))}};

}  // namespace

engine_core::Result<SettingsMenu, UiError> SettingsMenu::from_ron(std::string_view text) {
    auto menu = platform_ron::read_document<SettingsMenu>(text, [](Reader& r) { return MENU.read(r); });
    if (!menu) return std::unexpected(UiError{"Einstellungen-RON unlesbar: " + menu.error().to_string()});
    return std::move(*menu);
}

std::vector<std::string> page_titles(const SettingsMenu& menu) {
    std::vector<std::string> titles;
    titles.reserve(menu.pages.size());
    for (const SettingsPage& p : menu.pages) titles.push_back(p.title);
    return titles;
}

}  // namespace engine_ui
