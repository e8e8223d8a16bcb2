/*
 * Exercises the language-table tools at three levels: request parsing, prompt text and language
 * names by direct calls, one assistant run at a time through translate_one, and both endpoints
 * through a RunningService. The assistant is the program at TEST_CLAUDE, steered by the scenario
 * text given to a StandInClaude object, so that object has to exist before the run it governs.
 * Projects and scenarios live in temporary folders that belong to one test. Many replies are
 * compared as whole strings, which makes key order, wording and spacing part of what is checked.
 */
#include "engine/editor/locale_tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

#include "engine/editor/claude_stand_in_test.hpp"
#include "engine/editor/running_service_test.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

namespace fs = std::filesystem;
using engine_test_support::process_gone;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using testing::options_for;
using testing::RunningService;
using testing::StandInClaude;
using testing::TEST_CLAUDE;
using json = nlohmann::json;

// Every run of the stand-in, one record per line.
std::vector<json> runs_in(const fs::path& log) {
    // A log that cannot be opened gives an empty vector, which the caller's size check has to
    // catch. A line that is not whole JSON makes json::parse throw, which fails the test.
    std::vector<json> runs;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) runs.push_back(json::parse(line));
    return runs;
}

// The steps share one folder and their files pile up, so an expected list also covers the files of
// the steps before it. Reordering the steps would change what they have to expect.
TEST(LocaleList, NamesEachAreaWithItsLanguagesFromTheFileNames) {
    TempDir dir("locale");
    const fs::path root = fs::canonical(dir.path());
    struct Step {
        std::vector<std::string> files;
        std::string areas;
    };
    // "base" stands for two languages, "de" and "en". The fourth step adds a second file for "fr"
    // and one for "en", and the list stays as it was, so languages are merged and not counted per
    // file. In the last step "a.b.de.csv" gives area "a.b" with language "de", so the area may
    // itself hold a dot. Areas come in byte order, which puts "Zeug" before "a.b".
    const Step steps[] = {
        {{}, R"([])"},
        {{"editor.base.csv"}, R"([{"bereich":"editor","languages":["de","en"]}])"},
        {{"editor.fr.csv"}, R"([{"bereich":"editor","languages":["de","en","fr"]}])"},
        {{"editor.fr.lang", "editor.en.csv"}, R"([{"bereich":"editor","languages":["de","en","fr"]}])"},
        // None of these name an area and a language.
        {{"x.csv", ".de.csv", "editor..csv", "notes.txt", ".csv", "a.de.lang.bak", "de.lang"},
         R"([{"bereich":"editor","languages":["de","en","fr"]}])"},
        {{"a.b.de.csv", "spiel.ru.lang", "Zeug.pl.csv"},
         R"([{"bereich":"Zeug","languages":["pl"]},{"bereich":"a.b","languages":["de"]},)"
         R"({"bereich":"editor","languages":["de","en","fr"]},{"bereich":"spiel","languages":["ru"]}])"},
    };
    // The name has the shape of a table for area "a" in "de", so it would turn up in the very
    // first expected list if folders were counted.
    fs::create_directories(root / "lokalisierung" / "a.de.csv");  // a folder, never listed
    for (const Step& step : steps) {
        // The content is the same for all files because the answer depends on the names alone.
        for (const auto& f : step.files) dir.write("lokalisierung/" + f, "key,en\n");
        Reply reply = locale_list(root);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, R"({"areas":)" + step.areas + R"(,"status":"ok"})")
            << ::testing::PrintToString(step.files);
    }
}

// The same root is asked twice, first without the folder and then with a link in its place.
// Absence is an ordinary empty answer with status "ok", while a folder that leads elsewhere is an
// error with status 400.
TEST(LocaleList, AMissingFolderListsNothingAndAnEscapingOneIsRefused) {
    TempDir dir("locale");
    const fs::path root = fs::canonical(dir.path());
    EXPECT_EQ(locale_list(root).body, R"({"areas":[],"status":"ok"})");
    // A link that leads out of the project is not followed.
    TempDir outside("locale-outside");
    // This is a well-formed table name, so following the link would produce an area "secret" with
    // "de" where the refusal is expected.
    outside.write("secret.de.csv", "x");
    fs::create_directory_symlink(outside.path(), root / "lokalisierung");
    Reply refused = locale_list(root);
    EXPECT_EQ(refused.status, 400);
    EXPECT_THAT(refused.body, HasSubstr(R"("error":"PATH_ESCAPE")"));
}

TEST(LocaleList, IsServedBehindTheToken) {
    TempDir dir("locale");
    dir.write("lokalisierung/hud.base.csv", "k");
    RunningService service(options_for(dir.path(), "t"));
    // The first request differs from the second just by the missing token, so the 401 can come
    // from nothing else.
    EXPECT_EQ(service.get("/api/locale-list").status, 401);
    auto reply = service.get("/api/locale-list", {{"X-Editor-Token", "t"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, R"({"areas":[{"bereich":"hud","languages":["de","en"]}],"status":"ok"})");
}

TEST(TranslateRequest, ReadsTheBodyOrNamesTheFault) {
    // Covers what the reader lets pass: an unknown field ("extra"), a missing context, and tags
    // left out, given as a list or given as one text. The text to translate keeps its outer
    // spaces, while tags lose theirs when they are joined.
    auto read = parse_translate_request(
        R"({"bereich":"hud","lang":"fr","extra":1,"entries":[{"key":"a","en":" Save "},)"
        R"({"key":"b","context":"menu","tags":["x"," y "],"en":"Load"},{"key":"c","tags":"one","en":""}]})");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->entries.size(), 3u);
    EXPECT_EQ(read->entries[0].en, " Save ");
    EXPECT_EQ(read->entries[0].context, "");
    EXPECT_EQ(read->entries[0].tags.joined(), "");
    EXPECT_EQ(read->entries[1].tags.joined(), "x, y");
    EXPECT_EQ(read->entries[2].tags.joined(), "one");

    struct Case {
        std::string body;
        std::string message;
    };
    // The messages are matched as parts of the error text because the reader adds to them. A field
    // given twice is refused instead of the last one winning, a list with one wrong item (["a",1])
    // fails as a whole, and text after the closing brace is an error although the object before it
    // is complete.
    const Case cases[] = {
        {R"({"lang":"fr","entries":[]})", "missing field `bereich`"},
        {R"({"bereich":"a","lang":"fr","entries":[{"key":"k"}]})", "missing field `en`"},
        {R"({"bereich":"a","bereich":"b","lang":"fr","entries":[]})", "duplicate field `bereich`"},
        {R"({"bereich":"a","lang":7,"entries":[]})", "invalid type"},
        {R"({"bereich":"a","lang":"fr","entries":[{"key":"k","en":"x","tags":5}]})",
         "data did not match any variant of untagged enum Tags"},
        {R"({"bereich":"a","lang":"fr","entries":[{"key":"k","en":"x","tags":["a",1]}]})",
         "data did not match any variant of untagged enum Tags"},
        {R"({"bereich":"a","lang":"fr","entries":[]} x)", "trailing characters"},
        {"not json", "expected"},
    };
    for (const Case& c : cases) {
        auto failed = parse_translate_request(c.body);
        ASSERT_FALSE(failed) << c.body;
        EXPECT_THAT(failed.error(), HasSubstr(c.message)) << c.body;
    }
}

TEST(TranslatePrompt, PutsContextTagsAndTheTextAsGiven) {
    // Context and tags are trimmed and the empty tag vanishes, but the text goes in untouched. Its
    // own line end plus the two that follow it in the prompt make the three "\n" expected after
    // "Start game".
    TranslateEntry entry{"k", "  Button im Hauptmenü ", Tags{std::vector<std::string>{" knopf ", "", "menü"}},
                         "  Start game\n"};
    EXPECT_EQ(
        build_translate_prompt("fr", entry),
        "Übersetze den folgenden Text einer Benutzeroberfläche von Englisch nach Französisch.\n"
        "Kontext: Button im Hauptmenü\n"
        "Tags (Einordnung im Programm): knopf, menü\n"
        "Englischer Text:   Start game\n\n\n"
        "Gib ausschließlich die Übersetzung selbst zurück, ohne Anführungszeichen, ohne Erklärung, ohne "
        "Vor- oder Nachspann. Halte sie kurz und für eine Benutzeroberfläche tauglich.");
    // No context or tags lines when there is nothing to say.
    for (Tags none : {Tags{}, Tags{std::string("  ")}, Tags{std::vector<std::string>{" ", ""}}}) {
        // A context of blanks and the three forms of tags that join to "" must drop their whole
        // lines, not leave a label with nothing behind it.
        TranslateEntry bare{"k", " \t", none, "Quit"};
        EXPECT_EQ(build_translate_prompt("uk", bare),
                  "Übersetze den folgenden Text einer Benutzeroberfläche von Englisch nach Ukrainisch.\n"
                  "Englischer Text: Quit\n\n"
                  "Gib ausschließlich die Übersetzung selbst zurück, ohne Anführungszeichen, ohne Erklärung, "
                  "ohne Vor- oder Nachspann. Halte sie kurz und für eine Benutzeroberfläche tauglich.");
    }
}

TEST(TranslatePrompt, NamesEveryLanguageOfTheTableAndAnyOtherByItsCode) {
    // The lookup is exact: "FR" and "fra" do not find French and fall to the "Kürzel" form, as
    // does the empty code, which is quoted as it stands.
    const std::pair<std::string, std::string> names[] = {
        {"de", "Deutsch"},
        {"en", "Englisch"},
        {"ru", "Russisch"},
        {"fr", "Französisch"},
        {"es", "Spanisch"},
        {"it", "Italienisch"},
        {"pt", "Portugiesisch"},
        {"pl", "Polnisch"},
        {"nl", "Niederländisch"},
        {"tr", "Türkisch"},
        {"cs", "Tschechisch"},
        {"uk", "Ukrainisch"},
        {"xx", "die Sprache mit dem Kürzel \"xx\""},
        {"FR", "die Sprache mit dem Kürzel \"FR\""},
        {"fra", "die Sprache mit dem Kürzel \"fra\""},
        {"", "die Sprache mit dem Kürzel \"\""},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(target_language_name(code), name) << code;
}

TEST(LocaleTranslate, RunsTheAssistantOncePerTextInTheProjectRoot) {
    TempDir work("translate");
    TempDir project("translate-project");
    const fs::path root = fs::canonical(project.path());
    // The scenario holds for all three runs: a line on standard error, exit code 4 if the prompt
    // contains BROKEN, otherwise the text with "FR:" in front. Runs one and three therefore also
    // show that output on standard error does not spoil a translation when the exit code is 0.
    StandInClaude claude(work.path(), "err it went wrong\nexit-if BROKEN 4\ntranslate FR:\n");
    // Set before the request is posted, because a child process gets the environment as it is when
    // the child is started.
    ScopedEnv log("EDITOR_TEST_CLAUDE_LOG", (work / "runs.jsonl").c_str());
    EditorOptions o = options_for(root, "t");
    o.claude_binary = TEST_CLAUDE;
    RunningService service(std::move(o));
    // Two entries carry the key "save", and both get an answer. Answers follow the order of the
    // entries and are not merged by key, and the failure in the middle does not keep the third
    // from running.
    const std::string body =
        R"({"bereich":"hud","lang":"fr","entries":[{"key":"save","en":"Save","context":"button"},)"
        R"({"key":"x","en":"BROKEN"},{"key":"save","en":"$(touch pwned); `id` | rm -rf / \"q\" *"}]})";
    auto reply = service.post("/api/locale-translate", body, {{"X-Editor-Token", "t"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(*reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, R"({"status":"ok","translations":[{"key":"save","target":"FR:Save"},)"
                          R"({"error":"Claude endete mit einem Fehler (Code 4): it went wrong","key":"x"},)"
                          R"({"key":"save","target":"FR:$(touch pwned); `id` | rm -rf / \"q\" *"}]})");
    const auto runs = runs_in(work / "runs.jsonl");
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The prompt must not show up among the arguments: "--print" stands alone there and the
        // text is found under "stdin".
        EXPECT_EQ(runs[i]["args"], json::array({"--print"}));
        EXPECT_EQ(runs[i]["cwd"], root.string());
        // A run is compared with the one before it, so the first has no partner.
        if (i > 0) {
            EXPECT_NE(runs[i]["pid"], runs[i - 1]["pid"]) << "one program run per text";
        }
    }
    // Built by hand from the first entry of the body, so the prompt sent through the service is
    // held against the one the function builds directly.
    TranslateEntry first{"save", "button", {}, "Save"};
    EXPECT_EQ(runs[0]["stdin"], build_translate_prompt("fr", first));
    // The text reached the program as data: no shell ever saw it.
    EXPECT_THAT(runs[2]["stdin"].get<std::string>(), HasSubstr("Englischer Text: $(touch pwned); `id`"));
    // A relative "touch" would leave its file in the run's working folder, which is the project
    // root; the scenario folder is looked at as well.
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists(work / "pwned"));
}

TEST(LocaleTranslate, ABadBodyIsRefusedAndAMissingProgramFailsEachEntry) {
    TempDir project("translate-project");
    TempDir nowhere("translate-none");
    EditorOptions o = options_for(project.path(), "t");
    // The path is set but nothing lies there, which is another case than a program that exists and
    // cannot be run (see SaysWhyARunGaveNoTranslation).
    o.claude_binary = nowhere / "bin" / "claude";
    RunningService service(std::move(o));
    const engine_test_support::Headers token = {{"X-Editor-Token", "t"}};
    auto refused = service.post("/api/locale-translate", R"({"lang":"fr","entries":[]})", token);
    EXPECT_EQ(refused.status, 400);
    // The body is 26 bytes long, so the missing field is reported at the closing brace, where the
    // reader knows that "bereich" will not come.
    EXPECT_EQ(
        refused.body,
        R"({"error":"BAD_REQUEST","message":"the body is not {bereich, lang, entries:[{key, context, tags, )"
        R"(en}]}: missing field `bereich` at line 1 column 26"})");
    auto missing = service.post(
        "/api/locale-translate",
        R"({"bereich":"a","lang":"de","entries":[{"key":"a","en":"A"},{"key":"b","en":"B"}]})", token);
    // The request itself was good, so the status stays 200 even though both entries failed; the
    // caller has to look at the entries.
    EXPECT_EQ(missing.status, 200);
    const std::string not_found =
        "Claude Code (claude) wurde nicht gefunden. Installiere es und melde dich mit deinem Abo an, dann "
        "kann "
        "der Editor automatisch übersetzen.";
    // nlohmann's json keeps object keys sorted, so dump() gives "error" before "key" whatever the
    // order written here, and this text can be compared with the reply byte for byte.
    EXPECT_EQ(missing.body, json({{"status", "ok"},
                                  {"translations", json::array({{{"error", not_found}, {"key", "a"}},
                                                                {{"error", not_found}, {"key", "b"}}})}})
                                .dump());
    // Behind the token and the origin rule like every write.
    EXPECT_EQ(service.post("/api/locale-translate", "{}").status, 401);
    // The cookie carries the right token, so the 403 is owed to the foreign origin. The body "{}"
    // would be a 400 if it were read, so this and the 401 above also show that both rules are
    // applied before parsing.
    EXPECT_EQ(
        service.post("/api/locale-translate", "{}", {{"Cookie", "editor_token=t"}, {"Origin", "http://evil"}})
            .status,
        403);
}

TEST(TranslateOne, SaysWhyARunGaveNoTranslation) {
    TempDir work("translate");
    TempDir bin("translate-bin");
    // The file exists but has no execute bit, so starting it fails with "Permission denied" and
    // not with the message for a program that was not found.
    const fs::path unrunnable = bin.write("claude", "text");
    fs::permissions(unrunnable, fs::perms::owner_read);
    const std::string long_err(500, 'e');
    struct Case {
        std::string scenario;
        std::optional<fs::path> program;
        std::string error;
    };
    // Blank output counts as no translation even when the program ends normally. Partial output is
    // dropped once the exit code is not 0. Of 500 bytes on standard error 300 are shown, with "…"
    // in front to mark the cut. A program ended by a signal is named by the signal's number, 6
    // being SIGABRT.
    const Case cases[] = {
        {"out   \nout \t\n", TEST_CLAUDE, "Claude gab keine Übersetzung zurück. Fehlerausgabe: "},
        {"err    nothing to say  \n", TEST_CLAUDE,
         "Claude gab keine Übersetzung zurück. Fehlerausgabe: nothing to say"},
        {"out partial\nerrfill 500 e\nexit 2\n", TEST_CLAUDE,
         "Claude endete mit einem Fehler (Code 2): …" + std::string(300, 'e')},
        {"crash\n", TEST_CLAUDE, "Claude endete mit einem Fehler (Code Signal 6): "},
        {"", unrunnable, "cannot run " + unrunnable.string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        StandInClaude claude(work.path(), c.scenario);
        auto answer = translate_one(c.program, work.path(), "prompt");
        ASSERT_FALSE(answer) << c.scenario;
        EXPECT_EQ(answer.error(), c.error) << c.scenario;
    }
    // The blank lines around the word and the spaces beside it all go. Comparing the result with a
    // plain text holds only when it carries a value, so a failure would be caught here too.
    StandInClaude trimmed(work.path(), "out \nout   Speichern \nout \n");
    EXPECT_EQ(translate_one(TEST_CLAUDE, work.path(), "p"), "Speichern");
}

TEST(TranslateOne, AProgramPastItsTimeIsKilledWithItsGroup) {
    TempDir work("translate");
    StandInClaude claude(work.path(), "err still thinking\nhang\n");
    // The short limit replaces the default of two minutes so that the hanging program is ended
    // after half a second. What it had written by then still reaches the message.
    auto answer = translate_one(TEST_CLAUDE, work.path(), "p", std::chrono::milliseconds(500));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Claude hat nicht rechtzeitig geantwortet und wurde beendet. Ausgabe bisher: still thinking");
    // The record names the program and a child it started. Killing the program alone would leave
    // that child running, so both have to be gone.
    const json record = claude.record();
    EXPECT_TRUE(process_gone(record["pid"].get<int>()));
    EXPECT_TRUE(process_gone(record["grandchild"].get<int>()));
}

}  // namespace
}  // namespace engine_editor
