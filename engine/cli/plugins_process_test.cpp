// The engine program with real plug-ins in a plugins/ folder beside a copy of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

namespace fs = std::filesystem;
using engine_test_support::run_program;
using testing::HasSubstr;

// Gives each test its own folder holding a copy of the program, because plug-ins are looked up
// beside the executable. The test framework makes a new fixture object per test, so what one test
// installs is not seen by the next.
class PluginProgram : public testing::Test {
protected:
    // In the build folder: the copy must be allowed to run and to map its plug-ins.
    engine_test_support::TempDir dir_{"plugin-program", ENGINE_BINARY_DIR};
    // Computed from dir_, so it has to be declared after it.
    fs::path program_ = dir_ / "engine";

    void SetUp() override { fs::copy_file(ENGINE_PROGRAM, program_); }

    // The variant picks the folder below TEST_PLUGIN_DIR, and the id gives both the library's name
    // and the manifest entry: alpha and alpha copy alpha/engine_plugin_alpha.so. The manifest is
    // written whole with this one entry, so a second call with another id would leave only the
    // later plug-in listed. A second call with the same id throws, as copy_file does not
    // overwrite.
    void install(std::string_view variant, std::string_view id) const {
        const std::string name = "engine_plugin_" + std::string(id) + ".so";
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(fs::path(TEST_PLUGIN_DIR) / variant / name, dir_ / "plugins" / name);
        dir_.write("plugins/plugins.ron", "(plugins: [(id: \"" + std::string(id) +
                                              "\", kind: 0, version: \"0.1.0\", build_compat_hash: " +
                                              std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])\n");
    }
};

TEST_F(PluginProgram, APluginsToolingRequestIsAnsweredByTheHost) {
    install("alpha", "alpha");
    // The payload is deliberately not JSON, and the request still succeeds: bench_adapter does not
    // depend on it.
    auto adapter = run_program(program_, {"alpha-say", "tooling", "bench_adapter", "not json"});
    EXPECT_EQ(adapter.status, 0) << adapter.err;
    // The adapter's name depends on the machine, so the text before it and the text after it are
    // checked separately.
    EXPECT_THAT(adapter.err, HasSubstr("[plugin:info] alpha tooling {\"adapter\":\""));
    EXPECT_THAT(adapter.err, HasSubstr("\",\"ok\":true}\n"));
    // This program carries no game: there is nothing to profile, scene or not.
    auto profile = run_program(program_, {"alpha-say", "tooling", "profile_scene", "{}"});
    EXPECT_THAT(profile.err, HasSubstr("[plugin:info] alpha tooling {\"error\":{\"code\":\"GAME_MISSING\","));
    EXPECT_THAT(profile.err, HasSubstr("\"ok\":false}\n"));
    // Request names are matched by case. An unknown name gets no reply at all, unlike the failed
    // request above, which is answered with a JSON error.
    auto unknown = run_program(program_, {"alpha-say", "tooling", "Bench_Adapter", "{}"});
    EXPECT_THAT(unknown.err, HasSubstr("[plugin:info] alpha tooling <no reply>\n"));
}

TEST_F(PluginProgram, RunsAPluginSubcommandWithItsExitStatus) {
    install("alpha", "alpha");
    auto ok = run_program(program_, {"alpha-say", "a", "--json"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The subcommand's own word counts as the first argument, hence 3 for `alpha-say a --json`.
    // Matching the lines as one string also fixes their order: on_load comes before the subcommand
    // runs.
    EXPECT_THAT(ok.err, HasSubstr("[plugin:info] on_load alpha\n[plugin:info] alpha argc 3\n"
                                  "[plugin:info] alpha arg alpha-say\n[plugin:info] alpha arg a\n"
                                  "[plugin:info] alpha arg --json\n"));
    // The global switch before the word reaches the plug-in as well.
    auto with_json = run_program(program_, {"--json", "alpha-say"});
    EXPECT_THAT(with_json.err, HasSubstr("[plugin:info] alpha arg --json\n"));
    EXPECT_EQ(run_program(program_, {"alpha-say", "fail"}).status, 1);

    // Status 1 alone would prove little, since the failing subcommand above ends with it too. The
    // missing plug-in output shows that nothing was loaded.
    auto none = run_program(program_, {"--no-plugins", "alpha-say"});
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.err, testing::Not(HasSubstr("[plugin:")));
}

TEST_F(PluginProgram, ReportsWhatTheLoadedPluginsDeclare) {
    install("alpha", "alpha");
    auto services = run_program(program_, {"service-manifest", "--json"});
    EXPECT_EQ(services.status, 0) << services.err;
    // The whole output is compared, so the order counts: keys are alphabetical, while alpha.echo
    // stands before alpha.bare and the entries are thus not sorted by id. Texts that are empty
    // still appear as empty strings.
    EXPECT_EQ(services.out,
              R"({"services":[{"args":[{"label":"Text","name":"text","type":"zahl"}],"category":"test",)"
              R"("description":"Answers its arguments","id":"alpha.echo","label":"Echo","plugin":"alpha"},)"
              R"({"args":[],"category":"","description":"","id":"alpha.bare","label":"","plugin":"alpha"}],)"
              R"("status":"ok"})"
              "\n");
    // Asked without --json, this command prints JSON all the same. The default is the string
    // "true" even though the field's type is bool.
    auto fields = run_program(program_, {"plugin-config"});
    EXPECT_EQ(fields.status, 0) << fields.err;
    EXPECT_EQ(fields.out,
              R"({"fields":[{"default":"true","description":"Speak up","label":"Loud","name":"loud",)"
              R"("plugin":"alpha","type":"bool"}],"status":"ok"})"
              "\n");
    // Here the switch follows the word, and having no plug-ins is a success with an empty list,
    // not an error.
    auto skipped = run_program(program_, {"service-manifest", "--no-plugins"});
    EXPECT_EQ(skipped.out, "{\"services\":[],\"status\":\"ok\"}\n");
}

TEST_F(PluginProgram, RefusedPluginsEndTheRunWithStatus1) {
    struct Case {
        std::string variant;
        std::string code;
    };
    const Case cases[] = {{"clash", "PLUGIN_SUBCOMMAND_SHADOW"}, {"badhash", "PLUGIN_ABI_MISMATCH"}};
    for (const Case& c : cases) {
        // Both variants use the same library name, so each case needs a folder of its own.
        engine_test_support::TempDir fresh{"plugin-program", ENGINE_BINARY_DIR};
        fs::copy_file(ENGINE_PROGRAM, fresh / "engine");
        fs::create_directories(fresh / "plugins");
        fs::copy_file(fs::path(TEST_PLUGIN_DIR) / c.variant / "engine_plugin_alpha.so",
                      fresh / "plugins" / "engine_plugin_alpha.so");
        // The manifest carries this build's hash in both cases, so the mismatch reported for
        // badhash comes from the library itself.
        fresh.write("plugins/plugins.ron",
                    "(plugins: [(id: \"alpha\", kind: 0, version: \"0.1.0\", "
                    "build_compat_hash: " +
                        std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])\n");
        // This command calls no plug-in subcommand, so the refusal comes from loading alone.
        auto ran = run_program(fresh / "engine", {"service-manifest"});
        EXPECT_EQ(ran.status, 1) << c.variant;
        EXPECT_THAT(ran.err, HasSubstr(c.code)) << c.variant;
        // --no-plugins never looks at them.
        EXPECT_EQ(run_program(fresh / "engine", {"--no-plugins", "service-manifest"}).status, 0) << c.variant;
    }
}

// A plug-in built with -ffast-math would flush the run's subnormal floats to zero: the program
// refuses it, naming it, and plays only without it.
TEST_F(PluginProgram, AFastMathPluginEndsTheRunBeforeItsFirstStep) {
    install("fastmath", "fastmath");
    const std::string scene = (fs::path(ENGINE_SOURCE_DIR) / "engine/cli/runs/skirmish.ron").string();
    auto refused = run_program(program_, {"play", "--scene", scene, "--ticks", "20"});
    EXPECT_EQ(refused.status, 1);
    // Nothing on standard output means the run ended before it could report any play.
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, HasSubstr("[PLUGIN_ABI_MISMATCH] plugin 'fastmath' ("));
    EXPECT_THAT(refused.err,
                HasSubstr(") changed the floating-point mode when it was loaded: flush-to-zero on, "
                          "denormals-are-zero on;"));
    // The same scene and step count succeed with the plug-in still in its folder, which rules out
    // the scene as the cause of the refusal.
    auto played = run_program(program_, {"--no-plugins", "play", "--scene", scene, "--ticks", "20"});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_THAT(played.out, HasSubstr("played: skirmish for 20 steps"));
}

// A process that flushes subnormals from its start (here the fast-math plug-in's crtfastmath.o,
// preloaded, as a program linked with -ffast-math carries it) runs no command of the engine's.
TEST_F(PluginProgram, AProcessStartedInAnotherFloatModeRefusesToRun) {
    // The dynamic linker loads a preloaded library before main, so the float mode has already
    // changed when the engine's own code starts. No plug-in is installed in this test, so the
    // refusal cannot come from plug-in loading.
    const std::string preload =
        "LD_PRELOAD=" + (fs::path(TEST_PLUGIN_DIR) / "fastmath" / "engine_plugin_fastmath.so").string();
    const std::string scene = (fs::path(ENGINE_SOURCE_DIR) / "engine/cli/runs/skirmish.ron").string();
    auto refused =
        run_program(program_, {"play", "--scene", scene, "--ticks", "20"}, {.extra_env = {preload}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // MXCSR starts at 0x1f80 by default; flush-to-zero adds 0x8000 and denormals-are-zero adds
    // 0x0040, which gives 0x9fc0. The low six bits are sticky exception flags and are zero here,
    // so the exact text holds only if no earlier float operation has raised one by the time the
    // register is read.
    EXPECT_EQ(refused.err,
              "[INVALID_ARGUMENT] this program runs with flush-to-zero and denormals-are-zero on (MXCSR "
              "0x9fc0, x87 control word 0x037f), in which the simulation's floats are not the engine's (a "
              "program linked with -ffast-math, -Ofast or -funsafe-math-optimizations, in its flags or its "
              "link libraries, carries crtfastmath.o, which sets this at start: build it without them)\n");
    // A second command shows that the refusal is not particular to play. With --json the error is
    // an object on standard output, where the plain form above leaves that stream empty.
    auto as_json = run_program(program_, {"--json", "match"}, {.extra_env = {preload}});
    EXPECT_EQ(as_json.status, 1);
    EXPECT_THAT(as_json.out,
                HasSubstr(R"({"level":"error","code":"INVALID_ARGUMENT","message":"this program runs )"
                          R"(with flush-to-zero and denormals-are-zero on)"));
    // Its help still answers.
    EXPECT_EQ(run_program(program_, {"play", "--help"}, {.extra_env = {preload}}).status, 0);
}

}  // namespace
}  // namespace engine_cli
