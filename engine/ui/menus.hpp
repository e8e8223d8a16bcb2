#pragma once
// Ready-made screens as plain node trees: menus, title, pause, loading, intro and credits
// screens, the settings screens, list screens and confirmation dialogs. A caller hands one to a
// `Ui` (or lays it out itself) and reacts to the events carrying the ids named here.
//
//     Ui ui(title_screen("Kalmor", {{"new", "Neues Spiel"}, {"quit", "Beenden"}}, "v1.0"), theme);
//     ... Clicked with "new" or "quit"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/node.hpp"
#include "engine/ui/settings_model.hpp"

namespace engine_ui {

struct MenuItem {
    std::string id;  // the button's node id
    std::string label;
    bool operator==(const MenuItem&) const = default;
};

struct CreditsSection {
    std::string heading;
    std::vector<std::string> lines;
};

// ---- building blocks and simple screens ----

Node menu_button(MenuItem item);
Node vertical_menu(std::string title, std::vector<MenuItem> items);
// A row that raises Clicked with its id.
Node clickable_row(std::string id, std::string title, std::string detail);
Node title_screen(std::string title, std::vector<MenuItem> items, std::string footer);
Node pause_menu(std::string title, std::vector<MenuItem> items);
// A total of 0 counts as 1; `done` never shows beyond the total.
Node loading_screen(std::uint32_t done, std::uint32_t total, std::string text);
Node intro_screen(const std::vector<std::string>& lines, std::string skip);
Node credits_screen(const std::vector<CreditsSection>& sections);

// ---- settings screens ----

struct RebindEntry {
    std::string id;  // the binding button's node id
    std::string label;
    std::string binding;
    bool highlight = false;
    bool operator==(const RebindEntry&) const = default;
};

struct GuideEntry {
    std::string label;
    std::uint8_t cell = 0;  // the icon shown beside it
    bool operator==(const GuideEntry&) const = default;
};

// A labelled row whose control carries the setting's id too.
Node settings_row(std::string id, std::string label, const SettingKind& kind);
// Tabs "settings_tabs", the rows of the page (the last one when `page` is past it) and the
// buttons "settings_apply", "settings_reset" and "settings_back" with the three labels.
Node settings_screen(const SettingsMenu& menu, std::size_t page, const std::array<std::string, 3>& labels);
Node rebind_list(std::string title, std::vector<RebindEntry> entries);
Node input_guide(std::string title, std::vector<GuideEntry> entries);

// ---- list screens and dialogs ----

struct ChoiceEntry {
    std::string id;  // the row's node id
    std::string title;
    std::string detail;
    bool operator==(const ChoiceEntry&) const = default;
};

struct ServerEntry {
    std::string id;
    std::string title;
    std::string detail;
    bool operator==(const ServerEntry&) const = default;
};

struct SaveSlotData {
    std::string id;  // the slot's node id
    std::string title;
    std::vector<std::string> lines;
    bool filled = false;  // the slot holds a save
    bool operator==(const SaveSlotData&) const = default;
};

Node choice_screen(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_id,
                   std::string back_id, std::string confirm_text, std::string back_text);
Node level_select(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_text,
                  std::string back_text);
Node character_select(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_text,
                      std::string back_text);
// Buttons "mp_host", "mp_join" and "mp_back" with the labels in that order.
Node multiplayer_screen(std::string title, const std::vector<ServerEntry>& servers,
                        const std::array<std::string, 3>& labels);
// While loading, empty slots are disabled: they can be saved to but not loaded.
Node save_load_screen(std::string title, const std::vector<SaveSlotData>& slots, bool loading);
// "overwrite_dialog": the message, then "confirm_overwrite" and "cancel_overwrite".
Node overwrite_dialog(std::string title, const std::array<std::string, 3>& texts);
// "rebind_conflict": the message, then "rebind_keep", "rebind_replace" and "rebind_cancel".
Node rebind_conflict_dialog(std::string title, const std::array<std::string, 4>& texts);

}  // namespace engine_ui
