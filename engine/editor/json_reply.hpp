#pragma once
// The API's JSON replies, shared by the service's handlers: compact, keys sorted at every depth.

#include <cstdint>
#include <string>

#include "engine/editor/service.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor {

inline Reply json_reply(std::uint16_t status, const platform_json::TextValue& value) {
    return json_text_reply(status, platform_json::json_text(value, platform_json::JsonStyle::Compact,
                                                            platform_json::KeyOrder::Sorted));
}

inline platform_json::TextValue text_value(std::string text) {
    return platform_json::TextValue::of_text(std::move(text));
}

}  // namespace engine_editor
