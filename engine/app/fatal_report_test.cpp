#include "engine/app/fatal_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "build_paths.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_app {
namespace {

namespace fs = std::filesystem;
using engine_test_support::Ran;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string FATAL_JSON =
    engine_core::EngineError(engine_core::ErrorCode::GPU_DEVICE_LOST, "the GPU device was lost")
        .with_hint("update the graphics driver")
        .to_json();

std::string explained(std::string_view head) {
    return std::string(head) + "\n\n" + std::string(FATAL_REPORT_EXPLANATION) + "\n";
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

enum class Blocker { None, Directory, Link };

// The helper program installed as "kalmor" in a folder of its own, with a temporary directory of
// its own; the report's place beside it can be blocked by what stands under the report's name.
class Installed {
public:
    explicit Installed(Blocker blocker = Blocker::None) {
        fs::copy_file(ENGINE_FATAL_CHILD, exe());
        if (blocker == Blocker::Directory) fs::create_directory(beside());
        if (blocker == Blocker::Link) {
            victim_ = bin_.write("victim.txt", "untouched");
            fs::create_symlink(victim_, beside());
        }
    }

    Ran run(std::string_view mode, const fs::path& temp) const {
        ScopedEnv tmpdir("TMPDIR", temp.c_str());
        return engine_test_support::run_program(exe(), {std::string(mode)});
    }
    Ran run(std::string_view mode) const { return run(mode, tmp_.path()); }

    fs::path exe() const { return bin_ / "kalmor"; }
    fs::path beside() const { return bin_ / "kalmor-fehler.txt"; }
    const fs::path& temp() const { return tmp_.path(); }
    const fs::path& victim() const { return victim_; }

private:
    // Programs cannot run from /tmp where it is mounted noexec.
    TempDir bin_{"fatal-bin", ENGINE_BINARY_DIR};
    TempDir tmp_{"fatal-tmp"};
    fs::path victim_;
};

TEST(FatalReport, CandidatesAreBesideTheExecutableThenInTheTemporaryDirectory) {
    Installed installed;
    const Ran ran = installed.run("candidates");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The name in the temporary directory is made fresh each time; the star stands for that part.
    EXPECT_EQ(ran.out, installed.beside().string() + "\n" +
                           (installed.temp() / "kalmor-fehler-*.txt").string() + "\n");
}

TEST(FatalReport, AFatalErrorReplacesTheFileBesideTheExecutable) {
    Installed installed;
    std::ofstream(installed.beside()) << std::string(2000, 'x');  // an older, longer report
    const Ran ran = installed.run("fatal");
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string text = explained(FATAL_JSON);
    EXPECT_EQ(read_all(installed.beside()), text);
    EXPECT_EQ(ran.err, text + "\nwritten to " + installed.beside().string() + "\n");
    EXPECT_TRUE(files_in(installed.temp()).empty());
}

// The temporary directory is shared: the report gets a fresh name there that nobody could have
// planted, readable by the owner only.
TEST(FatalReport, WhenTheExecutablesFolderRefusesTheReportGoesToAFreshTemporaryFile) {
    for (Blocker blocker : {Blocker::Directory, Blocker::Link}) {
        Installed installed(blocker);
        const Ran ran = installed.run("fatal");
        EXPECT_EQ(ran.status, 0) << ran.err;
        const auto files = files_in(installed.temp());
        ASSERT_EQ(files.size(), 1u);
        const fs::path& report = files[0];
        EXPECT_TRUE(
            std::regex_match(report.filename().string(), std::regex("kalmor-fehler-[0-9a-f]{16}\\.txt")))
            << report;
        EXPECT_EQ(read_all(report), explained(FATAL_JSON));
        EXPECT_EQ(fs::status(report).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_THAT(ran.err, ::testing::EndsWith("\nwritten to " + report.string() + "\n"));
        if (blocker == Blocker::Link) {
            EXPECT_EQ(read_all(installed.victim()), "untouched");
        }
    }
}

TEST(FatalReport, WithNowhereToWriteTheTextStandsOnStandardErrorOnly) {
    Installed installed(Blocker::Directory);
    const Ran ran = installed.run("fatal", installed.temp() / "missing");
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, explained(FATAL_JSON) + "\nnowhere to write this down, so it stands here only\n");
    EXPECT_TRUE(files_in(installed.temp()).empty());
}

TEST(FatalReport, AFaultIsWrittenAndThenHandedOn) {
    struct Case {
        std::string_view mode;
        std::string head;
    };
    const Case cases[] = {
        {"fault", "panic: fault at .*fatal_report_child\\.cpp:[0-9]+:[0-9]+: boom"},
        {"thread", "panic: fault at .*fatal_report_child\\.cpp:[0-9]+:[0-9]+: boom on a thread"},
        {"segv", "panic: fault at <unknown>:0:0: fatal signal SIGSEGV \\(Segmentation fault\\)"},
    };
    for (const Case& c : cases) {
        Installed installed;
        const Ran ran = installed.run(c.mode);
        EXPECT_EQ(ran.status, -1) << c.mode << ran.err;  // ended by its signal, as without the hook
        const std::string report = read_all(installed.beside());
        const std::string explanation = "\n\n" + std::string(FATAL_REPORT_EXPLANATION) + "\n";
        ASSERT_THAT(report, ::testing::EndsWith(explanation)) << c.mode;
        EXPECT_TRUE(
            std::regex_match(report.substr(0, report.size() - explanation.size()), std::regex(c.head)))
            << c.mode << ": " << report;
        // The hook it replaced still prints the usual fault line.
        EXPECT_THAT(ran.err, HasSubstr("fault at ")) << c.mode;
        EXPECT_THAT(ran.err, ::testing::Not(HasSubstr("panic: "))) << c.mode;
    }
}

TEST(FatalReport, AFaultGoesToTheTemporaryDirectoryWhenItMust) {
    Installed installed(Blocker::Directory);
    const Ran ran = installed.run("fault");
    EXPECT_EQ(ran.status, -1);
    const auto files = files_in(installed.temp());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(read_all(files[0]), StartsWith("panic: fault at "));
    // Nobody could guess that name: standard error tells it, before the usual fault line.
    EXPECT_THAT(ran.err, StartsWith("the fault report was written to " + files[0].string() + "\n"));
    EXPECT_THAT(ran.err, HasSubstr("fault at "));
}

// A second hook would chain to the first and report the fault twice (or never stop).
TEST(FatalReport, ASecondInstallInstallsNothing) {
    Installed installed(Blocker::Directory);
    const Ran ran = installed.run("twice");
    EXPECT_EQ(ran.status, -1);
    EXPECT_EQ(files_in(installed.temp()).size(), 1u);
    const std::string& err = ran.err;
    EXPECT_EQ(err.find("fault at "), err.rfind("fault at ")) << err;
}

}  // namespace
}  // namespace engine_app
