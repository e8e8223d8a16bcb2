#pragma once
// The local player at the screen between frames: the chosen units and the building whose panel is
// open, the box being drawn, the rally drag, the ten control groups, the building kind waiting for
// its tile, the pointer, the last view a frame was seen through, and where the window is asked to
// look next. None of it is simulation state; entities are kept by id and may have died since.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/sim/world.hpp"

namespace kalmor3d::game {

using engine_ecs::EntityId;

// The box-selection drag.
struct Drag {
    bool active = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class LocalPlayer {
public:
    using Point = std::pair<std::int32_t, std::int32_t>;
    using Cell = std::pair<std::uint32_t, std::uint32_t>;
    // The number of control groups, recalled by the digits 0 to 9.
    static constexpr std::size_t GROUPS = 10;
    // `pending_place` while no building kind waits for its tile.
    static constexpr std::uint8_t NO_PLACEMENT = 255;

    // --- the selection ---
    // The chosen units in the order they were chosen.
    const std::vector<EntityId>& selection() const { return selection_; }
    // The first chosen unit.
    std::optional<EntityId> selected() const;
    // The building whose panel is open.
    std::optional<EntityId> selected_building() const { return building_; }
    // The units replace the selection; an open building panel stays open.
    void select_units(std::vector<EntityId> units) { selection_ = std::move(units); }
    // A click on a building opens its panel and leaves no unit chosen.
    void select_building(EntityId building);
    // The building's panel closes; the units stay chosen.
    void close_building() { building_.reset(); }
    // Neither units nor a building.
    void select_nothing();

    // --- the control groups ---
    // Group n becomes a copy of the selection.
    void assign_group(std::uint8_t n);
    // The members of group n still alive become the selection; the group keeps the dead ones.
    void recall_group(const engine_sim::World& world, std::uint8_t n);
    const std::vector<EntityId>& group(std::uint8_t n) const { return groups_.at(n); }
    const std::array<std::vector<EntityId>, GROUPS>& groups() const { return groups_; }
    // The lowest group holding the unit.
    std::optional<std::size_t> group_of(EntityId unit) const;

    // --- the box drag ---
    const Drag& drag() const { return drag_; }
    void start_drag(Point at) { drag_ = Drag{true, at.first, at.second}; }
    // The box goes without choosing anything.
    void cancel_drag() { drag_.active = false; }
    // The box ends: where it started, none when there was no box.
    std::optional<Point> end_drag();

    // --- the rally drag from a producing building ---
    // The building and the pointer where the drag started.
    const std::optional<std::pair<EntityId, Point>>& rally_source() const { return rally_; }
    void start_rally(EntityId building, Point at) { rally_ = std::pair{building, at}; }
    // The drag ends: its building and start, none when there was no drag.
    std::optional<std::pair<EntityId, Point>> end_rally() { return std::exchange(rally_, std::nullopt); }

    // --- the building kind waiting for its tile ---
    // A BuildingKind, or NO_PLACEMENT.
    std::uint8_t pending_place() const { return pending_place_; }
    void wait_to_place(std::uint8_t kind) { pending_place_ = kind; }
    void placed() { pending_place_ = NO_PLACEMENT; }

    // --- the pointer and the view ---
    // Where the pointer was in the last match frame, in screen pixels.
    Point pointer() const { return pointer_; }
    void point_at(Point at) { pointer_ = at; }
    // The last 2D view and the last 3D camera a match frame was seen through; each stays when a
    // frame of the other kind follows.
    const std::optional<engine_render::IsoView>& last_view() const { return last_view_; }
    const std::optional<engine_render::ScenePick>& last_camera_3d() const { return last_camera_3d_; }
    void remember_view(const engine_render::IsoView& view) { last_view_ = view; }
    void remember_camera(const engine_render::ScenePick& camera) { last_camera_3d_ = camera; }

    // --- where the window is asked to look next ---
    // The match's start: the own start position, closer in; none when the map gave it none.
    void focus_on_start(std::optional<Cell> cell) { start_focus_ = cell; }
    // A click on the minimap.
    void request_focus(Cell cell) { focus_request_ = cell; }
    const std::optional<Cell>& focus_request() const { return focus_request_; }
    struct Focus {
        std::optional<Cell> cell;
        bool starting = false;  // the match's start, which goes before a minimap click
    };
    // Hands both requests out once.
    Focus take_focus();

private:
    std::vector<EntityId> selection_;
    std::optional<EntityId> building_;
    std::array<std::vector<EntityId>, GROUPS> groups_;
    Drag drag_;
    std::optional<std::pair<EntityId, Point>> rally_;
    std::uint8_t pending_place_ = NO_PLACEMENT;
    Point pointer_{0, 0};
    std::optional<engine_render::IsoView> last_view_;
    std::optional<engine_render::ScenePick> last_camera_3d_;
    std::optional<Cell> start_focus_;
    std::optional<Cell> focus_request_;
};

}  // namespace kalmor3d::game
