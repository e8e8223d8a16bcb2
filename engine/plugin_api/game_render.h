/* The game-render interface: a game built as its own library that a host drives to render
 * still frames or a headless play session. Separate from the plug-in interface, with its own
 * version. Requests travel as encoded bytes; results come back as these records by value. */
#ifndef ENGINE_PLUGIN_API_GAME_RENDER_H
#define ENGINE_PLUGIN_API_GAME_RENDER_H

#include "engine/plugin_api/plugin_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ENGINE_GAME_RENDER_ABI_VERSION 2u
#define ENGINE_GAME_RENDER_BUILD_COMPAT_HASH 0xF71E7E91AF1CCA40ull
#define ENGINE_GAME_RENDER_CONTRACT_TYPE_HASH 0xCBAE915483E23FCEull
#define ENGINE_GAME_RENDER_ENTRY_SYMBOL "engine_game_render_entry"

/* RGBA8 pixels, rows one after another, owned by the game library until its next call. */
typedef struct FrameRgba {
    const uint8_t* data;
    uint64_t byte_len;
    uint32_t width;
    uint32_t height;
} FrameRgba;

typedef struct PickResult {
    uint32_t hit;
    uint32_t has_entity;
    uint64_t entity; /* index << 32 | generation */
    uint32_t tile_x;
    uint32_t tile_y;
    float ground_x;
    float ground_y;
    float ground_z;
    uint32_t reserved;
} PickResult;

/* Target x, y, z, yaw, pitch, distance, vertical field of view, near, far. */
typedef struct PlayCamera {
    uint32_t present;
    float values[9];
} PlayCamera;

typedef struct GameRenderRegistration {
    uint32_t abi_version;
    uint32_t reserved;
    uint64_t build_compat_hash;
    uint64_t contract_type_hash;
    FrameRgba (*render)(const RawSlice* request);
    int32_t (*play_start)(const RawSlice* request);
    FrameRgba (*play_step)(uint32_t ticks);
    void (*play_stop)(void);
    FrameRgba (*play_frame)(const RawSlice* request);
    PickResult (*play_pick)(uint32_t x, uint32_t y);
    RawSlice (*play_entities)(void);
    PlayCamera (*play_camera)(void);
} GameRenderRegistration;

typedef const GameRenderRegistration* (*EngineGameRenderEntry)(void);

#ifdef __cplusplus
}
#endif

ENGINE_PLUGIN_API_SIZE(FrameRgba, 24);
ENGINE_PLUGIN_API_AT(FrameRgba, byte_len, 8);
ENGINE_PLUGIN_API_AT(FrameRgba, width, 16);
ENGINE_PLUGIN_API_AT(FrameRgba, height, 20);
ENGINE_PLUGIN_API_SIZE(PickResult, 40);
ENGINE_PLUGIN_API_AT(PickResult, has_entity, 4);
ENGINE_PLUGIN_API_AT(PickResult, entity, 8);
ENGINE_PLUGIN_API_AT(PickResult, tile_x, 16);
ENGINE_PLUGIN_API_AT(PickResult, tile_y, 20);
ENGINE_PLUGIN_API_AT(PickResult, ground_x, 24);
ENGINE_PLUGIN_API_AT(PickResult, ground_z, 32);
ENGINE_PLUGIN_API_SIZE(PlayCamera, 40);
ENGINE_PLUGIN_API_AT(PlayCamera, values, 4);
ENGINE_PLUGIN_API_SIZE(GameRenderRegistration, 88);
ENGINE_PLUGIN_API_ASSERT(ENGINE_PLUGIN_API_ALIGNOF(GameRenderRegistration) == 8,
                         "GameRenderRegistration alignment");
ENGINE_PLUGIN_API_AT(GameRenderRegistration, build_compat_hash, 8);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, contract_type_hash, 16);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, render, 24);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_start, 32);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_step, 40);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_stop, 48);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_frame, 56);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_pick, 64);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_entities, 72);
ENGINE_PLUGIN_API_AT(GameRenderRegistration, play_camera, 80);

#endif
