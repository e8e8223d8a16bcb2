// The RON text forms of the transform components, read from prefab text.
#include <array>

#include "engine/ecs/entity_ron.hpp"
#include "engine/ecs/transform.hpp"
#include "platform/ron/reader.hpp"

namespace engine_ecs::transform {

using platform_ron::Reader;
using platform_ron::RonResult;

namespace {

template <std::size_t N>
RonResult<void> read_floats(Reader& r, std::string_view expected, std::array<float, N>& out) {
    return r.read_tuple(expected, N, [&](Reader& r, std::size_t i) { return r.read_into(out[i]); });
}

}  // namespace

std::expected<LocalTransform, std::string> LocalTransform::read_ron(std::string_view text) {
    return read_ron_text<LocalTransform>(text, [](Reader& r) -> RonResult<LocalTransform> {
        static const platform_ron::RecordSpec SPEC =
            platform_ron::all_required("LocalTransform", {"translation", "rotation", "scale"});
        LocalTransform t{};
        auto res = r.read_record(SPEC, [&](Reader& r, std::size_t field) -> RonResult<void> {
            switch (field) {
                case 0: return read_floats(r, "an array of length 3", t.translation);
                case 1: return read_floats(r, "an array of length 4", t.rotation);
                default: return read_floats(r, "an array of length 3", t.scale);
            }
        });
        if (!res) return std::unexpected(std::move(res.error()));
        return t;
    });
}

std::expected<WorldTransform, std::string> WorldTransform::read_ron(std::string_view text) {
    return read_ron_text<WorldTransform>(text, [](Reader& r) -> RonResult<WorldTransform> {
        WorldTransform t{};
        auto res = r.read_newtype("WorldTransform",
                                  [&](Reader& r) { return read_floats(r, "an array of length 16", t.m); });
        if (!res) return std::unexpected(std::move(res.error()));
        return t;
    });
}

std::expected<Parent, std::string> Parent::read_ron(std::string_view text) {
    return read_ron_text<Parent>(text, [](Reader& r) -> RonResult<Parent> {
        Parent p{};
        auto res = r.read_newtype("Parent", [&](Reader& r) -> RonResult<void> {
            auto id = read_entity_id(r);
            if (!id) return std::unexpected(std::move(id.error()));
            p.id = *id;
            return {};
        });
        if (!res) return std::unexpected(std::move(res.error()));
        return p;
    });
}

}  // namespace engine_ecs::transform
