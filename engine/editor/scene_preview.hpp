#pragma once
// Scene previews: one frame of a project scene, drawn by the game program's own `shot` run as a
// child (with the game calls' time limit), optionally halved, sent as PNG. Around the child run
// sit a cache of the last pictures, keyed by a hash of everything that changes the picture, and
// a render gate: one child at a time, and of the requests waiting for it only the newest goes
// next; an older waiter is answered 409 {"status":"superseded"} as soon as a newer request takes
// its ticket, and every waiter 503 once the service is stopping.
//
//     Reply r = preview(body, *served.preview);   // POST "preview"
//
// The UI preview shares `RenderedImage::to_png` and nothing else.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/shared_state.hpp"

namespace engine_editor::preview {

// A picture read from the child carries its PNG bytes too; a halved one carries pixels only.
struct RenderedImage {
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel
    std::optional<std::string> png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The PNG bytes carried, else a fresh encoding; 500 PREVIEW_ENCODE_FAILED on failure.
    engine_core::Result<std::string, Reply> to_png() const;
};

// The route handler.
Reply preview(std::string_view body, PreviewState& state);

// One child run of `shot` into a temporary PNG, which is deleted on every path.
engine_core::Result<RenderedImage, Reply> render_native(const std::filesystem::path& program,
                                                        const std::filesystem::path& scene,
                                                        std::uint64_t frame,
                                                        const std::optional<std::string>& catalog,
                                                        const ChildLimits& limits = {});

// Halved in both directions, each output pixel the integer mean of the up to four source pixels
// it covers. Pixels that do not match the size give nothing; a side of 0 is returned unchanged.
std::optional<RenderedImage> downscale(const RenderedImage& image);

// 64-bit FNV-1a as 16 lower-case hex digits.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
std::string hex16(std::uint64_t value);
std::string image_checksum(std::span<const std::uint8_t> rgba);

// The cache key of one request: the scene's bytes, the terrain file its view names, the catalog
// text, the resolution class and the frame, and the game program's identity (a rebuilt program
// draws differently).
std::string cache_key(const std::filesystem::path& scene, const std::optional<std::string>& catalog,
                      bool sharp, std::uint64_t frame, const std::optional<std::filesystem::path>& program);

// 200 image/png with the checksum, width, height and no-store headers.
Reply reply_png(const CacheEntry& entry);

// A picture file in a folder of its own below the system's temporary folder,
// "engine-editor-preview-<pid>-<tag>-<six random characters>/<tag>.png", made with mkdtemp (a name
// nobody else holds, mode 0700) so that no link planted in the shared folder can redirect it. The
// folder is removed with what it holds when this goes.
class TempPicture {
public:
    // The system's error text when the folder cannot be made.
    static engine_core::Result<TempPicture, std::string> make(std::string_view tag);
    TempPicture(TempPicture&& other) noexcept
        : folder_(std::exchange(other.folder_, {})), png_(std::move(other.png_)) {}
    TempPicture& operator=(TempPicture&&) = delete;
    TempPicture(const TempPicture&) = delete;
    TempPicture& operator=(const TempPicture&) = delete;
    ~TempPicture();

    const std::filesystem::path& path() const { return png_; }

private:
    TempPicture() = default;
    std::filesystem::path folder_;
    std::filesystem::path png_;
};

// The right to run the one render; released (not busy, waiters woken) when it ends.
class RenderSlot {
public:
    explicit RenderSlot(PreviewState& state) : state_(&state) {}
    RenderSlot(RenderSlot&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    RenderSlot& operator=(RenderSlot&&) = delete;
    RenderSlot(const RenderSlot&) = delete;
    RenderSlot& operator=(const RenderSlot&) = delete;
    ~RenderSlot() { release(); }
    void release();

private:
    PreviewState* state_;
};

// A request that missed the cache takes the next ticket, which wakes the waiters it supersedes,
// then waits for the slot as long as no newer ticket was taken and the gate is open; nothing when
// it was superseded or the gate closed.
std::uint64_t take_ticket(PreviewState& state);
std::optional<RenderSlot> wait_for_slot(PreviewState& state, std::uint64_t ticket);

}  // namespace engine_editor::preview
