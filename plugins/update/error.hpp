#pragma once
// The update plug-in's errors are the engine's (`engine_core::EngineError`): failures of the
// pack library and of the update core pass up with every field; the plug-in reports them as
// "CODE: message".

#include <string>

#include "engine/core/error.hpp"

namespace update_plugin {

using engine_core::ErrorCode;
using UpdateError = engine_core::EngineError;
template <class T>
using UpdateResult = engine_core::Result<T>;

inline std::unexpected<UpdateError> update_fail(ErrorCode code, std::string message) {
    return std::unexpected(UpdateError(code, std::move(message)));
}

// "UPDATE_PATH_ESCAPE: manifest path ...".
inline std::string error_text(const UpdateError& error) {
    return std::string(engine_core::as_str(error.code)) + ": " + error.message;
}

}  // namespace update_plugin
