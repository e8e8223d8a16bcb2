/*
 * PrintTo overloads that GoogleTest finds by argument-dependent lookup, which is why they stand in
 * the namespaces of the types they print. Without them a failed comparison would fall back to a
 * dump of raw bytes. They are inline so that several test sources can include them.
 */
#pragma once
// Readable GoogleTest output for the UI's value types (tests only).

#include <ostream>
#include <type_traits>
#include <variant>

#include "engine/render/2d/overlay.hpp"
#include "engine/ui/geometry.hpp"

namespace engine_ui {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace engine_ui

namespace engine_render::overlay {

// The fields the UI emission sets; gtest prints a variant through its alternative's PrintTo.
inline void print_rgba(const Rgba& c, std::ostream* os) {
    *os << "(" << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << "," << int(c[3]) << ")";
}
// The leading line feed puts each item of a printed list on its own line.
inline void PrintTo(const Text& v, std::ostream* os) {
    *os << "\nText{" << int(v.font) << ", " << v.x << ", " << v.y << ", s" << v.scale << ", ";
    print_rgba(v.color, os);
    *os << ", \"" << v.text << "\"}";
}
// Labelled Fill, which tells it apart from the layout Rect above.
inline void PrintTo(const Rect& v, std::ostream* os) {
    *os << "\nFill{" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << ", ";
    // The channels are cast to int, as byte-sized ones would print as characters.
    print_rgba(v.color, os);
    *os << "}";
}
inline void PrintTo(const HitRect& v, std::ostream* os) {
    *os << "\nHit{" << v.id << ", " << v.x << ", " << v.y << ", " << v.width << ", " << v.height << "}";
}
inline void PrintTo(const Image& v, std::ostream* os) {
    *os << "\nImage{" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << ", " << v.source_width
        << "x" << v.source_height << "}";
}
inline void PrintTo(const ScrollArea& v, std::ostream* os) {
    *os << "\nScrollRegion{" << v.id << ", " << v.x << ", " << v.y << ", " << v.width << ", " << v.height
        << ", " << v.offset << ", " << v.content_height << "}";
}
// invisible prints as 0 or 1, and the value stands before its maximum: a visible slider 7 may read
// SliderBar{0, 7, 10, 20, 100, 8, 55/100}.
inline void PrintTo(const Slider& v, std::ostream* os) {
    *os << "\nSliderBar{" << int(v.invisible) << ", " << v.id << ", " << v.x << ", " << v.y << ", " << v.width
        << ", " << v.height << ", " << v.value << "/" << v.max << "}";
}
inline void PrintTo(const TextBlock& v, std::ostream* os) {
    *os << "\nTextBlock{" << int(v.font) << ", " << v.x << ", " << v.y << ", w" << v.width << ", s" << v.scale
        << ", \"" << v.text << "\"}";
}

}  // namespace engine_render::overlay
