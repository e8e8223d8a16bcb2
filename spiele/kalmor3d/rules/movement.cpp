/*
 * Changes positions in three rules. move_units walks ground units along the path to their order's
 * goal and hovering ones straight to it; separate_units nudges idle ground units off each other;
 * fly runs the phases of aircraft. Fixed-wing aircraft are left out by move_units, because fly
 * takes the goal over as a mission, clears the order and moves them itself. Distances are in
 * tiles, with tile centres on whole coordinates, and a point counts as reached within a quarter
 * tile.
 */
#include "spiele/kalmor3d/rules/movement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"

namespace kalmor3d::rules {

namespace {

Point centre(const engine_sim::NavGrid& grid, std::uint32_t cell) {
    return {static_cast<float>(cell % grid.width()), static_cast<float>(cell / grid.width())};
}

int sign(float v) {
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// Directions for units whose pushes cancel out, chosen by the entity's generation.
constexpr std::array<std::array<int, 2>, 8> DIR8 = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
// The ring an aircraft flies, in order round the square, so that each point is next to the one
// before. `circle` scales it by 4: side points lie 4 tiles from the centre, corners about 5.7.
constexpr std::array<std::array<int, 2>, 8> CIRCLE8 = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

}  // namespace

// Goes at most `step` along the straight line: from (0, 0) to (3, 4) with step 1 the length is 5
// and the result (0.6, 0.8). When the step would reach or pass the target, the target itself is
// returned, so there is no overshoot and no rounding remainder.
Point step_toward(Point from, Point to, float step) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return to;
    const float len = length(dx, dy);
    if (step >= len) return to;
    return {from.x + dx / len * step, from.y + dy / len * step};
}

void move_units(World& world, Commands, engine_sim::EventLog& log) {
    const float rate = static_cast<float>(world.tick_rate().hz());
    for (const auto& [id, pos, order] : world.ecs.collect<parts::Position, parts::Order>()) {
        if (!order.goal) continue;
        if (const auto* f = world.ecs.get<parts::Flight>(id);
            f != nullptr && f->profile == parts::FlightProfile::FixedWing)
            continue;
        // A holding unit stands but keeps its goal, and walks on once the stance changes.
        if (const auto* s = world.ecs.get<parts::Stance>(id); s != nullptr && s->value == parts::Stance::Hold)
            continue;
        const auto& grid = world.nav();
        // Copied out, so the number is still at hand for the events logged after the order's goal
        // is reset.
        const std::uint32_t goal = *order.goal;
        if (goal >= grid.cell_count()) continue;
        const Point target = centre(grid, goal);
        const Point here{pos.x, pos.y};
        // The unit stops where it is and is not moved on to the exact centre. Clearing the goal
        // makes the arrival logged once and turns the unit idle, which lets separate_units push
        // it.
        if (distance(here, target) <= 0.25f) {
            world.ecs.get_mut<parts::Order>(id)->goal.reset();
            log.push("arrived", owner_of(world, id), id, std::nullopt, goal);
            continue;
        }
        const auto* unit = world.ecs.get<parts::Unit>(id);
        if (unit == nullptr) continue;
        const auto cell = tile_of_point(grid, pos.x, pos.y);
        if (!cell) continue;
        const auto& bp = catalog::of(world).unit(unit->kind);
        // Speed is in tiles per second: 2 tiles a second at 20 ticks a second makes 0.1 tile a
        // tick.
        const float step = bp.speed / rate;
        Point next = here;
        // Aircraft ignore the ground. A ground unit already in the goal's cell has no further cell
        // to ask for and heads for the centre directly.
        if (bp.category == catalog::Category::Air || *cell == goal) {
            next = step_toward(here, target, step);
        } else {
            // The path is asked for one cell at a time, from where the unit stands now. Without a
            // usable next cell the order is dropped, or the same failure would be logged again
            // every tick.
            const auto via = world.next_cell(goal, *cell);
            if (!via || *via >= world.nav().cell_count()) {
                world.ecs.get_mut<parts::Order>(id)->goal.reset();
                log.push("unreachable", owner_of(world, id), id, std::nullopt, goal);
                continue;
            }
            // Aims at the centre of the next cell and ends there even if the step is longer; the
            // rest of the step is not carried into the cell after it.
            next = step_toward(here, centre(world.nav(), *via), step);
        }
        *world.ecs.get_mut<parts::Position>(id) = {next.x, next.y};
    }
}

namespace {

// Marks an entry outside the map; it keeps its place in the lists but enters no run.
constexpr std::uint32_t OFF_MAP = UINT32_MAX;

// Entries ordered by row, then column, then the order they were given: a counting sort over the
// columns, then a stable one over the rows, so the entries of a row lie side by side and a run of
// its columns is found by halving. The work and storage follow the entries and the grid's sides,
// not its area. Rebuilt every tick; kept across ticks only for the storage.
template <class Entry>
class RowRuns {
public:
    // Entry i lies in column columns_of[i] of row rows_of[i], or nowhere for a row OFF_MAP; rows
    // are below `rows`, columns below `columns`.
    void build(std::uint32_t rows, std::uint32_t columns, const std::vector<std::uint32_t>& rows_of,
               const std::vector<std::uint32_t>& columns_of, const std::vector<Entry>& entries) {
        // A list's slot k + 1 first counts the entries of k, then becomes where they start; the
        // filling moves every start on to the end, so that slot k + 1 is where k ends.
        const auto starts = [](std::vector<std::uint32_t>& slots) {
            // Turns counts into starts: slots 0, 2, 0, 3 become 0, 0, 2, 2 and the total 5 is
            // returned. After filling they read 0, 2, 2, 5, so slot k is where k begins and slot k
            // + 1 where it ends. Slot 0 is never touched and stays 0.
            std::uint32_t at = 0;
            for (std::size_t k = 1; k < slots.size(); ++k) {
                const std::uint32_t count = slots[k];
                slots[k] = at;
                at += count;
            }
            return at;
        };
        column_ends_.assign(std::size_t{columns} + 1, 0);
        ends_.assign(std::size_t{rows} + 1, 0);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (rows_of[i] != OFF_MAP) {
                ++column_ends_[std::size_t{columns_of[i]} + 1];
                ++ends_[std::size_t{rows_of[i]} + 1];
            }
        by_column_.resize(starts(column_ends_));
        // First pass: entry numbers sorted by column, with those of one column still in the order
        // given.
        for (std::uint32_t i = 0; i < entries.size(); ++i)
            if (rows_of[i] != OFF_MAP) by_column_[column_ends_[std::size_t{columns_of[i]} + 1]++] = i;
        entries_.resize(starts(ends_));
        columns_.resize(entries_.size());
        // Second pass: taking the entries in column order and appending each to its row leaves the
        // columns of a row ascending. `run` halves over them and depends on this.
        for (const std::uint32_t i : by_column_) {
            const std::uint32_t at = ends_[std::size_t{rows_of[i]} + 1]++;
            entries_[at] = entries[i];
            columns_[at] = columns_of[i];
        }
    }
    // The entries of `row` in columns first to last.
    std::span<const Entry> run(std::uint32_t row, std::uint32_t first, std::uint32_t last) const {
        // A row begins where the row before it ended. If its columns are 1, 3, 3, 6, a run from 3
        // to 5 returns the two middle entries. The span points into entries_ and holds until the
        // next build.
        const std::uint32_t* const begin = columns_.data() + ends_[row];
        const std::uint32_t* const end = columns_.data() + ends_[std::size_t{row} + 1];
        const std::uint32_t* const from = std::lower_bound(begin, end, first);
        const std::uint32_t* const to = std::upper_bound(from, end, last);
        return {entries_.data() + (from - columns_.data()), entries_.data() + (to - columns_.data())};
    }

private:
    // Used only while building, as is by_column_, which holds entry numbers sorted by column.
    std::vector<std::uint32_t> column_ends_;
    std::vector<std::uint32_t> by_column_;
    // The end of row k in slot k + 1, after building.
    std::vector<std::uint32_t> ends_;
    // The column of each element of entries_, position by position, kept apart so that the search
    // reads plain integers.
    std::vector<std::uint32_t> columns_;
    std::vector<Entry> entries_;
};

struct UnitRecord {
    EntityId entity;
    // Holds the owner only for a pushable unit, and 0 otherwise; a pushable unit without an owner
    // also counts as player 0.
    PlayerId player;
    Point at;
    bool pushable;
};
struct Neighbour {
    EntityId entity;
    Point at;
};
struct SideRecord {
    PlayerId player;
    Point at;
};

// The separation's lists, rebuilt every tick and kept in the world's scratch only for their
// storage: a battle's lists are large, and freeing them each tick would hand the memory back to
// the system to be asked for again.
struct SeparationLists {
    // The list that unit_rows, unit_columns and neighbours follow index by index; side_rows and
    // side_columns follow `sides` in the same way.
    std::vector<UnitRecord> units;
    std::vector<SideRecord> sides;
    std::vector<std::pair<EntityId, Point>> moves;
    std::vector<std::uint32_t> unit_rows, unit_columns, side_rows, side_columns;
    std::vector<Neighbour> neighbours;
    // Each player with something on the map, in order of first appearance; the position here is
    // the block of rows in side_runs.
    std::vector<PlayerId> players;
    RowRuns<Neighbour> unit_runs;
    RowRuns<SideRecord> side_runs;
};

}  // namespace

// Cells are visited row by row and, in a row, as one run; the enemy search looks only at the
// other sides, and ends at the first enemy found. Neither test depends on the order of its
// visits, and both take the same pairs as a walk over every cell of the square.
// Units stay in the walk's order: a neighbour counts when its id is the lower, whatever its place,
// and every move goes to another unit.
void separate_units(World& world, Commands, engine_sim::EventLog&) {
    const auto& grid = world.nav();
    // With no cells the width or height is 0: the divisions by width would fail and `height - 1`
    // would wrap.
    if (grid.cell_count() == 0) return;
    SeparationLists& lists = world.scratch().get<SeparationLists>();
    auto& units = lists.units;
    auto& sides = lists.sides;
    auto& moves = lists.moves;
    units.clear();
    sides.clear();
    moves.clear();
    // Walked in place rather than collected, which copies. The side is asked of pushable units
    // alone: nothing else reads it.
    world.ecs.for_each<parts::Unit, parts::Position>(
        [&](EntityId id, const parts::Unit& unit, const parts::Position& pos) {
            // Aircraft neither push nor are pushed here, though they still count as enemies
            // through the list of sides.
            if (catalog::of(world).unit(unit.kind).category == catalog::Category::Air) return;
            const auto* order = world.ecs.get<parts::Order>(id);
            const auto* stance = world.ecs.get<parts::Stance>(id);
            const bool idle = order == nullptr || !order->goal ||
                              (stance != nullptr && stance->value == parts::Stance::Hold);
            // A docking unit must keep its place, but it stays in the list and pushes others away,
            // as do units on the move.
            const bool pushable = idle && world.ecs.get<parts::Docking>(id) == nullptr;
            units.push_back(
                {id, pushable ? owner_of(world, id).value_or(0) : PlayerId{0}, {pos.x, pos.y}, pushable});
        });
    // Takes whatever has an owner and a position, not just units.
    world.ecs.for_each<parts::Owner, parts::Position>(
        [&](EntityId, const parts::Owner& owner, const parts::Position& pos) {
            sides.push_back({owner.player, {pos.x, pos.y}});
        });

    // Sides are listed per player present, in rows player * height + row, so that the enemy
    // search passes over the searcher's own side without looking.
    auto& unit_rows = lists.unit_rows;
    auto& unit_columns = lists.unit_columns;
    auto& side_rows = lists.side_rows;
    auto& side_columns = lists.side_columns;
    auto& neighbours = lists.neighbours;
    auto& players = lists.players;
    auto& unit_runs = lists.unit_runs;
    auto& side_runs = lists.side_runs;
    const std::uint32_t width = grid.width(), height = grid.height();
    unit_rows.clear();
    unit_columns.clear();
    neighbours.clear();
    for (const UnitRecord& u : units) {
        const std::uint32_t c = tile_of_point(grid, u.at.x, u.at.y).value_or(OFF_MAP);
        unit_rows.push_back(c == OFF_MAP ? OFF_MAP : c / width);
        unit_columns.push_back(c == OFF_MAP ? 0 : c % width);
        // Added for off-map units too, so that the index matches the row and column lists.
        neighbours.push_back({u.entity, u.at});
    }
    side_rows.clear();
    side_columns.clear();
    players.clear();
    for (const SideRecord& side : sides) {
        const std::uint32_t c = tile_of_point(grid, side.at.x, side.at.y).value_or(OFF_MAP);
        // Gives the player's block number, or the size of the list for a new player, who is then
        // appended under that very number. For an off-map entry the number goes unused.
        const auto p = static_cast<std::uint32_t>(std::find(players.begin(), players.end(), side.player) -
                                                  players.begin());
        if (c != OFF_MAP && p == players.size()) players.push_back(side.player);
        // With a height of 32, row 5 of the second player becomes row 37.
        side_rows.push_back(c == OFF_MAP ? OFF_MAP : p * height + c / width);
        side_columns.push_back(c == OFF_MAP ? 0 : c % width);
    }
    unit_runs.build(height, width, unit_rows, unit_columns, neighbours);
    side_runs.build(static_cast<std::uint32_t>(players.size()) * height, width, side_rows, side_columns,
                    sides);

    // The rows and columns of the square of cells within `reach` of (column, row), clipped to
    // the grid.
    struct Square {
        std::uint32_t first_row, last_row, first_column, last_column;
    };
    // Both ends are inclusive. The subtraction is guarded because the numbers are unsigned: row 2
    // with reach 6 gives rows 0 to 8 rather than a wrapped start.
    const auto square = [&](std::uint32_t row, std::uint32_t column, std::uint32_t reach) {
        return Square{row > reach ? row - reach : 0, std::min(row + reach, height - 1),
                      column > reach ? column - reach : 0, std::min(column + reach, width - 1)};
    };
    const auto enemy_near = [&](const UnitRecord& u, const Square& sq) {
        for (std::uint32_t p = 0; p < players.size(); ++p) {
            if (players[p] == u.player) continue;
            for (std::uint32_t r = sq.first_row; r <= sq.last_row; ++r)
                for (const SideRecord& side :
                     side_runs.run(p * height + r, sq.first_column, sq.last_column)) {
                    const float dx = side.at.x - u.at.x;
                    const float dy = side.at.y - u.at.y;
                    // Within 5 tiles, compared as squares to spare the root. Two points that close
                    // lie at most 5 cells apart on either axis, so a square of reach 6 misses
                    // none.
                    if (dx * dx + dy * dy <= 25.0f) return true;
                }
        }
        return false;
    };

    for (std::uint32_t i = 0; i < units.size(); ++i) {
        const auto& u = units[i];
        if (!u.pushable) continue;
        if (unit_rows[i] == OFF_MAP) continue;
        // Units with an enemy this close are left standing where they are.
        if (enemy_near(u, square(unit_rows[i], unit_columns[i], 6))) continue;
        int sx = 0;
        int sy = 0;
        bool counted = false;
        const Square sq = square(unit_rows[i], unit_columns[i], 1);
        for (std::uint32_t r = sq.first_row; r <= sq.last_row; ++r) {
            for (const Neighbour& k : unit_runs.run(r, sq.first_column, sq.last_column)) {
                // Of two crowded units only the one with the higher id gives way, so they do not
                // both jump and the lowest stays put. The test also keeps a unit from counting
                // itself.
                if (!(k.entity < u.entity)) continue;
                const float dx = u.at.x - k.at.x;
                const float dy = u.at.y - k.at.y;
                // Half a tile, squared. Only the sign of each offset counts below, so two
                // neighbours to the left and one to the right add up to one step right.
                if (dx * dx + dy * dy > 0.25f) continue;
                sx += sign(dx);
                sy += sign(dy);
                counted = true;
            }
        }
        // Tells "nobody near" from "the pushes cancel": both leave the sums at 0, but only the
        // second needs a move.
        if (!counted) continue;
        int px = sx > 0 ? 1 : (sx < 0 ? -1 : 0);
        int py = sy > 0 ? 1 : (sy < 0 ? -1 : 0);
        // Units on exactly the same point give no direction at all. The generation supplies one
        // that is the same on each run, where a random choice would not be.
        if (px == 0 && py == 0) {
            px = DIR8[u.entity.generation % 8][0];
            py = DIR8[u.entity.generation % 8][1];
        }
        // 0.06 tile on each axis, so a diagonal nudge is about 0.085 long. Crowds thus spread over
        // several ticks.
        const Point candidate{u.at.x + 0.06f * static_cast<float>(px),
                              u.at.y + 0.06f * static_cast<float>(py)};
        const auto to = tile_of_point(grid, candidate.x, candidate.y);
        // A nudge off the map or on to a blocked tile is dropped, and the unit stays for this
        // tick.
        if (!to || grid.costs()[*to] == 0) continue;
        moves.emplace_back(u.entity, candidate);
    }
    // Applied only after all units have been judged, so each decision rests on the positions at
    // the start of the pass.
    for (const auto& [id, p] : moves)
        if (auto* pos = world.ecs.get_mut<parts::Position>(id)) *pos = {p.x, p.y};
}

namespace {

// Where an aircraft circles, returns and lands: the owner's nearest war factory, else the nearest
// base, else the nearest other building. Without any building it is the centre of the tile below,
// or off the map the point itself. It is worked out again each tick, so a lost building shifts the
// home at once.
Point home_point(const World& world, EntityId id, Point here) {
    const auto& grid = world.nav();
    const auto owner = owner_of(world, id);
    std::optional<std::tuple<int, float, EntityId, std::uint32_t>> best;
    if (owner) {
        for (const auto& [bid, b] : world.ecs.collect<parts::Building>()) {
            if (!owns(world, *owner, bid) || !tile_inside(grid, b.tile)) continue;
            const int rank = b.kind == BuildingKind::WarFactory ? 0 : (b.kind == BuildingKind::Base ? 1 : 2);
            // Compared from left to right: a war factory 40 tiles away beats a base 3 tiles away.
            // The entity id settles equal distances, so the choice does not hang on the walk's
            // order.
            const std::tuple<int, float, EntityId, std::uint32_t> key{
                rank, distance(here, centre(grid, b.tile)), bid, b.tile};
            if (!best || key < *best) best = key;
        }
    }
    if (best) return centre(grid, std::get<3>(*best));
    if (const auto cell = tile_of_point(grid, here.x, here.y)) return centre(grid, *cell);
    return here;
}

// Flies towards the current ring point and, once within a quarter tile, turns to the next; the new
// index is stored in `f`. If the centre moves, the aircraft simply heads for the same ring point
// of the new one.
Point circle(parts::Flight& f, Point here, Point c, float step) {
    const auto target = [&] {
        return Point{c.x + 4.0f * static_cast<float>(CIRCLE8[f.ring % 8][0]),
                     c.y + 4.0f * static_cast<float>(CIRCLE8[f.ring % 8][1])};
    };
    Point t = target();
    if (distance(here, t) <= 0.25f) {
        f.ring = static_cast<std::uint8_t>((f.ring + 1) % 8);
        t = target();
    }
    return step_toward(here, t, step);
}

}  // namespace

void fly(World& world, Commands, engine_sim::EventLog& log) {
    const float rate = static_cast<float>(world.tick_rate().hz());
    for (const auto& [id, flight] : world.ecs.collect<parts::Flight>()) {
        const auto* pos = world.ecs.get<parts::Position>(id);
        const auto* unit = world.ecs.get<parts::Unit>(id);
        if (pos == nullptr || unit == nullptr) continue;
        // All changes go into this copy, which is written back at the end of the branch or of the
        // loop.
        parts::Flight f = flight;
        // Hovering aircraft only get their altitude here; move_units moves them across the map.
        if (f.profile == parts::FlightProfile::Hover) {
            if (f.phase == parts::FlightPhase::Launching) {
                if (f.altitude + 2 >= FLIGHT_ALTITUDE) f.phase = parts::FlightPhase::Cruising;
                f.altitude = std::min(f.altitude + 2, FLIGHT_ALTITUDE);
            } else {
                f.altitude = FLIGHT_ALTITUDE;
            }
            *world.ecs.get_mut<parts::Flight>(id) = f;
            continue;
        }
        // In thousandths of a tile per second, so the ramp adds and subtracts whole numbers: a
        // speed of 2.5 becomes 2500.
        const auto cruise =
            static_cast<std::int32_t>(std::lround(catalog::of(world).unit(unit->kind).speed * 1000.0f));
        const auto tiles = [&](std::int32_t v) { return static_cast<float>(v) / 1000.0f / rate; };
        bool consumed = false;
        // A new goal replaces the mission in any phase, but does not interrupt it: an aircraft
        // that is landing or rearming keeps the mission for its next launch.
        if (const auto* order = world.ecs.get<parts::Order>(id); order != nullptr && order->goal) {
            f.mission = order->goal;
            consumed = true;
        }
        const auto& grid = world.nav();
        Point here{pos->x, pos->y};
        const Point home = home_point(world, id, here);
        using parts::FlightPhase;
        switch (f.phase) {
            case FlightPhase::Launching: {
                const std::int32_t speed = std::min(f.speed_mt + catalog::FLIGHT_RAMP_MT, cruise);
                // Judged on the values before this tick's gain. Height and speed must both be
                // full; whichever is first waits at its limit for the other.
                const bool done =
                    f.altitude + 2 >= FLIGHT_ALTITUDE && f.speed_mt + catalog::FLIGHT_RAMP_MT >= cruise;
                here = circle(f, here, home, tiles(speed));
                f.speed_mt = speed;
                f.altitude = std::min(f.altitude + 2, FLIGHT_ALTITUDE);
                if (done) {
                    f.altitude = FLIGHT_ALTITUDE;
                    f.phase = f.mission ? FlightPhase::Attacking : FlightPhase::Cruising;
                }
                break;
            }
            case FlightPhase::Cruising:
                f.altitude = FLIGHT_ALTITUDE;
                f.speed_mt = cruise;
                // The tick that switches to the attack does not move the aircraft.
                if (f.mission)
                    f.phase = FlightPhase::Attacking;
                else
                    here = circle(f, here, home, tiles(cruise));
                break;
            case FlightPhase::Attacking:
                f.altitude = FLIGHT_ALTITUDE;
                f.speed_mt = cruise;
                if (!f.mission) {
                    f.phase = FlightPhase::Cruising;
                } else if (f.ammo == 0) {
                    f.phase = FlightPhase::Returning;
                } else {
                    // A mission outside the grid has no centre, so the aircraft circles its home
                    // instead.
                    const Point c = tile_inside(grid, *f.mission) ? centre(grid, *f.mission) : home;
                    here = circle(f, here, c, tiles(cruise));
                }
                break;
            case FlightPhase::Returning: {
                f.altitude = FLIGHT_ALTITUDE;
                f.speed_mt = cruise;
                // Measured before the step, so the landing begins the tick after the aircraft has
                // come within a quarter tile.
                const bool there = distance(here, home) <= 0.25f;
                here = step_toward(here, home, tiles(cruise));
                if (there) f.phase = FlightPhase::Landing;
                break;
            }
            case FlightPhase::Landing: {
                // Down only when height and speed have both run out, the mirror of launching.
                // Until then the aircraft still drifts towards home at its falling speed.
                const bool landed = f.altitude - 2 <= 0 && f.speed_mt - catalog::FLIGHT_RAMP_MT <= 0;
                const std::int32_t speed = std::max(f.speed_mt - catalog::FLIGHT_RAMP_MT, 0);
                f.altitude = std::max(f.altitude - 2, 0);
                here = step_toward(here, home, tiles(speed));
                f.speed_mt = speed;
                if (landed) {
                    f.speed_mt = 0;
                    f.altitude = 0;
                    f.rearm = 90;
                    f.phase = FlightPhase::Rearming;
                }
                break;
            }
            case FlightPhase::Rearming:
                f.speed_mt = 0;
                f.altitude = 0;
                // From 90 the counter falls to 1 in 89 ticks, and the 90th tick logs the event,
                // refills the ammunition and launches.
                if (f.rearm >= 2) {
                    --f.rearm;
                } else {
                    log.push("rearmed", owner_of(world, id), id, std::nullopt, 0);
                    f.ammo = AMMUNITION;
                    f.rearm = 0;
                    f.phase = FlightPhase::Launching;
                }
                break;
        }
        *world.ecs.get_mut<parts::Position>(id) = {here.x, here.y};
        // Cleared only if the goal was taken over above. Left in place, it would be taken as a
        // fresh mission every tick.
        if (consumed) world.ecs.get_mut<parts::Order>(id)->goal.reset();
        *world.ecs.get_mut<parts::Flight>(id) = f;
    }
}

}  // namespace kalmor3d::rules
