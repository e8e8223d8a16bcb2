/* A plug-in in plain C with one entry in every table of the registration, game tables included
 * whatever its kind. Built once per variant with TP_ID and TP_KIND, and optionally TP_SUBCOMMAND
 * (default TP_ID), TP_FRAME_ID (default TP_ID ".frame"), TP_FLUSH (every entry called at run
 * time turns on flush-to-zero and denormals-are-zero), TP_FLUSH_IN_ENTRY or TP_FLUSH_ON_LOAD
 * (the entry point or the on_load hook does). Each entry says its name through the host's log;
 * the services answer a null reply of length 5. */
#include <string.h>
#include <xmmintrin.h>

#include "engine/plugin_api/plugin_api.h"

#ifndef TP_SUBCOMMAND
#define TP_SUBCOMMAND TP_ID
#endif
#ifndef TP_FRAME_ID
#define TP_FRAME_ID TP_ID ".frame"
#endif

#define TP_TEXT(s) \
    { (const uint8_t*)(s), sizeof(s) - 1 }

/* MXCSR bit 15 is flush-to-zero, bit 6 denormals-are-zero. */
#if defined(__GNUC__)
__attribute__((unused))
#endif
static void
flush(void) {
    _mm_setcsr(_mm_getcsr() | 0x8040u);
}

static void enter(const EngineAbiHost* host, const char* what) {
    host->log(host, 0, (const uint8_t*)what, strlen(what));
#ifdef TP_FLUSH
    flush();
#endif
}

static int32_t subcommand(uint64_t argc, const RawSlice* argv, const EngineAbiHost* host) {
    (void)argc;
    (void)argv;
    enter(host, "subcommand " TP_ID);
    return 0;
}
static int32_t on_load(const EngineAbiHost* host) {
    host->log(host, 0, (const uint8_t*)"on_load " TP_ID, sizeof("on_load " TP_ID) - 1);
#ifdef TP_FLUSH_ON_LOAD
    flush();
#endif
    return 0;
}
static int32_t match_start(const EngineAbiHost* host) {
    enter(host, "match_start " TP_ID);
    return 0;
}
static int32_t match_end(const EngineAbiHost* host) {
    enter(host, "match_end " TP_ID);
    return 6;
}
static RawSlice diagnostic(const EngineAbiHost* host) {
    RawSlice s = TP_TEXT("fine");
    enter(host, "diagnostic " TP_ID);
    return s;
}
static GamepadInputEvent events[1] = {{0, 1, 1, 0, 0.0f}};
static GamepadInputSlice poll(const EngineAbiHost* host) {
    GamepadInputSlice s = {events, 1};
    enter(host, "poll " TP_ID);
    return s;
}
static int32_t frame(const EngineAbiHost* host) {
    enter(host, "frame " TP_ID);
    return 8;
}
static RawSlice game_service(const EngineAbiHost* host, RawSlice args) {
    RawSlice s = {NULL, 5};
    (void)args;
    enter(host, "game service " TP_ID);
    return s;
}
static RawSlice engine_service(const EngineAbiHost* host, RawSlice args) {
    RawSlice s = {NULL, 5};
    (void)args;
    enter(host, "engine service " TP_ID);
    return s;
}

static const CliSubcommandEntry cli[] = {{TP_TEXT(TP_SUBCOMMAND), TP_TEXT("Every entry"), subcommand}};
static const LifecycleHookEntry lifecycle[] = {{0, {0}, on_load}, {2, {0}, match_start}, {3, {0}, match_end}};
static const DiagnosticEntry diagnostics[] = {{TP_TEXT(TP_ID ".diag"), diagnostic}};
static const InputProviderEntry inputs[] = {{TP_TEXT(TP_ID ".pad"), poll}};
static const GameFrameHookEntry game_frames[] = {{TP_TEXT(TP_FRAME_ID), frame}};
static const GameServiceEntry game_services[] = {{TP_TEXT(TP_ID ".game"), game_service}};
static const EngineServiceEntry engine_services[] = {{TP_TEXT(TP_ID ".engine"), engine_service}};

const EnginePluginRegistration* engine_plugin_entry(const EngineAbiHost* host) {
    static EnginePluginRegistration reg;
    (void)host;
#ifdef TP_FLUSH_IN_ENTRY
    flush();
#endif
    memset(&reg, 0, sizeof reg);
    reg.abi_version = ENGINE_PLUGIN_ABI_VERSION;
    reg.build_compat_hash = ENGINE_BUILD_COMPAT_HASH;
    reg.id.data = (const uint8_t*)TP_ID;
    reg.id.len = sizeof TP_ID - 1;
    reg.version.data = (const uint8_t*)"0.1.0";
    reg.version.len = 5;
    reg.kind = TP_KIND;
    reg.cli = cli;
    reg.cli_len = 1;
    reg.lifecycle = lifecycle;
    reg.lifecycle_len = 3;
    reg.diagnostics = diagnostics;
    reg.diagnostics_len = 1;
    reg.inputs = inputs;
    reg.inputs_len = 1;
    reg.game_frames = game_frames;
    reg.game_frames_len = 1;
    reg.game_services = game_services;
    reg.game_services_len = 1;
    reg.engine_services = engine_services;
    reg.engine_services_len = 1;
    return &reg;
}
