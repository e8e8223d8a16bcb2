/*
 * Stores and looks up widget values by interned id. Setters turn the id text into a key and put
 * the value into that value's own table; getters look the key up without creating one and fall
 * back to a default. Lists stand apart and are found by name.
 */
#include "engine/ui/state.hpp"

#include <algorithm>

#include "engine/ui/key_table.hpp"

namespace engine_ui {
namespace {

// A missing key counts as a missing value, so getters need one null check for both an unknown id
// and an id without an entry in this table.
template <class V>
const V* find(const std::vector<std::pair<std::uint32_t, V>>& table, std::optional<std::uint32_t> key) {
    return key ? key_table::find(table, *key) : nullptr;
}

using key_table::put;

}  // namespace

std::uint32_t UiState::intern(std::string_view id) {
    if (auto key = u32_for(id)) return *key;
    // The key is the position the text is about to take, so it must be read before the append.
    // With two ids stored, the next one gets key 2.
    const auto key = static_cast<std::uint32_t>(ids.size());
    ids.emplace_back(id);
    id_index.emplace(ids.back(), key);
    return key;
}

std::optional<std::uint32_t> UiState::u32_for(std::string_view id) const {
    const auto it = id_index.find(id);
    if (it == id_index.end()) return std::nullopt;
    return it->second;
}

std::string_view UiState::text(std::string_view id) const {
    // The returned view refers to the stored string, so it must not be kept across later changes
    // to the texts.
    const std::string* v = find(texts, u32_for(id));
    return v ? std::string_view(*v) : std::string_view();
}

bool UiState::checked(std::string_view id) const {
    const bool* v = find(checks, u32_for(id));
    return v && *v;
}

std::uint32_t UiState::slider(std::string_view id) const {
    const std::uint32_t* v = find(sliders, u32_for(id));
    return v ? *v : 0;
}

std::int32_t UiState::scroll(std::string_view id) const {
    const std::int32_t* v = find(scroll_offsets, u32_for(id));
    return v ? *v : 0;
}

std::uint32_t UiState::selected(std::string_view id) const {
    const std::uint32_t* v = find(selections, u32_for(id));
    // Index 0 is a valid choice, so absence needs its own value here, unlike the tab getter, which
    // falls back to 0.
    return v ? *v : NO_SELECTION;
}

std::uint32_t UiState::active_tab(std::string_view id) const {
    const std::uint32_t* v = find(active_tabs, u32_for(id));
    return v ? *v : 0;
}

std::optional<std::string_view> UiState::radio_choice(std::string_view group) const {
    const std::uint32_t* choice = find(radio_choices, u32_for(group));
    // Guards the index below, since the table is public and may hold a key that was never
    // interned.
    if (!choice || *choice >= ids.size()) return std::nullopt;
    return std::string_view(ids[*choice]);
}

std::optional<std::span<const DataRow>> UiState::list(std::string_view name) const {
    for (const auto& [n, rows] : lists)
        if (n == name) return std::span<const DataRow>(rows);
    return std::nullopt;
}

void UiState::set_text(std::string_view id, std::string_view value) {
    put(texts, intern(id), std::string(value));
}
void UiState::set_checked(std::string_view id, bool value) {
    put(checks, intern(id), value);
}
void UiState::set_slider(std::string_view id, std::uint32_t value) {
    put(sliders, intern(id), value);
}
void UiState::set_scroll(std::string_view id, std::int32_t value) {
    put(scroll_offsets, intern(id), value);
}
void UiState::set_selected(std::string_view id, std::uint32_t value) {
    put(selections, intern(id), value);
}
void UiState::set_active_tab(std::string_view id, std::uint32_t value) {
    put(active_tabs, intern(id), value);
}

void UiState::set_radio(std::string_view group, std::string_view choice) {
    const std::uint32_t g = intern(group);
    // The choice is itself an id and is stored as a key, which radio_choice turns back into text.
    const std::uint32_t c = intern(choice);
    put(radio_choices, g, c);
}

void UiState::set_list(std::string_view name, std::vector<DataRow> rows) {
    for (auto& [n, stored] : lists) {
        if (n == name) {
            // Replacing in place keeps the list's position, but spans handed out earlier for its
            // rows become invalid.
            stored = std::move(rows);
            return;
        }
    }
    lists.emplace_back(std::string(name), std::move(rows));
}

}  // namespace engine_ui
