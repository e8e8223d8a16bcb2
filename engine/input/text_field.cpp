#include "engine/input/text_field.hpp"

#include "engine/core/text.hpp"

namespace engine_input {
namespace {

// Byte offset of the n-th character, or the text's end when n is at or past the last one.
std::size_t byte_offset(const std::string& text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) engine_core::decode_utf8(text, pos);
    return pos;
}

std::size_t char_count(const std::string& text) {
    std::size_t pos = 0, count = 0;
    while (pos < text.size()) engine_core::decode_utf8(text, pos), ++count;
    return count;
}

void erase_char_at(std::string& text, std::size_t n) {
    const std::size_t start = byte_offset(text, n);
    if (start >= text.size()) return;
    std::size_t end = start;
    engine_core::decode_utf8(text, end);
    text.erase(start, end - start);
}

}  // namespace

std::optional<std::string> TextField::apply(const InputEvent& e) {
    if (!focused) return std::nullopt;
    if (const auto* t = std::get_if<event::Text>(&e)) {
        // A surrogate or a value past U+10FFFF has no UTF-8 form; one character still goes in.
        const char32_t c = t->character;
        const bool valid = c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
        std::string encoded;
        engine_core::append_utf8(encoded, valid ? c : U'\ufffd');
        text.insert(byte_offset(text, caret), encoded);
        ++caret;
        return std::nullopt;
    }
    const auto* edit = std::get_if<event::Edit>(&e);
    if (!edit) return std::nullopt;
    switch (edit->command) {
        case TextEdit::Backspace:
            if (caret > 0) erase_char_at(text, --caret);
            break;
        case TextEdit::Delete:
            if (caret < char_count(text)) erase_char_at(text, caret);
            break;
        case TextEdit::Left:
            if (caret > 0) --caret;
            break;
        case TextEdit::Right:
            caret = std::min(caret + 1, char_count(text));
            break;
        case TextEdit::Home:
            caret = 0;
            break;
        case TextEdit::End:
            caret = char_count(text);
            break;
        case TextEdit::Submit: {
            std::string submitted = std::move(text);
            text.clear();
            caret = 0;
            return submitted;
        }
    }
    return std::nullopt;
}

}  // namespace engine_input
