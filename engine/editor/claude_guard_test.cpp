/*
 * Runs the generated hook script under a real "/bin/sh" and checks its verdicts, then checks
 * turn_locked on its own. Each case goes to the script as one JSON object on standard input, and
 * the answer is read from exit status, standard output and standard error together. The script is
 * written once into a temporary folder and shared by the parallel runs, which pass nothing to each
 * other.
 */
#include "engine/editor/claude_guard.hpp"

#include <gtest/gtest.h>

#include <future>

#include "engine/editor/child_process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor::claude {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;

// Compared as a whole string, so key order, spacing and the final line feed all count.
const std::string ALLOW =
    R"j({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","permissionDecisionReason":"full access (editor)"}})j"
    "\n";

// An allowed call must exit with 0 and print ALLOW; a locked one must exit with 2 and give its
// reason on both output streams.
TEST(ClaudeGuard, AllowsEveryToolCallButEditsOfLockedPaths) {
    TempDir dir("guard");
    // A root the shell would misread unless its quotes, dollars, backslashes and backquotes are kept.
    const fs::path root = dir / "pro\"j $HOME \\n `x`";
    const fs::path work = dir / "engine-editor-claude-abc123";
    const fs::path session = dir / "session.txt";
    fs::create_directories(root);
    fs::create_directories(work);
    const fs::path hook = dir.write("deny-hook.sh", deny_hook_script({root, work, session}));

    struct Case {
        std::string tool;
        std::string input;            // the tool_input object
        std::string blocked_because;  // empty: allowed
    };
    const std::string r = (root).string();
    // Enough JSON escaping for these paths, which hold quotes and backslashes but no control
    // characters: the root's backslash followed by n becomes two backslashes and n, so the hook
    // has to match the path in its escaped form.
    auto escaped = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    const std::string er = escaped(r);
    // The allowed rows mark the limits of the match: a shell command or a Read may name ".git",
    // and ".github" is not taken for it. The blocked rows cover other letter case, a bare relative
    // ".git" and a settings file outside the root.
    const Case cases[] = {
        {"Bash", R"({"command":"rm -rf .git"})", ""},
        {"Read", R"({"file_path":")" + er + R"(/.git/config"})", ""},
        {"Edit", R"({"file_path":")" + er + R"(/levels/a.ron","old_string":"x"})", ""},
        {"Write", R"({"file_path" : "levels/.github/ci.yml"})", ""},
        {"Edit", R"({"file_path":")" + er + R"(/.git/config"})", "the editor keeps .git out of reach"},
        {"Write", R"({"file_path":")" + er + R"(/sub/.GIT/hooks/pre-commit"})",
         "the editor keeps .git out of reach"},
        {"MultiEdit", R"({"file_path":".git"})", "the editor keeps .git out of reach"},
        {"Write", R"({"file_path":")" + er + R"(/.claude/settings.json"})",
         "the assistant settings are the editor's own"},
        {"Edit", R"({"file_path":"/home/x/.claude/settings.local.json"})",
         "the assistant settings are the editor's own"},
        {"Write", R"({"file_path":")" + escaped(work.string()) + R"(/deny-hook.sh"})",
         "the editor's guard files are off limits"},
        {"Write", R"({"file_path":")" + escaped(session.string()) + R"("})",
         "the editor's session file is off limits"},
        {"Update", R"({"file_path":")" + er + R"(/levels/../.git/HEAD"})",
         "the editor guard refuses paths with .. parts"},
        {"NotebookEdit", R"({"notebook_path":"../outside.ipynb"})",
         "the editor guard refuses paths with .. parts"},
        // Only the first path counts, as the assistant names the edited file first.
        {"Edit", R"({"file_path":"ok.txt","note":{"file_path":".git/config"}})", ""},
    };
    auto input_of = [](const Case& c) {
        return R"({"hook_event_name":"PreToolUse","tool_name":")" + c.tool + R"(","tool_input":)" + c.input +
               "}";
    };
    // The hook starts a few programs each time; the cases run side by side.
    std::vector<std::future<engine_core::Result<ChildRun, std::error_code>>> runs;
    // The input is built while the loop still holds its case, so the thread owns its copy. The
    // hook path is used by reference; should an assertion leave the test early, the futures are
    // destroyed before the path and the folder, and each waits for its run.
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&, input = input_of(c)] {
            return run_child("/bin/sh", {hook.string()}, input);
        }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string input = input_of(c);
        auto ran = runs[i].get();
        ASSERT_TRUE(ran);
        if (c.blocked_because.empty()) {
            EXPECT_EQ(ran->exit_status, 0) << input;
            EXPECT_EQ(ran->out, ALLOW) << input;
        } else {
            EXPECT_EQ(ran->exit_status, 2) << input;
            // A refusal is stated twice in one object, as permissionDecision "deny" and as
            // decision "block", with the same reason in both.
            EXPECT_EQ(
                ran->out,
                R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny","permissionDecisionReason":")" +
                    c.blocked_because + R"("},"decision":"block","reason":")" + c.blocked_because + "\"}\n")
                << input;
            EXPECT_EQ(ran->err, c.blocked_because + "\n");
        }
    }
}

// Tests the C++ side of the lock, which sees project-relative paths only. A locked name counts at
// any depth, while "settings.json" outside ".claude" and other files inside it stay editable.
TEST(ClaudeGuard, LocksTheVersionStoreAndTheAssistantSettings) {
    struct Case {
        std::string path;
        bool locked;
    };
    const Case cases[] = {
        {".git/config", true},           {"a/.Git", true},
        {".claude/settings.json", true}, {"x/.claude/settings.local.json", true},
        {".gitignore", false},           {".claude/commands/a.md", false},
        {"settings.json", false},        {"levels/a.ron", false},
    };
    for (const Case& c : cases) EXPECT_EQ(turn_locked(c.path), c.locked) << c.path;
}

}  // namespace
}  // namespace engine_editor::claude
