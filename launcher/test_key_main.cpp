// The launcher program for the process tests only: its in-process updater trusts the key that
// the test wrote beside it in its throwaway package, so that releases signed with a key made at
// test time verify. Never installed.
#include <cstdio>

#include "engine/core/file_read.hpp"
#include "launcher/entry.hpp"

int main(int argc, char** argv) {
    const auto path = launcher::path_beside_exe(launcher::own_executable(), "test-release-key.txt");
    auto key = engine_core::read_file(path);
    if (!key) {
        std::fprintf(stderr, "Launcher: no test key at %s\n", path.c_str());
        return 1;
    }
    while (!key->empty() && (key->back() == '\n' || key->back() == '\r')) key->pop_back();
    launcher::ProgramOptions options;
    options.in_process.trust = update_core::TrustConfig{std::move(*key), true};
    return launcher::main(argc, argv, options);
}
