// The `kalmor` program given a FIFO or an endless device where a scene, a model or a map belongs:
// it answers at once with an error that says what is wrong, instead of waiting on the FIFO's
// writer or reading the device until memory runs out.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// The program runs with a time and memory bound, since a reader that blocks or reads on would
// never answer.
TEST(KalmorInputFiles, AFifoOrADeviceIsRefusedAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string memory_bound;  // the sanitizer's shadow memory needs the address space
#else
    const std::string memory_bound = "ulimit -v 4000000; ";
#endif
    TempDir dir("kalmor-inputs", ENGINE_BINARY_DIR);
    const std::string fifo = (dir / "pipe.ron").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        for (const Args& command : COMMANDS) {
            Args args = {"-c", memory_bound + "exec timeout 60 \"$@\"", "sh", KALMOR_PROGRAM};
            for (const std::string& a : command) args.push_back(a == "{}" ? file : a);
            const std::string shown = command[0] + " " + command[1] + " " + file;
            const Ran ran = run_program("/bin/sh", args, {.cwd = dir.path()});
            EXPECT_EQ(ran.status, 1) << shown << ": " << ran.err;
            EXPECT_NE(ran.err.find(file + ": not a regular file"), std::string::npos)
                << shown << ": " << ran.err;
            EXPECT_EQ(ran.out, "") << shown;
        }
    }
}

}  // namespace
}  // namespace kalmor3d::game
