// The launcher program.
#include "launcher/entry.hpp"

int main(int argc, char** argv) {
    return launcher::main(argc, argv);
}
