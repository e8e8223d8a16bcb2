/*
 * Turns a preview request into a PNG of a scene, rendered by the game binary as a child process
 * and kept in a cache. The inputs are hashed into a key; on a miss the request takes a ticket and
 * waits at a gate that admits one render at a time and only the newest waiter. The result is
 * halved unless a sharp picture was asked for, then encoded, stored and sent. PreviewState is
 * shared between requests: gate_lock guards the gate and cache_lock the cache, and the two are
 * never held together here.
 */
#include "engine/editor/scene_preview.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/core/file_read.hpp"
#include "engine/core/image.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/service.hpp"
#include "engine/scene/format.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"

namespace engine_editor::preview {

namespace fs = std::filesystem;
using project::plain_error;

namespace {

// What the cache key reads: a regular file only (a FIFO or device named as terrain cannot stall
// or flood the service), and no more than a terrain could sensibly hold.
constexpr std::size_t MAX_KEYED_FILE = 256 * 1024 * 1024;

// Only the path is required. Without the other fields the request means frame 0, quick resolution
// and no catalog.
struct PreviewRequest {
    std::string path;
    std::optional<std::string> resolution;
    std::uint64_t frame = 0;
    std::optional<std::string> catalog;
};

const platform_json::Record<PreviewRequest>& preview_request_record() {
    static const platform_json::Record<PreviewRequest> record{
        "PreviewRequest",
        {
            platform_json::required("path", &PreviewRequest::path),
            platform_json::field("resolution", &PreviewRequest::resolution),
            platform_json::field("frame", &PreviewRequest::frame),
            platform_json::field("catalog", &PreviewRequest::catalog),
        },
        {.skip_unknown_fields = true}};
    return record;
}

std::optional<std::string> read_regular_file(const fs::path& path) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the type
    // is checked afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // The check uses the open descriptor, not the path, so it describes the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) <= MAX_KEYED_FILE) {
        auto bytes = engine_core::read_to_end(fd, static_cast<std::size_t>(st.st_size));
        // The size is tested again because the file may have grown since fstat.
        if (bytes && bytes->size() <= MAX_KEYED_FILE) out = std::move(*bytes);
    }
    ::close(fd);
    return out;
}

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Feeds one byte string and the zero byte after it.
std::uint64_t feed(std::uint64_t hash, std::string_view part) {
    // The zero byte marks where a part ends. Without it "ab" then "c" would hash like "a" then
    // "bc"; with it the bytes differ.
    hash = fnv1a(bytes_of(part), hash);
    const std::uint8_t zero = 0;
    return fnv1a({&zero, 1}, hash);
}

Reply render_failed(std::string message) {
    return plain_error(502, "PREVIEW_RENDER_FAILED", message);
}

// The child's JSON failure report as the 422 body, or nothing when the output is no such report.
void feed_program(std::uint64_t& hash, const std::optional<fs::path>& program) {
    // Without a program the hash stays as it was.
    if (!program) return;
    struct stat st {};
    // Path, size and modification time stand in for the binary's content, so a rebuilt game gets
    // new keys without the whole file being read. If stat fails, the path alone counts.
    std::string identity = program->string();
    if (::stat(program->c_str(), &st) == 0)
        identity += "\n" + std::to_string(st.st_size) + "\n" + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec);
    hash = feed(hash, "program");
    hash = feed(hash, identity);
}

}  // namespace

// 64-bit FNV-1a: XOR first, then multiply, with unsigned wrap-around as part of the method.
// Passing the previous result as hash continues it over several pieces; an empty span returns it
// unchanged.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string hex16(std::uint64_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, one hex digit per four bits, and keeps leading zeros so the text has
    // 16 characters. For 0x2f, index 15 gets f, index 14 gets 2, and the rest stay 0.
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = DIGITS[value & 0xF];
    return out;
}

std::string image_checksum(std::span<const std::uint8_t> rgba) {
    return hex16(fnv1a(rgba));
}

// Covers what decides the picture: scene text, terrain, catalog, resolution, frame and game
// binary. An input that changes the render but is not fed here would let an old picture be served.
// Changing the order or the labels changes every key.
std::string cache_key(const fs::path& scene, const std::optional<std::string>& catalog, bool sharp,
                      std::uint64_t frame, const std::optional<fs::path>& program) {
    const std::optional<std::string> text = read_regular_file(scene);
    // An unreadable scene counts as empty text, so a key is made in any case and the render
    // reports the problem.
    std::uint64_t hash = feed(0xcbf29ce484222325ull, text ? *text : std::string());
    // The terrain is named inside the scene, so the scene must parse first. If it does not, or the
    // terrain cannot be read, the key goes on without that part.
    if (text && engine_core::is_valid_utf8(*text) && scene.has_parent_path()) {
        auto parsed = engine_scene::Scene::parse(*text, scene.string());
        if (parsed && parsed->view) {
            if (auto terrain = read_regular_file(scene.parent_path() / parsed->view->terrain)) {
                // The label appears only together with terrain bytes, which keeps a scene without
                // terrain apart from one whose terrain file is empty.
                hash = feed(hash, "terrain");
                hash = feed(hash, *terrain);
            }
        }
    }
    hash = feed(hash, "catalog");
    hash = feed(hash, catalog ? *catalog : std::string());
    hash = feed(hash, "res");
    hash = feed(hash, sharp ? "sharp" : "quick");
    hash = fnv1a(bytes_of("frame"), hash);
    const std::uint8_t zero = 0;
    hash = fnv1a({&zero, 1}, hash);
    std::uint8_t le[8];
    // Shifting fixes the byte order whatever the machine: frame 258 gives 2, 1 and six zeros. The
    // length is constant, so no closing zero byte is needed.
    for (int i = 0; i < 8; ++i) le[i] = static_cast<std::uint8_t>(frame >> (8 * i));
    hash = fnv1a(le, hash);
    feed_program(hash, program);
    return hex16(hash);
}

// Makes a private folder and only names a PNG path in it; the file appears when someone writes it.
// The object owns the folder, so the path is good only as long as the object lives.
engine_core::Result<TempPicture, std::string> TempPicture::make(std::string_view tag) {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern =
        (dir / ("engine-editor-preview-" + std::to_string(::getpid()) + "-" + std::string(tag) + "-XXXXXX"))
            .string();
    // mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
    // mutable string and is used as the folder name below.
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
    TempPicture made;
    made.folder_ = pattern;
    made.png_ = made.folder_ / (std::string(tag) + ".png");
    return made;
}

TempPicture::~TempPicture() {
    // An empty folder_ means nothing is owned. Removal reports a failure through ec, which is
    // ignored, instead of throwing from the destructor.
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

// Size and checksum describe the stored picture, so a quick preview reports the halved dimensions.
// With no-store the browser asks again each time and this service's cache decides.
Reply reply_png(const CacheEntry& entry) {
    Reply r;
    r.status = 200;
    r.content_type = "image/png";
    r.body = entry.png;
    r.headers = {{"X-Preview-Checksum", entry.checksum},
                 {"X-Preview-Width", std::to_string(entry.width)},
                 {"X-Preview-Height", std::to_string(entry.height)},
                 {"Cache-Control", "no-store"}};
    return r;
}

engine_core::Result<std::string, Reply> RenderedImage::to_png() const {
    // A picture still carrying its PNG is returned as it is. Only one without, such as a
    // downscaled picture, takes the way through a temporary file, because save writes to a path.
    if (png) return *png;
    auto temp = TempPicture::make("rescale");
    if (!temp)
        return std::unexpected(
            plain_error(500, "PREVIEW_ENCODE_FAILED",
                        "cannot encode the preview: cannot make a temporary folder: " + temp.error()));
    auto saved = engine_core::Rgba8Image::save(engine_core::Rgba8Image(width, height, rgba), temp->path());
    if (!saved)
        return std::unexpected(plain_error(500, "PREVIEW_ENCODE_FAILED",
                                           "cannot encode the preview: " + saved.error().to_text()));
    auto bytes = engine_core::read_file(temp->path());
    if (!bytes)
        return std::unexpected(plain_error(500, "PREVIEW_ENCODE_FAILED",
                                           "cannot read the re-encoded preview: " + bytes.error().message()));
    return std::move(*bytes);
}

// Halves each side by averaging blocks of 2 by 2 pixels per channel. Nothing is returned when the
// byte count does not match the dimensions, which keeps the loops below inside the buffer.
std::optional<RenderedImage> downscale(const RenderedImage& image) {
    const std::uint32_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return RenderedImage{image.rgba, std::nullopt, w, h};
    // Widened before multiplying, so large dimensions do not wrap in 32 bits.
    if (image.rgba.size() != std::size_t{w} * h * 4) return std::nullopt;
    // A side of 1 stays 1, and an odd last row or column is left out: 5 by 3 becomes 2 by 1, made
    // from columns 0 to 3 and rows 0 and 1.
    const std::uint32_t ow = std::max(1u, w / 2), oh = std::max(1u, h / 2);
    RenderedImage out{std::vector<std::uint8_t>(std::size_t{ow} * oh * 4), std::nullopt, ow, oh};
    for (std::uint32_t y = 0; y < oh; ++y)
        for (std::uint32_t x = 0; x < ow; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            std::uint32_t count = 0;
            // The bounds matter when a side is 1: a 1 by 5 picture has blocks of only two pixels,
            // so the sum is divided by count and not by 4. The division rounds down: 10, 11, 12
            // and 12 add up to 45 and give 11.
            for (std::uint32_t sy = 2 * y; sy <= 2 * y + 1 && sy < h; ++sy)
                for (std::uint32_t sx = 2 * x; sx <= 2 * x + 1 && sx < w; ++sx) {
                    const std::size_t at = (std::size_t{sy} * w + sx) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += image.rgba[at + static_cast<std::size_t>(c)];
                    ++count;
                }
            const std::size_t at = (std::size_t{y} * ow + x) * 4;
            for (int c = 0; c < 4; ++c)
                out.rgba[at + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(sum[c] / count);
        }
    return out;
}

// Runs the game binary once and reads back the PNG it wrote. The checks after the run go from the
// outermost cause to the innermost, so the reply names the first thing that went wrong.
engine_core::Result<RenderedImage, Reply> render_native(const fs::path& program, const fs::path& scene,
                                                        std::uint64_t frame,
                                                        const std::optional<std::string>& catalog,
                                                        const ChildLimits& limits) {
    auto temp = TempPicture::make("preview");
    if (!temp)
        return std::unexpected(
            render_failed("cannot make a temporary folder for the render: " + temp.error()));
    const fs::path out = temp->path();
    std::vector<std::string> args{"shot",       "--scene", scene.string(),        "--out",
                                  out.string(), "--frame", std::to_string(frame), "--json"};
    if (catalog) {
        // The catalog text goes to run_child separately; the argument list carries only the dash.
        args.emplace_back("--catalog");
        args.emplace_back("-");
    }
    // The folder goes, with whatever the child wrote into it, on every path out of here.
    auto run = run_child(program, args, catalog, limits);
    // Comes before the general failure, so a render cut short by shutdown is not reported as a
    // broken game binary.
    if (!run && stopped_by_service(run.error())) return std::unexpected(service_stopping());
    if (!run)
        return std::unexpected(
            render_failed("cannot run the game binary " + program.string() + ": " + run.error().message()));
    if (run->timed_out)
        return std::unexpected(render_failed("the game binary did not complete: it ran longer than " +
                                             std::to_string(limits.timeout.count()) + " ms and was stopped"));
    // Looked at before the exit status, so the child's own report wins over the raw stderr text.
    if (auto report =
            project::reported_error(run->out, "PREVIEW_RENDER_FAILED", "the scene could not be rendered"))
        return std::unexpected(std::move(*report));
    if (run->exit_status != 0)
        return std::unexpected(render_failed("the render failed; stderr: " +
                                             engine_core::lossy_utf8(engine_core::trim_space(run->err))));
    auto bytes = engine_core::read_file(out);
    if (!bytes)
        return std::unexpected(
            render_failed("the render wrote no readable image: " + bytes.error().message()));
    auto image = engine_core::Rgba8Image::from_png_bytes(bytes_of(*bytes));
    if (!image)
        return std::unexpected(
            render_failed("the render output is not a readable PNG: " + image.error().to_text()));
    // Keeps the decoded pixels for checksum and scaling, and the child's own PNG bytes so that a
    // sharp preview needs no second encoding.
    return RenderedImage{std::move(image->pixels), std::move(*bytes), image->width, image->height};
}

// Safe to repeat: state_ is cleared at the end, so a second call returns at once and cannot free a
// slot that another request holds by then.
void RenderSlot::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->gate_lock);
        state_->gate.busy = false;
    }
    // All waiters are woken because a single signal could go to a replaced one, which would leave
    // without rendering while the current one slept on.
    state_->gate_signal.notify_all();
    state_ = nullptr;
}

// The newest ticket equals generation, so drawing one makes each earlier ticket stale. With
// generation at 4, A draws 5 and waits; B draws 6, and A wakes to find 6 instead of 5 and gives
// up.
std::uint64_t take_ticket(PreviewState& state) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(state.gate_lock);
        ticket = ++state.gate.generation;
    }
    // The waiter this one replaces is answered now, not when the running render ends.
    state.gate_signal.notify_all();
    return ticket;
}

std::optional<RenderSlot> wait_for_slot(PreviewState& state, std::uint64_t ticket) {
    std::unique_lock lock(state.gate_lock);
    for (;;) {
        // Tested before busy, so a stale request leaves even when the slot is free. A render
        // already running has left this loop and is not interrupted by a newer ticket.
        if (state.gate.generation != ticket || state.gate.closed) return std::nullopt;
        if (!state.gate.busy) {
            // Set under the same lock as the test above, so two requests cannot both find the slot
            // free.
            state.gate.busy = true;
            return RenderSlot(state);
        }
        // Gives up the lock while sleeping and takes it again on waking; the loop then tests
        // everything anew, which also covers spurious wake-ups.
        state.gate_signal.wait(lock);
    }
}

Reply preview(std::string_view body, PreviewState& state) {
    platform_json::JsonReader reader(body);
    // The record reader would also take the array form; the request is an object only.
    auto request = reader.peek() == '['
                       ? engine_core::Result<PreviewRequest, platform_json::JsonError>(
                             std::unexpected(platform_json::wrong_type(reader, "struct PreviewRequest")))
                       : preview_request_record().read(reader);
    if (request) {
        // Anything left after the object makes the whole body invalid.
        if (auto end = reader.finish(); !end) request = std::unexpected(std::move(end.error()));
    }
    if (!request)
        return plain_error(400, "BAD_REQUEST",
                           "the body is not a preview request: " + request.error().to_text());
    // "full" and "sharp" mean the same and share a cache key; any other value, or none, gives the
    // quick picture.
    const bool sharp = request->resolution == "full" || request->resolution == "sharp";
    auto target = project::resolve_in_project(state.root, request->path);
    if (!target) return std::move(target.error());

    const std::string key = cache_key(target->full, request->catalog, sharp, request->frame,
                                      project::discover_game_binary(state.game_binary, state.root));
    auto cached = [&]() {
        std::lock_guard lock(state.cache_lock);
        return state.cache.get(key);
    };
    // A hit here draws no ticket, so it neither waits for a render nor replaces a request that is
    // waiting.
    if (auto hit = cached()) return reply_png(*hit);

    const std::uint64_t ticket = take_ticket(state);
    std::optional<RenderSlot> slot = wait_for_slot(state, ticket);
    if (!slot) {
        // An empty slot has two causes, shutdown or a newer request; closed tells them apart and
        // is read under the gate's lock.
        std::lock_guard lock(state.gate_lock);
        return state.gate.closed ? service_stopping() : json_text_reply(409, R"({"status":"superseded"})");
    }

    // Another request may have stored the same key while this one waited, which saves a render.
    if (auto hit = cached()) return reply_png(*hit);
    auto program = project::discover_game_binary(state.game_binary, state.root);
    if (!program) return project::game_binary_missing();
    auto rendered = render_native(*program, target->full, request->frame, request->catalog);
    // Freed as soon as the child is done, so the next render can start while this request scales
    // and encodes.
    slot->release();
    if (!rendered) return std::move(rendered.error());

    RenderedImage kept = std::move(*rendered);
    if (!sharp) {
        // If scaling yields nothing, the full-size picture is kept rather than the request
        // failing.
        if (auto halved = downscale(kept)) kept = std::move(*halved);
    }
    // The checksum covers the pixels after scaling, not the PNG bytes, so it does not depend on
    // how the picture was encoded.
    CacheEntry entry{key, {}, image_checksum(kept.rgba), kept.width, kept.height};
    auto png = kept.to_png();
    if (!png) return std::move(png.error());
    entry.png = std::move(*png);
    {
        // Only finished pictures get here; every failure returned earlier, so an error is not
        // cached and the next request tries again.
        std::lock_guard lock(state.cache_lock);
        state.cache.put(entry);
    }
    return reply_png(entry);
}

}  // namespace engine_editor::preview
