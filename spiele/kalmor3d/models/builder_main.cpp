// kalmor_model_builder SOURCE_DIR OUT_DIR: makes the game's 3D models and ground textures from
// the shipped model mapping and catalog, keeps the GLB and PNG sources in SOURCE_DIR and bakes them into
// OUT_DIR; writes OUT_DIR/built.txt with the baked names last, so the build sees one output.
#include <cstdio>
#include <string>

#include "engine/core/atomic_write.hpp"
#include "spiele/kalmor3d/models/builder.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kalmor_model_builder SOURCE_DIR OUT_DIR\n", stderr);
        return 2;
    }
    auto map = kalmor3d::scene3d::parse_model_map(kalmor3d::scene3d::builtin_model_map_text());
    if (!map) {
        std::fprintf(stderr, "kalmor_model_builder: models/mapping.ron: %s\n",
                     map.error().to_string().c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    auto names = kalmor3d::models::build_content(*kalmor3d::catalog::shipped(), *map, argv[1], out);
    if (!names) {
        std::fprintf(stderr, "kalmor_model_builder: %s\n", names.error().to_text().c_str());
        return 1;
    }
    std::string list;
    for (const std::string& name : *names) list += name + "\n";
    if (!engine_core::write_file_atomically(out / "built.txt", list)) {
        std::fputs("kalmor_model_builder: cannot write built.txt\n", stderr);
        return 1;
    }
    return 0;
}
