// Reads a scene file once and exits, as a program of the engine meets a scene: built as the game's
// program is (the C++ runtime inside it, no benchmark library), so that the RON benchmark's
// whole-process figures hold this program beside the peer's, each alone.
//
//     platform_ron_read_once generic|typed FILE
#include <cstdlib>
#include <cstring>

#include "bench/ron_scene.hpp"
#include "platform/ron/text_file.hpp"

namespace {

// Ends the process without taking apart what it read: the kernel takes back all its pages at
// once. The peer program leaves its tree and text to the process's end as well, so neither
// side's figure holds the teardown of hundreds of thousands of blocks.
[[noreturn]] void end(bool read) {
    std::_Exit(read ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto file = platform_ron::TextFile::open(argv[2]);
    if (!file) return 1;
    const std::string_view text = file->text();
    if (std::strcmp(argv[1], "typed") == 0) {
        const auto scene = bench::ron_scene::read_scene(text);
        end(scene && !scene->nodes.empty() && !file->changed());
    }
    end(bench::ron_scene::read_value(text).has_value() && !file->changed());
}
