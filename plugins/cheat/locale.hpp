#pragma once
// The cheat plug-in's texts: its English and German tables, the text set built from them (English
// both base and current language: the plug-in never switches), and the messages its services
// answer with.
//
//     const auto texts = cheatbox::localization();
//     cheatbox::msg_credits_ok(texts, 5000);  // "Enqueued: give 5000 credits."

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/locale.hpp"

namespace cheatbox {

// The language files as built in.
std::string_view english_table_text();
std::string_view german_table_text();

// Built anew at each call. A built-in table that does not load is a fault of this library,
// thrown so that the service that asked answers the empty reply.
engine_core::Localization localization();

std::string msg_bad_args(const engine_core::Localization& texts, std::string_view detail);
std::string msg_disabled(const engine_core::Localization& texts);
std::string msg_enqueue_failed(const engine_core::Localization& texts);
std::string msg_credits_ok(const engine_core::Localization& texts, std::uint32_t amount);
std::string msg_spawn_unit_ok(const engine_core::Localization& texts, std::uint32_t kind, std::uint32_t tile);
std::string msg_spawn_building_ok(const engine_core::Localization& texts, std::uint32_t kind,
                                  std::uint32_t tile);
std::string msg_zorvite_ok(const engine_core::Localization& texts, std::uint32_t mode);
std::string msg_power_ok(const engine_core::Localization& texts, std::uint32_t value);
std::string msg_instant_build_ok(const engine_core::Localization& texts, std::uint32_t value);
std::string category(const engine_core::Localization& texts);

// The label of one of the six service ids; any other id answers itself.
std::string service_label(const engine_core::Localization& texts, std::string_view service_id);
// The description of one of the six service ids; any other id answers the empty text.
std::string service_description(const engine_core::Localization& texts, std::string_view service_id);

}  // namespace cheatbox
