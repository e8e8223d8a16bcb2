/* A game-render library for the host's tests. `render` and `play_frame` answer a frame whose
 * first bytes are the request they received; TP_ABI and TP_CONTRACT choose the registration. */
#include <string.h>

#include "engine/plugin_api/game_render.h"

/* Every frame this library answers points here, so a later echo overwrites the bytes an earlier
   frame still points at. Static storage keeps the pointer valid after the call returns. */
static uint8_t pixels[4096];

static FrameRgba echo(const RawSlice* request) {
    FrameRgba f = {pixels, 0, 0, 1};
    /* Each request byte becomes one pixel of four bytes, so at most 4096 / 4 = 1024 bytes are
       copied. A 3-byte request gives width 3, height 1 and byte_len 12; only the first 3 of those
       12 bytes are the request. */
    uint64_t n = request->len < sizeof pixels / 4 ? request->len : sizeof pixels / 4;
    memcpy(pixels, request->data, n);
    f.width = (uint32_t)n;
    f.byte_len = n * 4;
    return f;
}

static int32_t play_start(const RawSlice* request) {
    int32_t width;
    /* Reads bytes 4 to 7 in the machine's byte order, so the request must hold at least eight
       bytes; memcpy makes its alignment irrelevant. */
    memcpy(&width, request->data + 4, 4);
    return width;
}

/* 0 ticks: a length one short; 1 tick: no data; otherwise one pixel. */
static FrameRgba play_step(uint32_t ticks) {
    FrameRgba f = {pixels, 4, 1, 1};
    if (ticks == 0) f.byte_len = 3;
    if (ticks == 1) f.data = NULL;
    return f;
}

static void play_stop(void) {}

static PickResult play_pick(uint32_t x, uint32_t y) {
    PickResult p;
    memset(&p, 0, sizeof p);
    /* Only column 1 hits; tile_y repeats y on a miss too. */
    p.hit = x == 1;
    p.tile_y = y;
    return p;
}

static RawSlice play_entities(void) {
    RawSlice s = {(const uint8_t*)"[]", 2};
    return s;
}

static PlayCamera play_camera(void) {
    PlayCamera c = {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    return c;
}

static const GameRenderRegistration registration = {TP_ABI,
                                                    0,
                                                    ENGINE_GAME_RENDER_BUILD_COMPAT_HASH,
                                                    TP_CONTRACT,
                                                    echo,
                                                    play_start,
                                                    play_step,
                                                    play_stop,
                                                    echo,
                                                    play_pick,
                                                    play_entities,
                                                    play_camera};

const GameRenderRegistration* engine_game_render_entry(void) {
    return &registration;
}
