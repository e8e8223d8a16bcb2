// The RON text forms of the transform components, read from prefab text.
#include <array>

#include "engine/ecs/entity_ron.hpp"
#include "engine/ecs/transform.hpp"
#include "platform/ron/fields.hpp"

namespace engine_ecs::transform {

using engine_core::Result;
using platform_ron::Reader;

namespace {

template <std::size_t N>
Result<void, platform_ron::Error> read_float_tuple(Reader& r, std::string_view expected,
                                                   std::array<float, N>& out) {
    // N comes from the destination array, so the length asked of the text always matches the
    // storage being filled in place.
    return r.read_tuple(expected, N, [&](Reader& vr, std::size_t i) { return vr.read_into(out[i]); });
}

using platform_ron::required;
using platform_ron::tuple_of;

// Built on the first call and shared by later reads, since a function-local static is initialised
// once, even with several threads.
const platform_ron::Record<LocalTransform>& local_record() {
    static const platform_ron::Record<LocalTransform> record{
        "LocalTransform",
        {
            required("translation", &LocalTransform::translation, tuple_of<float, 3>("an array of length 3")),
            required("rotation", &LocalTransform::rotation, tuple_of<float, 4>("an array of length 4")),
            required("scale", &LocalTransform::scale, tuple_of<float, 3>("an array of length 3")),
        }};
    return record;
}

}  // namespace

engine_core::Result<LocalTransform, platform_ron::Error> LocalTransform::read_ron(std::string_view text) {
    return read_ron_text<LocalTransform>(text, [](Reader& r) { return local_record().read(r); });
}

engine_core::Result<WorldTransform, platform_ron::Error> WorldTransform::read_ron(std::string_view text) {
    return read_ron_text<WorldTransform>(text, [](Reader& r) -> Result<WorldTransform, platform_ron::Error> {
        // Zeroed first because the elements are written straight into it one by one; it is handed
        // out only after the whole tuple has been read.
        WorldTransform t{};
        ENGINE_TRY(r.read_newtype("WorldTransform", [&](Reader& vr) {
            return read_float_tuple(vr, "an array of length 16", t.m);
        }));
        return t;
    });
}

engine_core::Result<Parent, platform_ron::Error> Parent::read_ron(std::string_view text) {
    return read_ron_text<Parent>(text, [](Reader& r) -> Result<Parent, platform_ron::Error> {
        Parent p{};
        // The entity id is a record of its own inside the newtype, which is why the text form has
        // two pairs of parentheses: in "Parent((index: 4, generation: 0))" the outer pair belongs
        // to Parent and the inner pair to the id.
        ENGINE_TRY(r.read_newtype("Parent", [&](Reader& vr) { return entity_id_record().read(vr, p.id); }));
        return p;
    });
}

}  // namespace engine_ecs::transform
