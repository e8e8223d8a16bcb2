/*
 * Checks the steps around a turn that need no running assistant: reading the request, finding the
 * program, planning prompt and focus, and collecting edited paths from an output line. The tests
 * share no state; those that need files build them in a temporary folder, and the search test also
 * replaces PATH for its own duration.
 */
#include "engine/editor/claude.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor::claude {
namespace {

namespace fs = std::filesystem;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;

// The array form is positional, in the order prompt, path, scope, and null leaves a place absent:
// ["p", null, "rts"] gives a scope but no path. A repeated key, a fourth element or text after the
// object refuses the whole request.
TEST(ClaudeRequest, ReadsTheObjectOrArrayFormAndRefusesTheRest) {
    struct Case {
        std::string body;
        bool ok;
        std::string prompt, path, scope;  // "-" for absent
    };
    const Case cases[] = {
        {R"({"prompt":"p","path":"a.ron","scope":"rts","extra":[1]})", true, "p", "a.ron", "rts"},
        {R"({"scope":null,"prompt":"p"})", true, "p", "-", "-"},
        {R"(["p"])", true, "p", "-", "-"},
        {R"(["p", null, "rts"])", true, "p", "-", "rts"},
        {R"(["p", "a", "b", "c"])", false, "", "", ""},
        {R"([])", false, "", "", ""},
        {R"({"path":"a.ron"})", false, "", "", ""},
        {R"({"prompt":"p","prompt":"q"})", false, "", "", ""},
        {R"({"prompt":5})", false, "", "", ""},
        {R"({"prompt":"p"} x)", false, "", "", ""},
        {"prompt", false, "", "", ""},
    };
    for (const Case& c : cases) {
        auto read = read_request(c.body);
        // Has to stop the test on a mismatch, since the lines below read either the error or the
        // value.
        ASSERT_EQ(read.has_value(), c.ok) << c.body;
        if (!c.ok) {
            EXPECT_FALSE(read.error().empty());
            continue;
        }
        EXPECT_EQ(read->prompt, c.prompt);
        EXPECT_EQ(read->path.value_or("-"), c.path);
        EXPECT_EQ(read->scope.value_or("-"), c.scope);
    }
}

// With no configured program the name searched for is "claude".
TEST(ClaudeDiscovery, TakesAConfiguredFileOrSearchesPathForABareName) {
    TempDir dir("discover");
    const fs::path a = dir.write("a/claude", "");
    const fs::path b = dir.write("b/claude", "");
    dir.write("b/other", "");
    fs::create_directories(dir / "a/other");  // a folder is no program
    // The first folder does not exist, so the search must pass over it. Both others hold "claude"
    // and the earlier one wins; for "other" the match in "a" is a folder, so the result comes from
    // "b".
    const std::string dirs =
        (dir / "none").string() + ":" + (dir / "a").string() + ":" + (dir / "b").string();
    ScopedEnv path("PATH", dirs.c_str());
    EXPECT_EQ(discover_claude(std::nullopt), a);
    EXPECT_EQ(discover_claude(fs::path("other")), dir / "b/other");
    EXPECT_EQ(discover_claude(b), b);
    EXPECT_EQ(discover_claude(fs::path("bin/claude")), std::nullopt);  // no PATH search for it
    EXPECT_EQ(discover_claude(dir / "missing"), std::nullopt);
    ScopedEnv empty("PATH", nullptr);
    EXPECT_EQ(discover_claude(std::nullopt), std::nullopt);
}

// A scope that names no game falls back to the focus "engine" and is not an error.
TEST(ClaudePlan, FocusesAGameOnlyWhenTheScopeNamesOne) {
    TempDir dir("plan");
    const fs::path root = dir.path();
    dir.write("spiele/rts/src/main.cpp", "");
    dir.write("spiele/quiet/game/main.cpp", "");
    dir.write("spiele/rts/CLAUDE.md", "RTS-Regeln");
    // With this folder present, the scope "Engine" would find a game if only the folder were
    // looked for; the cases expect the engine focus all the same.
    dir.write("spiele/Engine/src/main.cpp", "");
    struct Case {
        std::optional<std::string> scope;
        std::string focus;
    };
    const Case cases[] = {
        {std::nullopt, "engine"}, {"engine", "engine"},  {" ", "engine"},
        {"Engine", "engine"},     {"my-game", "engine"}, {std::string(65, 'a'), "engine"},
        {"nothere", "engine"},    {" rts\t", "rts"},     {"quiet", "quiet"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_turn({"p", std::nullopt, c.scope}, root, std::nullopt).focus, c.focus)
            << c.scope.value_or("-");

    // Ends in a blank line, which parts it from whatever follows in the prompt.
    const std::string focus_sentence =
        "Fokus für diese Aufgabe: das Spiel `spiele/rts`. Arbeite primär dort. Die Engine-Bibliotheken unter "
        "`engine/` und die geteilten Teile unter `spiele/common` sind erreichbar, ändere sie aber nur, wenn "
        "die "
        "Aufgabe es verlangt.\n\n";
    // Focus sentence, open file and the user's text follow in that order, and the text keeps its
    // outer spaces. In the system prompt the engine context comes before the game's, with a rule
    // between them that is left out when there is only one part.
    auto both = plan_turn({" mach ", "ui/menu.ron", "rts"}, root, "ENGINE");
    EXPECT_EQ(both.prompt,
              focus_sentence + "Die gerade im Editor geöffnete Datei ist `ui/menu.ron`.\n\n mach ");
    EXPECT_EQ(both.system_prompt, "ENGINE\n\n---\n\n# Fokus: Spiel rts\n\nRTS-Regeln");
    EXPECT_EQ(plan_turn({"p", "", "rts"}, root, std::nullopt).system_prompt,
              "# Fokus: Spiel rts\n\nRTS-Regeln");
    // "quiet" has no CLAUDE.md, so the system prompt is the engine context alone, without a
    // heading for the game, while the prompt still names the focus.
    auto no_game_context = plan_turn({"p", "", "quiet"}, root, "ENGINE");
    EXPECT_EQ(no_game_context.system_prompt, "ENGINE");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(no_game_context.prompt.rfind("Fokus für diese Aufgabe: das Spiel `spiele/quiet`.", 0), 0u);
    // An empty path counts as no open file, so the prompt passes through unchanged.
    auto engine = plan_turn({"p", "", std::nullopt}, root, std::nullopt);
    EXPECT_EQ(engine.prompt, "p");
    EXPECT_EQ(engine.system_prompt, std::nullopt);
}

// Tool calls are found at any nesting, here also inside an inner array and under the key "z". Read
// is no edit, and an input that is not an object or a path that is not a string adds nothing.
TEST(ClaudeEditedPaths, CollectsTheFileToolCallsInOrderWithRepeats) {
    const auto line = read_output_line(R"({
        "type": "assistant", "session_id": "s",
        "message": {"content": [
            {"type": "tool_use", "name": "Edit", "input": {"file_path": "/p/a.ron"}},
            {"type": "tool_use", "name": "MultiEdit", "input": {"file_path": "/p/a.ron"}},
            {"type": "tool_use", "name": "Read", "input": {"file_path": "/p/read.ron"}},
            {"type": "tool_use", "name": "NotebookEdit", "input": {"notebook_path": "n.ipynb", "file_path": "f"}},
            {"type": "tool_use", "name": "Write", "input": "not an object"},
            [{"type": "tool_use", "name": "Write", "input": {"file_path": 7}}],
            {"z": {"type": "tool_use", "name": "Update", "input": {"file_path": "deep"}}}
        ]}})");
    // Filled beforehand to show that paths are appended and earlier ones kept, as a turn gathers
    // them over many lines.
    std::vector<std::string> paths{"before"};
    ASSERT_TRUE(line.has_value());
    collect_edited_paths(*line, paths);
    // "f" comes before "n.ipynb" although the input names notebook_path first: within one call
    // file_path is taken first.
    EXPECT_EQ(paths, (std::vector<std::string>{"before", "/p/a.ron", "/p/a.ron", "f", "n.ipynb", "deep"}));
}

}  // namespace
}  // namespace engine_editor::claude
