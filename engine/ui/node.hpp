#pragma once
// A UI screen as a tree of nodes: each names one widget kind with its data, carries its layout,
// and optionally an id, a style role, an action, a repeat block and a variant name. Trees are
// plain values: copying copies the whole subtree, and nodes hold no parent links.
//
//     auto root = Node::from_ron(text);            // "UI-RON unlesbar: 3:5: ..." on a fault
//     const Node* ok = root->find_by_id("confirm");
//     auto again = root->to_ron();                 // the canonical text, LF line ends

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ui/error.hpp"
#include "engine/ui/geometry.hpp"
#include "engine/ui/widget.hpp"

namespace engine_ui {

// Template data: key text to value text, ordered by key bytes.
using DataRow = std::map<std::string, std::string, std::less<>>;

struct Action {
    std::string name;
    std::string args;  // empty when not given
    bool operator==(const Action&) const = default;
};

struct Repeat {
    std::string source;                      // the data list that expands the template
    std::vector<DataRow> example;            // rows used when the data holds no such list
    std::optional<std::string> variant_key;  // the row key choosing the template child per row
    bool operator==(const Repeat&) const = default;
};

struct Node {
    std::optional<std::string> id;
    Widget widget;
    Layout layout;
    std::optional<std::string> style;
    std::vector<Node> children;
    std::optional<Action> action;
    std::optional<Repeat> repeat;
    std::optional<std::string> variant;

    bool operator==(const Node&) const = default;

    static Node button(std::string id, std::string text);
    static Node dialog(std::string id, std::string title, std::vector<Node> children);
    static Node container(std::vector<Node> children);

    Node with_id(std::string new_id) &&;
    Node with_action(Action new_action) &&;
    Node with_repeat(Repeat new_repeat) &&;

    // The first node of the subtree in pre-order whose id equals `wanted` byte for byte.
    const Node* find_by_id(std::string_view wanted) const;
    Node* find_by_id(std::string_view wanted);
    // Whether this node or any below it is a Dialog (a Modal does not count).
    bool contains_dialog() const;

    // The root of a UI screen text, or "UI-RON unlesbar: L:C: description".
    static engine_core::Result<Node, UiError> from_ron(std::string_view text);
    // The canonical text with one final line feed, or "UI-RON nicht schreibbar: description".
    engine_core::Result<std::string, UiError> to_ron() const;
};

}  // namespace engine_ui
