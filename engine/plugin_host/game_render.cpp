/*
 * Loads a game's shared library, checks that it was built against the same interface as this host,
 * and forwards render and play calls to the function table it registers. Requests travel as flat
 * little-endian bytes: an encode call writes the fields in a fixed order, and the matching decode
 * reads them back in that order, keeping what it has when the input ends early. Each call into the
 * library goes through call_plugin_named with an empty result to hand, and each frame or byte
 * report that comes back is copied into host-owned storage. Loading must succeed before anything
 * else can be called, because the renderer is built from the loaded handle and the checked
 * registration.
 */
#include "engine/plugin_host/game_render.hpp"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/plugin_host/guard.hpp"
#include "engine/plugin_host/host_table.hpp"

namespace engine_plugin_host {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;

std::string hex_u64(std::uint64_t value) {
    // 19 chars hold "0x", 16 zero-padded digits and the terminator, so 255 becomes
    // 0x00000000000000ff.
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

// The byte width comes from T alone, so changing a field's type in a request struct also changes
// the encoded layout and must be matched in decode.
template <class T>
void put(std::vector<std::uint8_t>& out, T value) {
    // Grown, then copied into: g++ 12 at -O3 sees the inserted range of a small array as an
    // overflow (-Wstringop-overflow) once this is inlined into the encoders.
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));  // the host is little-endian, as the byte form
}

// Writes a 32-bit byte count and then the bytes with no terminator: "ab" becomes 02 00 00 00 61
// 62.
void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
    put(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Reads little-endian values from the front; every read checks what remains.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t left() const { return bytes_.size() - pos_; }
    // Precondition: the caller has compared left() with the size of T, since the copy itself tests
    // nothing. memcpy is used because a field may start at an unaligned offset.
    template <class T>
    T take() {
        T value;
        std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }
    // Needs len <= left(), checked by the caller. The position advances by len, the input bytes
    // consumed, not by the size of the string lossy_text returns.
    std::string text(std::size_t len) {
        std::string s = lossy_text(bytes_.data() + pos_, len);
        pos_ += len;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Turns the library's frame into an owned copy, or nullopt if it is empty or its length disagrees
// with its size. A 2 x 3 frame must carry exactly 24 bytes.
std::optional<FrameRgba> convert(const ::FrameRgba& frame) {
    // Widened before multiplying, as two 32-bit sides can overflow 32 bits. The 2^62 limit below
    // then keeps pixels * 4 from wrapping in 64 bits and matching a small byte_len by accident.
    const std::uint64_t pixels = std::uint64_t{frame.width} * frame.height;
    if (frame.data == nullptr || frame.byte_len == 0 || pixels == 0 || pixels >= (std::uint64_t{1} << 62) ||
        frame.byte_len != pixels * 4)
        return std::nullopt;
    return FrameRgba{std::vector<std::uint8_t>(frame.data, frame.data + frame.byte_len), frame.width,
                     frame.height};
}

std::string dl_error() {
    // dlerror returns null when no error is pending and clears the error it reports, so call this
    // once per failure.
    const char* text = dlerror();
    return text == nullptr ? "unknown error" : text;
}

}  // namespace

// The field order is the format. With dir "ab" and an empty scene the result is 12 + 4 + 2 + 4 + 0
// + 1 = 23 bytes, quality being the one byte that decode reads.
std::vector<std::uint8_t> GameRenderRequest::encode() const {
    std::vector<std::uint8_t> out;
    put(out, tag);
    put(out, width);
    put(out, height);
    put_text(out, dir);
    put_text(out, scene);
    put(out, quality);
    return out;
}

std::optional<GameRenderRequest> GameRenderRequest::decode(std::span<const std::uint8_t> bytes) {
    // 16 bytes cover tag, width, height and the length of dir. Anything shorter is rejected; any
    // later shortfall returns the fields read so far.
    if (bytes.size() < 16) return std::nullopt;
    Cursor c(bytes);
    GameRenderRequest r;
    r.tag = c.take<std::uint32_t>();
    r.width = c.take<std::uint32_t>();
    r.height = c.take<std::uint32_t>();
    // Set before the early returns below, so a request cut short, or one with a quality of 4 or
    // more, still ends up with 1.
    r.quality = 1;
    const std::uint32_t d = c.take<std::uint32_t>();
    // The length is compared with the bytes really present before any text is read, so a length of
    // 500 with 10 bytes left yields an empty dir and scene.
    if (c.left() < d) return r;
    r.dir = c.text(d);
    if (c.left() < 4) return r;
    const std::uint32_t s = c.take<std::uint32_t>();
    if (c.left() < s) return r;
    r.scene = c.text(s);
    if (c.left() >= 1) {
        const std::uint8_t q = c.take<std::uint8_t>();
        if (q < 4) r.quality = q;
    }
    return r;
}

// Fixed-size fields come first, then three lists, each led by a 32-bit count. The lists must stay
// in the order buttons, key changes, held keys, because nothing in the bytes tells them apart.
std::vector<std::uint8_t> PlayFrameRequest::encode() const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : {tag, steps, width, height}) put(out, v);
    put(out, has_camera);
    for (float v : camera) put(out, v);
    put(out, pointer_x);
    put(out, pointer_y);
    put(out, held_buttons);
    put(out, modifiers);
    put(out, wheel);
    put(out, static_cast<std::uint32_t>(button_changes.size()));
    for (auto [button, pressed] : button_changes) {
        put(out, button);
        put(out, pressed);
    }
    put(out, static_cast<std::uint32_t>(key_changes.size()));
    for (auto [key, pressed] : key_changes) {
        put(out, key);
        put(out, pressed);
    }
    put(out, static_cast<std::uint32_t>(held_keys.size()));
    for (std::uint32_t key : held_keys) put(out, key);
    return out;
}

std::optional<PlayFrameRequest> PlayFrameRequest::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16) return std::nullopt;
    Cursor c(bytes);
    PlayFrameRequest r;
    r.tag = c.take<std::uint32_t>();
    r.steps = c.take<std::uint32_t>();
    r.width = c.take<std::uint32_t>();
    r.height = c.take<std::uint32_t>();
    // 37 is the has_camera byte plus nine 4-byte floats. The block is read whole or not at all, so
    // a camera is never half filled.
    if (c.left() < 37) return r;
    r.has_camera = c.take<std::uint8_t>();
    for (float& v : r.camera) v = c.take<float>();
    // 14 is two 4-byte pointer coordinates, two single bytes and the 4-byte wheel. Adding a field
    // to this group means raising the number too.
    if (c.left() < 14) return r;
    r.pointer_x = c.take<std::int32_t>();
    r.pointer_y = c.take<std::int32_t>();
    r.held_buttons = c.take<std::uint8_t>();
    r.modifiers = c.take<std::uint8_t>();
    r.wheel = c.take<std::int32_t>();
    // A count never reserves space: it only bounds the whole elements that follow.
    auto list = [&](std::size_t size, auto read_one) {
        // A missing count leaves the list empty. In the loop, size must equal the bytes read_one
        // consumes, as that test is its only bounds check: a button count of 1000 followed by 6
        // bytes gives three entries.
        if (c.left() < 4) return;
        const std::uint32_t count = c.take<std::uint32_t>();
        for (std::uint32_t i = 0; i < count && c.left() >= size; ++i) read_one();
    };
    list(2, [&] {
        // Read into a local first, because two take calls as arguments of one call could run in
        // either order and swap the values.
        const auto button = c.take<std::uint8_t>();
        r.button_changes.emplace_back(button, c.take<std::uint8_t>());
    });
    list(5, [&] {
        const auto key = c.take<std::uint32_t>();
        r.key_changes.emplace_back(key, c.take<std::uint8_t>());
    });
    list(4, [&] { r.held_keys.push_back(c.take<std::uint32_t>()); });
    return r;
}

void GameRenderer::Close::operator()(void* library) const {
    dlclose(library);
}

GameRenderer::~GameRenderer() = default;

engine_core::Result<GameRenderer> load_game_renderer(const std::filesystem::path& path) {
    const std::string shown = path.string();
    // Drops any error left by earlier dl calls, so a later message describes this load.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call, and
    // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded
    // afterwards.
    void* library = dlopen(shown.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::unexpected(EngineError(ErrorCode::IO_READ_FAILED,
                                           "cannot open the game render library " + shown + ": " + dl_error())
                                   .with_hint("check the path points at the game's built cdylib (.so/.dll)"));
    // From here on each early return closes the library. The error text is built before that
    // happens, so it can still read the registration.
    std::unique_ptr<void, GameRenderer::Close> owned(library);
    void* symbol = dlsym(library, ENGINE_GAME_RENDER_ENTRY_SYMBOL);
    if (symbol == nullptr)
        return std::unexpected(
            EngineError(
                ErrorCode::PLUGIN_SYMBOL_MISSING,
                "the library " + shown +
                    " exports no `engine_game_render_entry` symbol, so it is not a game renderer this "
                    "engine can drive: " +
                    dl_error())
                .with_hint("build the game as a cdylib that implements the game-render ABI"));
    const auto entry = reinterpret_cast<EngineGameRenderEntry>(symbol);
    const GameRenderRegistration* reg = call_plugin_named<const GameRenderRegistration*>(
        "game render call", "entry", nullptr, [&] { return entry(); });
    if (reg == nullptr)
        return std::unexpected(EngineError(ErrorCode::PLUGIN_ABI_MISMATCH,
                                           "the game render entry of " + shown +
                                               " returned a null registration (its entry panicked and the "
                                               "boundary caught it)"));
    // All three values must match before any function pointer in the table is used, since a
    // different layout would make those calls undefined.
    if (reg->abi_version != ENGINE_GAME_RENDER_ABI_VERSION ||
        reg->build_compat_hash != ENGINE_GAME_RENDER_BUILD_COMPAT_HASH ||
        reg->contract_type_hash != ENGINE_GAME_RENDER_CONTRACT_TYPE_HASH)
        return std::unexpected(
            EngineError(ErrorCode::PLUGIN_ABI_MISMATCH,
                        "the game render library " + shown +
                            " was built against a different engine: it reports "
                            "abi_version " +
                            std::to_string(reg->abi_version) + " / build_compat_hash " +
                            hex_u64(reg->build_compat_hash) + " / contract_type_hash " +
                            hex_u64(reg->contract_type_hash) + ", but this host expects " +
                            std::to_string(ENGINE_GAME_RENDER_ABI_VERSION) + " / " +
                            hex_u64(ENGINE_GAME_RENDER_BUILD_COMPAT_HASH) + " / " +
                            hex_u64(ENGINE_GAME_RENDER_CONTRACT_TYPE_HASH))
                .with_hint("rebuild the game cdylib with this engine's toolchain and target"));
    // release passes the handle on without closing it; otherwise the library would be unloaded on
    // return and the pointers in the registration would dangle.
    return GameRenderer(owned.release(), *reg);
}

std::optional<FrameRgba> GameRenderer::render(std::uint32_t width, std::uint32_t height,
                                              const std::filesystem::path& dir, std::uint8_t quality) {
    const std::string d = dir.string();
    const auto bytes =
        GameRenderRequest{3,      width,
                          height, lossy_text(reinterpret_cast<const std::uint8_t*>(d.data()), d.size()),
                          {},     quality}
            .encode();
    // The slice only borrows the encoded bytes, so they stay in a named local that outlives the
    // call.
    const RawSlice slice{bytes.data(), bytes.size()};
    // convert runs inside the guarded call, so the pixels are checked and copied there and only an
    // owned frame leaves it.
    return call_plugin_named<std::optional<FrameRgba>>("game render call", "render", std::nullopt,
                                                       [&] { return convert(reg_.render(&slice)); });
}

std::optional<std::int32_t> GameRenderer::play_start(std::uint32_t width, std::uint32_t height,
                                                     const std::filesystem::path& dir,
                                                     std::span<const std::uint8_t> scene,
                                                     std::uint8_t quality) {
    const std::string d = dir.string();
    const auto bytes =
        GameRenderRequest{3,
                          width,
                          height,
                          lossy_text(reinterpret_cast<const std::uint8_t*>(d.data()), d.size()),
                          lossy_text(scene.data(), scene.size()),
                          quality}
            .encode();
    const RawSlice slice{bytes.data(), bytes.size()};
    const std::int32_t result = call_plugin_named("game render call", "play_start", std::int32_t{0},
                                                  [&] { return reg_.play_start(&slice); });
    // Zero, which is also the value passed to the guard, and negative results both become nullopt;
    // a caller sees only positive numbers.
    if (result <= 0) return std::nullopt;
    return result;
}

std::optional<FrameRgba> GameRenderer::play_step(std::uint32_t ticks) {
    return call_plugin_named<std::optional<FrameRgba>>("game render call", "play_step", std::nullopt,
                                                       [&] { return convert(reg_.play_step(ticks)); });
}

std::optional<FrameRgba> GameRenderer::play_frame(const PlayFrameRequest& request) {
    const auto bytes = request.encode();
    const RawSlice slice{bytes.data(), bytes.size()};
    return call_plugin_named<std::optional<FrameRgba>>("game render call", "play_frame", std::nullopt,
                                                       [&] { return convert(reg_.play_frame(&slice)); });
}

std::optional<PickResult> GameRenderer::play_pick(std::uint32_t x, std::uint32_t y) {
    return call_plugin_named<std::optional<PickResult>>("game render call", "play_pick", std::nullopt,
                                                        [&]() -> std::optional<PickResult> {
                                                            const PickResult pick = reg_.play_pick(x, y);
                                                            if (pick.hit == 0) return std::nullopt;
                                                            return pick;
                                                        });
}

std::optional<std::vector<std::uint8_t>> GameRenderer::play_entities() {
    return call_plugin_named<std::optional<std::vector<std::uint8_t>>>(
        "game render call", "play_entities", std::nullopt, [&]() -> std::optional<std::vector<std::uint8_t>> {
            const RawSlice report = reg_.play_entities();
            // An empty report and a null one look the same to the caller: both give nullopt, never
            // an empty vector.
            if (report.data == nullptr || report.len == 0) return std::nullopt;
            return std::vector<std::uint8_t>(report.data, report.data + report.len);
        });
}

std::optional<std::array<float, 9>> GameRenderer::play_camera() {
    return call_plugin_named<std::optional<std::array<float, 9>>>(
        "game render call", "play_camera", std::nullopt, [&]() -> std::optional<std::array<float, 9>> {
            const PlayCamera camera = reg_.play_camera();
            if (camera.present == 0) return std::nullopt;
            std::array<float, 9> values;
            // The size is taken from the source array, so camera.values must not grow beyond the
            // nine floats (36 bytes) that values holds.
            std::memcpy(values.data(), camera.values, sizeof camera.values);
            return values;
        });
}

void GameRenderer::play_stop() {
    // play_stop yields nothing to pass on, so the lambda returns a dummy 0 of the same type as the
    // third argument.
    call_plugin_named("game render call", "play_stop", 0, [&] {
        reg_.play_stop();
        return 0;
    });
}

}  // namespace engine_plugin_host
