// Two regions of the HUD side panel: the build list of the focused building and the block that
// names what is selected.
#include <algorithm>
#include <array>
#include <string>

#include "spiele/kalmor3d/game/hud/hud_builder.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/hud/hud_draw.hpp"
#include "spiele/kalmor3d/rules/building_commands.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::game {

namespace {

using engine_app::World;
using engine_ecs::EntityId;
using engine_render::OverlayFont;
namespace item = engine_render::overlay;

constexpr std::uint32_t BUILDING_ICONS = 13;  // the building cells follow the 13 unit cells

// Offered by the base in this order. Each entry holds the unit flag, the kind as a byte, the
// button id and the cost to show; with the flag false the byte is read as a BuildingKind.
constexpr std::array<BuildOption, 8> BUILDING_ROWS = {{
    {false, static_cast<std::uint8_t>(parts::BuildingKind::Refinery), 4, 1400},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::Barracks), 5, 1000},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::PowerPlant), 6, 300},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::WarFactory), 7, 2000},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::Radar), 8, 1000},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::TechCenter), 9, 1500},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::GunTurret), 13, 600},
    {false, static_cast<std::uint8_t>(parts::BuildingKind::RocketTurret), 14, 750},
}};

// In unit kind order; the construction vehicle (id 0) is never offered.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 13> UNIT_ROWS = {{
    {2, 200},
    {3, 700},
    {1, 900},
    {10, 300},
    {11, 600},
    {12, 1500},
    {0, 0},
    {15, 1000},
    {16, 500},
    {17, 900},
    {18, 650},
    {19, 1200},
    {20, 1000},
}};

// Where a row puts its parts, from the row's top left. The full row stacks the name over the
// cost; the compact row puts icon, name, cost and state on one line. Both centre their labels
// between the button's top band and its bottom edge.
struct RowForm {
    // All values are unscaled and get multiplied by the panel scale when drawn. The pitch is the
    // distance from one row's top to the next, so it must cover button plus bar or the rows
    // overlap.
    std::uint32_t pitch, button;
    std::int32_t icon_x, icon_y;
    std::uint32_t icon;
    std::int32_t name_x, name_y;
    std::uint32_t name_scale;
    std::int32_t cost_x, cost_y, state_y;
    std::uint32_t bar;  // progress bar height, under the button
};
// The full row's icon spans 5 to 29 within a button 34 high, with the bar from 34 to 38. In the
// compact row the icon spans 1 to 17 of 18 and the bar 18 to 20.
constexpr RowForm FULL_ROW{BUILD_ROW_PITCH, 34, 5, 5, 24, 37, 4, 2, 37, 22, 13, 4};
constexpr RowForm COMPACT_ROW{BUILD_ROW_PITCH_COMPACT, 18, 3, 1, 16, 24, 5, 1, 160, 5, 5, 2};

// Indexed by the numeric value of the stance, so the order must match that enum.
constexpr std::array<std::string_view, 4> STANCE_KEYS = {"kalmor3d.stance.attack", "kalmor3d.stance.guard",
                                                         "kalmor3d.stance.hold", "kalmor3d.stance.quiet"};

// Only units is scaled; base is already in screen pixels, so panel_px(100, 18, 2) is 136. That
// lets calls be nested, each adding an offset to the last. The product is made in 64 bits, and the
// result has to fit int32.
std::int32_t panel_px(std::int64_t base, std::int64_t units, std::uint32_t s) {
    return static_cast<std::int32_t>(base + units * std::int64_t{s});
}

// The byte in o.kind is ambiguous by itself, since units and buildings share the same numbers;
// o.unit decides which enum it belongs to.
parts::QueueKind queue_kind(const BuildOption& o) {
    if (o.unit) return parts::QueueKind(static_cast<parts::UnitKind>(o.kind));
    return parts::QueueKind(static_cast<parts::BuildingKind>(o.kind));
}

const catalog::Blueprint& blueprint(const catalog::Catalog& rows, const BuildOption& o) {
    return o.unit ? rows.unit(static_cast<parts::UnitKind>(o.kind))
                  : rows.building(static_cast<parts::BuildingKind>(o.kind));
}

// The queue lives on the same entity as the player's Treasury. The result is null when the player
// has no treasury or that entity has no queue, and callers must expect that.
const parts::ProductionQueue* queue_of(const World& world, engine_core::PlayerId player) {
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>())
        if (treasury.player == player) return world.ecs.get<parts::ProductionQueue>(id);
    return nullptr;
}

}  // namespace

// Works from the focused building: a base offers the fixed building rows, and after them comes
// each unit whose catalog entry names this kind of building as a producer. Without a focus, or
// when the focused entity has no Building part, the list is empty.
std::vector<BuildOption> HudBuilder::build_options(const World& world) const {
    const std::optional<EntityId> focused = player_.selected_building();
    if (!focused) return {};
    const auto* building = world.ecs.get<parts::Building>(*focused);
    if (!building) return {};
    std::vector<BuildOption> out;
    if (building->kind == parts::BuildingKind::Base) out.assign(BUILDING_ROWS.begin(), BUILDING_ROWS.end());
    for (const auto kind : parts::ALL_UNIT_KINDS) {
        // Its entry in UNIT_ROWS is only a filler that keeps the later indices in step, so it is
        // skipped even if the catalog names a producer.
        if (kind == parts::UnitKind::Mcv) continue;
        const auto& producers = catalog::of(world).unit(kind).producers;
        if (std::ranges::find(producers, building->kind) == producers.end()) continue;
        // UNIT_ROWS is read by the numeric value of the kind and supplies only the button id and
        // the cost to show; whether the unit is offered was settled by the catalog above.
        const auto [id, cost] = UNIT_ROWS[static_cast<std::size_t>(kind)];
        out.push_back({true, static_cast<std::uint8_t>(kind), id, cost});
    }
    return out;
}

// Draws a heading and one row per option. Each row is pushed as button, icon, name and cost, then
// a progress bar if its kind is being built, then at most one state label.
void HudBuilder::push_build_list(const World& world, std::int32_t mx, std::int32_t b0, std::uint32_t s,
                                 std::vector<engine_render::Overlay>& out, bool compact) const {
    const auto options = build_options(world);
    // With nothing to offer, even the heading is left out.
    if (options.empty()) return;
    const RowForm& f = compact ? COMPACT_ROW : FULL_ROW;
    const HudColors& c = hud_colors();
    const auto* texts = &texts_;
    const std::uint32_t column = 256 * s;
    out.push_back(
        item::Text{OverlayFont::Ttf, mx, b0, s, c.gold, texts->t("kalmor3d.hud.build_heading").str()});
    out.push_back(item::Rect{mx, panel_px(b0, 18, s), column, s, c.rand});
    // May be null; the rows then show neither progress nor count. Both this and can_build below
    // ask for player 0.
    const auto* queue = queue_of(world, 0);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const BuildOption& o = options[i];
        // Row i starts at b0 + (heading height + i * pitch) * s, worked out in two steps because
        // panel_px scales only its second argument.
        const std::int32_t y = panel_px(panel_px(b0, BUILD_HEADING_HEIGHT, s),
                                        std::int64_t{f.pitch} * static_cast<std::int64_t>(i), s);
        const bool ok = rules::can_build(world, 0, o.unit, o.kind);
        // Pushed for locked rows too; ok changes only the colours and the state label. The
        // button's own text stays empty because name and cost are separate items with their own
        // positions.
        out.push_back(item::Button{o.id, mx, y, column, f.button * s, "", OverlayFont::Bitmap});
        // Cells are laid out with units first and buildings after them: a unit of value 1 uses
        // offset 1, a building of value 1 offset 14.
        out.push_back(item::Icon{panel_px(mx, f.icon_x, s), panel_px(y, f.icon_y, s), f.icon * s,
                                 first_own_cell_ + (o.unit ? 0 : BUILDING_ICONS) + o.kind});
        const std::string name = o.unit ? unit_label(static_cast<parts::UnitKind>(o.kind), *texts)
                                        : building_label(static_cast<parts::BuildingKind>(o.kind), *texts);
        out.push_back(item::Text{OverlayFont::Bitmap, panel_px(mx, f.name_x, s), panel_px(y, f.name_y, s),
                                 f.name_scale * s, ok ? c.schrift : c.schrift_matt, name});
        out.push_back(item::Text{OverlayFont::Bitmap, panel_px(mx, f.cost_x, s), panel_px(y, f.cost_y, s), s,
                                 ok ? c.gold : c.schrift_matt, std::to_string(o.cost)});

        const parts::QueueKind kind = queue_kind(o);
        std::size_t count = 0;
        bool ready = false;
        if (queue) {
            // Counts all entries of this kind, the one in progress included.
            count = static_cast<std::size_t>(std::ranges::count_if(
                queue->entries, [&](const parts::QueueEntry& e) { return e.kind == kind; }));
            const std::uint8_t post = rules::post_of(catalog::of(world), kind);
            // The first entry of a post is the one that carries its progress. If another kind is
            // ahead on the same post, this row shows no bar, only its count.
            const auto head = std::ranges::find_if(
                queue->entries, [&](const parts::QueueEntry& e) { return e.post == post; });
            if (head != queue->entries.end() && head->kind == kind) {
                const std::uint32_t time = blueprint(catalog::of(world), o).build_time;
                // This also catches a build time of 0, so the division below never has a zero
                // divisor.
                if (head->progress >= time) {
                    // Only a finished building is marked ready; a finished unit still at the head
                    // falls through to the count.
                    ready = !o.unit;
                } else {
                    // Progress is below the build time here, so the bar stays within the column.
                    // 60 of 100 at scale 1 gives 153.6, cut to 153.
                    const auto w =
                        static_cast<std::uint32_t>(static_cast<double>(head->progress) /
                                                   static_cast<double>(time) * static_cast<double>(column));
                    if (w > 0)
                        out.push_back(item::Rect{mx, panel_px(y, f.button, s), w, f.bar * s, c.munition});
                }
            }
        }
        const std::int32_t sx = panel_px(mx, 208, s), sy = panel_px(y, f.state_y, s);
        // One label at most, in order of weight: locked hides ready, and ready hides the count, so
        // a finished building shows no "x1".
        if (!ok)
            out.push_back(item::Text{OverlayFont::Bitmap, sx, sy, s, c.schrift_matt,
                                     texts->t("kalmor3d.hud.locked").str()});
        else if (ready)
            out.push_back(
                item::Text{OverlayFont::Bitmap, sx, sy, s, c.gruen, texts->t("kalmor3d.hud.ready").str()});
        else if (count > 0)
            out.push_back(item::Text{OverlayFont::Bitmap, sx, sy, s, c.schrift, "x" + std::to_string(count)});
    }
}

// Draws the heading, then the first case that applies: one unit with health, any other selection,
// the focused building, or the line for nothing selected. The early returns keep these cases
// apart, since they use the same area.
void HudBuilder::push_selection_block(const World& world, std::int32_t mx, std::int32_t s0, std::uint32_t s,
                                      std::vector<engine_render::Overlay>& out) const {
    const HudColors& c = hud_colors();
    const auto* texts = &texts_;
    const std::vector<EntityId> chosen = player_.selection();
    const std::uint32_t column = 256 * s;
    out.push_back(
        item::Text{OverlayFont::Ttf, mx, s0, s, c.gold, texts->t("kalmor3d.hud.selection_heading").str()});
    out.push_back(item::Rect{mx, panel_px(s0, 18, s), column, s, c.rand});

    const auto& ecs = world.ecs;
    std::string stance_line;
    if (!chosen.empty()) {
        // An entity without a Stance counts as Attack, so it can be compared with the others.
        const auto stance_of = [&](EntityId id) {
            const auto* st = ecs.get<parts::Stance>(id);
            return st ? st->value : parts::Stance::Attack;
        };
        const auto first = stance_of(chosen.front());
        // One differing stance is enough for the mixed text; a single entity trivially agrees with
        // itself.
        const bool same = std::ranges::all_of(chosen, [&](EntityId id) { return stance_of(id) == first; });
        stance_line =
            same ? texts
                       ->t_args("kalmor3d.hud.stance_line",
                                {{"stance", texts->t(STANCE_KEYS[static_cast<std::size_t>(first)]).view()}})
                       .str()
                 : texts->t("kalmor3d.hud.stance_mixed").str();
    }
    // Both pointers stay null unless exactly one entity is selected, which sends larger selections
    // past the detailed block.
    const parts::Unit* unit = chosen.size() == 1 ? ecs.get<parts::Unit>(chosen.front()) : nullptr;
    const parts::Health* health = chosen.size() == 1 ? ecs.get<parts::Health>(chosen.front()) : nullptr;
    if (unit && health) {
        out.push_back(item::Icon{mx, panel_px(s0, 24, s), 24 * s,
                                 first_own_cell_ + static_cast<std::uint32_t>(unit->kind)});
        out.push_back(item::Text{OverlayFont::Ttf, panel_px(mx, 32, s), panel_px(s0, 28, s), s, c.gold,
                                 unit_label(unit->kind, *texts)});
        push_life_bar(out, mx, panel_px(s0, 52, s), column, 12 * s, health->current, health->max);
        out.push_back(item::Text{OverlayFont::Bitmap, mx, panel_px(s0, 70, s), s, c.schrift, stance_line});
        return;
    }
    // Reached with several entities, but also with a single one that lacks a Unit or Health part;
    // that one is shown as a count of 1.
    if (!chosen.empty()) {
        const std::string n = std::to_string(chosen.size());
        out.push_back(item::Text{OverlayFont::Ttf, mx, panel_px(s0, 28, s), s, c.gold,
                                 texts->t_args("kalmor3d.hud.selected_count", {{"count", n}}).str()});
        out.push_back(item::Text{OverlayFont::Bitmap, mx, panel_px(s0, 52, s), s, c.schrift, stance_line});
        return;
    }
    // Looked at only when no units are selected. The build list does not depend on that and keeps
    // showing the focused building's options either way.
    const std::optional<EntityId> focused = player_.selected_building();
    const auto* building = focused ? ecs.get<parts::Building>(*focused) : nullptr;
    const auto* building_health = focused ? ecs.get<parts::Health>(*focused) : nullptr;
    // Both parts are needed for icon, name and life bar. If either is missing, the block falls
    // through to the text for nothing selected although a building is focused.
    if (building && building_health) {
        out.push_back(
            item::Icon{mx, panel_px(s0, 24, s), 24 * s,
                       first_own_cell_ + BUILDING_ICONS + static_cast<std::uint32_t>(building->kind)});
        out.push_back(item::Text{OverlayFont::Ttf, panel_px(mx, 32, s), panel_px(s0, 28, s), s, c.gold,
                                 building_label(building->kind, *texts)});
        push_life_bar(out, mx, panel_px(s0, 52, s), column, 12 * s, building_health->current,
                      building_health->max);
        return;
    }
    out.push_back(item::Text{OverlayFont::Ttf, mx, panel_px(s0, 24, s), s, c.schrift_matt,
                             texts->t("kalmor3d.hud.nothing_selected").str()});
}

}  // namespace kalmor3d::game
