#pragma once
// The update plug-in's error value: a code and a message, shown as "CODE: message". Failures of
// the pack library and of the update core keep their code and message unchanged, and an engine
// error its hint, file, line and asset as well, for whoever reports more than the text; they go
// back to the update core with all of them.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/error.hpp"
#include "engine/pack/error.hpp"

namespace update_plugin {

using engine_core::ErrorCode;

struct UpdateError {
    ErrorCode code = ErrorCode::INVALID_ARGUMENT;
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
    std::optional<std::string> asset;

    UpdateError(ErrorCode error_code, std::string text) : code(error_code), message(std::move(text)) {}
    // Implicit, so that ENGINE_TRY passes a pack or core failure up unchanged.
    UpdateError(const engine_pack::PackError& e) : code(e.code), message(e.message) {}
    UpdateError(const engine_core::EngineError& e)
        : code(e.code), message(e.message), hint(e.hint), file(e.file), line(e.line), asset(e.asset) {}

    // "UPDATE_PATH_ESCAPE: manifest path ...".
    std::string text() const { return std::string(engine_core::as_str(code)) + ": " + message; }
    // The same failure for the update core, every field kept.
    engine_core::EngineError to_engine_error() const {
        engine_core::EngineError e(code, message);
        e.hint = hint;
        e.file = file;
        e.line = line;
        e.asset = asset;
        return e;
    }

    bool operator==(const UpdateError&) const = default;
};

template <class T>
using UpdateResult = engine_core::Result<T, UpdateError>;

inline std::unexpected<UpdateError> update_fail(ErrorCode code, std::string message) {
    return std::unexpected(UpdateError(code, std::move(message)));
}

}  // namespace update_plugin
