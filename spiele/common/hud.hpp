#pragma once
// Routines a game's HUD and sound choice share: the sound of an event found by its kind word.

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace common::hud {

// The sound of the first entry whose kind equals the event's kind byte for byte; none for an
// empty table or no match. The sound is borrowed from the table's owner.
template <class Sound>
std::optional<const Sound*> sound_for_kind(std::string_view kind,
                                           std::span<const std::pair<std::string_view, const Sound*>> table) {
    for (const auto& [entry, sound] : table)
        if (entry == kind) return sound;
    return std::nullopt;
}

}  // namespace common::hud
