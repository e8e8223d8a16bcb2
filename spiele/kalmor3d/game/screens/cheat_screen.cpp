/*
 * Turns the state of the cheat screen into a drawn panel and the clicks on it back into state.
 * cheat_rows builds the rows from that state, the texts and the account flags; draw_cheat_screen
 * puts them into the panel document, binds their buttons to numbers and stores the panel's area in
 * CheatScreen. cheat_screen_input then uses the clicked number and the stored area to change the
 * state or preferences, which the next drawing shows. Placing is a second mode, in which a banner
 * replaces the panel and left clicks on the map become commands for the chosen side.
 */
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"

#include <algorithm>

#include "engine/ui/bind.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/rules/cheat.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {

namespace {

namespace ov = engine_render::overlay;
using engine_input::InputEvent;
using engine_input::MouseButton;
namespace event = engine_input::event;

// Numbers of the panel's own buttons; the rest of 300 to 312 act through the plug-in's services.
constexpr std::uint32_t SLOWER = 300, FASTER = 301, CREDITS_SMALL = 302, CREDITS_LARGE = 303, PREVIOUS = 304,
                        NEXT = 305, FOR_SIDE = 306, PLACE = 307, FILL = 308, DRAIN = 309, POWER = 310,
                        INSTANT = 311, CLOSE = 312;
constexpr std::uint32_t SPAWN_KINDS = parts::BUILDING_KIND_COUNT + parts::UNIT_KIND_COUNT;
// Added to the ids of buttons the rows do not bind, past every number the HUD uses.
constexpr std::uint32_t UNBOUND = 1000000;

// Takes 64 bits so that a doubled speed arrives without wrapping. Halving 25 gives 12, which comes
// back as 25; doubling 400 gives 800, which comes back as 400.
std::uint32_t clamped_speed(std::uint64_t speed) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(speed, 25, 400));
}

cheat::SpawnKind current_kind(const CheatScreen& cheat) {
    return cheat::SpawnKind::at(static_cast<std::uint32_t>(cheat.kind() % SPAWN_KINDS));
}

// Trailing white space, then colons, then white space again.
std::string trimmed(std::string text) {
    const auto strip = [&](std::string_view chars) {
        const auto end = text.find_last_not_of(chars);
        text.erase(end == std::string::npos ? 0 : end + 1);
    };
    // Three passes, because a colon can have blanks on both sides: "Power : " becomes "Power :",
    // then "Power ", then "Power". A text of nothing but such characters ends up empty.
    strip(" \t\r\n");
    strip(":");
    strip(" \t\r\n");
    return text;
}

// The flags on the account entity of the player; none when it has no account or no flags.
const parts::CheatFlags* flags_of(const engine_sim::World& world, std::uint8_t player) {
    // The account's entity id is not known here, so it is found through the treasuries; the flags
    // are a separate component on the same entity.
    for (const auto& [id, treasury] : world.ecs.collect1<parts::Treasury>())
        if (treasury.player == player) return world.ecs.get<parts::CheatFlags>(id);
    return nullptr;
}

bool button_pressed(const InputEvent& e, MouseButton b) {
    const auto* down = std::get_if<event::MouseDown>(&e);
    return down && down->button == b;
}

}  // namespace

std::uint32_t cheat_scale(std::uint32_t ui_scale, std::uint32_t width, std::uint32_t height) {
    if (ui_scale != 0) return std::min(ui_scale, 3u);
    // The width of the largest 16:9 picture that fits, so a very wide window is judged by its
    // height: 2560 x 1080 gives 1920 and therefore scale 2.
    const std::uint64_t fit = std::min<std::uint64_t>(width, std::uint64_t{height} * 16 / 9);
    return fit >= 2400 ? 3 : fit >= 1600 ? 2 : 1;
}

std::vector<CheatRow> cheat_rows(const CheatScreenParts& screen, const engine_sim::World& world) {
    const CheatScreen& cheat = screen.cheat;
    const auto* texts = &screen.texts;
    const auto t = [&](std::string_view key) { return texts->t(key).str(); };
    const std::string side = t(cheat.for_enemy() ? "kalmor3d.cheat.side_enemy" : "kalmor3d.cheat.side_me");
    const parts::CheatFlags* flags = flags_of(world, cheat.for_enemy() ? 1 : 0);
    // The switch itself shows the state, so the text gets an empty one and the separator left at
    // its end is trimmed off.
    const auto toggle = [&](std::string_view key) {
        return trimmed(texts->t_args(key, {{"state", ""}}).str());
    };
    const std::string pct = std::to_string(clamped_speed(screen.preferences.game_speed));
    // The values follow CheatRow's field order, in which the right button's number comes before
    // the left one's: FASTER is action_b, SLOWER is action_a. A row's position also becomes the
    // number in its element names in draw_cheat_screen.
    return {
        {texts->t_args("kalmor3d.cheat.speed", {{"pct", pct}}).str(), t("kalmor3d.cheat.speed_down"),
         t("kalmor3d.cheat.speed_up"), FASTER, "button_pair", SLOWER, std::nullopt},
        {t("kalmor3d.cheat.credits"), "+1000", "+10000", CREDITS_LARGE, "button_pair", CREDITS_SMALL,
         std::nullopt},
        {current_kind(cheat).label(), "<", ">", NEXT, "button_pair", PREVIOUS, std::nullopt},
        {t("kalmor3d.cheat.zorvite"), t("kalmor3d.cheat.zorvite_fill"), t("kalmor3d.cheat.zorvite_drain"),
         DRAIN, "button_pair", FILL, std::nullopt},
        {texts->t_args("kalmor3d.cheat.for_side", {{"side", side}}).str(), "", "", std::nullopt, "switch_row",
         FOR_SIDE, cheat.for_enemy()},
        {toggle("kalmor3d.cheat.power"), "", "", std::nullopt, "switch_row", POWER,
         flags != nullptr && flags->unlimited_power},
        {toggle("kalmor3d.cheat.instant_build"), "", "", std::nullopt, "switch_row", INSTANT,
         flags != nullptr && flags->instant_build},
        {"", t("kalmor3d.cheat.place"), t("kalmor3d.cheat.close"), CLOSE, "wide_button", PLACE, std::nullopt},
    };
}

std::vector<engine_ui::DataRow> draw_cheat_data(std::span<const CheatRow> rows) {
    std::vector<engine_ui::DataRow> out;
    out.reserve(rows.size());
    for (const CheatRow& row : rows) {
        engine_ui::DataRow data;
        data.emplace("art", row.art);
        if (!row.label.empty()) data.emplace("label", row.label);
        if (!row.switch_state) {
            data.emplace("la", row.la);
            data.emplace("lb", row.lb);
        }
        out.push_back(std::move(data));
    }
    return out;
}

void draw_cheat_screen(const CheatScreenParts& screen, const engine_sim::World& world, std::uint32_t width,
                       std::uint32_t height, std::vector<engine_render::Overlay>& out) {
    const std::uint32_t s = cheat_scale(screen.preferences.ui_scale, width, height);
    const std::int64_t w = width, h = height;
    CheatScreen& cheats = screen.cheat;
    const auto* texts = &screen.texts;
    if (cheats.placing()) {
        // Otherwise panel() would go on naming an area that is no longer drawn.
        cheats.set_panel(std::nullopt);
        out.push_back(ov::Bar{0, 0, width, 28 * s});
        const std::string side =
            texts->t(cheats.for_enemy() ? "kalmor3d.cheat.side_enemy" : "kalmor3d.cheat.side_me").str();
        out.push_back(ov::Text{engine_render::OverlayFont::Bitmap, static_cast<std::int32_t>(8 * s),
                               static_cast<std::int32_t>(6 * s), 2 * s, hud_colors().gold,
                               texts
                                   ->t_args("kalmor3d.cheat.placing_banner",
                                            {{"kind", current_kind(cheats).label()}, {"side", side}})
                                   .str()});
        return;
    }
    // Signed arithmetic, because a window narrower than 48 pixels makes the difference negative,
    // which then becomes 1. At 1280 x 720 and scale 1 the panel is min(1232, 680) by min(672,
    // 600), placed at (300, 60).
    const std::int64_t pw = std::min<std::int64_t>(std::max<std::int64_t>(w - 48, 1), 680 * std::int64_t{s});
    const std::int64_t ph = std::min<std::int64_t>(std::max<std::int64_t>(h - 48, 1), 600 * std::int64_t{s});
    const auto x = static_cast<std::int32_t>((w - pw) / 2), y = static_cast<std::int32_t>((h - ph) / 2);
    cheats.set_panel(
        std::array<std::int32_t, 4>{x, y, static_cast<std::int32_t>(pw), static_cast<std::int32_t>(ph)});

    const auto& document = cheat_document();
    if (!document) return;
    engine_ui::Node tree = *document;
    engine_ui::fill_placeholders(tree, engine_ui::row({{"title", texts->t("kalmor3d.cheat.title").str()}}));
    const std::vector<CheatRow> rows = cheat_rows(screen, world);
    engine_ui::UiState state;
    // The rows reach the tree through the state alone, so the list has to be set before
    // expand_tree runs.
    state.set_list("cheat.zeilen", draw_cheat_data(rows));
    auto shown = engine_ui::expand_tree(tree, state);
    if (!shown) return;

    ActionList actions;
    // Element names end in the row's index: row 0 binds cheat_a__0 to 300 and cheat_b__0 to 301,
    // while row 4, a switch, binds cheat_c__4 to 306 and sets its check mark.
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const std::string index = std::to_string(n);
        if (rows[n].switch_state) {
            actions.emplace_back("cheat_c__" + index, rows[n].action_a);
            state.set_checked("cheat_c__" + index, *rows[n].switch_state);
            continue;
        }
        actions.emplace_back("cheat_a__" + index, rows[n].action_a);
        if (rows[n].action_b) actions.emplace_back("cheat_b__" + index, *rows[n].action_b);
    }
    const engine_ui::Rect area{x, y, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)};
    emit_bound_screen(*shown, state, area, actions, screen.screens.hovered(), false, UNBOUND, out);
}

bool cheat_screen_input(const CheatScreenParts& screen, const engine_sim::World& world,
                        const GroundPick& pick, const engine_input::InputState& input,
                        const engine_render::UiFrame& ui, engine_core::PlayerId player,
                        std::vector<engine_sim::PlayerCommand>& out) {
    CheatScreen& cheats = screen.cheat;
    if (!cheats.open()) return false;
    screen.screens.hover(ui.hovered);
    Preferences& prefs = screen.preferences;
    // Commands go out under the id of the side acted for: with the enemy chosen, player 0 gives 1
    // and another player gives 0.
    const engine_core::PlayerId target = cheats.for_enemy() ? (player == 0 ? 1 : 0) : player;

    if (cheats.placing()) {
        const auto [px, py] = input.pointer;
        // Looked up once for the frame's pointer and shared by its events. It is empty when the
        // pointer is over no tile, and left clicks then place nothing.
        const std::optional<std::uint32_t> tile =
            tile_under(world.nav().width(), world.nav().height(), pick, {px, py});
        for (const InputEvent& e : input.events) {
            if (button_pressed(e, MouseButton::Right)) {
                cheats.set_placing(false);
            } else if (button_pressed(e, MouseButton::Left) && !ui.captured && tile) {
                // The kind decides both the verb and what is packed into the cell number beside
                // the tile. Placing stays on, so further tiles can follow.
                const auto [verb, cell] = current_kind(cheats).verb_for(*tile);
                out.push_back(engine_sim::PlayerCommand{
                    target, engine_sim::Command{engine_sim::Command::GameVerb{
                                verb, engine_sim::CommandTarget{engine_sim::CommandTarget::Cell{cell}}}}});
            }
        }
        return true;
    }

    // The range is wider than the numbers in use; one without a case of its own still takes the
    // frame through default.
    if (ui.clicked_button && *ui.clicked_button >= 300 && *ui.clicked_button <= 399) {
        switch (*ui.clicked_button) {
            case SLOWER:
                prefs.game_speed = clamped_speed(prefs.game_speed / 2);
                break;
            case FASTER:
                prefs.game_speed = clamped_speed(std::uint64_t{prefs.game_speed} * 2);
                break;
            case PREVIOUS:
                // A full round is added before subtracting, since the index is unsigned: with 22
                // kinds, 0 becomes (0 + 22 - 1) % 22 = 21.
                cheats.set_kind((cheats.kind() % SPAWN_KINDS + SPAWN_KINDS - 1) % SPAWN_KINDS);
                break;
            case NEXT:
                cheats.set_kind((cheats.kind() % SPAWN_KINDS + 1) % SPAWN_KINDS);
                break;
            case FOR_SIDE:
                cheats.set_for_enemy(!cheats.for_enemy());
                break;
            case PLACE:
                cheats.set_placing(true);
                break;
            case CLOSE:
                cheats.set_open(false);
                // Clears the area so that it stops taking clicks; side and kind stay for the next
                // opening.
                cheats.set_panel(std::nullopt);
                break;
            default:  // credits, fields, power and instant build reach the plug-in as service calls
                break;
        }
        return true;
    }

    // No event is examined here: while the pointer is over the panel, keys are withheld from the
    // match as well as clicks. The right and bottom edges lie outside, and the sums are 64 bits
    // wide so that they cannot overflow. With no panel drawn yet, the match gets the frame.
    if (cheats.panel()) {
        const auto [l, t, w, h] = *cheats.panel();
        const auto [px, py] = input.pointer;
        return px >= l && px < std::int64_t{l} + w && py >= t && py < std::int64_t{t} + h;
    }
    return false;
}

}  // namespace kalmor3d::game
