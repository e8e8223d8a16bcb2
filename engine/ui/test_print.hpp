#pragma once
// Readable GoogleTest output for the UI's value types (tests only).

#include <ostream>

#include "engine/ui/geometry.hpp"

namespace engine_ui {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "Rect{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace engine_ui
