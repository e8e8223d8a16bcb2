#pragma once
// The error value of the pack library: a code and a message, nothing else, so that the pack
// readers stay usable by the launcher and the plug-ins without the engine's error builders.

#include <string>

#include "engine/core/error.hpp"

namespace engine_pack {

struct PackError {
    engine_core::ErrorCode code = engine_core::ErrorCode::INVALID_ARGUMENT;
    std::string message;

    PackError(engine_core::ErrorCode error_code, std::string text)
        : code(error_code), message(std::move(text)) {}

    // "ASSET_DECRYPT_FAILED: message".
    std::string to_string() const { return std::string(engine_core::as_str(code)) + ": " + message; }
    // Reported as an engine error, code and message carry over unchanged; implicit, so that
    // ENGINE_TRY passes a pack failure up through a function returning `Result<T>`.
    operator engine_core::EngineError() const { return engine_core::EngineError(code, message); }

    bool operator==(const PackError&) const = default;
};

template <class T>
using PackResult = engine_core::Result<T, PackError>;

inline std::unexpected<PackError> pack_fail(engine_core::ErrorCode code, std::string message) {
    return std::unexpected(PackError(code, std::move(message)));
}

}  // namespace engine_pack
