#pragma once
// The small tables the UI keeps per interned id: (key, value) pairs in insertion order, searched
// linearly because a screen holds few entries of each kind.
#include <cstdint>
#include <utility>
#include <vector>

namespace engine_ui::key_table {

template <class V>
const V* find(const std::vector<std::pair<std::uint32_t, V>>& table, std::uint32_t key) {
    for (const auto& [k, v] : table)
        if (k == key) return &v;
    return nullptr;
}

template <class V, class A>
void put(std::vector<std::pair<std::uint32_t, V>>& table, std::uint32_t key, A&& value) {
    for (auto& [k, v] : table) {
        if (k == key) {
            v = std::forward<A>(value);
            return;
        }
    }
    table.emplace_back(key, std::forward<A>(value));
}

}  // namespace engine_ui::key_table
