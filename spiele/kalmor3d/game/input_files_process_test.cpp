// The `kalmor` program given a FIFO or an endless device where a scene, a model or a map belongs:
// it answers at once with an error that says what is wrong, instead of waiting on the FIFO's
// writer or reading the device until memory runs out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "build_paths.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;
using Args = std::vector<std::string>;

// Each command with "{}" where the file goes.
const Args COMMANDS[] = {
    {"check", "--scene", "{}"},
    {"shot", "--scene", "{}", "--out", "shot.png"},
    {"test", "--scene", "{}", "--golden", "golden.png"},
    {"state", "--scene", "{}"},
    {"play", "--scene", "{}"},
    {"save", "--scene", "{}", "--out", "saved.json"},
    {"shot", "--glb", "{}", "--out", "model.png"},
    {"match", "--map", "{}"},
};

TEST(KalmorInputFiles, AFifoOrADeviceIsRefusedAtOnce) {
    TempDir dir("kalmor-inputs", ENGINE_BINARY_DIR);
    const std::string fifo = (dir / "pipe.ron").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        for (Args args : COMMANDS) {
            for (std::string& a : args)
                if (a == "{}") a = file;
            const std::string shown = args[0] + " " + args[1] + " " + file;
            // Far beyond an answer's time, far below a hang's.
            const Ran ran = run_program(KALMOR_PROGRAM, args,
                                        {.cwd = dir.path(), .time_limit = std::chrono::seconds(60)});
            EXPECT_FALSE(ran.timed_out) << shown;
            EXPECT_EQ(ran.status, 1) << shown << ": " << ran.err;
            EXPECT_NE(ran.err.find(file + ": not a regular file"), std::string::npos)
                << shown << ": " << ran.err;
            EXPECT_EQ(ran.out, "") << shown;
        }
    }
}

}  // namespace
}  // namespace kalmor3d::game
