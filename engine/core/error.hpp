#pragma once
// The one error value of the engine, its 52 codes and its text, JSON and diagnostic forms.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core {

// Position in this list is the in-memory value; every text form uses the name.
enum class ErrorCode : std::uint8_t {
    GPU_NO_ADAPTER,
    GPU_DEVICE_FAILED,
    IMAGE_SIZE_MISMATCH,
    IMAGE_DECODE_FAILED,
    IO_READ_FAILED,
    IO_WRITE_FAILED,
    ASSET_MISSING,
    GOLDEN_MISSING,
    GPU_CONTEXT_BUSY,
    INVALID_DIMENSIONS,
    INVALID_TICK_RATE,
    INVALID_ARGUMENT,
    ENTITY_NOT_FOUND,
    TOO_MANY_COMPONENT_TYPES,
    COMPONENT_NOT_REGISTERED,
    RECORD_PARSE_FAILED,
    RECORD_OUT_OF_ORDER,
    REPLAY_MISMATCH,
    RUN_TOO_STILL,
    SYSTEM_NAME_DUPLICATE,
    MAP_PARSE_FAILED,
    SCENE_PARSE_FAILED,
    SCENE_INVALID,
    ASSET_ROOT_MISSING,
    ASSET_PATH_ESCAPES_ROOT,
    BAKE_REFUSED,
    BAKED_ASSET_CORRUPT,
    BAKED_ASSET_STALE,
    WINDOW_UNAVAILABLE,
    GAME_MISSING,
    MAP_NOT_PLAYABLE,
    IMAGE_DECRYPT_FAILED,
    LOCALE_PARSE_FAILED,
    SETTINGS_PARSE_FAILED,
    SNAPSHOT_SCHEMA_MISMATCH,
    ASSET_DECRYPT_FAILED,
    GPU_DEVICE_LOST,
    MODEL_INVALID,
    PLUGIN_ABI_MISMATCH,
    PLUGIN_MANIFEST_MISMATCH,
    PLUGIN_SYMBOL_MISSING,
    PLUGIN_SUBCOMMAND_SHADOW,
    PLUGIN_KIND_MISMATCH,
    UPDATE_HASH_MISMATCH,
    UPDATE_PATH_ESCAPE,
    UPDATE_SIGNATURE_INVALID,
    UPDATE_ROLLBACK_REFUSED,
    CATALOG_PARSE_FAILED,
    CATALOG_INVALID,
    UI_PARSE_FAILED,
    THEME_PARSE_FAILED,
    PROJECT_PATH_ESCAPE,
};

inline constexpr std::size_t ERROR_CODE_COUNT = 52;

// The code's upper-case text ("GPU_NO_ADAPTER").
std::string_view as_str(ErrorCode code);
// The code's variant name ("GpuNoAdapter"), used only in the diagnostic form.
std::string_view variant_name(ErrorCode code);

struct EngineError {
    std::string_view level = "error";
    ErrorCode code = ErrorCode::INVALID_ARGUMENT;
    std::string message;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::optional<std::string> asset;
    std::optional<std::string> hint;

    EngineError(ErrorCode error_code, std::string text) : code(error_code), message(std::move(text)) {}

    // Builders: each replaces any earlier value of its fields.
    EngineError with_hint(std::string text) &&;
    EngineError with_hint(std::string text) const&;
    EngineError with_file(std::string file_text, std::uint32_t line_number) &&;
    EngineError with_file(std::string file_text, std::uint32_t line_number) const&;
    EngineError with_asset(std::string text) &&;
    EngineError with_asset(std::string text) const&;

    // "[CODE] message (hint)": how people see an error.
    std::string to_text() const;
    // One compact JSON object with the keys level, code, message, file, line, asset, hint.
    std::string to_json() const;
    // Every field by name, for fatal internal-error texts.
    std::string to_diagnostic() const;

    bool operator==(const EngineError&) const = default;
};

// The one result alias. Layers with an error value of their own (the RON and JSON readers, the
// command-line parser) name it as the second argument: `Result<Value, platform_ron::Error>`.
template <class T, class E = EngineError>
using Result = std::expected<T, E>;

// Shorthand for the failing site: `return fail(ErrorCode::X, "...")`.
inline std::unexpected<EngineError> fail(EngineError error) {
    return std::unexpected(std::move(error));
}
inline std::unexpected<EngineError> fail(ErrorCode code, std::string message) {
    return std::unexpected(EngineError(code, std::move(message)));
}

}  // namespace engine_core

// Passes a failed result up unchanged, or gives the value of a successful one:
//
//     Result<Scene> load(const fs::path& path) {
//         std::string text = ENGINE_TRY(read_text(path));  // returns read_text's error as is
//         ENGINE_TRY(check(text));                         // a Result<void>: nothing to keep
//         return parse(text);
//     }
//
// The enclosing function returns a `std::expected` whose error type the failed result's error
// converts to. It is a statement expression (GCC and Clang); `__extension__` keeps -Wpedantic
// quiet about it.
#define ENGINE_TRY(...) ENGINE_TRY_NAMED(ENGINE_TRY_CAT(engine_try_result_, __COUNTER__), __VA_ARGS__)
#define ENGINE_TRY_CAT(a, b) ENGINE_TRY_CAT2(a, b)
#define ENGINE_TRY_CAT2(a, b) a##b
// Each use names its result apart, so an ENGINE_TRY inside a lambda inside another shadows nothing.
#define ENGINE_TRY_NAMED(name, ...)                                                       \
    __extension__({                                                                       \
        auto&& name = (__VA_ARGS__);                                                      \
        if (!name) return ::std::unexpected(static_cast<decltype(name)&&>(name).error()); \
        ::engine_core::detail::try_value(static_cast<decltype(name)&&>(name));            \
    })

namespace engine_core::detail {
// The value of a successful ENGINE_TRY. `operator*` is [[nodiscard]], and clang reports a
// statement-expression's discarded value through it wherever ENGINE_TRY stands as a statement
// (its value unused, as for a check); this plain function forwards the same value.
template <class R>
constexpr decltype(auto) try_value(R&& result) {
    return *static_cast<R&&>(result);
}
}  // namespace engine_core::detail
