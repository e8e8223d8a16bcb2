/*
 * Streams rectangles and overlay items as short text, so that a failed GoogleTest comparison shows
 * their fields. GoogleTest finds a `PrintTo` by argument-dependent lookup, so each overload has to
 * stay in a namespace tied to the type it prints. The overlay printer picks its format by the
 * alternative the variant holds.
 */
#pragma once
// Readable GoogleTest output for the UI's value types (tests only).

#include <ostream>
#include <type_traits>
#include <variant>

#include "engine/render/overlay.hpp"
#include "engine/ui/geometry.hpp"

namespace engine_ui {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace engine_ui

namespace engine_render::overlay {

// The kind and the fields the UI emission sets, one item per line in failure messages.
inline void PrintTo(const Overlay& item, std::ostream* os) {
    // A byte-sized channel would be streamed as a character, so each is widened to int first: 65
    // prints as 65 and not as A. The lambda writes straight to `os`, so it is called between two
    // stream statements and not inside one.
    const auto rgba = [&](const Rgba& c) {
        *os << "(" << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << "," << int(c[3]) << ")";
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // `if constexpr` is needed because the alternatives have different fields: the
            // branches for other types are discarded and need not compile for this one. An
            // alternative without a branch still prints its variant index.
            if constexpr (std::is_same_v<T, Text>) {
                *os << "\nText{" << int(v.font) << ", " << v.x << ", " << v.y << ", s" << v.scale << ", ";
                rgba(v.color);
                *os << ", \"" << v.text << "\"}";
            } else if constexpr (std::is_same_v<T, Rect>) {
                *os << "\nFill{" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << ", ";
                rgba(v.color);
                *os << "}";
            } else if constexpr (std::is_same_v<T, HitRect>) {
                *os << "\nHit{" << v.id << ", " << v.x << ", " << v.y << ", " << v.width << ", " << v.height
                    << "}";
            } else if constexpr (std::is_same_v<T, Image>) {
                *os << "\nImage{" << v.x << ", " << v.y << ", " << v.width << ", " << v.height << ", "
                    << v.source_width << "x" << v.source_height << "}";
            } else if constexpr (std::is_same_v<T, ScrollArea>) {
                *os << "\nScrollRegion{" << v.id << ", " << v.x << ", " << v.y << ", " << v.width << ", "
                    << v.height << ", " << v.offset << ", " << v.content_height << "}";
            } else if constexpr (std::is_same_v<T, Slider>) {
                *os << "\nSliderBar{" << int(v.invisible) << ", " << v.id << ", " << v.x << ", " << v.y
                    << ", " << v.width << ", " << v.height << ", " << v.value << "/" << v.max << "}";
            } else if constexpr (std::is_same_v<T, TextBlock>) {
                *os << "\nTextBlock{" << int(v.font) << ", " << v.x << ", " << v.y << ", w" << v.width
                    << ", s" << v.scale << ", \"" << v.text << "\"}";
            } else {
                *os << "\nOverlay#" << item.index();
            }
        },
        item);
}

}  // namespace engine_render::overlay
