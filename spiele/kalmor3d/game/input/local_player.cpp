/*
 * Changes the local player's selection, control groups, box drag and focus requests between
 * frames. Groups hold copies of ids, so they neither follow later selections nor drop dead units;
 * a recall filters them against the world. end_drag and take_focus clear what they hand out in the
 * same call.
 */
#include "spiele/kalmor3d/game/input/local_player.hpp"

#include <algorithm>

namespace kalmor3d::game {

std::optional<EntityId> LocalPlayer::selected() const {
    if (selection_.empty()) return std::nullopt;
    return selection_.front();
}

void LocalPlayer::select_building(EntityId building) {
    building_ = building;
    selection_ = {};
}

void LocalPlayer::select_nothing() {
    selection_ = {};
    building_ = std::nullopt;
}

void LocalPlayer::assign_group(std::uint8_t n) {
    std::vector<EntityId> copy = selection_;
    groups_[n] = std::move(copy);
}

void LocalPlayer::recall_group(const engine_sim::World& world, std::uint8_t n) {
    // Filtering goes into a new list, which leaves the group itself untouched.
    std::vector<EntityId> alive;
    for (const EntityId id : groups_[n])
        if (world.ecs.is_alive(id)) alive.push_back(id);
    selection_ = std::move(alive);
}

std::optional<std::size_t> LocalPlayer::group_of(EntityId unit) const {
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (std::ranges::find(groups_[g], unit) != groups_[g].end()) return g;
    return std::nullopt;
}

std::optional<LocalPlayer::Point> LocalPlayer::end_drag() {
    if (!drag_.active) return std::nullopt;
    drag_.active = false;
    return Point{drag_.x, drag_.y};
}

LocalPlayer::Focus LocalPlayer::take_focus() {
    Focus focus;
    focus.starting = start_focus_.has_value();
    // When both requests wait, the start wins and the click is dropped below with it.
    focus.cell = focus.starting ? start_focus_ : focus_request_;
    start_focus_.reset();
    focus_request_.reset();
    return focus;
}

}  // namespace kalmor3d::game
