/* The C boundary between a program and its plug-in libraries: the exported entry, the
 * registration record and its entry tables, the host callback table and the build
 * compatibility hash. Host and plug-ins compile this one header, so both sides agree on every
 * byte; the layout checks at the end stop a build whose compiler lays a record out otherwise.
 * Everything is plain C: no exception, allocation or ownership crosses. */
#ifndef ENGINE_PLUGIN_API_PLUGIN_API_H
#define ENGINE_PLUGIN_API_PLUGIN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copied into `abi_version` by the C++ `Registration` constructor, so it is compiled into each
   plug-in built with that class. */
#define ENGINE_PLUGIN_ABI_VERSION 1u
/* build_compat_hash_for("x86_64-unknown-linux-gnu"): this build's target triple. */
#define ENGINE_BUILD_TARGET_TRIPLE "x86_64-unknown-linux-gnu"
/* Has to change together with the triple above: it is `build_compat_hash_for` applied to that
   text, and BuildCompatHash.MatchesTheKnownValues recomputes it and fails when the two drift
   apart. */
#define ENGINE_BUILD_COMPAT_HASH 0x7ECED675C412FFF0ull
/* Also the hash of the empty text, since with no bytes to fold in the start value comes back
   unchanged. */
#define ENGINE_BUILD_COMPAT_HASH_START 0x0E68971995744CA4ull
/* Must spell the name of the function that ENGINE_PLUGIN_ENTRY defines. That function is extern
   "C", so its symbol is this plain text and not a mangled name. */
#define ENGINE_PLUGIN_ENTRY_SYMBOL "engine_plugin_entry"
#define ENGINE_PLUGIN_LIBRARY_PREFIX "engine_plugin_"
#define ENGINE_PLUGIN_LIBRARY_SUFFIX ".so"

/* Lifecycle tags; any other value is accepted and never called. */
#define ENGINE_PLUGIN_ON_LOAD 0u
/* Tags are not table positions: match start has tag 2 but is the second entry, index 1, of the C++
   lifecycle table. Pick a hook by its tag. */
#define ENGINE_PLUGIN_ON_MATCH_START 2u
#define ENGINE_PLUGIN_ON_MATCH_END 3u

/* Plug-in kinds. */
#define ENGINE_PLUGIN_KIND_ENGINE 0u
/* The kind settles how much of the host table may be read: 144 bytes for kind 1, only the first 72
   for kind 0. */
#define ENGINE_PLUGIN_KIND_GAME 1u

/* A view of bytes or UTF-8 text (no terminator) owned by someone else; null is the empty view. */
typedef struct RawSlice {
    /* Null takes precedence over the length: {null, 5} is an empty view, so a reader tests `data`
       before it uses `len`. */
    const uint8_t* data;
    uint64_t len;
} RawSlice;

/* Named ahead of its body because the call types below take a pointer to it, and the table's own
   slots do so too. */
typedef struct EngineAbiHost EngineAbiHost;

/* Four single bytes and a float at offset 4 make 8 bytes. The fourth byte is spelled out, so a
   positional initializer has to fill it: {1, 2, 0, 0, -0.5f} is axis 2 at -0.5. */
typedef struct GamepadInputEvent {
    uint8_t kind; /* 0 button, 1 axis */
    uint8_t index;
    uint8_t pressed;
    uint8_t padding;
    float value;
} GamepadInputEvent;

/* The events stay the provider's property. The C++ wrapper keeps them in a thread-local vector
   that its next call on the same thread replaces, so they must be copied before that. */
typedef struct GamepadInputSlice {
    const GamepadInputEvent* data;
    uint64_t len;
} GamepadInputSlice;

/* `argv` may be null, which the C++ wrapper takes as no arguments whatever `argc` says. It answers
   -1 when the subcommand throws, so a subcommand that returns -1 itself looks the same. */
typedef int32_t (*EngineCliCall)(uint64_t argc, const RawSlice* argv, const EngineAbiHost* host);
/* Shared by lifecycle hooks and game-frame hooks. The type does not show which form of the host
   table the callee expects; the entry table it stands in does. */
typedef int32_t (*EngineHookCall)(const EngineAbiHost* host);
typedef RawSlice (*EngineReportCall)(const EngineAbiHost* host);
typedef GamepadInputSlice (*EngineInputCall)(const EngineAbiHost* host);
/* Engine and game services have the same call type, so the compiler cannot catch one placed behind
   the wrong entry. The C++ helpers `engine_service` and `game_service` choose the handle type
   instead. */
typedef RawSlice (*EngineServiceCall)(const EngineAbiHost* host, RawSlice args);

typedef struct CliSubcommandEntry {
    RawSlice name;
    RawSlice about;
    EngineCliCall call;
} CliSubcommandEntry;

/* The seven padding bytes put `call` at offset 8 on any compiler with 8-byte pointers, and an
   initializer has to skip them with {}. */
typedef struct LifecycleHookEntry {
    uint8_t tag;
    uint8_t padding[7];
    EngineHookCall call;
} LifecycleHookEntry;

typedef struct DiagnosticEntry {
    RawSlice id;
    EngineReportCall call;
} DiagnosticEntry;

typedef struct InputProviderEntry {
    RawSlice id;
    EngineInputCall call;
} InputProviderEntry;

/* Although `call` is the plain hook type, the C++ wrapper makes a GameHostHandle from its
   argument, so it has to be given the 144-byte form of the table. */
typedef struct GameFrameHookEntry {
    RawSlice id;
    EngineHookCall call;
} GameFrameHookEntry;

typedef struct GameServiceEntry {
    RawSlice id;
    EngineServiceCall call;
} GameServiceEntry;

typedef struct EngineServiceEntry {
    RawSlice id;
    EngineServiceCall call;
} EngineServiceEntry;

/* Holds only numbers and borrowed views. The tables and texts it points to are read after the
   entry has returned, so they must live as long as the library stays loaded. Field order is part
   of the interface: inserting or regrouping a field moves the ones after it and trips the checks
   below. */
typedef struct EnginePluginRegistration {
    uint32_t abi_version;
    /* Fills bytes 4 to 7, so that the 8-byte hash starts at offset 8 without hidden padding. */
    uint32_t padding0;
    uint64_t build_compat_hash;
    RawSlice id;
    RawSlice version;
    uint8_t kind;
    uint8_t padding1[7];
    /* Each table is a pointer followed by its count of entries, not bytes. A table left out is
       null with count 0. */
    const CliSubcommandEntry* cli;
    uint64_t cli_len;
    const LifecycleHookEntry* lifecycle;
    uint64_t lifecycle_len;
    const DiagnosticEntry* diagnostics;
    uint64_t diagnostics_len;
    const InputProviderEntry* inputs;
    uint64_t inputs_len;
    const GameFrameHookEntry* game_frames;
    uint64_t game_frames_len;
    const GameServiceEntry* game_services;
    uint64_t game_services_len;
    /* Stands between the two service tables, at offset 152; moving it next to `config_schema`
       would shift `engine_services`. */
    RawSlice services_manifest;
    const EngineServiceEntry* engine_services;
    uint64_t engine_services_len;
    RawSlice config_schema;
} EnginePluginRegistration;

/* The host callback table. An engine host hands out only the first nine slots (72 bytes): a
 * plug-in of kind 0 must not read past `tooling`. */
struct EngineAbiHost {
    uint32_t abi_version;
    uint32_t padding0;
    uint64_t build_compat_hash;
    /* Belongs to the host's slots, which can find their own state through it. A plug-in passes the
       table along and leaves this alone. */
    void* context;
    /* Each slot takes the table itself as its first argument, because a plain function pointer
       carries no state of its own. */
    void (*log)(const EngineAbiHost* host, uint32_t level, const uint8_t* text, uint64_t len);
    RawSlice (*profile)(const EngineAbiHost* host, uint32_t width, uint32_t height, uint8_t timestamps);
    RawSlice (*engine_version)(const EngineAbiHost* host);
    RawSlice (*exe_dir)(const EngineAbiHost* host);
    void* tooling_context;
    /* Last slot of the engine form: it starts at 64 and ends at 72, where `game_name` begins. */
    RawSlice (*tooling)(const EngineAbiHost* host, RawSlice op, RawSlice args);
    /* Game form only. */
    RawSlice (*game_name)(const EngineAbiHost* host);
    RawSlice (*game_version)(const EngineAbiHost* host);
    RawSlice (*package_dir)(const EngineAbiHost* host);
    RawSlice (*settings_path)(const EngineAbiHost* host);
    void* world_access;
    RawSlice (*snapshot_world)(const EngineAbiHost* host);
    /* A byte used as a truth value: the C++ handle takes any nonzero answer as success, not just
       1. */
    uint8_t (*restore_world)(const EngineAbiHost* host, RawSlice bytes);
    void* command_sink;
    uint8_t (*enqueue_command)(const EngineAbiHost* host, RawSlice bytes);
};

/* 16 bytes of version, padding and hash plus seven pointers give 16 + 7 * 8 = 72. The game form
   adds nine more pointers: 72 + 9 * 8 = 144. */
#define ENGINE_ABI_HOST_ENGINE_SIZE 72u
#define ENGINE_ABI_HOST_GAME_SIZE 144u

/* The one export of a plug-in library; it may ignore the host and may return null. */
typedef const EnginePluginRegistration* (*EnginePluginEntry)(const EngineAbiHost* host);

/* FNV-1a over the bytes, from ENGINE_BUILD_COMPAT_HASH_START. */
uint64_t build_compat_hash_for(const uint8_t* bytes, size_t len);

#ifdef __cplusplus
}
/* C gets the keyword spellings in the other branch, which need neither <assert.h> nor
   <stdalign.h>. */
#define ENGINE_PLUGIN_API_ASSERT(cond, what) static_assert(cond, what)
#define ENGINE_PLUGIN_API_ALIGNOF(type) alignof(type)
#else
#define ENGINE_PLUGIN_API_ASSERT(cond, what) _Static_assert(cond, what)
#define ENGINE_PLUGIN_API_ALIGNOF(type) _Alignof(type)
#endif

/* `type` and `field` are turned into text as written, so a failure reads "RawSlice.len moved".
   `offset` is expanded first, which lets a check pass a macro such as ENGINE_ABI_HOST_ENGINE_SIZE. */
#define ENGINE_PLUGIN_API_AT(type, field, offset) \
    ENGINE_PLUGIN_API_ASSERT(offsetof(type, field) == (offset), #type "." #field " moved")
#define ENGINE_PLUGIN_API_SIZE(type, size) \
    ENGINE_PLUGIN_API_ASSERT(sizeof(type) == (size), #type " changed size")

ENGINE_PLUGIN_API_SIZE(RawSlice, 16);
ENGINE_PLUGIN_API_ASSERT(ENGINE_PLUGIN_API_ALIGNOF(RawSlice) == 8, "RawSlice alignment");
ENGINE_PLUGIN_API_AT(RawSlice, data, 0);
ENGINE_PLUGIN_API_AT(RawSlice, len, 8);

/* The last field, `config_schema`, starts at 184 and takes 16 bytes, which gives 200. A field
   added at the end therefore fails here even though no offset moves. */
ENGINE_PLUGIN_API_SIZE(EnginePluginRegistration, 200);
ENGINE_PLUGIN_API_ASSERT(ENGINE_PLUGIN_API_ALIGNOF(EnginePluginRegistration) == 8,
                         "EnginePluginRegistration alignment");
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, abi_version, 0);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, build_compat_hash, 8);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, id, 16);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, version, 32);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, kind, 48);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, cli, 56);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, cli_len, 64);
/* From here each table takes 16 bytes, pointer and count, so the pointers alone show that no count
   changed its width. */
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, lifecycle, 72);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, diagnostics, 88);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, inputs, 104);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, game_frames, 120);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, game_services, 136);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, services_manifest, 152);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, engine_services, 168);
ENGINE_PLUGIN_API_AT(EnginePluginRegistration, config_schema, 184);

ENGINE_PLUGIN_API_SIZE(CliSubcommandEntry, 40);
ENGINE_PLUGIN_API_AT(CliSubcommandEntry, name, 0);
ENGINE_PLUGIN_API_AT(CliSubcommandEntry, about, 16);
ENGINE_PLUGIN_API_AT(CliSubcommandEntry, call, 32);
ENGINE_PLUGIN_API_SIZE(LifecycleHookEntry, 16);
ENGINE_PLUGIN_API_AT(LifecycleHookEntry, tag, 0);
ENGINE_PLUGIN_API_AT(LifecycleHookEntry, call, 8);
ENGINE_PLUGIN_API_SIZE(DiagnosticEntry, 24);
ENGINE_PLUGIN_API_AT(DiagnosticEntry, call, 16);
ENGINE_PLUGIN_API_SIZE(InputProviderEntry, 24);
ENGINE_PLUGIN_API_AT(InputProviderEntry, call, 16);
ENGINE_PLUGIN_API_SIZE(GameFrameHookEntry, 24);
ENGINE_PLUGIN_API_AT(GameFrameHookEntry, call, 16);
ENGINE_PLUGIN_API_SIZE(GameServiceEntry, 24);
ENGINE_PLUGIN_API_AT(GameServiceEntry, call, 16);
ENGINE_PLUGIN_API_SIZE(EngineServiceEntry, 24);
ENGINE_PLUGIN_API_AT(EngineServiceEntry, call, 16);

/* Events are handed over as an array, so the size is also the step from one event to the next. */
ENGINE_PLUGIN_API_SIZE(GamepadInputEvent, 8);
ENGINE_PLUGIN_API_ASSERT(ENGINE_PLUGIN_API_ALIGNOF(GamepadInputEvent) == 4, "GamepadInputEvent alignment");
ENGINE_PLUGIN_API_AT(GamepadInputEvent, kind, 0);
ENGINE_PLUGIN_API_AT(GamepadInputEvent, index, 1);
ENGINE_PLUGIN_API_AT(GamepadInputEvent, pressed, 2);
ENGINE_PLUGIN_API_AT(GamepadInputEvent, value, 4);
ENGINE_PLUGIN_API_SIZE(GamepadInputSlice, 16);
ENGINE_PLUGIN_API_AT(GamepadInputSlice, len, 8);

ENGINE_PLUGIN_API_SIZE(EngineAbiHost, ENGINE_ABI_HOST_GAME_SIZE);
ENGINE_PLUGIN_API_ASSERT(ENGINE_PLUGIN_API_ALIGNOF(EngineAbiHost) == 8, "EngineAbiHost alignment");
ENGINE_PLUGIN_API_AT(EngineAbiHost, abi_version, 0);
ENGINE_PLUGIN_API_AT(EngineAbiHost, build_compat_hash, 8);
ENGINE_PLUGIN_API_AT(EngineAbiHost, context, 16);
ENGINE_PLUGIN_API_AT(EngineAbiHost, log, 24);
ENGINE_PLUGIN_API_AT(EngineAbiHost, profile, 32);
ENGINE_PLUGIN_API_AT(EngineAbiHost, engine_version, 40);
ENGINE_PLUGIN_API_AT(EngineAbiHost, exe_dir, 48);
ENGINE_PLUGIN_API_AT(EngineAbiHost, tooling_context, 56);
ENGINE_PLUGIN_API_AT(EngineAbiHost, tooling, 64);
/* Ties the end of the engine form to the first game slot: a slot inserted before `game_name` stops
   the build until the engine size is changed as well. */
ENGINE_PLUGIN_API_AT(EngineAbiHost, game_name, ENGINE_ABI_HOST_ENGINE_SIZE);
ENGINE_PLUGIN_API_AT(EngineAbiHost, game_version, 80);
ENGINE_PLUGIN_API_AT(EngineAbiHost, package_dir, 88);
ENGINE_PLUGIN_API_AT(EngineAbiHost, settings_path, 96);
ENGINE_PLUGIN_API_AT(EngineAbiHost, world_access, 104);
ENGINE_PLUGIN_API_AT(EngineAbiHost, snapshot_world, 112);
ENGINE_PLUGIN_API_AT(EngineAbiHost, restore_world, 120);
ENGINE_PLUGIN_API_AT(EngineAbiHost, command_sink, 128);
ENGINE_PLUGIN_API_AT(EngineAbiHost, enqueue_command, 136);

#endif
