/*
 * Runs the localisation tools on real files in a temporary project and compares catalogs, tables,
 * reports and error texts exactly, so a change of wording, sorting or a trailing newline shows up
 * here. `call_line` makes the source text, `LocFolder` lays out two areas of sources, and each
 * test then drives the tools in their working order. `gather` has to come first, because
 * `add_language` and `generate` stop without a base catalog, and `check` reports tables that
 * `generate` has not brought up to date. The last test goes through `run`, where the same results
 * become prose or JSON on two streams.
 */
#include "engine/cli/loc/tools.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "engine/cli/cmd_loc.hpp"
#include "engine/core/atomic_write.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::loc {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;

// One call as C++ source text. Key and texts are pasted in as they are, so a quote or backslash in
// them would have to be escaped by the caller. `tags` is source text too, quotes included, which
// lets one argument carry a list: "\"hud\", \"ui\"" becomes `.tags = {"hud", "ui"}` and ends up as
// `hud;ui` in the catalog. The closing newline lets calls be joined with `+`.
std::string call_line(std::string_view key, std::string_view en, std::string_view de,
                      std::string_view tags = "\"ui\"") {
    return "ENGINE_T(loc, \"" + std::string(key) + "\", .tags = {" + std::string(tags) +
           "}, .context = \"note\", .en = \"" + std::string(en) + "\", .de = \"" + std::string(de) + "\");\n";
}

// A project with two areas: `game` (src/game) and `editor` (src/editor).
struct LocFolder {
    // Declared before `loc`, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    TempDir dir{"loc"};
    // Only a path at first. The constructor puts nothing there, so a test that needs the folder
    // before a tool has written to it must create it.
    Path loc = dir / "lok";
    LocFolder() {
        // Carries two of the three keys of `game`; the third sits in the subfolder.
        dir.write("src/game/hud.cpp", call_line("game.hud.ready", "Ready", "Bereit", "\"hud\", \"ui\"") +
                                          call_line("game.menu.back", "Back", "Zurück"));
        // Shows that the walk goes into subfolders, takes headers as well as .cpp files and finds
        // a call inside a function body.
        dir.write("src/game/deep/menu.hpp",
                  "void f() { " + call_line("game.menu.quit", "Quit", "Beenden") + "}\n");
        // A well-formed call in a file that is no C++ source. If the walk took it, `game` would
        // have 4 keys instead of 3.
        dir.write("src/game/notes.txt", call_line("not.a.source", "x", "y"));
        // Outside `game_src()`, so its key reaches a catalog only when a test gathers `editor`
        // itself.
        dir.write("src/editor/panel.cpp", call_line("editor.save", "Save", "Speichern"));
    }
    std::vector<Path> game_src() const { return {dir / "src/game"}; }
};

// `getline` drops the line breaks and gives no empty last entry for a closing one: "a\nb\n"
// becomes two lines.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(LocTools, GatherWritesTheCodesKeysAndReportsOrphansAndDuplicates) {
    LocFolder p;
    auto first = gather("game", p.game_src(), p.loc);
    ASSERT_TRUE(first) << first.error().to_text();
    EXPECT_EQ(first->written, p.loc / "game.base.csv");
    EXPECT_EQ(first->keys, 3u);
    EXPECT_TRUE(first->orphans.empty());
    EXPECT_TRUE(first->duplicates.empty());
    // Rows are sorted by key, not by where the calls stand: `deep/menu.hpp` comes before `hud.cpp`
    // in path order, yet its `game.menu.quit` is the last row.
    EXPECT_EQ(p.dir.read("lok/game.base.csv"),
              "key,tags,context,en,de\n"
              "game.hud.ready,hud;ui,note,Ready,Bereit\n"
              "game.menu.back,ui,note,Back,Zurück\n"
              "game.menu.quit,ui,note,Quit,Beenden\n");

    // A hand edit is overwritten from the code; a removed call becomes an orphan; the same key in
    // a file that sorts later wins and is a duplicate, even when the calls are identical.
    p.dir.write("lok/game.base.csv",
                "key,tags,context,en,de\ngame.menu.back,ui,note,Hand,Hand\nold.key,,,,\n");
    // Drops `game.menu.back` from the code and names `game.hud.ready` twice, now with the default
    // tag, so its cell shrinks from `hud;ui` to `ui`.
    p.dir.write("src/game/hud.cpp", call_line("game.hud.ready", "Ready", "Bereit") +
                                        call_line("game.hud.ready", "Ready", "Bereit"));
    // `z.cpp` sorts after `deep/menu.hpp`, so its Exit replaces Quit.
    p.dir.write("src/game/z.cpp", call_line("game.menu.quit", "Exit", "Verlassen"));
    auto second = gather("game", p.game_src(), p.loc);
    ASSERT_TRUE(second) << second.error().to_text();
    // Orphans are measured against the catalog on disk, here the hand-written one. That is why
    // `old.key` appears although no call ever named it.
    EXPECT_EQ(second->orphans, (std::vector<std::string>{"game.menu.back", "old.key"}));
    EXPECT_EQ(second->duplicates, (std::vector<std::string>{"game.hud.ready", "game.menu.quit"}));
    EXPECT_EQ(p.dir.read("lok/game.base.csv"),
              "key,tags,context,en,de\n"
              "game.hud.ready,ui,note,Ready,Bereit\n"
              "game.menu.quit,ui,note,Exit,Verlassen\n");

    // No sources: only the header, every earlier key an orphan.
    auto none = gather("game", {}, p.loc);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->orphans, (std::vector<std::string>{"game.hud.ready", "game.menu.quit"}));
    EXPECT_EQ(p.dir.read("lok/game.base.csv"), "key,tags,context,en,de\n");
}

TEST(LocTools, GatherStopsBeforeWritingOnBadInput) {
    LocFolder p;
    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    const std::string before = p.dir.read("lok/game.base.csv");
    // A source folder that does not exist is an error, not an empty set of sources; the latter
    // would empty the catalog and turn its keys into orphans.
    EXPECT_THAT(
        gather("game", std::vector<Path>{p.dir / "src/nowhere"}, p.loc),
        AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
              engine_test_support::MessageContains("cannot read " + (p.dir / "src/nowhere").string())));
    p.dir.write("src/game/broken.cpp", "ENGINE_T(loc, \"k\", .tags = {});");
    EXPECT_THAT(gather("game", p.game_src(), p.loc),
                FailsWith(ErrorCode::LOCALE_PARSE_FAILED,
                          "cannot read an ENGINE_T call: an ENGINE_T call is missing its context field"));
    // Removed so that the next failure can come only from the catalog.
    std::filesystem::remove(p.dir / "src/game/broken.cpp");
    // The previous catalog is read for its orphans before the new one is written. A header that
    // does not parse therefore stops the run and leaves the file as it was.
    p.dir.write("lok/game.base.csv", "key,en\n");
    EXPECT_THAT(gather("game", p.game_src(), p.loc), FailsWith(ErrorCode::LOCALE_PARSE_FAILED));
    EXPECT_EQ(p.dir.read("lok/game.base.csv"), "key,en\n");
    (void)before;
}

TEST(LocTools, AddLanguageStartsEveryRowAsMissingAndNeverOverwrites) {
    LocFolder p;
    EXPECT_THAT(add_language("game", "fr", p.loc),
                FailsWith(ErrorCode::IO_READ_FAILED,
                          (p.loc / "game.base.csv").string() + " is missing; run gather first"));
    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    auto written = add_language("game", "fr", p.loc);
    ASSERT_TRUE(written) << written.error().to_text();
    EXPECT_EQ(*written, p.loc / "game.fr.csv");
    // Each base row is carried over with both source texts, an empty target and the status
    // `fehlt`.
    EXPECT_EQ(p.dir.read("lok/game.fr.csv"),
              "key,tags,context,source_en,source_de,target,status\n"
              "game.hud.ready,hud;ui,note,Ready,Bereit,,fehlt\n"
              "game.menu.back,ui,note,Back,Zurück,,fehlt\n"
              "game.menu.quit,ui,note,Quit,Beenden,,fehlt\n");
    // This text is no catalog, so the refusal below rests on the file being there, not on what it
    // holds.
    p.dir.write("lok/game.fr.csv", "edited");
    EXPECT_THAT(add_language("game", "fr", p.loc),
                FailsWith(ErrorCode::INVALID_ARGUMENT,
                          (p.loc / "game.fr.csv").string() +
                              " already exists; delete it first to start the language over"));
    EXPECT_EQ(p.dir.read("lok/game.fr.csv"), "edited");
    // The base catalog exists by now, so it is the language itself that is refused.
    for (std::string_view base : {"en", "de"})
        EXPECT_THAT(add_language("game", base, p.loc),
                    FailsWith(ErrorCode::INVALID_ARGUMENT,
                              "'" + std::string(base) +
                                  "' is a base language, written from base.csv, not added as a translation"));
}

TEST(LocTools, AreasAndLanguagesComeFromTheFolderListing) {
    LocFolder p;
    EXPECT_EQ(*base_catalogs(p.dir / "absent"), std::vector<std::string>{});
    EXPECT_EQ(*additional_languages(p.dir / "absent", "game"), std::vector<std::string>{});
    // The files are empty because only their names count. `gamer.es.csv` lacks the dot after
    // `game`, `game.x.csv.bak` and `game.fr.lang` do not end in `.csv`, and en, de and base are
    // not added languages.
    for (std::string_view name :
         {"game.base.csv", "game.en.csv", "game.de.csv", "game.fr.csv", "game.it.csv", "game.x.csv.bak",
          "game.ui.pl.csv", "gamer.es.csv", ".base.csv", "game.fr.lang"})
        p.dir.write("lok/" + std::string(name), "");
    // `.base.csv` without its suffix leaves an empty area name, which is listed and sorts first.
    EXPECT_EQ(*base_catalogs(p.loc), (std::vector<std::string>{"", "game"}));
    // A longer area name after the dot collides: "game.ui" reads as the language "ui.pl".
    EXPECT_EQ(*additional_languages(p.loc, "game"), (std::vector<std::string>{"fr", "it", "ui.pl"}));
}

TEST(LocTools, GenerateWritesEveryLanguageAndRefusesTablesThatDoNotReadBack) {
    LocFolder p;
    EXPECT_THAT(generate("game", p.loc),
                FailsWith(ErrorCode::IO_READ_FAILED,
                          (p.loc / "game.base.csv").string() + " is missing; run gather first"));
    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    ASSERT_TRUE(add_language("game", "fr", p.loc));
    // The target decides what reaches the table, not the status: `Prêt` is written although marked
    // `fehlt`, while the empty target marked `fertig` is left out, as is `game.menu.quit`, which
    // has no row here. The result is a single line.
    p.dir.write("lok/game.fr.csv",
                "key,tags,context,source_en,source_de,target,status\n"
                "game.hud.ready,,,Ready,Bereit,Prêt,fehlt\n"
                "game.menu.back,,,Back,Zurück,,fertig\n");
    auto written = generate("game", p.loc);
    ASSERT_TRUE(written) << written.error().to_text();
    EXPECT_EQ(*written,
              (std::vector<Path>{p.loc / "game.de.lang", p.loc / "game.en.lang", p.loc / "game.fr.lang"}));
    EXPECT_EQ(p.dir.read("lok/game.en.lang"),
              "game.hud.ready = Ready\ngame.menu.back = Back\ngame.menu.quit = Quit\n");
    EXPECT_EQ(p.dir.read("lok/game.fr.lang"), "game.hud.ready = Prêt\n");

    // Keys are not escaped: one the runtime reader takes apart stops the area.
    p.dir.write("lok/game.base.csv", "key,tags,context,en,de\n\"a = b\",,,x,y\n");
    // The pair would be written as `a = b = x`, from which the reader does not get the key `a = b`
    // back.
    EXPECT_THAT(
        generate("game", p.loc),
        FailsWith(
            ErrorCode::LOCALE_PARSE_FAILED,
            "game: key 'a = b' does not survive the runtime reader in en.lang: its value has a line break "
            "or leading/trailing space that a 'key = value' line cannot carry; reword it to a single "
            "trimmed line"));
    // A quoted CSV cell can hold the line break, a table line cannot. Here the reader already
    // fails to load the text, hence another message than above; only its start is compared, since
    // the rest is the reader's own reason.
    p.dir.write("lok/game.base.csv", "key,tags,context,en,de\n\"line\nbreak\",,,x,y\n");
    auto broken = generate("game", p.loc);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with(
        "game: the generated en.lang does not load through the runtime reader: "))
        << broken.error().message;
}

// The localisation folder takes regular files only: a link planted there is refused with its path,
// not written through, a FIFO is refused at once instead of holding the tool, and an area name
// cannot lead a catalog out of the folder.
TEST(LocTools, CatalogsAndTablesAreWrittenAsRegularFilesInsideTheFolderOnly) {
    LocFolder p;
    // A catalog elsewhere, so that gather reads it as the previous one before it writes.
    const std::string victim = "key,tags,context,en,de\n";
    p.dir.write("outside/victim", victim);
    // `create_symlink` needs the parent folder, and no tool has made it yet.
    std::filesystem::create_directories(p.loc);
    std::filesystem::create_symlink(p.dir / "outside/victim", p.loc / "game.base.csv");
    const auto refused = [](const Path& path, std::string_view reason) {
        return FailsWith(ErrorCode::IO_WRITE_FAILED,
                         "cannot write " + path.string() + ": " + std::string(reason));
    };
    // The reasons are taken from the error codes, so the test follows their wording.
    const std::string link = engine_core::make_error_code(engine_core::OutputRefusal::LINK).message();
    const std::string special =
        engine_core::make_error_code(engine_core::OutputRefusal::NOT_REGULAR).message();
    EXPECT_THAT(gather("game", p.game_src(), p.loc), refused(p.loc / "game.base.csv", link));
    std::filesystem::remove(p.loc / "game.base.csv");
    // The name leads to `lok/../outside/game.base.csv`. The folder `outside` exists, so the
    // refusal comes from the path leaving `lok`, not from a missing folder.
    EXPECT_THAT(gather("../outside/game", p.game_src(), p.loc),
                refused(p.loc / "../outside/game.base.csv",
                        engine_core::make_error_code(engine_core::OutputRefusal::OUTSIDE).message()));

    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    // Opening a FIFO for writing normally blocks until a reader comes, so a tool that simply
    // opened its output would hang the test here.
    ASSERT_EQ(::mkfifo((p.loc / "game.en.lang").c_str(), 0644), 0);
    EXPECT_THAT(generate("game", p.loc), refused(p.loc / "game.en.lang", special));
    std::filesystem::remove(p.loc / "game.en.lang");
    // `create_symlink` throws when the name is taken, so this line relies on the refused run not
    // having written `game.de.lang`: en is written before de.
    std::filesystem::create_symlink(p.dir / "outside/victim", p.loc / "game.de.lang");
    EXPECT_THAT(generate("game", p.loc), refused(p.loc / "game.de.lang", link));
    EXPECT_EQ(p.dir.read("outside/victim"), victim);
    EXPECT_FALSE(std::filesystem::exists(p.dir / "outside/game.base.csv"));
}

TEST(LocTools, CheckReportsMissingTextsStaleTablesAndUncataloguedKeys) {
    LocFolder p;
    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    ASSERT_TRUE(generate("game", p.loc));
    auto clean = check(p.loc, p.game_src());
    ASSERT_TRUE(clean) << clean.error().to_text();
    EXPECT_EQ(*clean, std::vector<std::string>{});

    // Takes away one de and one en text, each to be reported under its own key.
    p.dir.write("lok/game.base.csv",
                "key,tags,context,en,de\n"
                "game.hud.ready,,,Ready,\n"
                "game.menu.back,,,,Zurück\n"
                "game.menu.quit,,,Quit,Beenden\n");
    p.dir.write("lok/game.en.lang", "game.hud.ready = Ready\r\ngame.menu.back = \ngame.menu.quit = Quit\r\n");
    std::filesystem::remove(p.loc / "game.de.lang");
    // Adds the catalog without generating, which leaves `fr.lang` missing.
    ASSERT_TRUE(add_language("game", "fr", p.loc));
    // One key that no catalog has and one that belongs to `editor`.
    p.dir.write("src/game/extra.cpp",
                call_line("game.extra", "Extra", "Extra") + call_line("editor.save", "Save", "Speichern"));
    // Puts `editor.save` into a catalog. `check` pools the keys of all areas, so its use in the
    // code of `game` is no problem. Generating the tables as well keeps `editor` from adding
    // problems of its own.
    ASSERT_TRUE(gather("editor", std::vector<Path>{p.dir / "src/editor"}, p.loc));
    ASSERT_TRUE(generate("editor", p.loc));

    auto problems = check(p.loc, p.game_src());
    ASSERT_TRUE(problems) << problems.error().to_text();
    // Six problems in sorted order. The first depends on the sources; without them the other five
    // remain.
    EXPECT_EQ(*problems, (std::vector<std::string>{
                             "code names key 'game.extra' which no base.csv has (run gather)",
                             "game: de.lang is missing (run generate)",
                             "game: en.lang is out of date (run generate)",
                             "game: fr.lang is missing (run generate)",
                             "game: key 'game.hud.ready' is missing its de text",
                             "game: key 'game.menu.back' is missing its en text",
                         }));
    // Without sources only the catalogs and tables are compared.
    EXPECT_EQ(check(p.loc, {})->size(), 5u);
}

TEST(LocTools, CheckAllMatchesEachRegisteredAreaAgainstItsOwnSources) {
    LocFolder p;
    ASSERT_TRUE(gather("game", p.game_src(), p.loc));
    ASSERT_TRUE(generate("game", p.loc));
    ASSERT_TRUE(gather("editor", std::vector<Path>{p.dir / "src/editor"}, p.loc));
    ASSERT_TRUE(generate("editor", p.loc));
    // A missing registry is an error, while the empty one below is valid and leaves both catalogs
    // without a row.
    EXPECT_THAT(check_all(p.loc), FailsWith(ErrorCode::IO_READ_FAILED));

    p.dir.write("lok/bereiche.ron", "(bereiche: [])");
    EXPECT_EQ(*check_all(p.loc),
              (std::vector<std::string>{"area 'editor' has a editor.base.csv but no row in bereiche.ron; add "
                                        "the row or delete the catalog",
                                        "area 'game' has a game.base.csv but no row in bereiche.ron; add the "
                                        "row or delete the catalog"}));

    p.dir.write(
        "lok/bereiche.ron",
        "(bereiche: [(name: \"game\", src: [\"src/game\"]), (name: \"editor\", src: [\"src/editor\"]),"
        " (name: \"launcher\", src: [\"src/launcher\"])])");
    // `src/launcher` does not exist either, yet the only result is the missing catalog: a row
    // without a catalog is reported without a read error for its sources.
    EXPECT_EQ(*check_all(p.loc),
              std::vector<std::string>{
                  "area 'launcher' is listed in bereiche.ron but has no launcher.base.csv (run gather)"});

    // The editor's key used in the game's code is the game's problem, although the editor has it.
    p.dir.write("src/game/extra.cpp", call_line("editor.save", "Save", "Speichern"));
    auto problems = check_all(p.loc);
    ASSERT_TRUE(problems) << problems.error().to_text();
    EXPECT_EQ(*problems,
              (std::vector<std::string>{
                  "area 'launcher' is listed in bereiche.ron but has no launcher.base.csv (run gather)",
                  "game: code names key 'editor.save' which game.base.csv does not have (run gather)"}));
    // The same code passes `check`, which looks for a key in any area, whereas `check_all` holds
    // each area to its own catalog.
    EXPECT_EQ(*check(p.loc, p.game_src()), std::vector<std::string>{});

    // Unlike `launcher`, `editor` has a catalog, so its sources must be readable and their absence
    // fails the whole run.
    std::filesystem::remove_all(p.dir / "src/editor");
    EXPECT_THAT(check_all(p.loc), FailsWith(ErrorCode::IO_READ_FAILED));
}

TEST(LocTools, SourceWalkFollowsLinksButVisitsEachFolderOnce) {
    LocFolder p;
    // The link leads back to a folder above itself. A walk that did not remember the real folders
    // would go round through `deep/loop/deep/loop`.
    std::filesystem::create_directory_symlink(p.dir / "src/game", p.dir / "src/game/deep/loop");
    std::vector<Path> files;
    ASSERT_TRUE(collect_source_files(p.dir / "src/game", files));
    // `hud.cpp` and `deep/menu.hpp`, neither of them a second time through the link.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(*collect_code_keys(p.game_src()),
              (std::vector<std::string>{"game.hud.ready", "game.menu.back", "game.menu.quit"}));
}

struct Ran {
    Outcome outcome = Outcome::Success;
    std::string out, err;
};

// Runs a command that is expected to work. If it returns an error, the test is marked as failed
// and goes on with `Outcome::Problems`, so a command meant to fail has to call `run` directly.
Ran run_tool(const LocCommands& command, bool json) {
    std::ostringstream out, err;
    auto outcome = run(command, json, out, err);
    EXPECT_TRUE(outcome) << outcome.error().to_text();
    return {outcome.value_or(Outcome::Problems), out.str(), err.str()};
}

TEST(LocCommand, ReportsEachToolInProseAndJson) {
    LocFolder p;
    const LocCommands gather_cmd{Gather{"game", p.game_src(), p.loc}};
    Ran r = run_tool(gather_cmd, false);
    EXPECT_EQ(r.out, "gather game: 3 keys -> " + (p.loc / "game.base.csv").string() + "\n");
    r = run_tool(gather_cmd, true);
    // The members come in alphabetical order. The catalog's path is given in the prose only.
    EXPECT_EQ(r.out, R"({"bereich":"game","duplicates":[],"keys":3,"orphans":[],"tool":"gather"})"
                     "\n");

    // The second call makes `game.menu.back` a duplicate, and removing the header makes
    // `game.menu.quit` an orphan, leaving 2 keys.
    p.dir.write("src/game/z.cpp", call_line("game.menu.back", "Back", "Zurück"));
    std::filesystem::remove(p.dir / "src/game/deep/menu.hpp");
    r = run_tool(gather_cmd, false);
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "gather game: 2 keys -> " + (p.loc / "game.base.csv").string(),
                  "  orphan keys (in the manifest, no longer in the code):", "    game.menu.quit",
                  "  duplicate keys (defined more than once in the code):", "    game.menu.back"}));

    r = run_tool(LocCommands{Generate{"game", p.loc}}, false);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"generate game: wrote 2 runtime tables",
                                                      "  " + (p.loc / "game.de.lang").string(),
                                                      "  " + (p.loc / "game.en.lang").string()}));
    r = run_tool(LocCommands{Generate{"game", p.loc}}, true);
    // Compared as parsed values, so the order of members and the escaping of the paths do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(r.out),
              nlohmann::json(
                  {{"bereich", "game"},
                   {"tool", "generate"},
                   {"written", {(p.loc / "game.de.lang").string(), (p.loc / "game.en.lang").string()}}}));

    // No table is generated for fr yet, which gives the check below exactly one problem.
    r = run_tool(LocCommands{AddLanguage{"game", "fr", p.loc}}, true);
    EXPECT_EQ(r.out, R"({"bereich":"game","lang":"fr","tool":"add-language","written":")" +
                         (p.loc / "game.fr.csv").string() + "\"}\n");

    const LocCommands check_cmd{Check{p.loc, p.game_src()}};
    r = run_tool(check_cmd, false);
    EXPECT_EQ(r.outcome, Outcome::Problems);
    EXPECT_EQ(r.out, "");
    // In prose the problems go to the error stream and the output stays empty; in JSON the report
    // goes to the output and the error stream stays empty. The outcome is `Problems` both ways.
    EXPECT_EQ(r.err, "check found 1 problem(s):\n  game: fr.lang is missing (run generate)\n");
    r = run_tool(check_cmd, true);
    EXPECT_EQ(r.outcome, Outcome::Problems);
    EXPECT_EQ(r.out, R"~({"problems":["game: fr.lang is missing (run generate)"],"tool":"check"})~"
                     "\n");
    EXPECT_EQ(r.err, "");

    // Writes the missing `fr.lang`. The targets are still empty, but the check is content:
    // untranslated rows are not problems.
    run_tool(LocCommands{Generate{"game", p.loc}}, false);
    r = run_tool(check_cmd, false);
    EXPECT_EQ(r.outcome, Outcome::Success);
    EXPECT_EQ(r.out, "check: all catalogs are consistent\n");

    std::ostringstream out, err;
    // A tool that cannot do its work returns an error, not `Outcome::Problems`, and leaves the
    // output empty.
    EXPECT_THAT(run(LocCommands{Generate{"nothing", p.loc}}, false, out, err),
                FailsWith(ErrorCode::IO_READ_FAILED));
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace engine_cli::loc
