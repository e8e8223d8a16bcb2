/*
 * Builds the tree that is shown from a template tree and rows of named strings. Expansion works
 * from the leaves upward: a node's children are expanded first, then a repeat block copies the
 * finished children per row, filling texts and suffixing ids in the copies. An inner block's rows
 * therefore fill placeholders before the outer rows see what is left. Sizes are carried along with
 * the subtrees, so the node cap is checked before a block's copies are made. The text functions
 * below do the filling and can also be called on their own, without expansion.
 */
#include "engine/ui/bind.hpp"

#include <optional>
#include <span>
#include <type_traits>

#include "engine/ui/state.hpp"

namespace engine_ui {
namespace {

using engine_core::Result;

// The substituted string is complete before it is assigned, so reading from the text that is being
// replaced is fine.
void fill_text(std::string& text, const DataRow& row) {
    text = substitute_placeholders(text, row);
}

// The list may grow here: with "p\nq" as the value of choices, the entries "{choices}", "last"
// become "p", "q", "last". The result is collected in a second vector because growing the one
// being iterated would invalidate the loop.
void fill_list(std::vector<std::string>& entries, const DataRow& row) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const std::string& entry : entries)
        for (std::string& piece : replace_list(entry, row)) out.push_back(std::move(piece));
    entries = std::move(out);
}

// Chooses by widget type which strings are filled. A type without a branch, such as TextInput or
// Dialog, is left as it is, so a new widget with fillable text needs a branch here.
void fill_widget(Widget& w, const DataRow& row) {
    std::visit(
        [&](auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, widget::Label> || std::is_same_v<K, widget::Button> ||
                          std::is_same_v<K, widget::Tooltip>)
                fill_text(kind.text, row);
            else if constexpr (std::is_same_v<K, widget::Checkbox> || std::is_same_v<K, widget::Switch> ||
                               std::is_same_v<K, widget::Radio>)
                fill_text(kind.label, row);
            else if constexpr (std::is_same_v<K, widget::SaveSlot>) {
                // Title and lines are filled as single texts, so a value with a line feed stays
                // inside its line and adds none.
                fill_text(kind.title, row);
                for (std::string& line : kind.lines) fill_text(line, row);
            } else if constexpr (std::is_same_v<K, widget::Dropdown> ||
                                 std::is_same_v<K, widget::OptionPicker>)
                fill_list(kind.options, row);
            else if constexpr (std::is_same_v<K, widget::List>)
                fill_list(kind.items, row);
            else if constexpr (std::is_same_v<K, widget::Tabs>)
                fill_list(kind.tabs, row);
        },
        w);
}

// Counts the node itself too, so the result is at least 1.
std::size_t count_nodes(const Node& node) {
    std::size_t n = 1;
    for (const Node& child : node.children) n += count_nodes(child);
    return n;
}

// The node passed in is the one where the limit was hit; its list name and id go into the message
// only when it has them.
UiError too_large(const Node& node) {
    std::string message = "UI-Vorlage zu groß: mehr als " + std::to_string(MAX_EXPANDED_NODES) + " Knoten";
    if (node.repeat) message += " beim Erweitern der Liste \"" + node.repeat->source + "\"";
    if (node.id) message += " unter \"" + *node.id + "\"";
    return UiError{std::move(message)};
}

// A subtree that is already expanded, with its node count, so that copying it many times needs no
// recount.
struct Expanded {
    Node node;
    std::size_t size = 0;  // nodes in the subtree
};

// The rows that expand `repeat`: the state's list of that name, even an empty one, else the
// block's examples.
std::span<const DataRow> rows_for(const Repeat& repeat, const UiState& state) {
    // A list that is present but empty yields no rows; the examples stand in only when the list is
    // absent.
    if (auto rows = state.list(repeat.source)) return *rows;
    return repeat.example;
}

// Expands the children once, whatever the number of rows, and multiplies them afterwards. The
// result has no repeat, because the fields are copied one by one and that one is left out; a new
// field of Node must be added to this copying to survive expansion.
Result<Expanded, UiError> expand(const Node& node, const UiState& state) {
    std::vector<Expanded> expanded;
    expanded.reserve(node.children.size());
    std::size_t expanded_size = 0;
    for (const Node& child : node.children) {
        Expanded e = ENGINE_TRY(expand(child, state));
        expanded_size += e.size;
        // Counts the templates as well, even when there are no rows to copy them for. Checking
        // after each child also keeps the sum small.
        if (expanded_size > MAX_EXPANDED_NODES) return std::unexpected(too_large(node));
        expanded.push_back(std::move(e));
    }

    Expanded out;
    out.node.id = node.id;
    out.node.widget = node.widget;
    out.node.layout = node.layout;
    out.node.style = node.style;
    out.node.action = node.action;
    out.node.variant = node.variant;
    // Starts at 1 for the node itself.
    std::size_t size = 1;
    // Refuses before copying, so an oversized block never allocates its copies.
    auto add_copy = [&](const Expanded& from, std::optional<std::size_t> row_index,
                        const DataRow* row) -> Result<void, UiError> {
        // Compares with the room left instead of adding first. The subtraction cannot wrap, since
        // size never passes the cap.
        if (from.size > MAX_EXPANDED_NODES - size) return std::unexpected(too_large(node));
        size += from.size;
        Node copy = from.node;
        if (row_index) {
            replace_in_subtree(copy, *row);
            suffix_ids(copy, *row_index);
        }
        out.node.children.push_back(std::move(copy));
        return {};
    };

    // Without a repeat the children are used once, so they are moved and not copied.
    if (!node.repeat) {
        for (Expanded& e : expanded) {
            size += e.size;
            out.node.children.push_back(std::move(e.node));
        }
        // The loop over the children checked their sum without this node, which is the one more
        // that can tip it over.
        if (size > MAX_EXPANDED_NODES) return std::unexpected(too_large(node));
        out.size = size;
        return out;
    }

    const Repeat& repeat = *node.repeat;
    const std::span<const DataRow> rows = rows_for(repeat, state);
    if (!repeat.variant_key) {
        // A block without children has no template, so its rows produce nothing.
        if (!expanded.empty()) {
            // The first child is the template; the others follow once, after all the copies, with
            // placeholders and ids untouched.
            for (std::size_t i = 0; i < rows.size(); ++i) ENGINE_TRY(add_copy(expanded[0], i, &rows[i]));
            for (std::size_t i = 1; i < expanded.size(); ++i)
                ENGINE_TRY(add_copy(expanded[i], std::nullopt, nullptr));
        }
    } else {
        const std::string& key = *repeat.variant_key;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto value = rows[i].find(key);
            // A row without the key yields no copy, but its index is still used up: if rows 1 and
            // 2 are skipped, the next copy is suffixed "__3".
            if (value == rows[i].end()) continue;
            for (const Expanded& e : expanded) {
                // The first child with the matching variant wins, hence the break below; a row
                // that matches none is skipped.
                if (!e.node.variant || *e.node.variant != value->second) continue;
                ENGINE_TRY(add_copy(e, i, &rows[i]));
                // The choice is made, so the copy just appended drops its variant mark.
                out.node.children.back().variant.reset();
                break;
            }
        }
        // Children without a variant are not templates here and are appended once, after the rows.
        for (const Expanded& e : expanded)
            if (!e.node.variant) ENGINE_TRY(add_copy(e, std::nullopt, nullptr));
    }
    out.size = size;
    return out;
}

}  // namespace

Result<Node, UiError> expand_tree(const Node& node, const UiState& state) {
    // Bounds the template itself before any work is spent on expanding it.
    if (count_nodes(node) > MAX_EXPANDED_NODES) return std::unexpected(too_large(node));
    Expanded e = ENGINE_TRY(expand(node, state));
    return std::move(e.node);
}

void fill_placeholders(Node& node, const DataRow& row) {
    replace_in_subtree(node, row);
}

// Of the action only the arguments are filled; its other field stays as written.
void replace_in_subtree(Node& node, const DataRow& row) {
    fill_widget(node.widget, row);
    if (node.action) fill_text(node.action->args, row);
    for (Node& child : node.children) replace_in_subtree(child, row);
}

std::string substitute_placeholders(std::string_view text, const DataRow& row) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, open - pos));
        // The key runs to the next closing brace, whatever lies between: in "{a{b}" it is "a{b".
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            return out;
        }
        const std::string_view key = text.substr(open + 1, close - open - 1);
        if (auto it = row.find(key); it != row.end())
            out.append(it->second);
        else
            out.append(text.substr(open, close - open + 1));
        // Continues behind the brace in the source text, so an unknown "{a{b}" is kept whole and
        // its inner "{b}" is not tried.
        pos = close + 1;
    }
}

std::vector<std::string> replace_list(std::string_view entry, const DataRow& row) {
    // The inner part must be free of braces, otherwise "{a}{b}" would pass for one placeholder
    // with the key "a}{b".
    const bool sole = entry.size() >= 2 && entry.front() == '{' && entry.back() == '}' &&
                      entry.substr(1, entry.size() - 2).find_first_of("{}") == std::string_view::npos;
    if (!sole) return {substitute_placeholders(entry, row)};
    auto it = row.find(entry.substr(1, entry.size() - 2));
    if (it == row.end()) return {std::string(entry)};
    std::vector<std::string> pieces;
    std::string_view value = it->second;
    for (;;) {
        // Without a line feed substr takes the whole rest. An empty value thus gives one empty
        // entry, and "a\nb\n" gives "a", "b" and "".
        const std::size_t lf = value.find('\n');
        pieces.emplace_back(value.substr(0, lf));
        if (lf == std::string_view::npos) return pieces;
        value.remove_prefix(lf + 1);
    }
}

// Nested blocks stack their suffixes, the inner one first: "cell" becomes "cell__2" and then
// "cell__2__0".
void suffix_ids(Node& node, std::uint64_t index) {
    if (node.id) *node.id += "__" + std::to_string(index);
    for (Node& child : node.children) suffix_ids(child, index);
}

DataRow row(std::vector<std::pair<std::string, std::string>> pairs) {
    DataRow out;
    for (auto& [key, value] : pairs) out.insert_or_assign(std::move(key), std::move(value));
    return out;
}

void row_set(DataRow& row, std::string_view key, std::string_view value) {
    row.insert_or_assign(std::string(key), std::string(value));
}

}  // namespace engine_ui
