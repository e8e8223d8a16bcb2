#pragma once
// Small routines that many of the rules share: points on the map and the distance between them.

#include <cmath>

namespace kalmor3d::rules {

struct Point {
    float x = 0;
    float y = 0;
};

// The Euclidean length in 32-bit floats, as the square root of the sum of squares: the square
// root is exactly rounded by every C library, where `hypot` may round differently from one
// library or version to the next and so part a replay or save shared between two machines.
// Built with -ffp-contract=off, the products and the sum are never fused.
inline float length(float dx, float dy) {
    return std::sqrt(dx * dx + dy * dy);
}

inline float distance(Point a, Point b) {
    return length(a.x - b.x, a.y - b.y);
}

}  // namespace kalmor3d::rules
