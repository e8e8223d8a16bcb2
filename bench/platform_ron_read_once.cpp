// Reads a RON file once and exits, as a program of the engine meets a scene: the file read by
// the function every loader of the engine reads with, built as the game's program is (the C++
// runtime inside it, no benchmark library), so that the RON benchmark's whole-process figures
// hold this program beside the peer's, each alone. `generic` and `typed` read the benchmark's
// scene; the others read the documents of bench/ron_documents.hpp through the engine's and the
// game's own readers where they have them.
//
//     platform_ron_read_once generic|typed|entities|catalog|terrain|archive FILE
#include <cstdlib>
#include <cstring>

#include "bench/ron_documents.hpp"
#include "bench/ron_scene.hpp"
#include "engine/core/file_read.hpp"
#include "engine/scene/prefab.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"

namespace {

// Ends the process without taking apart what it read: the kernel takes back all its pages at
// once. The peer program leaves its records and text to the process's end as well, so neither
// side's figure holds the teardown of hundreds of thousands of blocks.
[[noreturn]] void end(bool read) {
    std::_Exit(read ? 0 : 1);
}

// What was read, held to the process's end as a program holds what it loaded.
template <class T>
const T& kept(T&& read) {
    return *new T(std::move(read));
}

// Whether `text` reads as `what`, with something in it. The text is given up to the readers
// that can take it, as a loader gives up a file's text it has just read.
bool read_as(const char* what, std::string&& text) {
    platform_ron::Options spent;
    spent.spend_text = true;
    if (std::strcmp(what, "typed") == 0) {
        const auto& scene = kept(bench::ron_scene::read_scene(text, spent));
        return scene && !scene->nodes.empty();
    }
    if (std::strcmp(what, "entities") == 0) {
        const auto& scene = kept(engine_scene::EntityScene::from_ron_text(std::move(text)));
        return scene && !scene->entities.empty();
    }
    if (std::strcmp(what, "catalog") == 0) {
        const auto& rows = kept(kalmor3d::catalog::read_catalog_rows(text, true));
        return rows && !rows->empty();
    }
    if (std::strcmp(what, "archive") == 0) {
        const auto& archive = kept(bench::ron_documents::read_archive(text, spent));
        return archive && !archive->regions.empty();
    }
    if (std::strcmp(what, "terrain") == 0) {
        const auto& terrain = kept(bench::ron_documents::read_terrain(text, spent));
        return terrain && !terrain->chunks.empty();
    }
    return kept(bench::ron_scene::read_value(text)).has_value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto text = engine_core::read_file(argv[2]);
    if (!text) return 1;
    end(read_as(argv[1], std::move(*text)));
}
