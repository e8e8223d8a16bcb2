#pragma once
// A game's options as data: pages of settings, each a toggle, a slider, a choice among options
// or a key binding. Readable from RON, so a game can keep its options page in a data file:
//
//     SettingsMenu(pages: [SettingsPage(title: "Audio", settings: [
//         SettingDef(id: "music", label: "Musik", kind: Slider(max: 100, step: 5)),
//     ])])

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ui/error.hpp"

namespace engine_ui {

namespace setting {
struct Toggle {
    bool operator==(const Toggle&) const = default;
};
struct Slider {
    std::uint32_t max = 0;
    std::uint32_t step = 0;
    bool operator==(const Slider&) const = default;
};
struct Options {
    std::vector<std::string> options;
    std::size_t selected = 0;  // the choice shown while the state holds none
    bool operator==(const Options&) const = default;
};
struct KeyBind {
    std::string binding;  // the bound input as text
    bool operator==(const KeyBind&) const = default;
};
}  // namespace setting

using SettingKind = std::variant<setting::Toggle, setting::Slider, setting::Options, setting::KeyBind>;

struct SettingDef {
    std::string id;  // node id of the row and of its control
    std::string label;
    SettingKind kind;
    bool operator==(const SettingDef&) const = default;
};

struct SettingsPage {
    std::string title;
    std::vector<SettingDef> settings;
    bool operator==(const SettingsPage&) const = default;
};

struct SettingsMenu {
    std::vector<SettingsPage> pages;
    bool operator==(const SettingsMenu&) const = default;

    // "Einstellungen-RON unlesbar: " and the reader's message on a fault.
    static engine_core::Result<SettingsMenu, UiError> from_ron(std::string_view text);
};

std::vector<std::string> page_titles(const SettingsMenu& menu);

}  // namespace engine_ui
