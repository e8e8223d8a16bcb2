// The launcher program.
#include "engine/core/entry_guard.hpp"
#include "launcher/entry.hpp"

// The lambda passes the arguments on; run_entry's result becomes the exit code.
int main(int argc, char** argv) {
    return engine_core::run_entry([&] { return launcher::main(argc, argv); });
}
