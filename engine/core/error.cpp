/*
 * Names each error code and renders an EngineError in three forms: a line for people, a JSON
 * object for tools and a full dump for fatal texts. The three share one table of code texts,
 * indexed by the enumerator's value; the variant names in the dump are computed from that table.
 * The builders come in pairs: the const one copies the error and hands the copy to the rvalue one,
 * which does the work.
 */
#include "engine/core/error.hpp"

#include <array>

#include "engine/core/text.hpp"

namespace engine_core {
namespace {

// Entry i belongs to the enumerator with value i, so a new code goes at the same place in both
// lists. A text too many does not compile, but one left out does: the texts after the gap move up
// by one and the last entry is empty.
constexpr std::array<std::string_view, ERROR_CODE_COUNT> CODE_TEXTS = {
    "GPU_NO_ADAPTER",
    "GPU_DEVICE_FAILED",
    "IMAGE_SIZE_MISMATCH",
    "IMAGE_DECODE_FAILED",
    "IO_READ_FAILED",
    "IO_WRITE_FAILED",
    "ASSET_MISSING",
    "GOLDEN_MISSING",
    "GPU_CONTEXT_BUSY",
    "INVALID_DIMENSIONS",
    "INVALID_TICK_RATE",
    "INVALID_ARGUMENT",
    "ENTITY_NOT_FOUND",
    "TOO_MANY_COMPONENT_TYPES",
    "COMPONENT_NOT_REGISTERED",
    "RECORD_PARSE_FAILED",
    "RECORD_OUT_OF_ORDER",
    "REPLAY_MISMATCH",
    "RUN_TOO_STILL",
    "SYSTEM_NAME_DUPLICATE",
    "MAP_PARSE_FAILED",
    "SCENE_PARSE_FAILED",
    "SCENE_INVALID",
    "ASSET_ROOT_MISSING",
    "ASSET_PATH_ESCAPES_ROOT",
    "BAKE_REFUSED",
    "BAKED_ASSET_CORRUPT",
    "BAKED_ASSET_STALE",
    "WINDOW_UNAVAILABLE",
    "GAME_MISSING",
    "MAP_NOT_PLAYABLE",
    "IMAGE_DECRYPT_FAILED",
    "LOCALE_PARSE_FAILED",
    "SETTINGS_PARSE_FAILED",
    "SNAPSHOT_SCHEMA_MISMATCH",
    "ASSET_DECRYPT_FAILED",
    "GPU_DEVICE_LOST",
    "MODEL_INVALID",
    "PLUGIN_ABI_MISMATCH",
    "PLUGIN_MANIFEST_MISMATCH",
    "PLUGIN_SYMBOL_MISSING",
    "PLUGIN_SUBCOMMAND_SHADOW",
    "PLUGIN_KIND_MISMATCH",
    "UPDATE_HASH_MISMATCH",
    "UPDATE_PATH_ESCAPE",
    "UPDATE_SIGNATURE_INVALID",
    "UPDATE_ROLLBACK_REFUSED",
    "CATALOG_PARSE_FAILED",
    "CATALOG_INVALID",
    "UI_PARSE_FAILED",
    "THEME_PARSE_FAILED",
    "PROJECT_PATH_ESCAPE",
};

// Variant names are derived once from the code texts: each word capitalised, underscores dropped.
struct VariantNames {
    std::array<std::string, ERROR_CODE_COUNT> names;
    VariantNames() {
        for (std::size_t i = 0; i < ERROR_CODE_COUNT; ++i) {
            bool word_start = true;
            for (char c : CODE_TEXTS[i]) {
                if (c == '_') {
                    word_start = true;
                    continue;
                }
                // Relies on the texts holding only A to Z and underscores, as the shift by 32 is
                // applied unchecked. "IO_READ_FAILED" keeps I, turns O into o, and the underscore
                // lets R stay upper case: "IoReadFailed".
                names[i] += word_start ? c : static_cast<char>(c - 'A' + 'a');
                word_start = false;
            }
        }
    }
};

}  // namespace

std::string_view as_str(ErrorCode code) {
    // A value cast from outside the list makes `at` throw std::out_of_range. The view points at a
    // string literal, so it stays valid for the whole run.
    return CODE_TEXTS.at(static_cast<std::size_t>(code));
}

std::string_view variant_name(ErrorCode code) {
    // Built once, on the first call, even when threads race for it; the views handed out point
    // into this table.
    static const VariantNames table;
    return table.names.at(static_cast<std::size_t>(code));
}

EngineError EngineError::with_hint(std::string text) && {
    hint = std::move(text);
    // The return type is a value, so the members are moved into a new error: a chain on a
    // temporary copies no strings, and the object it was called on is left moved-from.
    return std::move(*this);
}
EngineError EngineError::with_hint(std::string text) const& {
    // The copy is a temporary, which selects the && overload; on a named copy this would call
    // itself without end.
    return EngineError(*this).with_hint(std::move(text));
}

EngineError EngineError::with_file(std::string file_text, std::uint32_t line_number) && {
    file = std::move(file_text);
    line = line_number;
    return std::move(*this);
}
EngineError EngineError::with_file(std::string file_text, std::uint32_t line_number) const& {
    return EngineError(*this).with_file(std::move(file_text), line_number);
}

EngineError EngineError::with_asset(std::string text) && {
    asset = std::move(text);
    return std::move(*this);
}
EngineError EngineError::with_asset(std::string text) const& {
    return EngineError(*this).with_asset(std::move(text));
}

std::string EngineError::to_text() const {
    std::string out;
    // The longest code has 24 characters, 27 with brackets and space, so 32 is enough for an error
    // without a hint.
    out.reserve(message.size() + 32);
    out += '[';
    out += as_str(code);
    out += "] ";
    out += message;
    // Tests presence, not content: an empty hint still prints " ()".
    if (hint) {
        out += " (";
        out += *hint;
        out += ')';
    }
    return out;
}

std::string EngineError::to_json() const {
    // Level, code and message are written unconditionally, so each optional key below can start
    // with its comma.
    std::string out = "{\"level\":";
    append_json_string(out, level);
    out += ",\"code\":";
    append_json_string(out, as_str(code));
    out += ",\"message\":";
    append_json_string(out, message);
    if (file) {
        out += ",\"file\":";
        append_json_string(out, *file);
    }
    if (line) {
        out += ",\"line\":";
        out += std::to_string(*line);
    }
    if (asset) {
        out += ",\"asset\":";
        append_json_string(out, *asset);
    }
    if (hint) {
        out += ",\"hint\":";
        append_json_string(out, *hint);
    }
    out += '}';
    return out;
}

std::string EngineError::to_diagnostic() const {
    // Keeps an absent value (None) apart from an empty one (Some("")).
    auto opt_text = [](const std::optional<std::string>& v) {
        return v ? "Some(" + quoted(*v) + ")" : std::string("None");
    };
    std::string out = "EngineError { level: " + quoted(level) + ", code: " + std::string(variant_name(code)) +
                      ", message: " + quoted(message) + ", file: " + opt_text(file) +
                      ", line: " + (line ? "Some(" + std::to_string(*line) + ")" : std::string("None")) +
                      ", asset: " + opt_text(asset) + ", hint: " + opt_text(hint) + " }";
    return out;
}

}  // namespace engine_core
