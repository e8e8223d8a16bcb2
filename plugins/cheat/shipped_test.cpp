// The `kalmor` program with the shipped plug-ins in plugins/ beside a copy of it, listed by the
// shipped plugins/plugins.ron.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace cheatbox {
namespace {

namespace fs = std::filesystem;
using engine_test_support::run_program;
using nlohmann::json;
using testing::HasSubstr;

// googletest makes a new fixture object for each test, so each one runs its own copy of the
// program in its own folder.
class ShippedPlugins : public testing::Test {
protected:
    // In the build folder: the copy must be allowed to run and to map its plug-ins.
    engine_test_support::TempDir dir_{"kalmor-package", ENGINE_BINARY_DIR};
    // Must stay below `dir_`: members are initialised in the order they are declared, and this one
    // is built from the folder's path.
    fs::path program_ = dir_ / "kalmor";

    void SetUp() override {
        // copy_file carries the permission bits over, so the copy stays executable. A failed copy
        // throws, and the test fails before its body runs.
        fs::copy_file(KALMOR_PROGRAM, program_);
        // Has to come before the copies below, as copy_file does not create missing folders.
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(fs::path(ENGINE_SOURCE_DIR) / "plugins" / "plugins.ron",
                      dir_ / "plugins" / "plugins.ron");
        // The target names are spelled out, so they do not depend on what the build calls its
        // libraries.
        fs::copy_file(CHEAT_PLUGIN, dir_ / "plugins" / "engine_plugin_cheat.so");
        fs::copy_file(GAMEPAD_PLUGIN, dir_ / "plugins" / "engine_plugin_gamepad.so");
        fs::copy_file(UPDATE_PLUGIN, dir_ / "plugins" / "engine_plugin_update.so");
    }
};

TEST_F(ShippedPlugins, TheGameProgramLoadsAllThreeAndListsWhatTheyDeclare) {
    const auto services = run_program(program_, {"service-manifest"});
    ASSERT_EQ(services.status, 0) << services.err;
    // Looked for one by one, so the order in which the plug-ins load is left open.
    EXPECT_THAT(services.err, HasSubstr("[plugin:info] update plugin loaded (game kind)\n"));
    EXPECT_THAT(services.err,
                HasSubstr("[plugin:info] cheat plugin loaded (game kind, command primitive)\n"));
    EXPECT_THAT(services.err, HasSubstr("[plugin:info] gamepad plugin loaded (engine kind)\n"));
    // Parsing takes the whole of stdout and throws on anything beside the JSON, so the load
    // messages must stay on stderr.
    const json listed = json::parse(services.out);
    ASSERT_EQ(listed["services"].size(), 6u);
    EXPECT_EQ(listed["services"][0]["id"], "cheat.credits");
    EXPECT_EQ(listed["services"][0]["plugin"], "cheat");
    EXPECT_EQ(listed["services"][5]["id"], "cheat.instant_build");
    EXPECT_EQ(listed["services"][5]["args"][1]["label"], "Target player");

    const auto config = run_program(program_, {"plugin-config"});
    ASSERT_EQ(config.status, 0) << config.err;
    // Compared as parsed values, so spacing and key order do not count. The array has one element:
    // the gamepad and update plug-ins must add no fields of their own.
    EXPECT_EQ(json::parse(config.out)["fields"],
              json::parse(
                  R"([{"default":"true","description":"When off, the services enqueue nothing and return a )"
                  R"(message. On by default.","label":"Cheats enabled","name":"enabled",)"
                  R"("plugin":"cheat","type":"bool"}])"));

    // The update plug-in's subcommand runs beside the other two.
    const auto launch = run_program(program_, {"launch", "--no-run", "--json"});
    EXPECT_EQ(launch.status, 0) << launch.err;
    EXPECT_EQ(json::parse(launch.out)["update"], "no update source configured");

    const auto none = run_program(program_, {"--no-plugins", "service-manifest"});
    // Here the exact text counts, down to the line end.
    EXPECT_EQ(none.out, "{\"services\":[],\"status\":\"ok\"}\n");
    EXPECT_THAT(none.err, testing::Not(HasSubstr("[plugin:")));
}

TEST_F(ShippedPlugins, AHeadlessMatchThatAsksForNoCheatPlaysAsWithoutThem) {
    // Both runs get the same match, two computer players and at most 300 ticks; --no-plugins is
    // the one difference.
    const std::vector<std::string> args{"--json",     "match", "--computer",  "0",
                                        "--computer", "1",     "--max-ticks", "300"};
    const auto with = run_program(program_, args);
    const auto without = run_program(program_, {"--no-plugins", "--json", "match", "--computer", "0",
                                                "--computer", "1", "--max-ticks", "300"});
    ASSERT_FALSE(with.out.empty()) << with.err;
    // The statuses are compared with each other and not with 0, so the test does not fix what a
    // match stopped by the tick limit returns.
    EXPECT_EQ(with.status, without.status);
    // Equal checksums are the actual claim; other fields of the two reports may differ.
    EXPECT_EQ(json::parse(with.out)["checksum"], json::parse(without.out)["checksum"]);
}

}  // namespace
}  // namespace cheatbox
