#pragma once
// The widget state of one UI screen, kept apart from its node tree so a tree can be re-read or
// re-expanded every frame without losing what the user typed, ticked or scrolled. Node ids are
// interned into dense keys in first-use order; every value is stored against its key.
//
//     UiState state;
//     state.set_checked("music", true);
//     std::uint32_t key = state.intern("music");  // what hit regions and UI frames carry
//     state.set_list("saves", {row({{"name", "Alpha"}})});

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ui/node.hpp"

namespace engine_ui {

inline constexpr std::uint32_t NO_SELECTION = 4294967295u;

// Plain vectors searched linearly: one screen's widgets are few, and every getter stays
// allocation-free.
struct UiState {
    std::vector<std::string> ids;
    std::vector<std::pair<std::uint32_t, bool>> checks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sliders;
    std::vector<std::pair<std::uint32_t, std::string>> texts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selections;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> active_tabs;
    std::vector<std::pair<std::uint32_t, std::int32_t>> scroll_offsets;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> radio_choices;  // group key -> choice key
    std::vector<std::pair<std::string, std::vector<DataRow>>> lists;
    std::optional<std::uint32_t> open_dropdown;
    std::optional<std::uint32_t> focus;
    std::optional<std::uint32_t> hovered;
    std::optional<std::uint32_t> pressed;
    std::optional<std::uint32_t> slider_drag;
    std::optional<std::uint32_t> scroll_drag;
    std::int8_t stick_x_sign = 0;
    std::int8_t stick_y_sign = 0;
    // Position of each id text in `ids`, so interning stays cheap on screens with thousands of
    // ids. Kept by `intern`: change `ids` only through it.
    std::map<std::string, std::uint32_t, std::less<>> id_index;

    // The key of `id`, appending it when it is new.
    std::uint32_t intern(std::string_view id);
    // The key of `id` when it was interned; never appends.
    std::optional<std::uint32_t> u32_for(std::string_view id) const;

    // Readers never intern: an unknown id reads as the default.
    std::string_view text(std::string_view id) const;
    bool checked(std::string_view id) const;
    std::uint32_t slider(std::string_view id) const;
    std::int32_t scroll(std::string_view id) const;
    std::uint32_t selected(std::string_view id) const;  // NO_SELECTION when none
    std::uint32_t active_tab(std::string_view id) const;
    // The id text of the group's choice; none without one or when the stored key names no id.
    std::optional<std::string_view> radio_choice(std::string_view group) const;
    std::optional<std::span<const DataRow>> list(std::string_view name) const;

    // Writers intern their id first and store the value unchecked.
    void set_text(std::string_view id, std::string_view value);
    void set_checked(std::string_view id, bool value);
    void set_slider(std::string_view id, std::uint32_t value);
    void set_scroll(std::string_view id, std::int32_t value);
    void set_selected(std::string_view id, std::uint32_t value);
    void set_active_tab(std::string_view id, std::uint32_t value);
    void set_radio(std::string_view group, std::string_view choice);
    // Replaces the rows of the list `name`, or appends the list; names are not interned.
    void set_list(std::string_view name, std::vector<DataRow> rows);
};

}  // namespace engine_ui
