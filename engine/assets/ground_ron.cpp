/*
 * Reads a `Ground` from RON by matching a bare name against a list built once from `ground_name`,
 * in enum order, so the matched index is the enum value.
 */
#include "engine/assets/ground_ron.hpp"

#include "platform/ron/reader.hpp"

namespace engine_assets {

engine_core::Result<Ground, platform_ron::Error> read_ground(platform_ron::Reader& r) {
    static const platform_ron::EnumSpec spec = [] {
        platform_ron::EnumSpec s{"Ground", {}};
        for (std::uint8_t i = 0; i < GROUND_KINDS; ++i)
            s.variants.emplace_back(ground_name(static_cast<Ground>(i)));
        return s;
    }();
    auto& lex = r.lexer();
    const auto c = lex.peek_char();
    // Text that cannot start a name is read whole so the error can say what it was; at the end of
    // input the enum reader reports the failure.
    if (c && !platform_ron::is_ident_first_char(*c)) {
        auto value = ENGINE_TRY(r.read_value());
        return std::unexpected(r.wrong_type(value, GROUND_EXPECTED));
    }
    auto index = ENGINE_TRY(r.read_unit_enum(spec));
    return static_cast<Ground>(index);
}

}  // namespace engine_assets
