/*
 * Turns one frame of window input into player commands and changes of local screen state. frame
 * bundles its arguments into a Frame and runs the steps in a fixed order: Escape, pause menu,
 * cheat screen, HUD buttons, minimap, map. The first step that returns true claims the frame and
 * the later ones do not see it. Orders are appended to the output list as game verbs, while
 * selection, groups, drags and focus requests change the local player at once. Drags may span
 * frames: a press stores the start there and the release takes it back out.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/state.hpp"
#include "spiele/kalmor3d/game/input/match_input.hpp"

#include "spiele/kalmor3d/game/hud/hud_builder.hpp"
#include "spiele/kalmor3d/game/input/actions.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {

namespace {

using engine_app::World;
using engine_ecs::EntityId;
using engine_input::InputEvent;
using engine_input::Key;
using engine_input::MouseButton;
using engine_sim::CommandTarget;
namespace event = engine_input::event;

// Counted per axis and inclusive: a move of 5 by 5 pixels is still a click, 6 by 0 is a drag. The
// box and the rally drag share it.
constexpr std::int32_t CLICK_SLOP = 5;

CommandTarget cell(std::uint32_t c) {
    return CommandTarget{CommandTarget::Cell{c}};
}
// The number is a tile in unit orders, but key_input puts a stance in the same slot and
// right_release a direction.
CommandTarget entity_at(std::uint32_t c, EntityId e) {
    return CommandTarget{CommandTarget::EntityAt{e, c}};
}
CommandTarget none() {
    return CommandTarget{CommandTarget::None{}};
}

// Nearest whole tile; negative coordinates count as 0.
std::uint32_t rounded(float v) {
    const float r = std::round(v);
    // Written as a negated test so that NaN also ends up as 0 and does not reach the cast.
    if (!(r > 0.0f)) return 0;
    // As a float the limit is 4294967296, so any smaller value fits the cast and the rest is
    // clamped.
    return r >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

bool pressed(const InputEvent& e, Key key) {
    const auto* down = std::get_if<event::KeyDown>(&e);
    return down && down->key == key;
}

bool mouse_down(const InputEvent& e, MouseButton b) {
    const auto* down = std::get_if<event::MouseDown>(&e);
    return down && down->button == b;
}

bool mouse_up(const InputEvent& e, MouseButton b) {
    const auto* up = std::get_if<event::MouseUp>(&e);
    return up && up->button == b;
}

// The 3D camera owns the arrows and a, d, r, s, w.
bool camera_key(Key key) {
    using K = Key::Kind;
    if (key.kind == K::Left || key.kind == K::Right || key.kind == K::Up || key.kind == K::Down) return true;
    if (key.kind != K::Letter) return false;
    const auto c = key.payload;
    return c == 'a' || c == 'd' || c == 'r' || c == 's' || c == 'w';
}

// The HUD's button ids 1 to 20: the verb, and for buildings the kind that may wait for placement.
struct HudButton {
    std::uint16_t verb;
    std::optional<parts::BuildingKind> building;
};

std::optional<HudButton> hud_button(std::uint32_t id) {
    using B = parts::BuildingKind;
    // Button ids and verbs are numbered apart: id 1 sends verb 3, id 4 sends verb 1. For building
    // and training they are the verbs of the matching key actions, so both lists have to change
    // together.
    switch (id) {
        case 1:
            return HudButton{3, {}};
        case 2:
            return HudButton{4, {}};
        case 3:
            return HudButton{5, {}};
        case 4:
            return HudButton{1, B::Refinery};
        case 5:
            return HudButton{2, B::Barracks};
        case 6:
            return HudButton{8, B::PowerPlant};
        case 7:
            return HudButton{12, B::WarFactory};
        case 8:
            return HudButton{13, B::Radar};
        case 9:
            return HudButton{14, B::TechCenter};
        case 10:
            return HudButton{15, {}};
        case 11:
            return HudButton{16, {}};
        case 12:
            return HudButton{17, {}};
        case 13:
            return HudButton{19, B::GunTurret};
        case 14:
            return HudButton{20, B::RocketTurret};
        case 15:
            return HudButton{26, {}};
        case 16:
            return HudButton{27, {}};
        case 17:
            return HudButton{28, {}};
        case 18:
            return HudButton{29, {}};
        case 19:
            return HudButton{30, {}};
        case 20:
            return HudButton{31, {}};
        default:
            return std::nullopt;
    }
}

// Whether the head of the player's building post is a finished building of this kind.
bool finished_at_head(const World& world, engine_core::PlayerId player, parts::BuildingKind kind) {
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>()) {
        // The player's first treasury decides, and the queue is read from that same entity.
        if (treasury.player != player) continue;
        const auto* queue = world.ecs.get<parts::ProductionQueue>(id);
        if (!queue) return false;
        for (const auto& entry : queue->entries) {
            // Entries of other posts are passed over. The first one with post 0 settles the
            // answer, so a finished building further back does not count.
            if (entry.post != 0) continue;
            const auto* k = std::get_if<parts::BuildingKind>(&entry.kind);
            return k && *k == kind && entry.progress >= catalog::of(world).building(kind).build_time;
        }
        return false;
    }
    return false;
}

// Straight up is 0, then clockwise in eighths.
std::uint8_t rally_direction(std::int32_t dx, std::int32_t dy) {
    // Screen y grows downward, so dy is negated to make up the zero angle. A drag straight to the
    // right gives a quarter turn, q = 2, and one to the left gives q = -2.
    const float a = std::atan2(static_cast<float>(dx), -static_cast<float>(dy));
    const float q = std::round(a / (3.14159265f / 4.0f));
    std::int32_t d = 0;
    if (std::isnan(q))
        d = 0;
    else if (q >= 2147483647.0f)
        d = std::numeric_limits<std::int32_t>::max();
    else if (q <= -2147483648.0f)
        d = std::numeric_limits<std::int32_t>::min();
    else
        d = static_cast<std::int32_t>(q);
    // Masking the low three bits wraps the negative eighths: -2 becomes 6, left, and -1 becomes 7,
    // up and left.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(d) & 7u);
}

// A pick without a 2D view must carry a scene, which is read here without a test.
std::pair<std::uint32_t, std::uint32_t> screen_size(const GroundPick& pick) {
    if (const auto* v = pick.iso()) return v->size;
    return {pick.scene()->pick.viewport_width, pick.scene()->pick.viewport_height};
}

}  // namespace

// --- orders to the selection ---

void MatchInput::issue_group_command(const World& world, engine_core::PlayerId player, std::uint32_t tile,
                                     std::optional<EntityId> target, const VerbSink& sink) const {
    const auto& ecs = world.ecs;
    bool field_tile = false;
    for (const EntityId id : ecs.live_entities()) {
        // Only the first entity with a Field is asked. A tile beyond its amounts, or with an
        // amount of 0, is treated as ordinary ground.
        const auto* field = ecs.get<parts::Field>(id);
        if (!field) continue;
        field_tile = tile < field->amount.size() && field->amount[tile] != 0;
        break;
    }
    std::vector<EntityId> own;
    // Ownership is checked here because a left click selects whichever unit is under the pointer,
    // also one of another player.
    for (const EntityId id : player_.selection()) {
        const auto* owner = ecs.get<parts::Owner>(id);
        if (owner && owner->player == player) own.push_back(id);
    }
    const auto w = world.nav().width(), h = world.nav().height();
    if (target && !own.empty()) {
        // The order goes to the tile the target stands on, not the one clicked: position 3.6, 2.2
        // on a map 20 wide is column 4, row 2, tile 44. A target without a position or off the map
        // falls through to the plain tile order.
        if (const auto* pos = ecs.get<parts::Position>(*target)) {
            const std::uint32_t col = rounded(pos->x), row = rounded(pos->y);
            if (col < w && row < h) {
                // The entity in the command is the unit being ordered; the target appears only as
                // its tile.
                for (const EntityId e : own) sink(21, entity_at(col + row * w, e));
                return;
            }
        }
    }
    if (!own.empty()) {
        for (const EntityId e : own) {
            const auto* unit = ecs.get<parts::Unit>(e);
            const bool harvester = unit && unit->kind == parts::UnitKind::Harvester;
            // Chosen per unit: in a mixed selection on a field tile the harvesters get verb 6 and
            // the others verb 7.
            sink(field_tile && harvester ? 6 : 7, entity_at(tile, e));
        }
        return;
    }
    // With no own unit selected an order still goes out, naming the tile but no unit.
    sink(field_tile ? 6 : 7, cell(tile));
}

// What every step of a match frame's input works with.
struct MatchInput::Frame {
    // Holds references to the arguments of frame, so it must not outlive that call.
    const World& world;
    const GroundPick& pick;
    const engine_input::InputState& input;
    const engine_render::UiFrame& ui;
    engine_core::PlayerId player;
    std::vector<engine_sim::PlayerCommand>& out;
    VerbSink sink;
    std::int32_t px, py;  // the pointer

    // Appends one game verb of the player.
    void verb(std::uint16_t v, CommandTarget target) const {
        out.push_back(
            engine_sim::PlayerCommand{player, engine_sim::Command{engine_sim::Command::GameVerb{v, target}}});
    }
};

void MatchInput::frame(const World& world, const GroundPick& pick, const engine_input::InputState& input,
                       const engine_render::UiFrame& ui, engine_core::PlayerId player,
                       std::vector<engine_sim::PlayerCommand>& out) {
    Frame f{world, pick, input, ui, player, out, {}, input.pointer.first, input.pointer.second};
    // Set after construction because the lambda refers to f itself; a copied Frame would still
    // write through the original.
    f.sink = [&f](std::uint16_t v, CommandTarget target) { f.verb(v, target); };
    remember_view(f);
    // Comes before the pause step, which claims each frame while paused and would keep Escape from
    // leaving the menu.
    if (escape_input(f)) return;
    if (pause_input(f)) return;
    if (cheat_toggle_input(f)) return;
    if (cheat_screen_input(CheatScreenParts{cheat_, screens_, preferences_, texts_}, world, pick, input, ui,
                           player, out))
        return;
    if (hud_button_input(f)) return;
    if (minimap_input(f)) return;
    map_input(f);
}

// The view of this frame, also while a menu is open.
void MatchInput::remember_view(const Frame& f) {
    if (const auto* view = f.pick.iso())
        player_.remember_view(*view);
    else
        player_.remember_camera(f.pick.scene()->pick);
    player_.point_at({f.px, f.py});
}

// Escape closes the cheat screen, else opens the pause menu, else steps back out of it.
bool MatchInput::escape_input(const Frame& f) {
    if (!std::ranges::any_of(f.input.events,
                             [](const InputEvent& e) { return pressed(e, Key(Key::Kind::Escape)); }))
        return false;
    // The cheat screen closes before the pause state is looked at, so leaving both takes separate
    // presses.
    if (cheat_.open()) {
        cheat_.set_open(false);
        cheat_.set_placing(false);
    } else if (!screens_.paused()) {
        screens_.pause();
    } else if (screens_.pause_controls_open()) {
        screens_.close_pause_controls();
    } else {
        screens_.resume();
    }
    return true;
}

// The pause menu takes the whole frame; the match keeps stepping without orders.
bool MatchInput::pause_input(const Frame& f) {
    if (!screens_.paused()) return false;
    const auto& ui = f.ui;
    screens_.hover(ui.hovered);
    if (screens_.pause_controls_open()) {
        if (controls_screen_input(OptionsScreenParts{options_, preferences_, controls_, texts_},
                                  f.input.events, ui))
            screens_.close_pause_controls();
        return true;
    }
    if (ui.clicked_button) {
        switch (*ui.clicked_button) {
            case PAUSE_RESUME:
                screens_.resume();
                break;
            case PAUSE_OPTIONS:
                screens_.open_pause_controls();
                options_.set_rebind_action(255);
                break;
            case PAUSE_QUIT:
                screens_.request_quit();
                break;
            default:
                break;
        }
    }
    // Claims the frame even without a click, so no key or click reaches the map while paused.
    return true;
}

// F9 opens and closes the cheat screen.
bool MatchInput::cheat_toggle_input(const Frame& f) {
    if (!std::ranges::any_of(f.input.events, [](const InputEvent& e) { return pressed(e, Key::f(9)); }))
        return false;
    cheat_.set_open(!cheat_.open());
    // Reset on opening as well as on closing, so the screen does not come back with an old
    // placement or panel.
    cheat_.set_placing(false);
    cheat_.set_panel(std::nullopt);
    return true;
}

// The HUD's production buttons; a click on any other button is spent.
bool MatchInput::hud_button_input(const Frame& f) {
    if (!f.ui.clicked_button) return false;
    const auto button = hud_button(*f.ui.clicked_button);
    if (!button) return true;
    // A finished building sends no command yet: its kind is only marked as pending, and left_press
    // sends verb 9 once a tile is clicked. In the other cases the button's verb goes out without a
    // target.
    if (button->building && finished_at_head(f.world, f.player, *button->building))
        player_.wait_to_place(static_cast<std::uint8_t>(*button->building));
    else
        f.verb(button->verb, none());
    return true;
}

// The minimap, 2D only: a left click moves the view there, a right click orders the selection.
bool MatchInput::minimap_input(const Frame& f) {
    if (!f.pick.iso()) return false;
    const auto& world = f.world;
    const auto& events = f.input.events;
    const std::int32_t px = f.px, py = f.py;
    const std::uint32_t gw = world.nav().width(), gh = world.nav().height();
    const auto [sw, sh] = screen_size(f.pick);
    const std::uint32_t s = hud_scale(preferences_.ui_scale, sw, sh);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> mini;
    {
        const auto* ground = &map_.ground();
        if (*ground && (*ground)->width != 0 && (*ground)->height != 0) {
            const std::int64_t side = 224 * std::int64_t{s};
            // At scale 1 on a screen 1280 wide the map begins at 1280 - 280 + 12 = 1012 and ends
            // before 1236. Signed 64-bit sums let left go negative on a screen narrower than the
            // panel.
            const std::int64_t left = std::int64_t{sw} - 280 * std::int64_t{s} + 12 * std::int64_t{s};
            const std::int64_t top = 12 * std::int64_t{s};
            if (px >= left && px < left + side && py >= top && py < top + side) {
                const float mw = static_cast<float>((*ground)->width),
                            mh = static_cast<float>((*ground)->height);
                // Continuing that example, a pointer at 1124 is 112 of 224 pixels in, so on a
                // ground 64 wide the column is 32. The clamp catches rounding that would reach the
                // width itself.
                const auto col = std::min(
                    static_cast<std::uint32_t>(mw * static_cast<float>(px - left) / static_cast<float>(side)),
                    (*ground)->width - 1);
                const auto row = std::min(
                    static_cast<std::uint32_t>(mh * static_cast<float>(py - top) / static_cast<float>(side)),
                    (*ground)->height - 1);
                // The ground shown and the navigation grid have their own sizes, and the tile
                // index is built from the grid's width, so the tile must exist there too.
                if (col < gw && row < gh) mini = std::pair{col, row};
            }
        }
    }
    const bool clicked = std::ranges::any_of(events, [](const InputEvent& e) {
        return mouse_down(e, MouseButton::Left) || mouse_down(e, MouseButton::Right);
    });
    // Without a press the frame passes on, so a release over the minimap still reaches map_input
    // and can end a drag.
    if (!mini || !clicked) return false;
    const auto [col, row] = *mini;
    for (const InputEvent& e : events) {
        if (mouse_down(e, MouseButton::Left)) {
            player_.request_focus(std::pair{col, row});
        } else if (mouse_down(e, MouseButton::Right)) {
            std::optional<EntityId> target;
            // The first unit on the tile that is not the player's becomes the target, including
            // one without an owner. Buildings are not searched.
            for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
                const auto* owner = world.ecs.get<parts::Owner>(id);
                if (owner && owner->player == f.player) continue;
                if (rounded(pos.x) == col && rounded(pos.y) == row) {
                    target = id;
                    break;
                }
            }
            issue_group_command(world, f.player, col + row * gw, target, f.sink);
        }
    }
    return true;
}

// The map: the bound keys, and the clicks and drags of both buttons, in the order they came.
void MatchInput::map_input(const Frame& f) {
    const std::uint32_t gw = f.world.nav().width(), gh = f.world.nav().height();
    // Worked out once for the whole frame. The handlers skip orders that need the pointed tile
    // while it is empty.
    const std::optional<std::uint32_t> t = tile_under(gw, gh, f.pick, {f.px, f.py});
    std::pair<std::int32_t, std::int32_t> running{f.px, f.py};
    // Control as it stood at each key: a press and release inside one slow frame still counts.
    const Key ctrl(Key::Kind::Control);
    // If Control goes down, a group digit follows and Control goes up in one frame, the digit
    // still assigns its group.
    bool control = f.input.was_down_before_events(ctrl);
    for (const InputEvent& e : f.input.events) {
        if (const auto* down = std::get_if<event::KeyDown>(&e)) {
            if (down->key == ctrl) control = true;
            // Skipped before the bindings are read, so an action bound to such a key does nothing
            // in 3D.
            if (f.pick.scene() && camera_key(down->key)) continue;
            key_input(f, down->key, t, control);
        } else if (const auto* up = std::get_if<event::KeyUp>(&e); up && up->key == ctrl) {
            control = false;
        } else if (const auto* moved = std::get_if<event::PointerMoved>(&e)) {
            // Follows the event order, so a press after a move starts its box where that move
            // ended.
            running = {moved->x, moved->y};
        } else if (mouse_down(e, MouseButton::Left)) {
            // Only the press is held back over the interface; the release must pass, so that a box
            // begun on the map can end over the panel.
            if (f.ui.captured) continue;
            left_press(f, t, running);
        } else if (mouse_up(e, MouseButton::Left)) {
            left_release(f);
        } else if (mouse_down(e, MouseButton::Right)) {
            right_press(f, t);
        } else if (mouse_up(e, MouseButton::Right)) {
            right_release(f, t);
        }
    }
}

// A key of the bindings: control groups, the cell verbs, deploy, stance, and sell or repair of
// the focused building.
void MatchInput::key_input(const Frame& f, Key key, std::optional<std::uint32_t> t, bool control) {
    const auto& world = f.world;
    std::optional<Action> action;
    {
        const auto* map = &controls_;
        // The key gives a bound name and the name gives an action. A name from_slug does not know,
        // such as pan_left, leaves the action empty and the key is ignored.
        if (const auto name = map->action_for(engine_input::RawInput{key})) action = Action::from_slug(*name);
    }
    if (!action) return;
    using K = Action::Kind;
    // Handled ahead of the Control test below, because Control turns a recall into an assignment.
    if (action->kind == K::ControlGroupRecall) {
        if (control)
            player_.assign_group(action->group);
        else
            player_.recall_group(world, action->group);
        return;
    }
    if (action->kind == K::ControlGroupAssign) {
        player_.assign_group(action->group);
        return;
    }
    if (control) return;
    // Relies on enumerator order: the kinds up to Place have a cell verb, so the dereference
    // holds. Deploy has one too but is split off because it also empties the selection.
    if (action->kind <= K::Place) {
        if (t) f.verb(*action->cell_verb(), cell(*t));
    } else if (action->kind == K::Deploy) {
        if (t) {
            f.verb(18, cell(*t));
            player_.select_units({});
        }
    } else if (action->kind == K::Stance) {
        std::vector<EntityId> own;
        for (const EntityId id : player_.selection()) {
            const auto* owner = world.ecs.get<parts::Owner>(id);
            if (owner && owner->player == f.player) own.push_back(id);
        }
        if (own.empty()) return;
        const auto* stance = world.ecs.get<parts::Stance>(own.front());
        // The first own unit sets the value for all: if it holds 3, they all get (3 + 1) % 4 = 0,
        // so a mixed group ends up alike. Without a stance the next one is 1.
        const std::uint32_t next = stance ? (static_cast<std::uint32_t>(stance->value) + 1) % 4 : 1;
        for (const EntityId id : own) f.verb(22, entity_at(next, id));
    } else {
        const std::optional<EntityId> b = player_.selected_building();
        if (!b) return;
        std::optional<std::uint32_t> at = t;
        // The building's own tile replaces the pointer's, so sell and repair work wherever the
        // pointer is.
        if (const auto* building = world.ecs.get<parts::Building>(*b)) at = building->tile;
        if (!at) return;
        if (action->kind == K::Sell) {
            f.verb(23, entity_at(*at, *b));
            // The panel closes as soon as the order is sent; a repair leaves it open.
            player_.close_building();
        } else {
            f.verb(24, entity_at(*at, *b));
        }
    }
}

// The left button down: places the pending building, else picks a unit or a building, else
// clears the selection; a unit or the bare ground starts a drag.
void MatchInput::left_press(const Frame& f, std::optional<std::uint32_t> t,
                            std::pair<std::int32_t, std::int32_t> running) {
    if (player_.pending_place() != LocalPlayer::NO_PLACEMENT) {
        // Without a tile under the pointer the building stays pending for another click; sending
        // the order clears it.
        if (t) {
            f.verb(9, cell(*t));
            player_.placed();
        }
        player_.cancel_drag();
    } else if (const auto unit = unit_under(f.world, f.pick, {f.px, f.py})) {
        player_.select_units({*unit});
        // Needed because select_units leaves an open panel alone.
        player_.close_building();
        player_.start_drag(running);
    } else if (const auto building = building_under(f.world, f.pick, {f.px, f.py})) {
        player_.select_building(*building);
        player_.cancel_drag();
    } else {
        player_.select_nothing();
        player_.start_drag(running);
    }
}

// The left button up after a drag longer than a click: the own units in the box, which stops at
// the side panel's edge, become the selection.
void MatchInput::left_release(const Frame& f) {
    const auto& world = f.world;
    const auto& pick = f.pick;
    const std::int32_t px = f.px, py = f.py;
    // Taken before the early returns, so a short click does not leave a box open.
    const auto start = player_.end_drag();
    if (!start) return;
    const auto [sx, sy] = *start;
    // A mere click keeps what left_press has already chosen.
    if (std::abs(px - sx) <= CLICK_SLOP && std::abs(py - sy) <= CLICK_SLOP) return;
    const auto [sw, sh] = screen_size(pick);
    const std::uint32_t s = hud_scale(preferences_.ui_scale, sw, sh);
    const std::int64_t panel_x = std::int64_t{sw} - 280 * std::int64_t{s};
    const std::int64_t x0 = std::min(sx, px), y0 = std::min(sy, py), y1 = std::max(sy, py);
    // Cut at the panel edge but never below x0. With a width of 1280 at scale 1 the edge is 1000,
    // so a drag from 900 to 1100 covers 900 to 1000.
    const std::int64_t x1 = std::max(std::min<std::int64_t>(std::max(sx, px), panel_x), x0);
    std::vector<EntityId> boxed;
    // A box that lies wholly behind the panel finds no unit, and the empty list then clears the
    // selection.
    if (x0 <= panel_x) {
        const auto* scene = pick.scene();
        std::optional<std::span<const std::uint8_t>> hb;
        // Heights are used only if they cover the whole grid; otherwise units are projected by
        // project_tile, which is given no height.
        if (scene && scene->heights && scene->heights->size() >= std::size_t{scene->width} * scene->height &&
            std::size_t{scene->width} * scene->height > 0)
            hb = scene->heights;
        for (const auto& [id, unit, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
            const auto* owner = world.ecs.get<parts::Owner>(id);
            if (!owner || owner->player != f.player) continue;
            std::optional<std::pair<std::int32_t, std::int32_t>> q;
            if (const auto* view = pick.iso()) {
                q = view->point_on_image(pos.x, pos.y);
            } else if (hb) {
                const auto w = std::max(scene->width, 1u), h = std::max(scene->height, 1u);
                const auto at = scene->pick.project(world_point(
                    w, h, pos.x, pos.y, surface_height(*hb, scene->width, scene->height, pos.x, pos.y)));
                if (at) q = std::pair{at->x, at->y};
            } else if (const auto at = scene->pick.project_tile(pos.x, pos.y)) {
                q = std::pair{at->x, at->y};
            }
            // A unit without a projected point is left out. The edges of the box count as inside.
            if (q && x0 <= q->first && q->first <= x1 && y0 <= q->second && q->second <= y1)
                boxed.push_back(id);
        }
    }
    player_.select_units(std::move(boxed));
    player_.close_building();
}

// The right button down: on an own producing building it starts the rally drag, else it orders
// the selection to the tile or at the enemy under the pointer.
void MatchInput::right_press(const Frame& f, std::optional<std::uint32_t> t) {
    const auto& world = f.world;
    const std::optional<EntityId> b = player_.selected_building();
    // The open panel decides, wherever the pointer is. With such a building focused the press only
    // records the start, the order waits for right_release, and units chosen alongside get none.
    if (b) {
        const auto* owner = world.ecs.get<parts::Owner>(*b);
        const auto* building = world.ecs.get<parts::Building>(*b);
        if (owner && owner->player == f.player && building &&
            catalog::of(world).produces_units(building->kind)) {
            player_.start_rally(*b, {f.px, f.py});
            return;
        }
    }
    std::optional<EntityId> target;
    if (const auto unit = unit_under(world, f.pick, {f.px, f.py})) {
        const auto* owner = world.ecs.get<parts::Owner>(*unit);
        // The player's own unit is no target, so unless an enemy building is found next, the click
        // becomes an order to the tile.
        if (!owner || owner->player != f.player) target = unit;
    }
    if (!target) target = enemy_building_under(world, f.pick, {f.px, f.py}, f.player);
    if (t) issue_group_command(world, f.player, *t, target, f.sink);
}

// The right button up after a rally drag: a direction when it went further than a click, else
// the tile under the pointer.
void MatchInput::right_release(const Frame& f, std::optional<std::uint32_t> t) {
    // Empty when the press did not start a rally, so an ordinary right click ends here.
    const auto rally = player_.end_rally();
    if (!rally) return;
    const auto [b, start] = *rally;
    const std::int32_t dx = f.px - start.first, dy = f.py - start.second;
    // From 300, 200 to 360, 200 dx is 60, which sends direction 2 in the tile slot of verb 25. A
    // shorter move sends the pointed tile under verb 10.
    if (std::abs(dx) > CLICK_SLOP || std::abs(dy) > CLICK_SLOP)
        f.verb(25, entity_at(rally_direction(dx, dy), b));
    else if (t)
        f.verb(10, entity_at(*t, b));
}

}  // namespace kalmor3d::game
