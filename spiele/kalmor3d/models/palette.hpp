#pragma once
// The colours of the 2D pictures, shared by the model designs.
#include "spiele/kalmor3d/models/shape.hpp"

namespace kalmor3d::models {

inline const Colour& steel_colour() {
    static const Colour colour = rgb(110, 114, 119);
    return colour;
}
inline const Colour& slate_colour() {
    static const Colour colour = rgb(76, 82, 87);
    return colour;
}
inline const Colour& black_colour() {
    static const Colour colour = rgb(24, 21, 16);
    return colour;
}
inline const Colour& blue_grey_colour() {
    static const Colour colour = rgb(126, 137, 143);
    return colour;
}
inline const Colour& dark_grey_colour() {
    static const Colour colour = rgb(96, 94, 88);
    return colour;
}
inline const Colour& yellow_colour() {
    static const Colour colour = rgb(216, 177, 58);
    return colour;
}
inline const Colour& olive_colour() {
    static const Colour colour = rgb(118, 122, 99);
    return colour;
}
inline const Colour& teal_colour() {
    static const Colour colour = rgb(96, 148, 168);
    return colour;
}
inline const Colour& brown_colour() {
    static const Colour colour = rgb(138, 90, 51);
    return colour;
}
inline const Colour& glass_colour() {
    static const Colour colour = rgb(44, 62, 71);
    return colour;
}
inline const Colour& concrete_colour() {
    static const Colour colour = rgb(141, 138, 129);
    return colour;
}
inline const Colour& skin_colour() {
    static const Colour colour = rgb(196, 170, 140);
    return colour;
}
// The accent where the 2D view paints the owner's colour: the instances of the 3D view carry no
// owner, so every model wears the first player's colour.
inline const Colour& accent_colour() {
    static const Colour colour = rgb(214, 196, 64);
    return colour;
}
inline const Colour& accent_dark_colour() {
    static const Colour colour = rgb(141, 129, 42);
    return colour;
}
// Walls stand nearly edge-on to a high sun: lighter than the pictures' tones so they still read.
inline const Colour& wall_colour() {
    static const Colour colour = rgb(186, 181, 168);
    return colour;
}
inline const Colour& wall_blue_colour() {
    static const Colour colour = rgb(152, 166, 174);
    return colour;
}
// Roofs fill most of the view from above: the pictures' slate, lighter.
inline const Colour& roof_colour() {
    static const Colour colour = rgb(156, 162, 166);
    return colour;
}
inline const Colour& roof_slope_colour() {
    static const Colour colour = rgb(150, 120, 100);
    return colour;
}
inline const Colour& kalmor_colour() {
    static const Colour colour = rgb(90, 235, 140);
    return colour;
}
inline const Colour& kalmor_deep_colour() {
    static const Colour colour = rgb(30, 150, 90);
    return colour;
}

inline constexpr Finish MATTE{0.0f, 0.85f, 0.0f};
inline constexpr Finish METAL{0.25f, 0.5f, 0.0f};
inline constexpr Finish PAINT{0.1f, 0.6f, 0.0f};
inline constexpr Finish SHINY_GLASS{0.2f, 0.2f, 0.0f};
// Lit windows, as the 2D view's building lights.
inline constexpr Finish LIT_GLASS{0.1f, 0.3f, 0.6f};

}  // namespace kalmor3d::models
