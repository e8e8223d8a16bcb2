/* A plug-in in plain C that fills its records by hand, for the registrations a plug-in built
 * with the C++ glue never makes: lifecycle tags the host must not call, and the faulty variants.
 * Built once per variant with TP_ID, TP_KIND (0), TP_HASH, TP_ABI, TP_LOAD_RESULT,
 * TP_SUBCOMMAND (the word of its subcommand), and optionally TP_NULL_REGISTRATION,
 * TP_BAD_UTF8_ID, TP_NO_ENTRY, TP_ROUND_UP_IN_ENTRY or TP_ROUND_UP_ON_LOAD. It reports through the host's
 * log. */
#include <fenv.h>
#include <stdio.h>
#include <string.h>

#include "engine/plugin_api/plugin_api.h"

#ifndef TP_SERVICE_ID
/* Can be set separately so that a variant may register its service under another id; the services
   manifest below keeps TP_ID ".echo" either way. */
#define TP_SERVICE_ID TP_ID ".echo"
#endif
#ifdef TP_NO_ENTRY
/* Renames the function defined below, so the library still builds but has no symbol called
   engine_plugin_entry. */
#define engine_plugin_entry some_other_entry
#endif

/* An initialiser for a slice. sizeof counts the closing NUL, hence the minus one: TP_TEXT("abc")
   has length 3. It needs a literal or an array, as a pointer would give the pointer's size. */
#define TP_TEXT(s) \
    { (const uint8_t*)(s), sizeof(s) - 1 }

static void say(const EngineAbiHost* host, const char* text) {
    host->log(host, 0, (const uint8_t*)text, strlen(text));
}

static void say_slice(const EngineAbiHost* host, const char* prefix, RawSlice s) {
    char line[512];
    /* Slices carry no closing NUL, so the precision bounds how much is read; null data is replaced
       by an empty string. */
    int n = snprintf(line, sizeof line, "%s%.*s", prefix, (int)s.len, s.data ? (const char*)s.data : "");
    host->log(host, 0, (const uint8_t*)line, (uint64_t)n);
}

/* "<word> args...": logs the arguments and the host's texts; exits 4 when an argument is "fail". */
static int32_t subcommand(uint64_t argc, const RawSlice* argv, const EngineAbiHost* host) {
    int32_t code = 0;
    char line[64];
    snprintf(line, sizeof line, TP_ID " argc %llu", (unsigned long long)argc);
    say(host, line);
    for (uint64_t i = 0; i < argc; ++i) {
        say_slice(host, TP_ID " arg ", argv[i]);
        /* The length is compared first, so "failed" does not match and memcmp stays within the
           argument. A later argument does not reset the code. */
        if (argv[i].len == 4 && memcmp(argv[i].data, "fail", 4) == 0) code = 4;
    }
    say_slice(host, TP_ID " engine_version ", host->engine_version(host));
    say_slice(host, TP_ID " exe_dir ", host->exe_dir(host));
    return code;
}

static int32_t on_load(const EngineAbiHost* host) {
    say(host, "on_load " TP_ID);
#ifdef TP_ROUND_UP_ON_LOAD
    /* The rounding mode belongs to the calling thread and is not put back here, so the host gets
       control back with upward rounding still set. */
    fesetround(FE_UPWARD);
#endif
    return TP_LOAD_RESULT;
}
/* Registered under the tags 1 and 7, which the host must not call; if it does, the log line gives
   it away. */
static int32_t never(const EngineAbiHost* host) {
    say(host, "never " TP_ID);
    return 0;
}
static int32_t match_start(const EngineAbiHost* host) {
    say(host, "match_start " TP_ID);
    return 0;
}
static int32_t match_end(const EngineAbiHost* host) {
    say(host, "match_end " TP_ID);
    /* Not zero, unlike match_start, so the host also meets a hook that returns something else. */
    return 5;
}

static RawSlice diagnostic(const EngineAbiHost* host) {
    (void)host;
    RawSlice s = TP_TEXT("all well in " TP_ID);
    return s;
}

/* Static, because poll hands out a pointer that is read after it has returned. */
static GamepadInputEvent events[2] = {{0, 3, 1, 0, 0.0f}, {1, 2, 0, 0, -0.5f}};
static GamepadInputSlice poll(const EngineAbiHost* host) {
    (void)host;
    GamepadInputSlice s = {events, 2};
    return s;
}

/* One buffer for all calls: an answer holds only until the next echo overwrites it. */
static uint8_t reply[256];
static RawSlice echo(const EngineAbiHost* host, RawSlice args) {
    (void)host;
    /* Answers are cut to the buffer, so 300 bytes of arguments come back as the first 256. */
    uint64_t n = args.len < sizeof reply ? args.len : sizeof reply;
    /* With no arguments data may be null, which memcpy must not be given even for zero bytes. */
    if (n > 0) memcpy(reply, args.data, n);
    RawSlice s = {reply, n};
    return s;
}

static const CliSubcommandEntry cli[] = {
    {TP_TEXT(TP_SUBCOMMAND), TP_TEXT("Say hello from " TP_ID), subcommand}};
/* Tags 0, 2 and 3 carry the real hooks, mixed with the two that must stay silent. The length in
   the registration is written by hand and has to follow this table. */
static const LifecycleHookEntry lifecycle[] = {
    {0, {0}, on_load}, {1, {0}, never}, {2, {0}, match_start}, {3, {0}, match_end}, {7, {0}, never}};
static const DiagnosticEntry diagnostics[] = {{TP_TEXT(TP_ID ".diag"), diagnostic}};
static const InputProviderEntry inputs[] = {{TP_TEXT(TP_ID ".pad"), poll}};
static const EngineServiceEntry engine_services[] = {{TP_TEXT(TP_SERVICE_ID), echo}};

/* The second service has an id and nothing else, and the engine service table has no entry for it
   under the default id. */
static const char services_manifest[] =
    "(services: [(id: \"" TP_ID
    ".echo\", label: \"Echo\", category: \"test\", description: \"Answers its "
    "arguments\", args: [(name: \"text\", typ: \"zahl\", label: \"Text\")]), (id: \"" TP_ID ".bare\")])";
static const char config_schema[] =
    "(fields: [(name: \"loud\", typ: \"bool\", default: \"true\", label: \"Loud\", description: \"Speak "
    "up\")])";

#ifdef TP_BAD_UTF8_ID
/* The byte 0xff never occurs in UTF-8. It stands in a literal of its own because a hex escape
   would otherwise swallow following letters such as "ab". */
static const char id_text[] = "\xff" TP_ID;
#else
static const char id_text[] = TP_ID;
#endif

/* The record is static so that the returned pointer outlives the call, and it is filled anew each
   time. */
const EnginePluginRegistration* engine_plugin_entry(const EngineAbiHost* host) {
    static EnginePluginRegistration reg;
    (void)host;
#ifdef TP_NULL_REGISTRATION
    /* Leaves before the record is touched, so this variant reports nothing but the null pointer. */
    return NULL;
#endif
#ifdef TP_ROUND_UP_IN_ENTRY
    fesetround(FE_UPWARD);
#endif
    /* Whatever is not set below stays null with length 0, which is how the game frame and game
       service tables are left empty. */
    memset(&reg, 0, sizeof reg);
    /* The ABI number, hash and kind come from the build, so a variant can report values that do
       not match the host's. */
    reg.abi_version = TP_ABI;
    reg.build_compat_hash = TP_HASH;
    reg.id.data = (const uint8_t*)id_text;
    reg.id.len = sizeof id_text - 1;
    reg.version.data = (const uint8_t*)"0.1.0";
    reg.version.len = 5;
    reg.kind = TP_KIND;
    reg.cli = cli;
    reg.cli_len = 1;
    reg.lifecycle = lifecycle;
    reg.lifecycle_len = 5;
    reg.diagnostics = diagnostics;
    reg.diagnostics_len = 1;
    reg.inputs = inputs;
    reg.inputs_len = 1;
    reg.engine_services = engine_services;
    reg.engine_services_len = 1;
    reg.services_manifest.data = (const uint8_t*)services_manifest;
    reg.services_manifest.len = sizeof services_manifest - 1;
    reg.config_schema.data = (const uint8_t*)config_schema;
    reg.config_schema.len = sizeof config_schema - 1;
    return &reg;
}
