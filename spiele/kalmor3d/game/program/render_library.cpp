/*
 * Gives a host still pictures and one running play session through a table of C functions. The
 * play functions share a single process-wide slot: a start fills it, stepping, drawing, picking
 * and reading work on it under its lock, and a stop or the next start empties it. A missing
 * session, a refused scene or a fault is answered with an empty value, never with an error text.
 * Pixels and entity text are handed out as pointers into memory that stays on this side, so a host
 * has to copy them before its next call.
 */
#include "spiele/kalmor3d/game/program/render_library.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/assets/roots.hpp"
#include "engine/core/fault.hpp"
#include "engine/offscreen/play_session.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/plugin_host/game_render.hpp"
#include "platform/json/tree.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {

namespace {

namespace fs = std::filesystem;
using engine_plugin_host::GameRenderRequest;
using engine_plugin_host::PlayFrameRequest;

// A fault inside a call unwinds to the C function that made it instead of ending the host.
using engine_core::at_boundary;

// A null slice, null data and zero length all become the same empty span, so the decoders have one
// empty case to handle. The span borrows the host's memory and must not be kept beyond the call.
std::span<const std::uint8_t> slice_bytes(const RawSlice* slice) {
    if (slice == nullptr || slice->data == nullptr || slice->len == 0) return {};
    return {slice->data, static_cast<std::size_t>(slice->len)};
}

// Keeps an answer's bytes alive after the function has returned. The lock covers filling the
// buffer, not the host's reading of it; the next answer of the same kind replaces the bytes.
struct FrameBuffer {
    std::mutex lock;
    std::vector<std::uint8_t> bytes;
};
FrameBuffer& frame_buffer() {
    static FrameBuffer buffer;
    return buffer;
}
// Separate from the still's buffer, so a report of entities does not overwrite a picture handed
// out earlier.
FrameBuffer& entity_buffer() {
    static FrameBuffer buffer;
    return buffer;
}

struct PlayCell {
    std::mutex lock;
    std::optional<engine_offscreen::ScenePlaySession> session;
};
PlayCell& play_slot() {
    static PlayCell cell;
    return cell;
}

// The scene of a request. A base folder names the game's data wherever the host runs: the models,
// ground textures and content files are read from there too, not from beside the host's program.
engine_core::Result<fs::path> scene_of_request(std::string_view base, std::string_view name) {
    // A refused name returns here, before the asset base is touched. With an empty base the one
    // set earlier stays in force.
    auto scene = ENGINE_TRY(resolve_scene(base, name));
    if (!base.empty()) look::set_asset_base(fs::path(std::string(base)));
    return scene;
}

// Passes the view's pointer on without a copy, so the frame is valid only as long as the memory
// behind the view.
FrameRgba frame_of(const engine_offscreen::FrameView& view) {
    return FrameRgba{view.pixels.data(), view.pixels.size(), view.width, view.height};
}

FrameRgba render_still(const RawSlice* request) {
    const auto decoded = GameRenderRequest::decode(slice_bytes(request));
    // A request that cannot be decoded is not refused: the empty base selects the default scene in
    // the game's own data folder.
    const std::string base = decoded ? decoded->dir : std::string();
    auto scene = scene_of_request(base, "");
    if (!scene) return {};
    // The scene's own size, every switch on, the world before any step.
    Kalmor game;
    auto shot = engine_offscreen::render_scene3d(*scene, {}, std::nullopt, &game, 0);
    if (!shot) return {};
    engine_core::Rgba8Image& image = shot->image;
    FrameBuffer& buffer = frame_buffer();
    std::lock_guard guard(buffer.lock);
    // Frees or replaces the previous still's bytes, so a pointer from an earlier call ends here.
    // Only the pixels are moved out; the image's width and height can still be read below.
    buffer.bytes = std::move(image.pixels);
    return FrameRgba{buffer.bytes.data(), buffer.bytes.size(), image.width, image.height};
}

std::int32_t start_play(const RawSlice* request) {
    // An undecodable request falls back to a picture of 1 by 1, the default scene of the game's
    // own folder and quality level 1.
    GameRenderRequest r =
        GameRenderRequest::decode(slice_bytes(request)).value_or(GameRenderRequest{3, 1, 1, {}, {}, 1});
    const std::uint32_t width = r.width == 0 ? 1 : r.width;
    const std::uint32_t height = r.height == 0 ? 1 : r.height;
    PlayCell& cell = play_slot();
    {
        std::lock_guard guard(cell.lock);
        // The old session goes before the new one is built, so the two never exist side by side,
        // and a start that fails leaves the slot empty. The lock is released during the slow
        // loading; calls made meanwhile find no session.
        cell.session.reset();
    }
    auto scene = scene_of_request(r.dir, r.scene);
    if (!scene) return 0;
    auto session = engine_offscreen::ScenePlaySession::start(*scene, std::make_unique<Kalmor>(), width,
                                                             height, quality_for_level(r.quality));
    if (!session) return 0;
    // Zero is the answer for a failed start, so a running session reports at least 1. The rate is
    // read before the session is moved into the slot.
    const std::uint32_t rate = std::max(session->rate_hz(), 1u);
    std::lock_guard guard(cell.lock);
    cell.session.emplace(std::move(*session));
    // Capped before the cast so the answer cannot turn negative: a rate of 3000000000 is reported
    // as 2147483647.
    return static_cast<std::int32_t>(std::min<std::uint32_t>(rate, INT32_MAX));
}

}  // namespace

engine_core::Result<fs::path> resolve_scene(std::string_view base, std::string_view name) {
    const std::string_view scene = name.empty() ? DEFAULT_SCENE : name;
    // The check must come before the join, since joining a folder with an absolute path drops the
    // folder: `/data` and `/etc/passwd` would give `/etc/passwd`.
    ENGINE_TRY(engine_assets::checked_relative(scene));
    const fs::path folder = base.empty() ? fs::path(KALMOR3D_DATA_DIR) : fs::path(std::string(base));
    return folder / fs::path(std::string(scene));
}

// The switches are set by position, so their order must follow the fields of `RenderQuality`.
// Level 1 and every level above 3 share the reduced set of the default branch; level 0 takes the
// type's own defaults.
engine_render::RenderQuality quality_for_level(std::uint8_t level) {
    switch (level) {
        case 0:
            return {};
        case 2:
            return {true, true, true, true, false};
        case 3:
            return {true, true, true, true, true};
        default:
            return {false, true, true, false, false};
    }
}

}  // namespace kalmor3d::game

namespace {

using namespace kalmor3d::game;

FrameRgba kalmor3d_game_render(const RawSlice* request) {
    return at_boundary(FrameRgba{}, [&] { return render_still(request); });
}

std::int32_t kalmor3d_play_start(const RawSlice* request) {
    return at_boundary(std::int32_t{0}, [&] { return start_play(request); });
}

FrameRgba kalmor3d_play_step(std::uint32_t steps) {
    return at_boundary(FrameRgba{}, [&] {
        PlayCell& cell = play_slot();
        std::lock_guard guard(cell.lock);
        if (!cell.session) return FrameRgba{};
        // With zero steps the current state is simply drawn again.
        cell.session->step(steps);
        auto frame = cell.session->render();
        return frame ? frame_of(*frame) : FrameRgba{};
    });
}

void kalmor3d_play_stop() {
    at_boundary(0, [] {
        PlayCell& cell = play_slot();
        // Waits for a call that is still using the session. Stopping without a session does
        // nothing.
        std::lock_guard guard(cell.lock);
        cell.session.reset();
        return 0;
    });
}

FrameRgba kalmor3d_play_frame(const RawSlice* request) {
    return at_boundary(FrameRgba{}, [&] {
        // Decoded before the lock is taken, so a malformed request leaves the session untouched.
        // Unlike a start, there is no fallback request here.
        const auto decoded = engine_plugin_host::PlayFrameRequest::decode(slice_bytes(request));
        if (!decoded) return FrameRgba{};
        PlayCell& cell = play_slot();
        std::lock_guard guard(cell.lock);
        if (!cell.session) return FrameRgba{};
        auto frame = cell.session->play_frame(*decoded);
        return frame ? frame_of(*frame) : FrameRgba{};
    });
}

PickResult kalmor3d_play_pick(std::uint32_t x, std::uint32_t y) {
    return at_boundary(PickResult{}, [&] {
        PlayCell& cell = play_slot();
        std::lock_guard guard(cell.lock);
        if (!cell.session) return PickResult{};
        const auto pick = cell.session->play_pick(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        // A ground point alone does not count as a hit; it takes an entity or a map cell.
        if (!pick.entity && !pick.cell) return PickResult{};
        PickResult r{};
        r.hit = 1;
        if (pick.entity) {
            r.has_entity = 1;
            // Packs the entity into one number, the index in the upper 32 bits and the generation
            // in the lower: index 5 with generation 2 becomes 21474836482.
            r.entity = (static_cast<std::uint64_t>(pick.entity->index) << 32) | pick.entity->generation;
        }
        if (pick.cell) {
            r.tile_x = pick.cell->first;
            r.tile_y = pick.cell->second;
        }
        if (pick.ground) {
            r.ground_x = (*pick.ground)[0];
            r.ground_y = (*pick.ground)[1];
            r.ground_z = (*pick.ground)[2];
        }
        return r;
    });
}

RawSlice kalmor3d_play_entities() {
    return at_boundary(RawSlice{}, [] {
        PlayCell& cell = play_slot();
        std::lock_guard guard(cell.lock);
        if (!cell.session) return RawSlice{};
        const platform_json::TextValue report =
            platform_json::TextValue::of_seq(cell.session->play_entities());
        std::string text = platform_json::json_text(report, platform_json::JsonStyle::Compact,
                                                    platform_json::KeyOrder::Sorted);
        FrameBuffer& buffer = entity_buffer();
        // Taken while the session's lock is held, always in this order; code that took them the
        // other way round could deadlock with this call.
        std::lock_guard keep(buffer.lock);
        buffer.bytes.assign(text.begin(), text.end());
        return RawSlice{buffer.bytes.data(), buffer.bytes.size()};
    });
}

PlayCamera kalmor3d_play_camera() {
    return at_boundary(PlayCamera{}, [] {
        PlayCell& cell = play_slot();
        std::lock_guard guard(cell.lock);
        if (!cell.session) return PlayCamera{};
        const auto c = cell.session->play_camera();
        // The leading 1 marks the camera as present. Hosts address the values by index, such as 5
        // for the distance, so their order is part of the interface.
        return PlayCamera{
            1, {c.target[0], c.target[1], c.target[2], c.yaw, c.pitch, c.distance, c.fov_y, c.near, c.far}};
    });
}

// Filled by position, so the functions must stay in the order of the struct's fields. It has
// static storage, and the pointer handed to the host needs no release.
const GameRenderRegistration REGISTRATION{
    ENGINE_GAME_RENDER_ABI_VERSION,
    0,
    ENGINE_GAME_RENDER_BUILD_COMPAT_HASH,
    ENGINE_GAME_RENDER_CONTRACT_TYPE_HASH,
    kalmor3d_game_render,
    kalmor3d_play_start,
    kalmor3d_play_step,
    kalmor3d_play_stop,
    kalmor3d_play_frame,
    kalmor3d_play_pick,
    kalmor3d_play_entities,
    kalmor3d_play_camera,
};

}  // namespace

// C linkage keeps the name unmangled, so a host can look it up by exactly this name.
extern "C" const GameRenderRegistration* engine_game_render_entry(void) {
    return &REGISTRATION;
}
