#pragma once
// Screens as a player sees them: the items a drawing leaves, the texts it shows, and the UI frame
// the shell resolves from a click on one of its buttons.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/ui_resolve.hpp"
#include "engine/render/2d/overlay.hpp"

namespace kalmor3d::game {

namespace ov = engine_render::overlay;
using engine_render::Overlay;

inline std::vector<ov::HitRect> hits_of(const std::vector<Overlay>& items) {
    std::vector<ov::HitRect> out;
    for (const Overlay& item : items)
        if (const auto* h = std::get_if<ov::HitRect>(&item)) out.push_back(*h);
    return out;
}

inline std::optional<ov::HitRect> hit_with(const std::vector<Overlay>& items, std::uint32_t id) {
    for (const auto& h : hits_of(items))
        if (h.id == id) return h;
    return std::nullopt;
}

inline std::vector<std::string> texts_of(const std::vector<Overlay>& items) {
    std::vector<std::string> out;
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<ov::Text>(&item)) out.push_back(t->text);
    return out;
}

// The frame the shell resolves from the frame's events with the pointer at the centre of the item
// drawn with `id`.
inline engine_render::UiFrame frame_on(const std::vector<Overlay>& items, std::uint32_t id,
                                       const std::vector<engine_input::InputEvent>& events) {
    const auto hit = hit_with(items, id);
    EXPECT_TRUE(hit) << "nothing drawn reports " << id;
    if (!hit) return {};
    const std::int32_t x = hit->x + static_cast<std::int32_t>(hit->width / 2);
    const std::int32_t y = hit->y + static_cast<std::int32_t>(hit->height / 2);
    return engine_app::resolve_ui_frame_for_input(events, x, y, items);
}

// A left click there.
inline engine_render::UiFrame click_on(const std::vector<Overlay>& items, std::uint32_t id) {
    return frame_on(items, id,
                    {engine_input::event::MouseDown{engine_input::MouseButton::Left},
                     engine_input::event::MouseUp{engine_input::MouseButton::Left}});
}

// The pointer resting there.
inline engine_render::UiFrame hover_on(const std::vector<Overlay>& items, std::uint32_t id) {
    return frame_on(items, id, {});
}

}  // namespace kalmor3d::game
