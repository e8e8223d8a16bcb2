/*
 * Sends runs of events through TextField::apply and checks the text, the caret and the returned
 * value. Two helpers wrap an edit command or a character as an InputEvent, and each field is built
 * as text, caret, focused. The checks inside a test build on each other, so the order of the
 * events matters.
 */
#include "engine/input/text_field.hpp"

#include <gtest/gtest.h>

namespace engine_input {
namespace {

InputEvent edit(TextEdit c) {
    return event::Edit{c};
}
InputEvent text(char32_t c) {
    return event::Text{c};
}

TEST(TextField, EditsByCharactersNotBytes) {
    TextField f{"", 0, true};
    f.apply(text('a'));
    f.apply(text('b'));
    f.apply(edit(TextEdit::Left));
    f.apply(text('x'));
    EXPECT_EQ(f.text, "axb");
    EXPECT_EQ(f.caret, 2u);

    // The euro sign takes three bytes, so the text is 1 + 3 + 1 = 5 bytes long while the caret
    // moves by one, from 1 to 2.
    TextField g{"ab", 1, true};
    g.apply(text(U'€'));
    EXPECT_EQ(g.text, "a€b");
    EXPECT_EQ(g.text.size(), 5u);
    EXPECT_EQ(g.caret, 2u);
    g.apply(edit(TextEdit::Backspace));
    EXPECT_EQ(g.text, "ab");
    EXPECT_EQ(g.caret, 1u);

    TextField h{"ä€ßx", 0, true};
    h.apply(edit(TextEdit::End));
    EXPECT_EQ(h.caret, 4u);
    // At the end Right and Delete change nothing; the caret stays at 4 although the text has 8
    // bytes.
    h.apply(edit(TextEdit::Right));
    h.apply(edit(TextEdit::Delete));
    EXPECT_EQ(h.caret, 4u);
    EXPECT_EQ(h.text, "ä€ßx");
    h.apply(edit(TextEdit::Home));
    h.apply(edit(TextEdit::Left));
    h.apply(edit(TextEdit::Backspace));
    h.apply(edit(TextEdit::Delete));
    EXPECT_EQ(h.text, "€ßx");
    EXPECT_EQ(h.caret, 0u);
}

TEST(TextField, InvalidCodePointsBecomeTheReplacementCharacter) {
    for (char32_t bad : {char32_t{0xd800}, char32_t{0xdfff}, char32_t{0x110000}, char32_t{0xffffffff}}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(bad));
        TextField f{"ab", 1, true};
        f.apply(text(bad));
        // The literal is split because b and c are hex digits and would otherwise be read as part
        // of the last escape.
        EXPECT_EQ(f.text,
                  "a\xef\xbf\xbd"
                  "b");
        EXPECT_EQ(f.caret, 2u);
        f.apply(text('c'));
        EXPECT_EQ(f.text,
                  "a\xef\xbf\xbd"
                  "cb");
        f.apply(edit(TextEdit::Left));
        f.apply(edit(TextEdit::Backspace));
        EXPECT_EQ(f.text, "acb");
        EXPECT_EQ(f.caret, 1u);
    }
    // The valid neighbours of the rejected ranges are kept, in 3 + 3 + 4 bytes but as three
    // characters.
    TextField edge{"", 0, true};
    edge.apply(text(0xd7ff));
    edge.apply(text(0xe000));
    edge.apply(text(0x10ffff));
    EXPECT_EQ(edge.text, "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf");
    EXPECT_EQ(edge.caret, 3u);
}

TEST(TextField, SubmitReturnsAndEmptiesOnlyWhenFocused) {
    TextField f{"hallo", 5, false};
    EXPECT_EQ(f.apply(edit(TextEdit::Submit)), std::nullopt);
    EXPECT_EQ(f.apply(text('!')), std::nullopt);
    EXPECT_EQ(f.text, "hallo");
    f.focused = true;
    EXPECT_EQ(f.apply(event::KeyDown{Key(Key::Kind::Enter)}), std::nullopt);
    EXPECT_EQ(f.apply(event::PointerMoved{1, 1}), std::nullopt);
    EXPECT_EQ(f.text, "hallo");
    EXPECT_EQ(f.apply(edit(TextEdit::Submit)), "hallo");
    EXPECT_EQ(f.text, "");
    EXPECT_EQ(f.caret, 0u);
    EXPECT_TRUE(f.focused);
    // An empty focused field submits an empty string, which differs from the nullopt of an ignored
    // event.
    EXPECT_EQ(f.apply(edit(TextEdit::Submit)), "");
}

}  // namespace
}  // namespace engine_input
