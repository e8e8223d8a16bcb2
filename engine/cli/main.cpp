// The engine's own program: the command line without a game.
#include "engine/cli/entry.hpp"

int main(int argc, char** argv) {
    return engine_cli::run(nullptr, argc, argv);
}
