/*
 * Tests the two subcommands from the outside: a run gets a FakeHost, an argument list and a key,
 * writes into a Printed, and is judged by its exit status, the two captured texts, the host's log
 * lines and the files left on disk. The first tests take argument parsing and report formatting
 * alone. The ServedRelease tests let a real update run against a TLS server in the same process.
 * The last test loads the built library with dlopen and reads its registration table as a host
 * would.
 */
#include "plugins/update/commands.hpp"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "platform/https/test_tls_server.hpp"
#include "plugins/update/fake_host_test.hpp"
#include "plugins/update/fixtures_test.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using platform_https::test::TestReply;
using platform_https::test::TestRequest;
using platform_https::test::TlsTestServer;
using test::FakeHost;
using test::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Args = std::vector<std::string>;

TEST(ArgValue, TakesTheFirstFormThatComes) {
    struct Case {
        Args args;
        std::optional<std::string> value;
    };
    // A value is taken whatever it looks like: "--from --json" yields "--json". A trailing
    // "--from" yields none, while "--from=" yields the empty string, so a caller can tell the two
    // apart. "--fromage" shares the prefix but is a different option.
    const Case cases[] = {
        {{"update", "--from", "https://a"}, "https://a"},
        {{"update", "--from=https://b", "--from", "https://a"}, "https://b"},
        {{"update", "--from", "--json"}, "--json"},
        {{"update", "--from"}, std::nullopt},
        {{"update", "--from="}, ""},
        {{"update", "--fromage"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arg_value(c.args, "--from"), c.value) << ::testing::PrintToString(c.args);
    // A repeated switch is simply present, and the comparison is case-sensitive.
    EXPECT_TRUE(has_switch({"update", "--json", "x", "--json"}, "--json"));
    EXPECT_FALSE(has_switch({"update", "--JSON"}, "--json"));
}

TEST(UpdateReport, WritesItsKeysInByteOrder) {
    EXPECT_EQ(update_report_json(UpdateSummary{{"a\"b"}, {}, "", "1.1", 3, true}),
              "{\"applied\":true,\"deleted\":[],\"downloaded\":[\"a\\\"b\"],\"local_version\":\"\","
              "\"remote_version\":\"1.1\",\"unchanged\":3}\n");
    // The values stand in the struct's field order, downloads first, whereas the JSON sorts its
    // keys, so "deleted_entries" leads. Several neighbouring fields have the same type, so
    // reordering them would shift these values without a compile error.
    PackUpdateSummary pack{{"f"}, {"eintraege/p/1", "eintraege/p/2"}, {"g"}, {"p:00"}, {"p"}, "1.0", "1.1", 7,
                           false};
    EXPECT_EQ(update_report_json(pack),
              "{\"applied\":false,\"deleted_entries\":[\"p:00\"],\"deleted_files\":[\"g\"],"
              "\"downloaded_entries\":[\"eintraege/p/1\",\"eintraege/p/2\"],\"downloaded_files\":[\"f\"],"
              "\"local_version\":\"1.0\",\"rebuilt_packs\":[\"p\"],\"remote_version\":\"1.1\","
              "\"unchanged_entries\":7}\n");
}

TEST(UpdateReport, TellsWhatChangedOrThatNothingDid) {
    const UpdateSummary changed{{"a", "b"}, {"c"}, "", "1.1", 2, true};
    EXPECT_EQ(update_report_text(changed, false),
              "update: (none) -> 1.1\n  downloaded a\n  downloaded b\n  removed c\n  2 unchanged\n");
    // The wording follows the dry-run argument, not `applied`: this summary has `applied` true and
    // still reads "would download". The log line takes no such argument and goes by `applied`,
    // hence "swapped in" for this summary and "would change" for the next.
    EXPECT_EQ(
        update_report_text(changed, true),
        "update: (none) -> 1.1\n  would download a\n  would download b\n  would remove c\n  2 unchanged\n");
    EXPECT_EQ(summary_log_line(changed), "update: 2 file(s) swapped in, 2 unchanged, 1 removed");
    const UpdateSummary current{{}, {}, "1.1", "1.1", 4, false};
    EXPECT_EQ(update_report_text(current, false),
              "update: already current (version 1.1), nothing to download\n");
    EXPECT_EQ(summary_log_line(current), "update: 0 file(s) would change, 4 unchanged, 0 removed");

    // Every file and entry that goes is told, as the JSON report tells it.
    const PackUpdateSummary pack{{"f"}, {"eintraege/p/1"}, {"g"}, {"p:00"}, {"p"}, "1.0", "1.1", 7, false};
    EXPECT_EQ(
        update_report_text(pack, true),
        "update: 1.0 -> 1.1\n  would download file f\n  would download entry eintraege/p/1\n"
        "  would rebuild pack p\n  would remove file g\n  would remove entry p:00\n  7 entries unchanged\n");
    EXPECT_EQ(summary_log_line(pack), "update: 1 file(s), 1 entr(y/ies) would change, 7 entries unchanged");
    // Nothing was downloaded, yet the report is not "already current": a removed entry and a
    // rebuilt pack count as changes. Empty lists print no line.
    const PackUpdateSummary only_deletes{{}, {}, {}, {"p:00"}, {"p"}, "1.0", "1.1", 1, true};
    EXPECT_EQ(update_report_text(only_deletes, false),
              "update: 1.0 -> 1.1\n  rebuilt pack p\n  removed entry p:00\n  1 entries unchanged\n");
}

TEST(RunUpdate, ReportsAFailureOnTheStreamTheJsonFlagChooses) {
    // Without an argument the host answers an empty package directory, which the run reports as
    // GAME_MISSING with status 1.
    FakeHost no_game;
    Printed text;
    EXPECT_EQ(run_update(no_game.handle(), {"update"}, std::string("00"), text), 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "GAME_MISSING: no game host, so no package directory to update\n");
    Printed json;
    EXPECT_EQ(run_update(no_game.handle(), {"update", "--json"}, std::string("00"), json), 1);
    EXPECT_EQ(
        json.out,
        "{\"error_code\":\"GAME_MISSING\",\"error\":\"no game host, so no package directory to update\"}\n");
    EXPECT_EQ(json.err, "");
    // One host served both runs, so it holds a warn line for each, in the text form even where the
    // output was JSON.
    EXPECT_THAT(no_game.lines(),
                ElementsAre("warn: GAME_MISSING: no game host, so no package directory to update",
                            "warn: GAME_MISSING: no game host, so no package directory to update"));

    TempDir dir("install");
    FakeHost game(dir.path().string());
    Printed none;
    // "--from" as the last argument has no value, so the run falls back to the installation's own
    // source, and this folder has none.
    EXPECT_EQ(run_update(game.handle(), {"update", "--from"}, std::string("00"), none), 1);
    EXPECT_EQ(none.err,
              "INVALID_ARGUMENT: no update source: pass --from <url> or put one line in update-quelle.txt "
              "beside the "
              "executable\n");
    // Even an empty start.skm changes the advice: the message now names it instead of
    // update-quelle.txt.
    dir.write("start.skm", "");
    Printed boot;
    EXPECT_EQ(run_update(game.handle(), {"update"}, std::string("00"), boot), 1);
    EXPECT_EQ(boot.err, "INVALID_ARGUMENT: no update source: pass --from <url> or put one in start.skm\n");
    // The folder still has no source, but the key's error is the one printed, so the key is
    // checked before the source.
    Printed no_key;
    EXPECT_EQ(run_update(game.handle(), {"update"}, update_fail(ErrorCode::INVALID_ARGUMENT, "foreign key"),
                         no_key),
              1);
    EXPECT_EQ(no_key.err, "INVALID_ARGUMENT: foreign key\n");
}

// A release folder served over TLS below "/rel/", trusted through SSL_CERT_FILE.
class ServedRelease : public ::testing::Test {
protected:
    // The order of these members matters. The server's handler reads `release`, so the folder is
    // made before the server and destroyed after it; `trust` needs the server's certificate file,
    // and `host` needs the path of `install`.
    test::SigningPair key = test::make_signing_pair();
    TempDir install{"install", ENGINE_BINARY_DIR};
    TempDir release{"release"};
    TlsTestServer server{[this](const TestRequest& r) {
        // The bytes are read before the prefix is checked, and substr throws when its start lies
        // past the end. The min caps the start: for the path "/x" it is 2, which gives an empty
        // name instead of an exception.
        const std::string bytes =
            test::read_bytes(release / r.path.substr(std::min<std::size_t>(r.path.size(), 5)));
        return r.path.starts_with("/rel/") && fs::is_regular_file(release / r.path.substr(5))
                   ? TestReply::http(200, bytes)
                   : TestReply::http(404, "");
    }};
    ScopedEnv trust{"SSL_CERT_FILE", server.ca_file().c_str()};
    FakeHost host{install.path().string()};
};

TEST_F(ServedRelease, UpdateReportsADryRunAsJson) {
    // Both releases are signed with the key the run is given. a.txt differs and b.txt is new, so
    // two downloads and 0 unchanged are expected.
    test::file_set_release(install.path(), {{"a.txt", "old"}}, key, 1, "1.0");
    test::file_set_release(release.path(), {{"a.txt", "new"}, {"b.txt", "b"}}, key, 2, "1.1");
    install.write("update-quelle.txt", server.url("/rel") + "\n");
    Printed printed;
    EXPECT_EQ(run_update(host.handle(), {"update", "--dry-run", "--json"}, key.public_key, printed), 0);
    EXPECT_EQ(
        printed.out,
        "{\"applied\":false,\"deleted\":[],\"downloaded\":[\"a.txt\",\"b.txt\"],\"local_version\":\"1.0\","
        "\"remote_version\":\"1.1\",\"unchanged\":0}\n");
    EXPECT_THAT(host.lines(), ElementsAre("info: update: 2 file(s) would change, 0 unchanged, 0 removed"));
    EXPECT_EQ(install.read("a.txt"), "old");

    // The same folder again without the dry-run switch: the plan is the same, but now the file on
    // disk changes.
    Printed applied;
    EXPECT_EQ(run_update(host.handle(), {"update"}, key.public_key, applied), 0);
    EXPECT_EQ(applied.out, "update: 1.0 -> 1.1\n  downloaded a.txt\n  downloaded b.txt\n  0 unchanged\n");
    EXPECT_EQ(install.read("a.txt"), "new");
}

TEST_F(ServedRelease, LaunchWithoutUpdateFetchesNothing) {
    install.write("update-quelle.txt", server.url("/rel"));
    Printed printed;
    // The program need not exist, because "--no-run" only names it. A source is configured on
    // purpose, so that the server's empty request list shows "--no-update" at work.
    EXPECT_EQ(run_launch(host.handle(), {"launch", "--no-update", "--no-run", "--json"}, key.public_key,
                         printed, "/opt/kalmor/kalmor"),
              0);
    EXPECT_EQ(printed.out, "{\"would_launch\":\"/opt/kalmor/kalmor\",\"update\":\"skipped\"}\n");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(ServedRelease, LaunchStartsTheGameEvenWhenTheUpdateIsRefused) {
    // Signed with a fresh pair instead of the fixture's key, so the run must refuse this release.
    test::file_set_release(release.path(), {{"a.txt", "new"}}, test::make_signing_pair(), 2, "1.1");
    install.write("update-quelle.txt", server.url("/rel"));
    // The script records its working folder and exits with 3, which shows both where the game ran
    // and that `run_launch` returns the game's own status. It needs the execute bit set below to
    // be started directly.
    const fs::path game = install.write("game.sh", "#!/bin/sh\npwd > started.txt\nexit 3\n");
    fs::permissions(game, fs::perms::owner_all);
    Printed printed;
    EXPECT_EQ(run_launch(host.handle(), {"launch", "--json"}, key.public_key, printed, game), 3);
    EXPECT_EQ(printed.out, "");
    // Compared with the canonical path, since the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(install.read("started.txt"), fs::canonical(install.path()).string() + "\n");
    ASSERT_EQ(host.lines().size(), 1u);
    EXPECT_THAT(host.lines()[0], StartsWith("warn: launch: UPDATE_SIGNATURE_INVALID: "));
    EXPECT_THAT(host.lines()[0], HasSubstr("; starting the current install"));

    Printed no_run;
    // This run tries the update again and is refused again; the error's code now appears in the
    // printed line, and the status is 0 because no game ran.
    EXPECT_EQ(run_launch(host.handle(), {"launch", "--no-run"}, key.public_key, no_run, game), 0);
    EXPECT_EQ(no_run.out,
              "launch: update skipped (UPDATE_SIGNATURE_INVALID); would start " + game.string() + "\n");
}

TEST(RunLaunch, WithoutASourceStartsAsIsAndReportsAGameThatWillNotStart) {
    TempDir dir("install");
    FakeHost host(dir.path().string());
    Printed printed;
    // Having no source is not a failure: the status is 0 and the log line is info, not warn.
    EXPECT_EQ(run_launch(host.handle(), {"launch", "--no-run", "--json"}, std::string("00"), printed, "/g"),
              0);
    EXPECT_EQ(printed.out, "{\"would_launch\":\"/g\",\"update\":\"no update source configured\"}\n");
    EXPECT_THAT(host.lines(), ElementsAre("info: launch: no update source configured, starting as is"));

    Printed missing;
    const fs::path nowhere = dir / "no-such-game";
    // A program that cannot be started gives status 1, and its message is plain text on the error
    // stream although "--json" is passed.
    EXPECT_EQ(
        run_launch(host.handle(), {"launch", "--no-update", "--json"}, std::string("00"), missing, nowhere),
        1);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, StartsWith("launch: cannot start " + nowhere.string() + ": "));
    // The log holds the printed message without its final newline.
    EXPECT_EQ(host.lines().back(), "warn: " + missing.err.substr(0, missing.err.size() - 1));
}

TEST(Registration, NamesTheGamePluginUpdateWithItsTwoSubcommands) {
    // RTLD_NOW resolves the library's symbols at load, so an unresolved one fails here with
    // dlerror's text and not at a later call.
    void* library = dlopen(UPDATE_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<EnginePluginEntry>(dlsym(library, ENGINE_PLUGIN_ENTRY_SYMBOL));
    ASSERT_NE(entry, nullptr);
    const EnginePluginRegistration* r = entry(nullptr);
    ASSERT_NE(r, nullptr);
    // Built from pointer and length, so it does not rely on a terminating zero.
    auto text = [](RawSlice s) { return std::string(reinterpret_cast<const char*>(s.data), s.len); };
    EXPECT_EQ(r->abi_version, 1u);
    EXPECT_EQ(r->build_compat_hash, ENGINE_BUILD_COMPAT_HASH);
    EXPECT_EQ(text(r->id), "update");
    EXPECT_EQ(text(r->version), "0.1.0");
    EXPECT_EQ(r->kind, ENGINE_PLUGIN_KIND_GAME);
    ASSERT_EQ(r->cli_len, 2u);
    EXPECT_EQ(text(r->cli[0].name), "update");
    EXPECT_EQ(text(r->cli[0].about),
              "Update this game in place from its download source, changed files only");
    EXPECT_EQ(text(r->cli[1].name), "launch");
    EXPECT_EQ(text(r->cli[1].about), "Check for an update, then start the game (the shipped launcher)");
    for (std::uint64_t n : {r->diagnostics_len, r->inputs_len, r->game_frames_len, r->game_services_len,
                            r->engine_services_len, r->services_manifest.len, r->config_schema.len})
        EXPECT_EQ(n, 0u);

    FakeHost host;
    ASSERT_EQ(r->lifecycle_len, 3u);
    std::vector<std::uint8_t> tags;
    // The entries are called in the order they are listed. Each must return 0, and together they
    // log a single line.
    for (std::uint64_t i = 0; i < r->lifecycle_len; ++i) {
        tags.push_back(r->lifecycle[i].tag);
        EXPECT_EQ(r->lifecycle[i].call(host.table()), 0);
    }
    EXPECT_EQ(tags, (std::vector<std::uint8_t>{0, 2, 3}));
    EXPECT_THAT(host.lines(), ElementsAre("info: update plugin loaded (game kind)"));
    // Comes last, because the registration behind `r` belongs to the library and may be unmapped
    // with it.
    dlclose(library);
}

}  // namespace
}  // namespace update_plugin
