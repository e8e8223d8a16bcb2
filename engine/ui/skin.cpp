/*
 * Chooses which picture of a set shows a given widget state.
 */
#include "engine/ui/skin.hpp"

namespace engine_ui {

const SkinImage* SkinSet::for_state(WidgetState state) const {
    const std::optional<SkinImage>* slot = &normal;
    switch (state) {
        case WidgetState::Hover:
        case WidgetState::Focused:
            slot = &hover;
            break;  // no focused picture of its own
        case WidgetState::Pressed:
            slot = &pressed;
            break;
        case WidgetState::Disabled:
            slot = &disabled;
            break;
        case WidgetState::Normal:
            break;
    }
    // The result points into this set, so it lasts only as long as the set and its picture stay
    // unchanged.
    if (*slot) return &**slot;
    return normal ? &*normal : nullptr;
}

}  // namespace engine_ui
