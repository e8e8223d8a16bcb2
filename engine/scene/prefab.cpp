#include "engine/scene/prefab.hpp"

#include "platform/ron/reader.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_ron::Reader;
using platform_ron::RecordSpec;
using platform_ron::RonResult;

const RecordSpec PREFAB{"Prefab", {"name", "components", "children"}, {0, 1}};
const RecordSpec COMPONENT{"PrefabComponent", {"name", "value"}, {0, 1}};
const RecordSpec CHILD{"ChildPrefab", {"local", "prefab"}, {1}};
const RecordSpec TRANSFORM{"PrefabTransform", {"translation", "rotation", "scale"}, {}};
const RecordSpec ENTITY_SCENE{"EntityScene", {"entities"}, {0}};

// Only records, lists and float groups count against the nesting limit, so each generation of
// children costs three levels whatever else a prefab holds.
platform_ron::Options reader_options() {
    platform_ron::Options options;
    options.count_elements = false;
    return options;
}

template <std::size_t N>
RonResult<void> read_floats(Reader& r, std::array<float, N>& out) {
    static const std::string expected = "an array of length " + std::to_string(N);
    return r.read_tuple(expected, N, [&](Reader& r, std::size_t i) { return r.read_into(out[i]); });
}

template <class T, class F>
RonResult<void> read_list_of(Reader& r, std::vector<T>& out, F&& read) {
    out.clear();
    return r.read_list([&](Reader& r) -> RonResult<void> {
        T item;
        if (auto res = read(r, item); !res) return res;
        out.push_back(std::move(item));
        return {};
    });
}

RonResult<void> read_component(Reader& r, PrefabComponent& c) {
    return r.read_record(COMPONENT, [&](Reader& r, std::size_t field) {
        return field == 0 ? r.read_into(c.name) : r.read_into(c.value);
    });
}

RonResult<void> read_transform(Reader& r, PrefabTransform& t) {
    return r.read_record(TRANSFORM, [&](Reader& r, std::size_t field) -> RonResult<void> {
        switch (field) {
            case 0:
                return read_floats(r, t.translation);
            case 1:
                return read_floats(r, t.rotation);
            default:
                return read_floats(r, t.scale);
        }
    });
}

RonResult<void> read_prefab(Reader& r, Prefab& p);

RonResult<void> read_child(Reader& r, ChildPrefab& c) {
    return r.read_record(CHILD, [&](Reader& r, std::size_t field) {
        return field == 0 ? read_transform(r, c.local) : read_prefab(r, c.prefab);
    });
}

RonResult<void> read_prefab(Reader& r, Prefab& p) {
    return r.read_record(PREFAB, [&](Reader& r, std::size_t field) -> RonResult<void> {
        switch (field) {
            case 0:
                return r.read_into(p.name);
            case 1:
                return read_list_of(r, p.components, read_component);
            default:
                return read_list_of(r, p.children, read_child);
        }
    });
}

}  // namespace

bool Prefab::operator==(const Prefab& other) const {
    return name == other.name && components == other.components && children == other.children;
}

bool ChildPrefab::operator==(const ChildPrefab& other) const {
    return local == other.local && prefab == other.prefab;
}

Result<Prefab> Prefab::from_ron_str(std::string_view text) {
    auto prefab = platform_ron::read_document<Prefab>(
        text,
        [](Reader& r) -> RonResult<Prefab> {
            Prefab p;
            if (auto res = read_prefab(r, p); !res) return std::unexpected(std::move(res.error()));
            return p;
        },
        reader_options());
    if (!prefab)
        return std::unexpected(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        "a prefab template is not valid RON: " + prefab.error().to_string())
                .with_hint("a prefab is (name: \"..\", components: [(name: \"..\", value: \"..\")])"));
    return std::move(*prefab);
}

Result<EntityScene> EntityScene::from_ron_str(std::string_view text) {
    auto scene = platform_ron::read_document<EntityScene>(
        text,
        [](Reader& r) -> RonResult<EntityScene> {
            EntityScene s;
            auto res = r.read_record(ENTITY_SCENE, [&](Reader& r, std::size_t) {
                return read_list_of(r, s.entities, read_prefab);
            });
            if (!res) return std::unexpected(std::move(res.error()));
            return s;
        },
        reader_options());
    if (!scene)
        return std::unexpected(EngineError(ErrorCode::INVALID_ARGUMENT,
                                           "an entity scene is not valid RON: " + scene.error().to_string())
                                   .with_hint("an entity scene is (entities: [<prefab>, <prefab>, ..])"));
    return std::move(*scene);
}

}  // namespace engine_scene
