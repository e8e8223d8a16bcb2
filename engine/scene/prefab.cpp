/*
 * Reads prefab and entity-scene texts through static record tables that tie RON field names to
 * struct members. The public functions hand read_document a lambda that runs the matching table,
 * then move the value out or turn the reader's error into INVALID_ARGUMENT with a hint showing the
 * expected form. Tables refer to one another, and the prefab and child tables form a loop that
 * lets trees nest, so depth is bounded by the reader's limit and not by the tables.
 */
#include "engine/scene/prefab.hpp"

#include "platform/ron/fields.hpp"

namespace engine_scene {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using platform_ron::field;
using platform_ron::list_of;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::tuple_of;

// Only records, lists and float groups count against the nesting limit, so each generation of
// children costs three levels whatever else a prefab holds.
platform_ron::Options reader_options() {
    platform_ron::Options options;
    options.count_elements = false;
    return options;
}

const Record<PrefabComponent>& component_record() {
    // Built on the first call and kept until the program ends, so tables that refer to it stay
    // valid.
    static const Record<PrefabComponent> record{"PrefabComponent",
                                                {
                                                    required("name", &PrefabComponent::name),
                                                    required("value", &PrefabComponent::value),
                                                }};
    return record;
}

const Record<PrefabTransform>& transform_record() {
    // All three fields may be left out and then keep the struct's defaults, so "()" reads as the
    // identity. The text given to tuple_of is what the error says was expected when the element
    // count is too small.
    static const Record<PrefabTransform> record{
        "PrefabTransform",
        {
            field("translation", &PrefabTransform::translation, tuple_of<float, 3>("an array of length 3")),
            field("rotation", &PrefabTransform::rotation, tuple_of<float, 4>("an array of length 4")),
            field("scale", &PrefabTransform::scale, tuple_of<float, 3>("an array of length 3")),
        }};
    return record;
}

// A child holds a prefab and a prefab its children: the two tables refer to each other, so they
// are built together, each taking the other's address only.
struct PrefabRecords {
    Record<Prefab> prefab;
    Record<ChildPrefab> child;
};

const PrefabRecords& prefab_records() {
    // The initializer names records itself. child is not yet built when prefab refers to it, so
    // nothing may read through that reference here. The object also has to stay in place, which is
    // why callers get a reference to it.
    static const PrefabRecords records{
        .prefab = {"Prefab",
                   {
                       required("name", &Prefab::name),
                       required("components", &Prefab::components, list_of(component_record())),
                       field("children", &Prefab::children, list_of(records.child)),
                   }},
        .child = {"ChildPrefab",
                  {
                      field("local", &ChildPrefab::local, transform_record()),
                      required("prefab", &ChildPrefab::prefab, records.prefab),
                  }},
    };
    return records;
}

const Record<Prefab>& prefab_record() {
    return prefab_records().prefab;
}

const Record<EntityScene>& entity_scene_record() {
    static const Record<EntityScene> record{
        "EntityScene", {required("entities", &EntityScene::entities, list_of(prefab_record()))}};
    return record;
}

}  // namespace

// Recurses through children, whose own comparison comes back here for their prefabs. The order of
// components and children counts.
bool Prefab::operator==(const Prefab& other) const {
    return name == other.name && components == other.components && children == other.children;
}

bool ChildPrefab::operator==(const ChildPrefab& other) const {
    return local == other.local && prefab == other.prefab;
}

Result<Prefab> Prefab::from_ron_str(std::string_view text) {
    auto prefab = platform_ron::read_document<Prefab>(
        text, [](Reader& r) { return prefab_record().read(r); }, reader_options());
    if (!prefab)
        return std::unexpected(
            EngineError(ErrorCode::INVALID_ARGUMENT,
                        "a prefab template is not valid RON: " + prefab.error().to_string())
                .with_hint("a prefab is (name: \"..\", components: [(name: \"..\", value: \"..\")])"));
    return std::move(*prefab);
}

namespace {

// Shared by both entry points below, which differ only in the options they pass.
Result<EntityScene> read_entity_scene(std::string_view text, platform_ron::Options options) {
    auto scene = platform_ron::read_document<EntityScene>(
        text, [](Reader& r) { return entity_scene_record().read(r); }, options);
    if (!scene)
        return std::unexpected(EngineError(ErrorCode::INVALID_ARGUMENT,
                                           "an entity scene is not valid RON: " + scene.error().to_string())
                                   .with_hint("an entity scene is (entities: [<prefab>, <prefab>, ..])"));
    return std::move(*scene);
}

}  // namespace

Result<EntityScene> EntityScene::from_ron_str(std::string_view text) {
    return read_entity_scene(text, reader_options());
}

// Owns its text, so spending it during the read cannot affect a string the caller still uses. The
// view passed on stays valid because text lives until the read returns.
Result<EntityScene> EntityScene::from_ron_text(std::string text) {
    platform_ron::Options options = reader_options();
    options.spend_text = true;
    return read_entity_scene(text, options);
}

}  // namespace engine_scene
