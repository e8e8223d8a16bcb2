// Discovery and the runtime, over real plug-in libraries built beside this test
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <functional>

#include "build_paths.hpp"
#include "engine/core/float_mode.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/plugin_host/window_plugins.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_plugin_host {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::MessageContains;
using testing::HasSubstr;

// The list spells the hash in decimal, while the host's messages show it in hexadecimal.
const std::string HASH = std::to_string(ENGINE_BUILD_COMPAT_HASH);

// One list entry as text. entry("alpha") gives (id: "alpha", kind: 0, version: "0.1.0",
// build_compat_hash: ...) with this build's hash, so a test spells out just the field it wants
// wrong. The id is pasted in without escaping, which lets a test write escapes for the list parser
// to decode.
std::string entry(std::string_view id, int kind = 0, std::string_view version = "0.1.0",
                  const std::string& hash = HASH) {
    return "(id: \"" + std::string(id) + "\", kind: " + std::to_string(kind) + ", version: \"" +
           std::string(version) + "\", build_compat_hash: " + hash + ")";
}

// A package folder with a plugins/ folder.
struct Package {
    // Inside the build folder: /tmp may be mounted noexec, and dlopen needs to map the code.
    engine_test_support::TempDir dir{"plugins", ENGINE_BINARY_DIR};

    // The variant picks the folder of the built library and the id picks its file name. Several
    // variants can therefore carry the same file name, such as a faulty build that still goes by
    // engine_plugin_alpha.so.
    fs::path library(std::string_view variant, std::string_view id) const {
        return fs::path(TEST_PLUGIN_DIR) / variant / ("engine_plugin_" + std::string(id) + ".so");
    }
    // Copies the library under its own file name, which is the name discovery derives from the id.
    void install(std::string_view variant, std::string_view id) const {
        fs::create_directories(dir / "plugins");
        fs::copy_file(library(variant, id), dir / "plugins" / library(variant, id).filename(),
                      fs::copy_options::overwrite_existing);
    }
    // Writes plugins.ron from ready-made entries; two of them give "(plugins: [A, B])". Calling it
    // again replaces the list, which several tests use to go through cases in one folder.
    void list(const std::vector<std::string>& entries) const {
        std::string text = "(plugins: [";
        for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
        dir.write("plugins/plugins.ron", text + "])\n");
    }
    // Runs discovery on this package with loading on. The name "Kalmor" given to a game host comes
    // back as a plug-in's reply in GamePluginsNeedAGameHost.
    engine_core::Result<PluginHost> discover(bool game = false) const {
        if (game)
            return PluginHost::discover_in_with_game(dir.path(), true, GameHostInfo{"Kalmor", "/s.ron"});
        return PluginHost::discover_in(dir.path(), true);
    }
};

// Deriving from Package lets a test call install, list and discover directly. The framework builds
// a new fixture for each test, so each starts with a fresh folder.
class Discovery : public testing::Test, public Package {};

// Covers the two early returns that give an empty host: no plugins folder, and loading turned off.
TEST_F(Discovery, NoFolderOrLoadingOffGivesAnEmptyEngineHost) {
    testing::internal::CaptureStderr();
    auto host = discover(true);
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    // A game was passed in, but with no plugins folder the empty host is returned before the game
    // is attached.
    EXPECT_FALSE(host->has_game());
    EXPECT_TRUE(host->plugins().empty());
    // Loading off looks at nothing, not even a broken list.
    dir.write("plugins/plugins.ron", "broken");
    install("alpha", "alpha");
    auto off = PluginHost::discover_in(dir.path(), false);
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(off->library_count(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The folder is there while start.skm and plugins.ron are not. That counts as a broken package,
// unlike a missing folder, which just means no plug-ins.
TEST_F(Discovery, FolderWithoutListFails) {
    fs::create_directories(dir / "plugins");
    EXPECT_THAT(discover(), AllOf(FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH),
                                  HasHint("a package that ships plugins must ship plugins.ron beside them")));
}

// Files and list are both put down with zeta first, so seeing alpha first shows that the order
// comes from the ids.
TEST_F(Discovery, LoadsInIdOrderThenRunsTheLoadHooks) {
    install("zeta", "zeta");
    install("alpha", "alpha");
    // Two near misses: one has the suffix in the wrong case, the other something in front of the
    // prefix. Were either taken for a plug-in library, the folder check would refuse it as
    // unlisted and the test would fail.
    dir.write("plugins/engine_plugin_other.SO", "");
    dir.write("plugins/libengine_plugin_x.so", "");
    list({entry("zeta"), entry("alpha")});
    testing::internal::CaptureStderr();
    auto host = discover();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    ASSERT_EQ(host->plugins().size(), 2u);
    EXPECT_EQ(host->plugins()[0].id, "alpha");
    EXPECT_EQ(host->plugins()[1].lifecycle_hook_count, 3u);
    // zeta's hook answers 7, which is only a warning.
    EXPECT_EQ(err,
              "[plugin:info] on_load alpha\n[plugin:info] on_load zeta\n"
              "[plugin:warn] on_load of 'zeta' returned 7\n");
    // Both name lists follow load order, as does the service manifest, whose first row belongs to
    // alpha.
    EXPECT_EQ(host->cli_subcommand_names(), (std::vector<std::string_view>{"alpha-say", "zeta-say"}));
    EXPECT_EQ(host->engine_service_names(), (std::vector<std::string_view>{"alpha.echo", "zeta.echo"}));
    ASSERT_EQ(host->service_manifest().size(), 4u);
    EXPECT_EQ(host->service_manifest()[0].plugin, "alpha");
    EXPECT_EQ(host->service_manifest()[0].args.at(0).typ, "zahl");
    EXPECT_EQ(host->config_schema().at(1).plugin, "zeta");
}

// The printable form names every plug-in with all its counts, then the host's own counts.
TEST_F(Discovery, TheDebugFormListsThePluginsAndTheHostsCounts) {
    // With loading off the result holds an empty host, so it can be used at once without a check.
    EXPECT_EQ(
        PluginHost::discover_in(dir.path(), false)->debug_string(),
        "PluginHost { plugins: [], library_count: 0, has_game: false, cli_subcommands: 0, diagnostics: 0 }");
    install("alpha", "alpha");
    list({entry("alpha")});
    testing::internal::CaptureStderr();
    auto host = discover(true);
    // Ends the capture and drops what the load hook printed, which is not the subject here.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    // The expected text takes the plug-in's counts from the record itself. The test thus pins the
    // wording and order of the fields, and an entry added to the sample plug-in does not break
    // those parts.
    const LoadedPlugin& p = host->plugins().at(0);
    const auto n = [](std::size_t v) { return std::to_string(v); };
    EXPECT_EQ(
        host->debug_string(),
        "PluginHost { plugins: [LoadedPlugin { id: \"alpha\", version: \"0.1.0\", kind: 0, cli_subcommand_count: " +
            n(p.cli_subcommand_count) + ", lifecycle_hook_count: " + n(p.lifecycle_hook_count) +
            ", diagnostic_count: " + n(p.diagnostic_count) + ", input_provider_count: " +
            n(p.input_provider_count) + ", game_frame_hook_count: " + n(p.game_frame_hook_count) +
            ", game_service_count: " + n(p.game_service_count) + ", engine_service_count: " +
            n(p.engine_service_count) + " }], library_count: 1, has_game: true, cli_subcommands: " +
            n(host->cli_subcommand_names().size()) + ", diagnostics: 1 }");
}

// One plug-in is driven through all the ways the host can call it. The lines it prints show what
// arrived on its side, such as the argument count and the package folder.
TEST_F(Discovery, RunsSubcommandsHooksAndServicesThroughTheTable) {
    install("alpha", "alpha");
    list({entry("alpha")});
    testing::internal::CaptureStderr();
    auto host = discover();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    // The plug-in's own exit code is passed through, here 4 for the argument "fail".
    EXPECT_EQ(host->run_cli_subcommand("alpha-say", {"alpha-say", "fail"}), 4);
    EXPECT_EQ(host->run_cli_subcommand("alpha-say", {}), 0);
    // An unknown word gives no value at all, which keeps it apart from a subcommand that ran and
    // returned some number.
    EXPECT_EQ(host->run_cli_subcommand("nope", {}), std::nullopt);
    host->run_match_start();
    host->run_match_end();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[plugin:info] alpha argc 2\n[plugin:info] alpha arg alpha-say\n"
                               "[plugin:info] alpha arg fail\n[plugin:info] alpha engine_version 0.1.0\n"
                               "[plugin:info] alpha exe_dir " +
                               dir.path().string() + "\n"));
    // An empty argument list reaches the plug-in as a count of 0; the host does not add the
    // subcommand's name by itself.
    EXPECT_THAT(err, HasSubstr("[plugin:info] alpha argc 0\n"));
    EXPECT_THAT(err, HasSubstr("[plugin:info] match_start alpha\n[plugin:info] match_end alpha\n"
                               "[plugin:warn] on_match_end of 'alpha' returned 5\n"));

    // The echo service sends its arguments back, so equal text shows that the bytes pass unchanged
    // in both directions.
    const std::string args = "ping";
    auto reply =
        host->dispatch("alpha.echo", {reinterpret_cast<const std::uint8_t*>(args.data()), args.size()});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(std::string(reply->begin(), reply->end()), "ping");
    testing::internal::CaptureStderr();
    // Any non-null pointer will do as the world, since no plug-in is reached. An action nobody
    // offers is a warning and an empty answer, and the lent world must not stay set afterwards.
    EXPECT_EQ(host->dispatch_with_world_access("missing", {}, this), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin:warn] no plugin freed an action named 'missing'; the click does nothing\n");
    EXPECT_EQ(host->world_access(), nullptr);

    // Gathers the events of the input providers; a button and an axis value come back in the order
    // the plug-in gave them.
    auto events = host->poll_gamepad_input();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].pressed);
    EXPECT_EQ(events[1].value, -0.5f);
    auto reports = host->collect_diagnostics();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::pair<std::string, std::string>{"alpha.diag", "all well in alpha"}));
}

// The library sits in the "game" variant and has the id "gamer", with kind 1 in the list, the kind
// an engine host passes over.
TEST_F(Discovery, GamePluginsNeedAGameHost) {
    install("game", "gamer");
    list({entry("gamer", 1)});
    // Without a game the game plug-in is skipped, even when its library is missing.
    auto engine_host = PluginHost::discover_in(dir.path(), true);
    ASSERT_TRUE(engine_host.has_value());
    EXPECT_TRUE(engine_host->plugins().empty());

    testing::internal::CaptureStderr();
    auto host = discover(true);
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    const std::string command = "{\"Move\":1}";
    // The service answers with the game's name and queues the bytes it was given. The queue is
    // then read once in full and found empty on a second drain, so a command cannot be taken
    // twice.
    auto reply = host->dispatch("gamer.queue",
                                {reinterpret_cast<const std::uint8_t*>(command.data()), command.size()});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(std::string(reply->begin(), reply->end()), "Kalmor");
    EXPECT_EQ(host->pending_command_count(), 1u);
    auto drained = host->drain_pending_commands();
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(std::string(drained[0].begin(), drained[0].end()), command);
    EXPECT_TRUE(host->drain_pending_commands().empty());
    // Until the command line installs its world callbacks, a lent world cannot be snapshot.
    int world = 0;
    // The hook is called but finds no world to read, prints so and answers 9, which is a warning.
    // After the run the host holds no world pointer.
    host->run_game_frame_hooks(&world);
    EXPECT_EQ(host->world_access(), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[plugin:info] queued\n[plugin:info] frame without world\n"
                          "[plugin:warn] game-frame hook 'gamer.frame' returned 9\n"));

    // Removing the file does not disturb the library already mapped by the host above. A new game
    // host has to load this plug-in, so for it the missing file is an error.
    fs::remove(dir / "plugins" / "engine_plugin_gamer.so");
    EXPECT_THAT(discover(true), MessageContains("the manifest names plugin 'gamer' but "));
}

// A plug-in in plain C with lifecycle entries of every kind the host must handle.
TEST_F(Discovery, OnlyTheKnownLifecycleTagsAreCalled) {
    install("raw", "alpha");
    list({entry("alpha")});
    testing::internal::CaptureStderr();
    auto host = discover();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    // All five entries are counted, though only the three with a known tag are called, once each
    // as the output below shows.
    EXPECT_EQ(host->plugins()[0].lifecycle_hook_count, 5u);
    host->run_match_start();
    host->run_match_end();
    // Tags 1 and 7 are never called.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin:info] on_load alpha\n[plugin:info] match_start alpha\n[plugin:info] match_end alpha\n"
              "[plugin:warn] on_match_end of 'alpha' returned 5\n");
}

// A plug-in of kind 0 may still register game tables: on an engine host its game service is
// refused with the game-host line and its frame hook never runs, while its engine service and
// match hooks do; on a game host everything runs. A null reply of length 5 is an empty reply.
TEST_F(Discovery, GameEntriesNeedAGameHost) {
    // Installed once, before the loop: the second round opens the same file again, which must not
    // be rewritten while the first round's library is still mapped.
    install("plain", "plain");
    list({entry("plain")});
    for (const bool game : {false, true}) {
        SCOPED_TRACE(game ? "game host" : "engine host");
        testing::internal::CaptureStderr();
        auto host = discover(game);
        ASSERT_TRUE(host.has_value()) << host.error().to_text();
        const auto game_reply = host->dispatch("plain.game", {});
        const auto engine_reply = host->dispatch("plain.engine", {});
        int world = 0;
        // Called on both kinds of host. On the engine host it must do nothing, which the missing
        // "frame plain" line confirms.
        host->run_game_frame_hooks(&world);
        host->run_match_start();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(engine_reply.has_value());
        // The reply claims 5 bytes behind a null pointer; the host must go by the pointer and not
        // read them.
        EXPECT_TRUE(engine_reply->empty());
        if (game) {
            ASSERT_TRUE(game_reply.has_value());
            EXPECT_TRUE(game_reply->empty());
            EXPECT_EQ(
                err,
                "[plugin:info] on_load plain\n[plugin:info] game service plain\n"
                "[plugin:info] engine service plain\n[plugin:info] frame plain\n"
                "[plugin:warn] game-frame hook 'plain.frame' returned 8\n[plugin:info] match_start plain\n");
        } else {
            // A refused action gives no value, unlike the empty reply of an action that did run.
            // The reason goes to the log.
            EXPECT_EQ(game_reply, std::nullopt);
            EXPECT_EQ(err,
                      "[plugin:info] on_load plain\n"
                      "[plugin:warn] action 'plain.game' needs a game host, but this binary carries no game\n"
                      "[plugin:info] engine service plain\n[plugin:info] match_start plain\n");
        }
    }
}

// Only action ids must be unique across plug-ins: two plug-ins with one subcommand word and one
// game-frame hook id both load, the word runs the one earlier in load order, and every hook
// runs, in load order, each nonzero answer a warning naming the hook's plug-in (match hooks) or
// id (frame hooks).
TEST_F(Discovery, RepeatedSubcommandsAndHookIdsAreKeptInLoadOrder) {
    install("second", "second");
    install("first", "first");
    // Kind 1 in both entries, so a game host is needed to load them. They are listed and installed
    // in reverse of the order expected below.
    list({entry("second", 1), entry("first", 1)});
    testing::internal::CaptureStderr();
    auto host = discover(true);
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    EXPECT_EQ(host->cli_subcommand_names(), (std::vector<std::string_view>{"say", "say"}));
    // Both plug-ins registered the word, and the log must show "subcommand first" alone: the
    // search stops at the earliest match.
    EXPECT_EQ(host->run_cli_subcommand("say", {"say"}), 0);
    host->run_match_start();
    host->run_match_end();
    int world = 0;
    // A hook that answers nonzero does not stop the ones after it; each warning stands directly
    // behind the line of the hook it is about.
    host->run_game_frame_hooks(&world);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[plugin:info] on_load first\n[plugin:info] on_load second\n[plugin:info] subcommand first\n"
              "[plugin:info] match_start first\n[plugin:info] match_start second\n"
              "[plugin:info] match_end first\n[plugin:warn] on_match_end of 'first' returned 6\n"
              "[plugin:info] match_end second\n[plugin:warn] on_match_end of 'second' returned 6\n"
              "[plugin:info] frame first\n[plugin:warn] game-frame hook 'shared.frame' returned 8\n"
              "[plugin:info] frame second\n[plugin:warn] game-frame hook 'shared.frame' returned 8\n");
}

// Every field of the registration record, in order; the entry tables carry the name of their
// table. The list must tile the record: a table added to the record stops this file compiling
// until it is listed here, and the test below then fails until a row drives it.
struct RegistrationField {
    std::size_t offset;
    std::size_t size;
    std::string_view table;  // empty: no entry called through it
};
// Takes offset and size from the record itself, so a row cannot drift from the declaration. What
// is written by hand is which fields are listed and the table name.
#define FIELD(name, table)                                                                      \
    RegistrationField {                                                                         \
        offsetof(EnginePluginRegistration, name), sizeof(EnginePluginRegistration::name), table \
    }
// Padding has rows of its own so that the fields join without a gap. The length fields and the
// text blobs have an empty table name, because nothing is called through them.
constexpr RegistrationField REGISTRATION_FIELDS[] = {
    FIELD(abi_version, ""),
    FIELD(padding0, ""),
    FIELD(build_compat_hash, ""),
    FIELD(id, ""),
    FIELD(version, ""),
    FIELD(kind, ""),
    FIELD(padding1, ""),
    FIELD(cli, "cli"),
    FIELD(cli_len, ""),
    FIELD(lifecycle, "lifecycle"),
    FIELD(lifecycle_len, ""),
    FIELD(diagnostics, "diagnostics"),
    FIELD(diagnostics_len, ""),
    FIELD(inputs, "inputs"),
    FIELD(inputs_len, ""),
    FIELD(game_frames, "game_frames"),
    FIELD(game_frames_len, ""),
    FIELD(game_services, "game_services"),
    FIELD(game_services_len, ""),
    FIELD(services_manifest, ""),
    FIELD(engine_services, "engine_services"),
    FIELD(engine_services_len, ""),
    FIELD(config_schema, ""),
};
#undef FIELD
// Walks the rows with a running offset. Each row must begin exactly where the one before it ended,
// and the last must end at the size of the record.
constexpr bool tiles_the_registration() {
    std::size_t at = 0;
    for (const RegistrationField& f : REGISTRATION_FIELDS) {
        // A field added in the middle, or rows out of order, make the next offset differ from the
        // running one.
        if (f.offset != at) return false;
        at += f.size;
    }
    // Catches a field added at the end, which the loop cannot see because no later row would show
    // the gap.
    return at == sizeof(EnginePluginRegistration);
}
static_assert(tiles_the_registration(),
              "a field of EnginePluginRegistration is missing from REGISTRATION_FIELDS: list it, and "
              "if it is a table of entries, drive every entry in EveryEntryKeepsTheFloatMode");

// Every call into a plug-in keeps the thread's floating-point mode, through the host and through
// the game window's view of it (the shell polls input and runs frame hooks before it steps the
// simulation, and a HUD click dispatches a service): the "flusher" plug-in turns on
// flush-to-zero and denormals-are-zero in each of its entries; after each call the mode is the
// one before, a subnormal product stays one, and the entry is named.
TEST_F(Discovery, EveryEntryKeepsTheFloatMode) {
    install("flusher", "flusher");
    list({entry("flusher", 1)});
    testing::internal::CaptureStderr();
    auto found = discover(true);
    (void)testing::internal::GetCapturedStderr();
    // The plug-in must load for the test to mean anything. A mode change while loading would have
    // been a refusal, so the calls below are the first that can alter it without one.
    ASSERT_TRUE(found.has_value()) << found.error().to_text();
    PluginHost& host = *found;
    HostWindowPlugins window(host);
    const std::string action = "x";
    // A view into `action`, which therefore has to live as long as the rows that pass these bytes
    // on.
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(action.data()),
                                              action.size()};
    int world = 0;
    // `table` ties a row to a field of the record; `named` is how the warning must describe the
    // entry that was called.
    struct Row {
        std::string_view table;
        std::string_view named;
        std::function<void()> call;
    };
    // The calls capture by reference and run later, so host, window, bytes and world must outlive
    // this list. Where the host and the window both reach an entry, each path has its own row,
    // because both must keep the mode.
    const std::vector<Row> rows = {
        {"cli", "subcommand 'flusher'", [&] { host.run_cli_subcommand("flusher", {"flusher"}); }},
        {"lifecycle", "on_match_start of 'flusher'", [&] { host.run_match_start(); }},
        {"lifecycle", "on_match_end of 'flusher'", [&] { host.run_match_end(); }},
        {"diagnostics", "diagnostic 'flusher.diag'", [&] { host.collect_diagnostics(); }},
        {"inputs", "input provider 'flusher.pad'", [&] { host.poll_gamepad_input(); }},
        {"inputs", "input provider 'flusher.pad'", [&] { window.poll_gamepad_input(); }},
        {"game_frames", "game-frame hook 'flusher.frame'", [&] { host.run_game_frame_hooks(&world); }},
        {"game_frames", "game-frame hook 'flusher.frame'",
         [&] { window.run_game_frame_hooks(nullptr, nullptr); }},
        {"game_services", "game service 'flusher.game'", [&] { host.dispatch("flusher.game", bytes); }},
        {"game_services", "game service 'flusher.game'",
         [&] { host.dispatch_with_world_access("flusher.game", bytes, &world); }},
        {"game_services", "game service 'flusher.game'",
         [&] { window.dispatch_action("flusher.game", bytes, nullptr, nullptr); }},
        {"engine_services", "engine service 'flusher.engine'",
         [&] { host.dispatch("flusher.engine", bytes); }},
        {"engine_services", "engine service 'flusher.engine'",
         [&] { window.dispatch_action("flusher.engine", bytes, nullptr, nullptr); }},
    };
    // The part of the check that needs the rows: the static assertion proves that a table is
    // listed, and this loop proves that at least one row calls through it.
    for (const RegistrationField& field : REGISTRATION_FIELDS) {
        if (field.table.empty()) continue;
        EXPECT_TRUE(
            std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.table == field.table; }))
            << "no row drives the entries of " << field.table;
    }
    const engine_core::FloatMode before = engine_core::current_float_mode();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.named));
        // Captured afresh for each row, so a warning from an earlier row cannot pass for this
        // one's.
        testing::internal::CaptureStderr();
        row.call();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine_core::current_float_mode(), before);
        // 1e-38 is just below the smallest normal float, about 1.18e-38, and half of it is about
        // 5e-39. With flushing on, that product would be 0. The volatile makes the processor do
        // the multiplication at run time instead of the compiler working it out beforehand.
        volatile float tiny = 1e-38f;
        EXPECT_GT(tiny * 0.5f, 0.0f);
        EXPECT_THAT(err, HasSubstr("[plugin:warn] " + std::string(row.named) +
                                   " changed the floating-point mode (flush-to-zero on, denormals-are-zero "
                                   "on); it is put back\n"));
    }
}

// Each case breaks one thing that load() checks and expects the exact code and message. All of
// them pass for engine_plugin_alpha.so, so the name and folder checks succeed and the library is
// really opened.
TEST_F(Discovery, RefusesBadRegistrationsAndUnloadsEverything) {
    // PLUGINS is a placeholder: the real folder differs from case to case and is filled in just
    // before the comparison.
    const std::string shown = "PLUGINS/engine_plugin_alpha.so";
    struct Case {
        std::string variant;
        std::string list_entry;
        ErrorCode code;
        std::string message;
    };
    // The case with "12" uses a good library and a wrong list: 12 is printed as
    // 0x000000000000000c. In the "badhash" and "abi2" cases it is the library that differs, which
    // gives another message with the same code.
    const std::vector<Case> cases = {
        {"badhash", entry("alpha"), ErrorCode::PLUGIN_ABI_MISMATCH,
         "plugin " + shown +
             " was built against a different engine: it reports abi_version 1 build_compat_hash "
             "0x685749508ebbb6c4, this host is abi_version 1 build_compat_hash 0x7eced675c412fff0"},
        {"abi2", entry("alpha"), ErrorCode::PLUGIN_ABI_MISMATCH,
         "plugin " + shown +
             " was built against a different engine: it reports abi_version 2 build_compat_hash "
             "0x7eced675c412fff0, this host is abi_version 1 build_compat_hash 0x7eced675c412fff0"},
        {"alpha", entry("alpha", 0, "0.1.0", "12"), ErrorCode::PLUGIN_ABI_MISMATCH,
         "plugin " + shown +
             " reports build_compat_hash 0x7eced675c412fff0 but the manifest pins 0x000000000000000c"},
        {"nullreg", entry("alpha"), ErrorCode::PLUGIN_ABI_MISMATCH,
         "plugin " + shown + " returned a null registration from its entry point"},
        {"noentry", entry("alpha"), ErrorCode::PLUGIN_SYMBOL_MISSING,
         "plugin " + shown + " exports no engine_plugin_entry"},
        {"badutf8", entry("alpha"), ErrorCode::PLUGIN_MANIFEST_MISMATCH,
         "plugin " + shown + " reports a plugin_id that is not valid UTF-8"},
        {"alpha", entry("alpha", 0, "0.2.0"), ErrorCode::PLUGIN_MANIFEST_MISMATCH,
         "plugin " + shown +
             " identifies as id 'alpha' version '0.1.0' kind 0 but the manifest expects id 'alpha' version "
             "'0.2.0' "
             "kind 0"},
    };
    for (const Case& c : cases) {
        // A fresh folder each time: a library stays mapped after its host is gone, so its file
        // must never be overwritten.
        Package fresh;
        fresh.install(c.variant, "alpha");
        fresh.list({c.list_entry});
        std::string message = c.message;
        // The 7 is the length of "PLUGINS". Each message holds the placeholder once, so replacing
        // the first match is enough.
        message.replace(message.find("PLUGINS"), 7, (fresh.dir / "plugins").string());
        testing::internal::CaptureStderr();
        EXPECT_THAT(fresh.discover(), FailsWith(c.code, message)) << c.variant;
        // No load hook runs before every plug-in has passed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.variant;
    }
}

// A library built with -ffast-math turns on flush-to-zero and denormals-are-zero as it is
// loaded; others set their rounding or turn flushing on in their entry point or their on_load
// hook. Each is refused by name and cause, and the loading thread keeps the mode it had: a
// subnormal product stays one.
TEST_F(Discovery, APluginThatChangesTheFloatModeIsRefusedAndTheModeKept) {
    struct Case {
        std::string id;
        std::string message;
        std::string hint;
    };
    const std::string refused =
        "; the mode is put back and the plugin refused, since the simulation's floats would no longer be "
        "the engine's";
    // Goes with a change that turned flushing on, whichever step did it: "flushentry" and
    // "flushload" expect it as well as "fastmath". A change of rounding gets the general hint
    // instead.
    const std::string flushing_hint =
        "a library linked with -ffast-math, -Ofast or -funsafe-math-optimizations carries crtfastmath.o, "
        "which sets these as it is loaded: build the plugin without them";
    const std::vector<Case> cases = {
        {"fastmath",
         "changed the floating-point mode when it was loaded: flush-to-zero on, denormals-are-zero on" +
             refused,
         flushing_hint},
        {"roundentry",
         "changed the floating-point mode in its entry point: SSE rounding upward, x87 rounding upward" +
             refused,
         "a plugin leaves the floating-point mode as it found it"},
        {"roundup",
         "changed the floating-point mode in its on_load hook: SSE rounding upward, x87 rounding upward" +
             refused,
         "a plugin leaves the floating-point mode as it found it"},
        {"flushentry",
         "changed the floating-point mode in its entry point: flush-to-zero on, denormals-are-zero on" +
             refused,
         flushing_hint},
        {"flushload",
         "changed the floating-point mode in its on_load hook: flush-to-zero on, denormals-are-zero on" +
             refused,
         flushing_hint},
    };
    // Read before the first plug-in is opened; all cases are compared with this one value, so a
    // change left behind by any of them would show.
    const engine_core::FloatMode before = engine_core::current_float_mode();
    for (const Case& c : cases) {
        // A folder per case keeps the refused library out of the next case, where it would be a
        // stray the list does not name.
        Package fresh;
        fresh.install(c.id, c.id);
        fresh.list({entry(c.id)});
        const fs::path library = fresh.dir / "plugins" / ("engine_plugin_" + c.id + ".so");
        testing::internal::CaptureStderr();
        EXPECT_THAT(fresh.discover(),
                    AllOf(FailsWith(ErrorCode::PLUGIN_ABI_MISMATCH,
                                    "plugin '" + c.id + "' (" + library.string() + ") " + c.message),
                          HasHint(c.hint)));
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(engine_core::current_float_mode(), before) << c.id;
        // Besides comparing the mode as read, this does real arithmetic in it: the product of
        // about 5e-39 is above zero only while subnormals are kept.
        volatile float tiny = 1e-38f;
        EXPECT_GT(tiny * 0.5f, 0.0f) << c.id;
    }
}

// Goes through three refusals in the order discovery meets them: a repeated id, a library that is
// not listed, and two plug-ins that claim one action.
TEST_F(Discovery, RefusesListFaultsAndStrayLibraries) {
    install("alpha", "alpha");
    list({entry("alpha"), entry("alpha")});
    EXPECT_THAT(discover(),
                FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH, "the manifest names plugin 'alpha' twice"));
    // zeta is listed but not installed, and alpha is installed but not listed. The folder is
    // checked before anything is loaded, so the stray alpha is reported and not the missing zeta.
    list({entry("zeta")});
    EXPECT_THAT(discover(), FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                                      (dir / "plugins" / "engine_plugin_alpha.so").string() +
                                          " is a plugin library the manifest does not name"));
    // This build goes by the name zeta but offers alpha.echo. alpha is loaded first and holds the
    // action, so it is the first of the two names in the message although the list has it second.
    install("echoclash", "zeta");
    list({entry("zeta"), entry("alpha")});
    testing::internal::CaptureStderr();
    EXPECT_THAT(discover(),
                FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                          "two plugins free an action named 'alpha.echo': 'alpha' and 'zeta'. Action "
                          "ids must be unique across plugins."));
    // alpha had passed all its checks when zeta was refused, and still its load hook has not run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A FIFO in the library's place is there, but no library: said so, and never opened (dlopen
// would wait on it for a writer).
TEST_F(Discovery, ALibraryThatIsNoRegularFileIsSaidToBeOne) {
    fs::create_directories(dir / "plugins");
    const fs::path fifo = dir / "plugins" / "engine_plugin_alpha.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The id matches the FIFO's name, so the folder check accepts it and the file type is what
    // load() refuses.
    list({entry("alpha")});
    EXPECT_THAT(discover(), FailsWith(ErrorCode::IO_READ_FAILED, "cannot open plugin library " +
                                                                     fifo.string() + ": not a regular file"));
    // With the FIFO gone the same list gives another code and text, which keeps "missing" apart
    // from "there but not a file".
    fs::remove(fifo);
    EXPECT_THAT(discover(),
                FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                          "the manifest names plugin 'alpha' but " + fifo.string() + " is missing"));
}

// The id becomes part of a library path: an id that leads elsewhere must never load anything,
// even with a folder in place that the path could pass through.
TEST_F(Discovery, RefusesIdsThatAreNoPlainLibraryName) {
    install("alpha", "alpha");
    // With this folder in place, the id "x/../../outside/evil" would give
    // plugins/engine_plugin_x/../../outside/evil.so, which is a real path to the copy made below.
    // The refusal therefore comes from the check on the id, not from a path that leads nowhere.
    fs::create_directories(dir / "plugins/engine_plugin_x");
    fs::create_directories(dir / "outside");
    // A working plug-in library, so that opening it would succeed if the id were followed.
    fs::copy_file(library("alpha", "alpha"), dir / "outside/evil.so");
    struct Case {
        std::string written;  // as the list text spells it
        std::string shown;
        std::string reason;
    };
    // `written` is spelled for the list parser and `shown` as the message quotes it. In the third
    // case the list's doubled backslash stands for one, which is doubled again when quoted. The
    // "/tmp/evil" case holds separators too but is reported as a root, since that is tested first.
    const std::vector<Case> cases = {
        {"x/../../outside/evil", "\"x/../../outside/evil\"", "it holds a path separator"},
        {"", "\"\"", "it is empty"},
        {R"(x\\..\\evil)", R"("x\\..\\evil")", "it holds a path separator"},
        {"..", "\"..\"", "it is a '..' part"},
        {"/tmp/evil", "\"/tmp/evil\"", "it names a root"},
        {"C:evil", "\"C:evil\"", "it names a root"},
        {R"(alpha\u{0}x)", R"("alpha\0x")", "it holds a NUL or control character"},
        {R"(al\npha)", R"("al\npha")", "it holds a NUL or control character"},
    };
    for (const Case& c : cases) {
        // The valid alpha comes first in the list and would also load first. All ids are checked
        // before any loading starts, so it must not be touched either.
        list({entry("alpha"), entry(c.written)});
        testing::internal::CaptureStderr();
        EXPECT_THAT(discover(), FailsWith(ErrorCode::PLUGIN_MANIFEST_MISMATCH,
                                          "the manifest names plugin " + c.shown +
                                              ", which is not a plain library name: " + c.reason))
            << c.written;
        // Refused before any library was loaded, so no hook ran.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.written;
    }
}

TEST_F(Discovery, TheReleaseManifestListWinsOverPluginsRon) {
    install("alpha", "alpha");
    // This text would fail to parse, so a successful discovery shows that the list in start.skm
    // was the one used.
    dir.write("plugins/plugins.ron", "not a list");
    engine_pack::manifest::Manifest m;
    m.plugins_manifest = "(plugins: [" + entry("alpha") + "])";
    auto skm = engine_pack::skm::write_skm(m);
    ASSERT_TRUE(skm.has_value());
    // Written with an explicit size because the container is binary and may hold zero bytes.
    dir.write("start.skm", std::string_view(reinterpret_cast<const char*>(skm->data()), skm->size()));
    testing::internal::CaptureStderr();
    auto host = discover();
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    EXPECT_EQ(host->plugins().size(), 1u);
    // A corrupt container falls back to plugins.ron without a word.
    dir.write("start.skm", "SKM\x01 garbage");
    // The error names plugins.ron, whose text is still "not a list". That shows that discovery
    // went on to that file and did not stop at the damaged container.
    EXPECT_THAT(discover(), MessageContains("plugins.ron is not a valid plugin manifest: "));
}

// The plug-in's exceptions must not pass into the host: the subcommand comes back as -1 and the
// service as an empty reply. The reply is still a value, so a service that threw can be told from
// an action that does not exist.
TEST_F(Discovery, APluginThatThrowsGivesTheNeutralAnswers) {
    install("thrower", "thrower");
    list({entry("thrower")});
    auto host = discover();
    ASSERT_TRUE(host.has_value()) << host.error().to_text();
    EXPECT_EQ(host->run_cli_subcommand("boom", {"boom"}), -1);
    auto reply = host->dispatch("thrower.boom", {});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->empty());
}

}  // namespace
}  // namespace engine_plugin_host
