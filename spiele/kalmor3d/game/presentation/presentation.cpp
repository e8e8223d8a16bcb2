// The game's side of the picture and the frame questions around it: sheets, sprites and terrain
// cells, the 3D scene with its fog sheet and placement preview, the fog of war, lights, the
// camera effect and the window preferences.
#include <algorithm>
#include <cmath>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/options.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/look/baked.hpp"
#include "spiele/kalmor3d/look/fog.hpp"
#include "spiele/kalmor3d/look/life.hpp"
#include "spiele/kalmor3d/look/lights.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/look/terrain_sheet.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/scene3d/heights.hpp"
#include "spiele/kalmor3d/scene3d/overlays.hpp"
#include "spiele/kalmor3d/scene3d/scene.hpp"

namespace kalmor3d::game {

namespace {

using engine_render::SpriteQuad;

// Effects, decals and glows sit after the game's own unit and building cells.
constexpr std::uint32_t EFFECT_CELLS = 89;
// The HUD's side panel at scale 1.
constexpr std::int64_t PANEL_WIDTH = 280;

// Missing heights become an empty span. The span borrows from the optional, so it must not outlive
// the stored heights.
std::span<const std::uint8_t> bytes_of(const std::optional<std::vector<std::uint8_t>>& heights) {
    return heights ? std::span<const std::uint8_t>(*heights) : std::span<const std::uint8_t>{};
}

const scene3d::FoliageField* field_of(const std::optional<scene3d::FoliageField>& field) {
    return field ? &*field : nullptr;
}

}  // namespace

engine_core::Result<engine_render::SpriteSheet> Kalmor::sheet(const engine_render::IsoGrid& grid) {
    // The same first_own_cell() is the base for the sprite, fog and effect cells below, so sheet
    // and quads have to agree on it.
    return look::sheet_with_atlas(look::sheet(*game_catalog(), grid), first_own_cell(), "this game",
                                  "Kalmor::new() takes this number from engine_render::atlas::ATLAS_CELLS");
}

engine_core::Result<std::vector<engine_render::SpriteSheet>> Kalmor::extra_sheets(
    const engine_render::IsoGrid& grid) {
    // The order matters: ground_cell and kalmor_cell name the terrain sheet by an index. The prop
    // sheet may be absent and therefore comes last, where it shifts no other sheet. The first
    // sheet that fails ends the method with its error.
    auto sheets = ENGINE_TRY(look::baked_sheets());
    sheets.push_back(ENGINE_TRY(look::terrain_sheet(grid)));
    if (look::props_available()) sheets.push_back(ENGINE_TRY(look::prop_sheet()));
    return sheets;
}

engine_core::Result<engine_scene::TerrainViewSpec> Kalmor::default_view() {
    engine_scene::TerrainViewSpec v;
    v.terrain = "maps/" + std::string(DEFAULT_MAP_NAME) + ".map";
    v.grid_kind = engine_core::GridKind::Iso;
    v.tile_size = {16, 8};
    v.center_tile = {48, 48};
    v.size = {1920, 1080};
    v.layers = {engine_core::TerrainLayer::Ground, engine_core::TerrainLayer::Cliffs,
                engine_core::TerrainLayer::Kalmor, engine_core::TerrainLayer::StartMarkers};
    v.background = {18, 20, 26};
    return v;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Kalmor::window_sizes() const {
    const auto listed = resolutions();
    return {listed.begin(), listed.end()};
}

// Draws the world without a sight filter; visible_sprites is the counterpart that hides what the
// player does not see. Both pass the same heading store, so the units' facings carry over from one
// call to the next whichever is used.
void Kalmor::sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                     std::vector<SpriteQuad>& out) {
    {
        look::sprites_impl(world, view, layer, first_own_cell(), std::nullopt, &effects_.facings(),
                           preferences_.show_shadows, out);
    }
    emit_props_only(view, layer, out);
    emit_kalmor_only(world, view, layer, out);
}

void Kalmor::visible_sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                             std::vector<SpriteQuad>& out) {
    // Must come before the sizes and the visible tiles are read, or the filter would show the
    // sight of an earlier state.
    maintain_sight(world);
    {
        const std::uint32_t w = sight_.width(), h = sight_.height();
        std::optional<look::Visibility> filter;
        // The filter is set only if there is one entry for each tile. Otherwise it stays empty,
        // which is the same argument sprites passes for an unfiltered picture.
        if (w != 0 && h != 0 && sight_.visible().size() == std::size_t{w} * h)
            filter = look::Visibility{sight_.visible(), w, h};
        look::sprites_impl(world, view, layer, first_own_cell(), filter, &effects_.facings(),
                           preferences_.show_shadows, out);
    }
    // Props and the Kalmor layer get no sight filter; they are added just as in sprites.
    emit_props_only(view, layer, out);
    emit_kalmor_only(world, view, layer, out);
}

void Kalmor::emit_props_only(const engine_render::IsoView& view, std::uint8_t layer,
                             std::vector<SpriteQuad>& out) const {
    look::emit_props(view, map_.props(), layer, out);
}

void Kalmor::emit_kalmor_only(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                              std::vector<SpriteQuad>& out) const {
    look::emit_kalmor(world, view, layer, out);
}

std::vector<SpriteQuad> Kalmor::effect_sprites(const World& world, const engine_render::IsoView& view,
                                               std::uint8_t layer) {
    const std::uint32_t cell = first_own_cell() + EFFECT_CELLS;
    std::vector<SpriteQuad> out;
    {
        const auto* field = &effects_.particles();
        if (!field->particles.empty()) {
            out = field->quads(2, layer, 0);
            // The number of quads made so far is passed along, and the second batch is appended
            // behind the first.
            const auto more = field->quads(1, layer, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), more.begin(), more.end());
            // Soft particles come last, so a lower density drops them before the bright ones.
            const std::uint32_t density = preferences_.particle_density;
            // Multiplying before dividing keeps the fraction until the end: 7 quads at 50 percent
            // give 350 / 100 = 3. At 0 nothing is left, and when there are fewer soft quads than
            // the cut removes, bright ones go too.
            if (density < 100) out.resize(out.size() * density / 100);
        }
    }
    // The density cut never applies to the glows, the shimmer or the trees.
    look::building_glow(world, view, cell, layer, world.tick, effects_.doors(), out);
    {
        auto* ground = &map_.ground();
        // Before a map is known there are no ground bytes, so the shimmer is left out. The width
        // goes along because the bytes are one flat row-by-row array.
        if (ground->has_value())
            look::water_tree_shimmer((*ground)->ground, (*ground)->width, view, cell, layer, world.tick, out);
    }
    look::sway_trees(map_.props(), view, cell, layer, world.tick, out);
    return out;
}

std::vector<SpriteQuad> Kalmor::ground_decals(const World&, const engine_render::IsoView&,
                                              std::uint8_t layer) {
    const auto* field = &effects_.decals();
    if (field->decals.empty()) return {};
    // The cell base is the same one that camera_effect gives to advance and effect_sprites gives
    // to the glows; a change to one has to reach all three.
    return field->quads(first_own_cell() + EFFECT_CELLS, layer, 0);
}

std::pair<std::uint32_t, std::uint8_t> Kalmor::ground_cell(const engine_assets::Terrain& terrain,
                                                           std::uint32_t x, std::uint32_t y,
                                                           std::uint8_t ground) const {
    const auto kind = static_cast<engine_assets::Ground>(ground);
    // The sheet index depends on whether baked sheets are in use, since extra_sheets puts those
    // before the terrain sheet.
    return {look::terrain_ground_cell(terrain, x, y, kind), look::terrain_sheet_index(baked_)};
}

std::pair<std::uint32_t, std::uint8_t> Kalmor::kalmor_cell(const engine_assets::Terrain& terrain,
                                                           std::uint32_t x, std::uint32_t y,
                                                           std::uint8_t level) const {
    if (baked_) {
        // The crystals are sprites then; the resource layer shows the ground again.
        std::uint8_t g = 0;
        // A tile outside the map keeps ground value 0 instead of reading past the array. Tiles are
        // stored row by row: on a map 96 wide, x = 3 and y = 2 is entry 2 * 96 + 3 = 195.
        if (x < terrain.width() && y < terrain.height())
            g = static_cast<std::uint8_t>(terrain.ground()[std::size_t{y} * terrain.width() + x]);
        return ground_cell(terrain, x, y, g);
    }
    return {look::terrain_kalmor_cell(x, y, level), look::terrain_sheet_index(false)};
}

// --- the 3D scene ---

engine_render::Scene3dFrame Kalmor::scene_3d(const World& world, float seconds) {
    const auto* heights = &map_.heights();
    const auto* field = &map_.foliage();
    return scene3d::scene_3d(world, bytes_of(*heights), field_of(*field), seconds);
}

engine_render::Scene3dFrame Kalmor::scene_3d_live(const World& world, float seconds) {
    // Sight is brought up to date first because both the scene's filter and the fog mesh below
    // read it.
    maintain_sight(world);
    const auto* heights = &map_.heights();
    const auto* field = &map_.foliage();
    const std::span<const std::uint8_t> bytes = bytes_of(*heights);
    std::optional<scene3d::FieldOfView> view;
    // Unless the sight data covers the map, the view stays empty: the scene is built without one
    // and no fog is laid over it.
    if (sight_.covers_map())
        view = scene3d::FieldOfView{sight_.visible(), sight_.explored(), sight_.width(), sight_.height()};
    engine_render::Scene3dFrame frame =
        scene3d::scene_3d_sighted(world, bytes, field_of(*field), seconds, view);
    if (view) {
        // The fog goes into the overlay ahead of the placement preview, which is appended behind
        // it further down.
        const auto fog = scene3d::fog_mesh(*view, bytes, map_.tiered());
        frame.ground_overlay.insert(frame.ground_overlay.end(), fog.begin(), fog.end());
    }

    const std::uint8_t pending = local_player_.pending_place();
    const auto& camera = local_player_.last_camera_3d();
    // A value from BUILDING_KIND_COUNT upwards means that no building is being placed. The check
    // also protects the cast to BuildingKind below, and without a stored camera the pointer cannot
    // be turned into a tile.
    if (pending >= parts::BUILDING_KIND_COUNT || !camera) return frame;
    const auto pointer = local_player_.pointer();
    const std::uint32_t vw = camera->viewport_width, vh = camera->viewport_height;
    // Computed in 64 bits so that a viewport narrower than the panel gives a negative edge and not
    // a huge unsigned one. At scale 1 and 1920 pixels the panel starts at 1920 - 280 = 1640, so a
    // pointer at 1640 gets no preview and one at 1639 may.
    if (std::int64_t{pointer.first} >=
        std::int64_t{vw} - PANEL_WIDTH * hud_scale(preferences_.ui_scale, vw, vh))
        return frame;  // over the side panel
    const std::uint32_t w = world.nav().width(), h = world.nav().height();
    SceneGround ground{*camera, std::nullopt, w, h};
    // Heights are used for picking only when there is at least one byte per tile; a shorter array
    // would be read past its end.
    if (bytes.size() >= std::size_t{w} * h) ground.heights = bytes;
    const auto tile = tile_under(w, h, GroundPick{ground}, pointer);
    // With no tile under the pointer the frame goes out as it is, fog included.
    if (!tile) return frame;
    const auto preview = rules::placement_preview(world, 0, static_cast<parts::BuildingKind>(pending), *tile);
    const auto mesh = scene3d::build_preview_mesh(preview.cells, preview.valid, bytes, w, h, map_.tiered());
    frame.ground_overlay.insert(frame.ground_overlay.end(), mesh.begin(), mesh.end());
    return frame;
}

// Goes the opposite way to picking: from a map cell to the pixel where it appears. A cell covered
// by a building gives the pixel of the building's centre, so all cells of one footprint give the
// same answer; a free cell gives its own point on the ground.
std::optional<std::pair<std::int32_t, std::int32_t>> Kalmor::pick_pixel_for_cell(
    const World& world, std::pair<std::uint32_t, std::uint32_t> cell,
    std::pair<std::uint32_t, std::uint32_t> view_size) {
    const std::uint32_t w = world.nav().width(), h = world.nav().height();
    // The camera comes from a scene built at time 0, so the answer does not depend on how long the
    // match has been shown.
    SceneGround ground{
        engine_render::ScenePick{scene_3d(world, 0.0f).camera, view_size.first, view_size.second, w, h, 0.0f},
        std::nullopt, w, h};
    const auto* heights = &map_.heights();
    if (*heights && (*heights)->size() >= std::size_t{w} * h) ground.heights = std::span(**heights);
    const auto [col, row] = cell;

    std::optional<engine_render::Pixel> pixel;
    bool on_building = false;
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto& bp = catalog::of(world).building(building.kind);
        const std::int64_t c0 = std::max<std::int64_t>(scene3d::trunc_tile(pos->x), 0);
        const std::int64_t r0 = std::max<std::int64_t>(scene3d::trunc_tile(pos->y), 0);
        // The footprint includes its first column and row and excludes the end: a building 3 wide
        // at column 8 covers 8, 9 and 10, but not 11.
        if (col < c0 || col >= c0 + bp.width || row < r0 || row >= r0 + bp.height) continue;
        pixel = ground.pick.project(
            building_scene_centre(catalog::of(world), ground, building.kind, pos->x, pos->y));
        on_building = true;
        break;
    }
    if (!on_building) {
        const auto x = static_cast<float>(col), z = static_cast<float>(row);
        // On raised ground the point is lifted to the surface height first; projected at the flat
        // level it would miss the place where the tile is drawn.
        pixel = ground.heights ? ground.pick.project(world_point(
                                     w, h, x, z, scene3d::surface_height(*ground.heights, w, h, x, z)))
                               : ground.pick.project_tile(x, z);
    }
    // A point that cannot be projected is reported as no pixel.
    if (!pixel) return std::nullopt;
    return std::pair{pixel->x, pixel->y};
}

// --- sight and fog ---

void Kalmor::maintain_sight(const World& world) const {
    sight_.update(world);
}

std::vector<SpriteQuad> Kalmor::fog_overlay(const World& world, const engine_render::IsoView& view,
                                            std::uint8_t layer) {
    maintain_sight(world);
    std::vector<SpriteQuad> out;
    const std::uint32_t w = sight_.width(), h = sight_.height();
    // Without a sight grid there is nothing to cover, and the list stays empty.
    if (w == 0 || h == 0) return out;
    look::fog_quads(view, layer, first_own_cell(), w, h, sight_.visible(), sight_.explored(), out);
    return out;
}

engine_render::Lighting Kalmor::lighting(const World& world, const engine_render::IsoView& view) {
    // With lighting switched off the world's lights are not gathered at all, and the ambient
    // colour is set to zero.
    if (!preferences_.lighting) {
        engine_render::Lighting off;
        off.ambient = {0.0f, 0.0f, 0.0f};
        return off;
    }
    return look::lighting(world, view);
}

// Besides answering for the camera, this call moves the effects forward and places the sounds.
// Both need the last view, so until one is stored the particles, decals and effect clock stand
// still.
engine_app::CameraEffect Kalmor::camera_effect(const World& world) {
    maintain_sight(world);
    if (const auto& view = local_player_.last_view()) {
        effects_.advance(world, *view, first_own_cell() + EFFECT_CELLS);
        effects_.place_sounds(world, *view);
    }
    engine_app::CameraEffect effect;
    // Several frames can fall into one tick, and only the first may return a shake, or one event
    // would start it repeatedly. The effects above are stepped before this return and so run on
    // every call.
    if (!effects_.first_look_at(world.tick)) return effect;
    if (const auto shake = look::shake_for(world))
        effect.shake = engine_app::CameraShake{shake->duration, shake->strength};
    return effect;
}

// Calling this has side effects: the window size, the focus, the full-screen toggle and the quit
// request are taken out of their owners. The result must therefore be applied, since a second call
// would no longer carry the same requests.
engine_app::WindowPrefs Kalmor::window_prefs() {
    engine_app::WindowPrefs p;
    p.window_size = preferences_.take_resolution_request();
    // Taken once into a local because both the cell and the starting flag are needed from the same
    // request.
    const auto focus = local_player_.take_focus();
    p.focus_cell = focus.cell;
    // Only a focus marked as starting sets the zoom; otherwise the field keeps its default.
    if (focus.starting) p.zoom = 3;
    // Percentages become factors here, so the default scroll speed of 35 gives 0.35.
    p.edge_scroll = static_cast<float>(preferences_.edge_scroll_speed) / 100.0f;
    p.master_volume = static_cast<float>(preferences_.master_volume) / 100.0f;
    p.music_volume = static_cast<float>(preferences_.music_volume) / 100.0f;
    p.effects_volume = static_cast<float>(preferences_.effects_volume) / 100.0f;
    p.voice_volume = static_cast<float>(preferences_.speech_volume) / 100.0f;
    // Preferences::bound leaves the game speed as given, so the limit is applied here: 1000 runs
    // at 400 and 0 at 25, while the stored value stays unchanged.
    p.game_speed = std::clamp(preferences_.game_speed, 25u, 400u);
    p.computer_level = screens_.difficulty();
    p.toggle_fullscreen = preferences_.take_fullscreen_toggle();
    p.quit = screens_.take_quit();
    // The pause menu and its options take every frame's input while they are open.
    p.modal = screens_.paused();
    return p;
}

}  // namespace kalmor3d::game
