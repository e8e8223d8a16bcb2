#pragma once
// The colours of the 2D pictures, shared by the model designs.
#include "spiele/kalmor3d/models/shape.hpp"

namespace kalmor3d::models {

inline const Colour STEEL = rgb(110, 114, 119), SLATE = rgb(76, 82, 87), BLACK = rgb(24, 21, 16),
                    BLUE_GREY = rgb(126, 137, 143), DARK_GREY = rgb(96, 94, 88), YELLOW = rgb(216, 177, 58),
                    OLIVE = rgb(118, 122, 99), TEAL = rgb(96, 148, 168), BROWN = rgb(138, 90, 51),
                    GLASS = rgb(44, 62, 71), CONCRETE = rgb(141, 138, 129), SKIN = rgb(196, 170, 140);
// The accent where the 2D view paints the owner's colour: the instances of the 3D view carry no
// owner, so every model wears the first player's colour.
inline const Colour ACCENT = rgb(214, 196, 64), ACCENT_DARK = rgb(141, 129, 42);
// Walls stand nearly edge-on to a high sun: lighter than the pictures' tones so they still read.
inline const Colour WALL = rgb(186, 181, 168), WALL_BLUE = rgb(152, 166, 174);
// Roofs fill most of the view from above: the pictures' slate, lighter.
inline const Colour ROOF = rgb(156, 162, 166), ROOF_SLOPE = rgb(150, 120, 100);
inline const Colour KALMOR = rgb(90, 235, 140), KALMOR_DEEP = rgb(30, 150, 90);

inline constexpr Finish MATTE{0.0f, 0.85f, 0.0f};
inline constexpr Finish METAL{0.25f, 0.5f, 0.0f};
inline constexpr Finish PAINT{0.1f, 0.6f, 0.0f};
inline constexpr Finish SHINY_GLASS{0.2f, 0.2f, 0.0f};
// Lit windows, as the 2D view's building lights.
inline constexpr Finish LIT_GLASS{0.1f, 0.3f, 0.6f};

}  // namespace kalmor3d::models
