/*
 * Maps each key to a fixed number, separate from its place in the enumeration: Tab is declared
 * fourth but yields 10.
 */
#include "engine/input/names.hpp"

namespace engine_input {

std::uint32_t Key::code() const {
    switch (kind) {
        case Kind::Escape:
            return 1;
        case Kind::Space:
            return 2;
        case Kind::Enter:
            return 3;
        case Kind::Left:
            return 4;
        case Kind::Right:
            return 5;
        case Kind::Up:
            return 6;
        case Kind::Down:
            return 7;
        case Kind::Control:
            return 8;
        case Kind::Shift:
            return 9;
        case Kind::Tab:
            return 10;
        case Kind::Digit:
            return 100 + payload;
        case Kind::Letter:
            // Digit 12 gives 112 and 'a' gives 1097; the largest code point gives 1115111, still
            // below the function keys.
            return 1000 + payload;
        case Kind::F:
            return 2000000 + payload;
    }
    return 0;
}

}  // namespace engine_input
