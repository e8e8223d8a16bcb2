// Scene files and prefab texts are written by hand: whatever the bytes, the readers give a record
// or one error of their own kind, and every scene read writes a canonical text that reads back
// to the same scene and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/scene/format.hpp"
#include "engine/scene/prefab.hpp"

using engine_core::ErrorCode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto scene = engine_scene::Scene::parse(bytes, "fuzz.ron");
    if (!scene) {
        const auto& e = scene.error();
        if (e.message.empty()) std::abort();
        if (e.code == ErrorCode::INVALID_TICK_RATE) {
            if (e.file || e.line) std::abort();
        } else if (e.code == ErrorCode::SCENE_PARSE_FAILED) {
            if (e.file != "fuzz.ron" || !e.line || *e.line == 0 || !e.hint) std::abort();
        } else if (e.code == ErrorCode::SCENE_INVALID) {
            if (e.file != "fuzz.ron" || e.line != 1u) std::abort();
        } else {
            std::abort();
        }
    } else {
        auto text = scene->to_ron();
        if (!text) std::abort();
        auto back = engine_scene::Scene::parse(*text, "fuzz.ron");
        if (!back || !(*back == *scene)) std::abort();
        auto again = back->to_ron();
        if (!again || *again != *text) std::abort();
    }

    auto prefab = engine_scene::Prefab::from_ron_str(bytes);
    if (!prefab && (prefab.error().code != ErrorCode::INVALID_ARGUMENT || prefab.error().line)) std::abort();
    auto entities = engine_scene::EntityScene::from_ron_str(bytes);
    if (!entities && (entities.error().code != ErrorCode::INVALID_ARGUMENT || entities.error().line))
        std::abort();
    return 0;
}
