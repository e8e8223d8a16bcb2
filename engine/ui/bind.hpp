#pragma once
// Template binding: fills placeholders ('{name}') in a node's texts from a data row, and expands
// repeat blocks into one filled copy of their template per data row, the copy's ids suffixed
// with "__" and the row index.
//
//     fill_placeholders(root, row({{"title", "Optionen"}}));  // fixed captions, once
//     state.set_list("saves", rows);
//     auto shown = expand_tree(root, state);                  // every frame

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ui/error.hpp"
#include "engine/ui/node.hpp"

namespace engine_ui {

struct UiState;

// The most nodes one expansion may produce (or hold in one expanded subtree on the way).
// Nested repeat blocks multiply their row counts, so without a bound a short text could ask
// for more nodes than memory holds; no screen comes near this.
inline constexpr std::size_t MAX_EXPANDED_NODES = 65536;

// A new tree with every repeat block expanded against the state's named lists (or the block's
// example rows when the state has no list of that name); the argument is left unchanged.
// Refused when the result would exceed MAX_EXPANDED_NODES.
engine_core::Result<Node, UiError> expand_tree(const Node& node, const UiState& state);

// Fills the widget texts and action arguments of the node and every node below it.
void fill_placeholders(Node& node, const DataRow& row);
void replace_in_subtree(Node& node, const DataRow& row);

// Each '{key}' the row has replaced by its value (never scanned again); others stay as written.
std::string substitute_placeholders(std::string_view text, const DataRow& row);
// A list entry that is exactly one placeholder becomes one entry per line of the value; any
// other entry becomes its substituted text.
std::vector<std::string> replace_list(std::string_view entry, const DataRow& row);
// Appends "__" and the index to every id of the node and of the nodes below it.
void suffix_ids(Node& node, std::uint64_t index);

// A row from pairs; a key given twice keeps its last value.
DataRow row(std::vector<std::pair<std::string, std::string>> pairs);
void row_set(DataRow& row, std::string_view key, std::string_view value);

}  // namespace engine_ui
