/*
 * Checks how `UiState` turns id texts into small numeric keys and keeps widget values under them.
 * A key is the id's position in `ids`, and the value tables compared here hold pairs of key and
 * value. Setting a value interns an unknown id, while reading one only looks it up and falls back
 * to a default. Lists differ: they are stored under their name and leave `ids` alone.
 */
#include "engine/ui/state.hpp"

#include <gtest/gtest.h>

#include "engine/ui/bind.hpp"

namespace engine_ui {
namespace {

TEST(UiStateKeys, InternIsDenseInFirstUseOrder) {
    UiState s;
    EXPECT_EQ(s.intern("a"), 0u);
    EXPECT_EQ(s.intern("b"), 1u);
    EXPECT_EQ(s.intern("a"), 0u);
    EXPECT_EQ(s.intern(""), 2u);
    EXPECT_EQ(s.u32_for("b"), 1u);
    EXPECT_EQ(s.u32_for("c"), std::nullopt);
    EXPECT_EQ(s.ids, (std::vector<std::string>{"a", "b", ""}));
}

TEST(UiStateKeys, IdsOfAReloadedTextKeepTheirKeys) {
    const std::string text =
        Node::dialog("menu", "M", {Node::button("start", "S"), Node::container({Node::button("quit", "Q")})})
            .to_ron()
            .value();
    UiState s;
    // Takes key 0 before the tree is walked, so the expected keys start at 1 and differ from the
    // ids' positions within the tree.
    s.intern("elsewhere");
    auto intern_all = [&](const Node& root) {
        std::vector<std::uint32_t> keys;
        // The lambda gets itself as `self`, because a lambda held in an `auto` variable cannot
        // call itself by that name. A node comes before its children, so menu, start and quit get
        // 1, 2 and 3; the container has no id and adds no key.
        auto walk = [&](auto& self, const Node& n) -> void {
            if (n.id) keys.push_back(s.intern(*n.id));
            for (const Node& c : n.children) self(self, c);
        };
        walk(walk, root);
        return keys;
    };
    const auto first = intern_all(Node::from_ron(text).value());
    const auto second = intern_all(Node::from_ron(text).value());
    EXPECT_EQ(first, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(second, first);
    // "elsewhere" and the three tree ids; the second walk found its texts already interned and
    // added nothing.
    EXPECT_EQ(s.ids.size(), 4u);
}

TEST(UiStateValues, UnknownIdsReadAsDefaultsAndInternNothing) {
    const UiState s;
    EXPECT_EQ(s.text("x"), "");
    EXPECT_FALSE(s.checked("x"));
    EXPECT_EQ(s.slider("x"), 0u);
    EXPECT_EQ(s.scroll("x"), 0);
    EXPECT_EQ(s.selected("x"), NO_SELECTION);
    EXPECT_EQ(s.active_tab("x"), 0u);
    EXPECT_EQ(s.radio_choice("x"), std::nullopt);
    EXPECT_EQ(s.list("x"), std::nullopt);
    EXPECT_TRUE(s.ids.empty());

    // Interned but never set still reads as the default.
    UiState t;
    t.intern("x");
    EXPECT_EQ(t.selected("x"), NO_SELECTION);
    EXPECT_FALSE(t.checked("x"));
}

TEST(UiStateValues, SettingTwiceKeepsOneEntryWithTheLastValue) {
    UiState s;
    s.set_checked("m", true);
    s.set_checked("m", false);
    s.set_checked("n", true);
    s.set_slider("v", 3);
    s.set_slider("v", 9);
    s.set_text("name", "Ada");
    s.set_text("name", "");
    s.set_scroll("area", -4);
    s.set_selected("dd", 2);
    s.set_selected("dd", NO_SELECTION);
    s.set_active_tab("tabs", 1);
    // "m" was interned first and has key 0, "n" has key 1. The second call for "m" overwrote its
    // entry in place, so the entry keeps its position.
    EXPECT_EQ(s.checks, (std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {1, true}}));
    EXPECT_EQ(s.sliders.size(), 1u);
    EXPECT_EQ(s.slider("v"), 9u);
    EXPECT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.text("name"), "");
    EXPECT_EQ(s.scroll("area"), -4);
    EXPECT_EQ(s.selected("dd"), NO_SELECTION);
    EXPECT_EQ(s.active_tab("tabs"), 1u);
}

TEST(UiStateValues, RadioChoiceIsTheChosenIdText) {
    UiState s;
    s.set_radio("level", "hard");
    EXPECT_EQ(s.radio_choice("level"), "hard");
    // The choice is stored as a key, so its text is interned too: "level" takes key 0 and "hard"
    // key 1.
    EXPECT_EQ(s.u32_for("hard"), 1u);
    s.set_radio("level", "easy");
    EXPECT_EQ(s.radio_choice("level"), "easy");
    EXPECT_EQ(s.radio_choices.size(), 1u);
    // A stored key that names no id (set directly, as the interaction may) reads as none.
    s.radio_choices[0].second = NO_SELECTION;
    EXPECT_EQ(s.radio_choice("level"), std::nullopt);
    EXPECT_EQ(s.radio_choice("other"), std::nullopt);
}

TEST(UiStateLists, SetListReplacesOrAppendsAndEmptyCountsAsPresent) {
    UiState s;
    s.set_list("saves", {row({{"name", "a"}})});
    s.set_list("empty", {});
    s.set_list("saves", {row({{"name", "b"}}), row({{"name", "c"}})});
    ASSERT_EQ(s.lists.size(), 2u);
    // Replacing keeps the position: "saves" was set again after "empty" and is still first.
    EXPECT_EQ(s.lists[0].first, "saves");
    auto saves = s.list("saves");
    ASSERT_TRUE(saves.has_value());
    ASSERT_EQ(saves->size(), 2u);
    EXPECT_EQ((*saves)[1].at("name"), "c");
    auto empty = s.list("empty");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(s.ids.empty());  // list names are not interned
}

}  // namespace
}  // namespace engine_ui
