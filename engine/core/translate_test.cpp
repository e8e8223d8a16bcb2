/*
 * Runs ENGINE_T against two small string tables and shows that the answer comes from them, not
 * from the texts beside the call.
 */
#include "engine/core/translate.hpp"

#include <gtest/gtest.h>

namespace engine_core {
namespace {

TEST(Translate, TheCallLooksTheKeyUpAndFillsItsArguments) {
    // Only the English table has a.plain, so with German selected its text comes from the base
    // language; a.none is in neither table and gives the key in parentheses.
    auto loc =
        Localization::new_({StringTable::from_text("en", "a.hello = Hello {who}\na.plain = Plain\n").value(),
                            StringTable::from_text("de", "a.hello = Hallo {who}\n").value()});
    ASSERT_TRUE(loc);
    ASSERT_TRUE(loc->set_language("de"));
    const std::string who = "Welt";
    EXPECT_EQ(ENGINE_T(*loc, "a.hello", .tags = {"ui"}, .context = "A greeting", .en = "Hello {who}",
                       .de = "Hallo {who}", .args = {{"who", who}}),
              "Hallo Welt");
    // The texts beside the call are for the catalog: the tables decide, with their fallbacks.
    const auto plain = ENGINE_T(*loc, "a.plain", .tags = {}, .context = "", .en = "Other", .de = "Anders");
    EXPECT_EQ(plain, "Plain");
    EXPECT_TRUE(plain.is_borrowed());
    EXPECT_EQ(ENGINE_T(*loc, "a.none", .tags = {}, .context = "", .en = "", .de = ""), "(a.none)");
}

}  // namespace
}  // namespace engine_core
