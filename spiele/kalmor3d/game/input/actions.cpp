/*
 * Translates between binding names and actions, and gives the verb for those that target a cell.
 * Plain actions live in a table indexed by their kind; the two control group kinds are a prefix
 * plus a number and have no row.
 */
#include "spiele/kalmor3d/game/input/actions.hpp"

#include <array>
#include <charconv>

namespace kalmor3d::game {

namespace {

constexpr std::string_view RECALL_PREFIX = "control_group_recall_";
constexpr std::string_view ASSIGN_PREFIX = "control_group_assign_";

struct Row {
    std::string_view slug;
    std::uint16_t verb;  // 0: none
};

// The position is the Kind value, so rows must keep the enum's order. Inserting one in the middle
// shifts the slugs and verbs of those after it.
constexpr std::array<Row, 20> ROWS = {{
    {"build_refinery", 1},
    {"build_barracks", 2},
    {"build_powerplant", 8},
    {"build_warfactory", 12},
    {"build_radar", 13},
    {"build_techcenter", 14},
    {"build_gunturret", 19},
    {"build_rocketturret", 20},
    {"train_harvester", 3},
    {"train_rifleman", 4},
    {"train_tank", 5},
    {"train_rocketsoldier", 15},
    {"train_scout", 16},
    {"train_heavytank", 17},
    {"rally", 10},
    {"place", 9},
    {"deploy", 18},
    {"stance", 0},
    {"sell", 0},
    {"repair", 0},
}};

// A u8 in decimal with one optional leading "+", as the group number of a binding.
std::optional<std::uint8_t> group_number(std::string_view rest) {
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole rest must be digits: "3x" stops early and is refused, and 256 is refused before
    // the cast could wrap it to 0.
    if (ec != std::errc{} || end != rest.data() + rest.size() || value > 255) return std::nullopt;
    if (rest.front() < '0' || rest.front() > '9') return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string Action::slug() const {
    // The group kinds are 20 and 21, past the last row, so they must be handled before the table
    // is indexed.
    switch (kind) {
        case Kind::ControlGroupRecall:
            return std::string(RECALL_PREFIX) + std::to_string(group);
        case Kind::ControlGroupAssign:
            return std::string(ASSIGN_PREFIX) + std::to_string(group);
        default:
            return std::string(ROWS[static_cast<std::size_t>(kind)].slug);
    }
}

std::optional<std::uint16_t> Action::cell_verb() const {
    // Relies on Deploy being the last kind with a verb; it also keeps the group kinds from
    // indexing past the table.
    if (kind > Kind::Deploy) return std::nullopt;
    return ROWS[static_cast<std::size_t>(kind)].verb;
}

std::optional<Action> Action::from_slug(std::string_view name) {
    for (std::size_t i = 0; i < ROWS.size(); ++i)
        if (ROWS[i].slug == name) return Action{static_cast<Kind>(i), 0};
    for (const auto& [prefix, kind] : {std::pair{RECALL_PREFIX, Kind::ControlGroupRecall},
                                       std::pair{ASSIGN_PREFIX, Kind::ControlGroupAssign}}) {
        if (!name.starts_with(prefix)) continue;
        const auto n = group_number(name.substr(prefix.size()));
        // A matching prefix settles the result: "control_group_recall_10" parses as 10 and is
        // refused without trying the other prefix.
        if (!n || *n >= 10) return std::nullopt;
        return Action{kind, *n};
    }
    return std::nullopt;
}

}  // namespace kalmor3d::game
