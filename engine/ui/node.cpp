/*
 * Builds, alters and searches a screen's node tree. The factories fill only the fields they are
 * given and leave the rest at their defaults, the rvalue modifiers pass one node along a call
 * chain, and the searches recurse through the children in order.
 */
#include "engine/ui/node.hpp"

#include <algorithm>

#include "platform/ron/messages.hpp"

namespace engine_ui {

std::string UiError::debug() const {
    std::string out = "UiError { message: ";
    platform_ron::append_ron_string(out, message);
    out += " }";
    return out;
}

std::pair<Rect, Rect> Rect::split_h(std::uint32_t at) const {
    const std::uint32_t a = std::min(at, w);
    // a never exceeds w, so w - a cannot wrap. The sum uses 64 bits because x is signed and a is
    // not: x -10, w 100, cut 30 puts the right part at 20, width 70.
    return {Rect{x, y, a, h}, Rect{static_cast<std::int32_t>(static_cast<std::int64_t>(x) + a), y, w - a, h}};
}

Node Node::button(std::string id, std::string text) {
    Node n;
    n.id = std::move(id);
    n.widget = widget::Button{std::move(text)};
    return n;
}

Node Node::dialog(std::string id, std::string title, std::vector<Node> children) {
    Node n;
    n.id = std::move(id);
    n.widget = widget::Dialog{std::move(title)};
    n.children = std::move(children);
    return n;
}

Node Node::container(std::vector<Node> children) {
    Node n;
    n.widget = widget::Container{};
    n.children = std::move(children);
    return n;
}

Node Node::with_id(std::string new_id) && {
    id = std::move(new_id);
    // *this is an lvalue even here; without the move the whole subtree would be copied.
    return std::move(*this);
}

Node Node::with_action(Action new_action) && {
    action = std::move(new_action);
    return std::move(*this);
}

Node Node::with_repeat(Repeat new_repeat) && {
    repeat = std::move(new_repeat);
    return std::move(*this);
}

const Node* Node::find_by_id(std::string_view wanted) const {
    if (id && *id == wanted) return this;
    for (const Node& child : children)
        if (const Node* found = child.find_by_id(wanted)) return found;
    return nullptr;
}

Node* Node::find_by_id(std::string_view wanted) {
    // as_const selects the const overload; without it this would call itself forever.
    return const_cast<Node*>(std::as_const(*this).find_by_id(wanted));
}

bool Node::contains_dialog() const {
    if (std::holds_alternative<widget::Dialog>(widget)) return true;
    return std::any_of(children.begin(), children.end(), [](const Node& c) { return c.contains_dialog(); });
}

}  // namespace engine_ui
