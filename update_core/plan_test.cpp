#include "update_core/plan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/text.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
namespace pack_ns = engine_pack::pack;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;
using ::testing::ElementsAre;

std::string digest_of(std::string_view text) {
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(text));
}

FileEntry file(std::string path, std::string_view content = "x") {
    return {std::move(path), content.size(), digest_of(content)};
}

Manifest release_of(std::vector<FileEntry> files, std::vector<PackEntry> entries = {}) {
    Manifest m;
    m.files = std::move(files);
    m.pack_entries = std::move(entries);
    return m;
}

// The plug-in's road from `manifest.ron`: dropped files are removed.
const PlanRules REMOVING{.remove_dropped = true,
                         .plan_packs = false,
                         .writes = {"manifest.ron"},
                         .keep = {"kalmor", "plugins/engine_plugin_update.so", "plugins/plugins.ron"}};

Result<ReleasePlan> plan_of(const TempDir& root, const Manifest& release, const Manifest& installed = {},
                            const PlanRules& rules = REMOVING) {
    return plan_release(root.path(), installed, hashes_of(installed), release, rules);
}

Manifest with_block(std::string_view game_exe, std::string_view more = "") {
    Manifest m = release_of({file("kalmor"), file("data/units.ron")});
    m.launcher_config = R"((title:"K",game_exe:")" + std::string(game_exe) +
                        R"(",update_source:"",news_url:"",feedback_url:"")" + std::string(more) + ")";
    return m;
}

TEST(PlanRelease, TheLauncherBlocksGameProgramAndPicturesFollowTheReleasedFilesPathRule) {
    TempDir root("install");
    TempDir outside("outside");
    root.write("tools/editor", "installed");
    fs::create_directory_symlink(outside.path(), root / "lnk");
    const Manifest editor_installed = release_of({file("tools/editor")});
    struct Case {
        Manifest release;
        Manifest installed;
        ErrorCode code;
        std::string part;
    };
    const Case refused[] = {
        {with_block("../../../../bin/true"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its game_exe \"../../../../bin/true\" is no path a released file may have: it contains an empty, "
         "'.' or '..' component"},
        {with_block("/bin/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "it is absolute"},
        {with_block("data/../../../bin/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "'..' component"},
        {with_block("lnk/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "symbolic link \"lnk\""},
        {with_block(""), {}, ErrorCode::UPDATE_PATH_ESCAPE, "it is empty"},
        {with_block("kalmor.old-update"), {}, ErrorCode::UPDATE_PATH_ESCAPE, ".old-update"},
        {with_block("spiel"),
         {},
         ErrorCode::GAME_MISSING,
         "its game_exe \"spiel\" names no file of the release and none installed"},
        // Installed, but this very update removes it.
        {with_block("tools/editor"), editor_installed, ErrorCode::GAME_MISSING, "names no file"},
        {with_block("kalmor", R"(,logo:"../logo.png")"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its logo \"../logo.png\""},
        {with_block("kalmor", R"(,background:"/tmp/b.png")"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its background \"/tmp/b.png\""},
        {with_block("kalmor", ",title:\"twice\""),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         "refusing the release's launcher block: it does not read: "},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(*c.release.launcher_config);
        EXPECT_THAT(plan_of(root, c.release, c.installed), AllOf(FailsWith(c.code), MessageContains(c.part)));
    }
    // "." parts and doubled slashes the launcher skips; a missing picture is no refusal.
    for (const Manifest& m : {with_block("kalmor"), with_block("./kalmor"), with_block("tools//editor"),
                              with_block("kalmor", R"(,logo:"img/logo.png",background:"./bg.png")")}) {
        SCOPED_TRACE(*m.launcher_config);
        EXPECT_TRUE(plan_of(root, m));
    }
    EXPECT_EQ(plan_of(root, with_block("./kalmor"))->game_program, "kalmor");
    EXPECT_TRUE(plan_of(root, Manifest{}));
}

TEST(PlanRelease, RefusesEveryFileAndPackThatTheInstallationRefuses) {
    TempDir root("install");
    TempDir outside("outside");
    root.write("data/units.ron", "u");
    fs::create_directory_symlink(outside.path(), root / "data/lnk");
    fs::create_directory_symlink(root / "data", root / "alias");
    const std::pair<std::string, std::string> cases[] = {
        {"data/lnk/evil.txt", "it leads through the symbolic link \"data/lnk\" in the installation"},
        {"alias/a.txt", "it leads through the symbolic link \"alias\" in the installation"},
        {"data/b.update-download", "it ends in .update-download, the updaters' staging name"},
        {"x.old-update", "it ends in .old-update, the updaters' side-file name"},
        {"data.sk2.rebuild-temp/a", "it ends in .rebuild-temp, the name of a pack being rebuilt"},
        {".update-temp/x", "it lies in the updaters' own temporary folder .update-temp"},
        {".update-cache.ron", "it names the updater's own cache"},
        {".update-journal.ron", "it names the updaters' own journal of a swap"},
        {"data", "a folder of the installation stands there"},
        {"data/units.ron/x", "\"data/units.ron\" is a file of the installation, not a folder"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const std::string refusal = "refusing the update path " + engine_core::quoted(path) + ": " + reason;
        EXPECT_THAT(plan_of(root, release_of({file("kalmor"), file(path)})),
                    FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, refusal));
        EXPECT_THAT(plan_of(root, release_of({}, {{path, std::string(64, 'a'), 1, std::string(64, 'b')}})),
                    FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, refusal));
    }
    // Working names inside other names are plain names.
    EXPECT_TRUE(plan_of(root, release_of({file("data/x.update-download.txt"), file("data/.update-temp"),
                                          file("old-update")})));
}

// What no road could apply whole is refused, naming the entries, whatever the installation.
TEST(PlanRelease, RefusesPathsListedTwiceFoldersOfOtherPathsAndTheRoadsOwnFiles) {
    TempDir root("install");
    const PackEntry entry{"data/x", std::string(64, 'a'), 1, std::string(64, 'b')};
    struct Case {
        Manifest release;
        std::string refusal;
    };
    const Case cases[] = {
        {release_of({file("data/a.txt"), file("data/c.txt"), file("data/a.txt", "other")}),
         "refusing the update path \"data/a.txt\": the release lists it twice"},
        {release_of({file("data/x"), file("data/x/y")}),
         "refusing the update path \"data/x\": the release lists it as a file and as a folder of \"data/x/y\""},
        {release_of({file("data/x/y/z"), file("data/x")}),
         "refusing the update path \"data/x\": the release lists it as a file and as a folder of \"data/x/y/z\""},
        {release_of({file("data/x/y")}, {entry}),
         "refusing the update path \"data/x\": the release lists it as a file and as a folder of \"data/x/y\""},
        {release_of({file("data/x")}, {entry}),
         "refusing the update path \"data/x\": the release lists it as a file and as a pack"},
        {release_of({file("manifest.ron")}),
         "refusing the update path \"manifest.ron\": the update writes it itself"},
        // One entry of a pack twice, whatever the payload or the case of its name's digits.
        {release_of({}, {entry, PackEntry{"data/x", std::string(64, 'A'), 2, std::string(64, 'c')}}),
         "refusing the update path \"data/x\": the release lists its entry " + std::string(64, 'a') +
             " twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_THAT(plan_of(root, c.release), FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, c.refusal));
    }
    // One path listed 26 350 times is still one path listed twice.
    Manifest copies;
    copies.files.assign(26350, file("data/a.txt"));
    EXPECT_THAT(plan_of(root, copies),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                          "refusing the update path \"data/a.txt\": the release lists it twice"));
}

TEST(PlanRelease, RefusesToRemoveWhatTheUpdateRunsFrom) {
    TempDir root("install");
    const Manifest installed = release_of({file("kalmor"), file("plugins/engine_plugin_update.so"),
                                           file("plugins/plugins.ron"), file("data/a.txt")});
    for (const std::string& kept : REMOVING.keep) {
        SCOPED_TRACE(kept);
        Manifest release = installed;
        std::erase_if(release.files, [&](const FileEntry& f) { return f.path == kept; });
        EXPECT_THAT(
            plan_of(root, release, installed),
            FailsWith(ErrorCode::GAME_MISSING, "refusing the release: it drops " + engine_core::quoted(kept) +
                                                   ", which this update runs from"));
    }
    // Every one of them is named, not only the first.
    EXPECT_THAT(
        plan_of(root, release_of({file("data/a.txt")}), installed),
        FailsWith(ErrorCode::GAME_MISSING,
                  "refusing the release: it drops \"kalmor\", \"plugins/engine_plugin_update.so\" and "
                  "\"plugins/plugins.ron\", which this update runs from"));
    // The launcher's road removes nothing, so nothing it runs from goes either.
    EXPECT_TRUE(plan_of(
        root, release_of({file("data/a.txt")}), installed,
        PlanRules{.remove_dropped = false, .plan_packs = false, .writes = {}, .keep = REMOVING.keep}));
}

TEST(PlanRelease, ComparesHashTextsOnly) {
    TempDir root("install");
    const Manifest installed =
        release_of({{"same", 1, "aa"}, {"resized", 1, "bb"}, {"changed", 1, "cc"}, {"dropped", 1, "dd"}});
    const Manifest release =
        release_of({{"changed", 1, "CC"}, {"new", 1, "ee"}, {"resized", 9, "bb"}, {"same", 1, "aa"}});
    auto plan = plan_of(root, release, installed);
    ASSERT_TRUE(plan) << plan.error().to_text();
    EXPECT_EQ(plan->fetch, (DeltaPlan{{{"changed", "CC", 1}, {"new", "ee", 1}}, 2}));
    EXPECT_THAT(plan->unchanged, ElementsAre("resized", "same"));
    EXPECT_THAT(plan->removed, ElementsAre("dropped"));
}

TEST(PlanRelease, ListsEveryFetchRemovalAndPackEntryChange) {
    TempDir root("install");
    TempDir outside("outside");
    fs::create_directory_symlink(outside.path(), root / "lnk");
    const auto entry_of = [](std::string_view name, std::string_view payload) {
        pack_ns::RawEntry raw;
        raw.name_hash = pack_ns::name_hash(name);
        raw.payload.assign(payload.begin(), payload.end());
        raw.payload_hash = engine_pack::blake3(raw.payload);
        return raw;
    };
    const pack_ns::RawEntry a = entry_of("a", "A"), b = entry_of("b", "B"), gone = entry_of("gone", "G");
    const pack_ns::RawEntry b2 = entry_of("b", "B2"), c = entry_of("c", "C");
    const auto pack = pack_ns::assemble_pack(7, std::vector{a, b, gone});
    root.write("data/game.sk2", std::string_view(reinterpret_cast<const char*>(pack.data()), pack.size()));
    const auto listed = [](const pack_ns::RawEntry& e) {
        return PackEntry{"data/game.sk2", pack_ns::name_hash_hex(e.name_hash), e.payload.size(),
                         pack_ns::name_hash_hex(e.payload_hash)};
    };
    const Manifest installed = release_of({file("kept.txt", "k"), file("old.txt"), file("old.txt"),
                                           file("lnk/x.txt"), file("x.old-update"), file("manifest.ron")});
    const Manifest release =
        release_of({file("new.txt", "n"), file("kept.txt", "k"), file("changed.txt", "c2")},
                   {listed(a), listed(b2), listed(c)});
    PlanRules rules = REMOVING;
    rules.plan_packs = true;
    auto plan = plan_of(root, release, installed, rules);
    ASSERT_TRUE(plan) << plan.error().to_text();
    EXPECT_EQ(plan->fetch,
              (DeltaPlan{{{"new.txt", digest_of("n"), 1}, {"changed.txt", digest_of("c2"), 2}}, 3}));
    EXPECT_THAT(plan->unchanged, ElementsAre("kept.txt"));
    // Once each; never through a link, never a working name or the road's own record.
    EXPECT_THAT(plan->removed, ElementsAre("old.txt"));
    ASSERT_EQ(plan->packs.size(), 1u);
    EXPECT_EQ(plan->packs[0], (PackPlan{"data/game.sk2",
                                        {listed(b2), listed(c)},
                                        {listed(a).name_hash},
                                        {pack_ns::name_hash_hex(gone.name_hash)}}));
    EXPECT_TRUE(plan->has_changes());

    // A pack the installation lacks cannot be updated entry by entry.
    Manifest other = release;
    for (PackEntry& e : other.pack_entries) e.pack = "data/other.sk2";
    EXPECT_THAT(plan_of(root, other, installed, rules),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                      MessageContains("the local pack data/other.sk2 must already exist")));
}

// A pack is named only by its entries: a release without any entry of an installed pack drops
// the pack, unless it ships the pack whole as a file.
TEST(PlanRelease, RemovesAnInstalledPackWhoseEntriesTheReleaseAllDrops) {
    TempDir root("install");
    TempDir outside("outside");
    fs::create_directory_symlink(outside.path(), root / "lnk");
    const auto entry_in = [](std::string pack) {
        return PackEntry{std::move(pack), std::string(64, 'a'), 1, digest_of("x")};
    };
    const Manifest installed = release_of({file("kalmor"), file("data/kept.txt")},
                                          {entry_in("data/gone.sk2"), entry_in("data/gone.sk2"),
                                           entry_in("data/whole.sk2"), entry_in("lnk/far.sk2")});
    const Manifest release = release_of({file("kalmor"), file("data/kept.txt"), file("data/whole.sk2")});
    auto plan = plan_of(root, release, installed);
    ASSERT_TRUE(plan) << plan.error().to_text();
    EXPECT_THAT(plan->removed, ElementsAre("data/gone.sk2"));

    // The launcher's road keeps what a release drops, packs too.
    plan = plan_of(root, release, installed,
                   PlanRules{.remove_dropped = false, .plan_packs = false, .writes = {}, .keep = {}});
    ASSERT_TRUE(plan) << plan.error().to_text();
    EXPECT_TRUE(plan->removed.empty());
}

}  // namespace
}  // namespace update_core
