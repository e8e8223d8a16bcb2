/*
 * Holds the two language tables as text and turns them into a text set, from which the message
 * functions fetch finished lines. Each of them hands a key and its named arguments to one local
 * helper and returns the resulting string. No state is kept here: the caller builds the set with
 * localization() and passes it to each later call. Label and description keys are formed from a
 * service id at run time, so the id is first checked against a fixed list.
 */
#include "plugins/cheat/locale.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace cheatbox {
namespace {

// One `key = text` entry per line, in ascending key order. A name in braces is a placeholder and
// must match the argument name that the msg_ function for that key passes.
constexpr std::string_view EN = R"(cheat.category = Cheats
cheat.credits.desc = Grant the local player the given amount of credits.
cheat.credits.label = Give credits
cheat.instant_build.desc = Switch instant building off (0) or on (1).
cheat.instant_build.label = Instant build
cheat.message.bad_args = Could not read the arguments: {detail}
cheat.message.credits_ok = Enqueued: give {amount} credits.
cheat.message.disabled = Cheats are switched off, nothing was enqueued.
cheat.message.enqueue_failed = The command could not be enqueued; there is no live host.
cheat.message.instant_build_ok = Enqueued: instant build set to {value}.
cheat.message.power_ok = Enqueued: unlimited power set to {value}.
cheat.message.spawn_building_ok = Enqueued: spawn building {kind} on tile {tile}.
cheat.message.spawn_unit_ok = Enqueued: spawn unit {kind} on tile {tile}.
cheat.message.zorvite_ok = Enqueued: set zorvite to mode {mode}.
cheat.power.desc = Switch unlimited power off (0) or on (1).
cheat.power.label = Unlimited power
cheat.spawn_building.desc = Found a finished building of the given kind on the given tile.
cheat.spawn_building.label = Spawn building
cheat.spawn_unit.desc = Create a finished unit of the given kind on the given tile.
cheat.spawn_unit.label = Spawn unit
cheat.zorvite.desc = Harvest every living tile almost empty (0) or fill it up (1).
cheat.zorvite.label = Set zorvite
)";

// Carries the same keys in the same order as EN; locale_test.cpp compares them entry by entry, so
// a key added to one table must go into the other at the same place.
constexpr std::string_view DE = R"(cheat.category = Cheats
cheat.credits.desc = Gibt dem lokalen Spieler den angegebenen Betrag an Guthaben.
cheat.credits.label = Guthaben geben
cheat.instant_build.desc = Schaltet den Sofortbau aus (0) oder ein (1).
cheat.instant_build.label = Sofortbau
cheat.message.bad_args = Die Argumente waren nicht lesbar: {detail}
cheat.message.credits_ok = Eingereiht: {amount} Guthaben geben.
cheat.message.disabled = Cheats sind abgeschaltet, es wurde nichts eingereiht.
cheat.message.enqueue_failed = Das Kommando konnte nicht eingereiht werden, es gibt keinen lebenden Wirt.
cheat.message.instant_build_ok = Eingereiht: Sofortbau auf {value} gesetzt.
cheat.message.power_ok = Eingereiht: unbegrenzte Energie auf {value} gesetzt.
cheat.message.spawn_building_ok = Eingereiht: Gebäude {kind} auf Feld {tile} erzeugen.
cheat.message.spawn_unit_ok = Eingereiht: Einheit {kind} auf Feld {tile} erzeugen.
cheat.message.zorvite_ok = Eingereiht: Kalmor auf Modus {mode} setzen.
cheat.power.desc = Schaltet unbegrenzte Energie aus (0) oder ein (1).
cheat.power.label = Unbegrenzte Energie
cheat.spawn_building.desc = Errichtet ein fertiges Gebäude der angegebenen Art auf dem angegebenen Feld.
cheat.spawn_building.label = Gebäude erzeugen
cheat.spawn_unit.desc = Erzeugt eine fertige Einheit der angegebenen Art auf dem angegebenen Feld.
cheat.spawn_unit.label = Einheit erzeugen
cheat.zorvite.desc = Erntet jedes lebende Feld fast leer (0) oder füllt es auf (1).
cheat.zorvite.label = Kalmor setzen
)";

// Each id here needs a `.label` and a `.desc` entry in both tables. Without them it would pass
// is_service and be looked up under a key that no table holds.
constexpr std::array<std::string_view, 6> SERVICE_IDS = {"cheat.credits",        "cheat.spawn_unit",
                                                         "cheat.spawn_building", "cheat.zorvite",
                                                         "cheat.power",          "cheat.instant_build"};

// Compares whole ids, so the empty text or a shared prefix such as "cheat.message" is no service.
bool is_service(std::string_view id) {
    return std::find(SERVICE_IDS.begin(), SERVICE_IDS.end(), id) != SERVICE_IDS.end();
}

// Moves the loaded table out of its result. A failure is a logic_error because the text is
// compiled in, so no user input can cause it.
engine_core::StringTable table(const char* language, std::string_view text, const char* fault) {
    auto built = engine_core::StringTable::from_text(language, text);
    if (!built) throw std::logic_error(fault);
    return std::move(*built);
}

// Arguments are bound by name: {"amount", "5000"} fills {amount}. The temporaries a caller writes
// in the braced list live until its whole return expression is done, which covers this call, and
// the returned string is its own.
std::string text(const engine_core::Localization& texts, std::string_view key,
                 std::initializer_list<engine_core::LocaleArg> args = {}) {
    return texts.t_args(key, args).str();
}

}  // namespace

std::string_view english_table_text() {
    return EN;
}

std::string_view german_table_text() {
    return DE;
}

// The set does not keep the order of pushing: locale_test.cpp finds de at index 0 and en at index
// 1, although en goes in first. Find a table by its language, not by its place here.
engine_core::Localization localization() {
    std::vector<engine_core::StringTable> tables;
    tables.push_back(table("en", EN, "the embedded en table must load"));
    tables.push_back(table("de", DE, "the embedded de table must load"));
    auto set = engine_core::Localization::new_(std::move(tables));
    if (!set) throw std::logic_error("the cheat localization must build");
    return std::move(*set);
}

std::string msg_bad_args(const engine_core::Localization& texts, std::string_view detail) {
    return text(texts, "cheat.message.bad_args", {{"detail", detail}});
}

std::string msg_disabled(const engine_core::Localization& texts) {
    return text(texts, "cheat.message.disabled");
}

std::string msg_enqueue_failed(const engine_core::Localization& texts) {
    return text(texts, "cheat.message.enqueue_failed");
}

std::string msg_credits_ok(const engine_core::Localization& texts, std::uint32_t amount) {
    // std::to_string gives bare digits without grouping, so a number looks the same in both
    // languages.
    return text(texts, "cheat.message.credits_ok", {{"amount", std::to_string(amount)}});
}

std::string msg_spawn_unit_ok(const engine_core::Localization& texts, std::uint32_t kind,
                              std::uint32_t tile) {
    return text(texts, "cheat.message.spawn_unit_ok",
                {{"kind", std::to_string(kind)}, {"tile", std::to_string(tile)}});
}

std::string msg_spawn_building_ok(const engine_core::Localization& texts, std::uint32_t kind,
                                  std::uint32_t tile) {
    return text(texts, "cheat.message.spawn_building_ok",
                {{"kind", std::to_string(kind)}, {"tile", std::to_string(tile)}});
}

std::string msg_zorvite_ok(const engine_core::Localization& texts, std::uint32_t mode) {
    return text(texts, "cheat.message.zorvite_ok", {{"mode", std::to_string(mode)}});
}

std::string msg_power_ok(const engine_core::Localization& texts, std::uint32_t value) {
    return text(texts, "cheat.message.power_ok", {{"value", std::to_string(value)}});
}

std::string msg_instant_build_ok(const engine_core::Localization& texts, std::uint32_t value) {
    return text(texts, "cheat.message.instant_build_ok", {{"value", std::to_string(value)}});
}

std::string category(const engine_core::Localization& texts) {
    return text(texts, "cheat.category");
}

// The key is the id with a suffix, so "cheat.power" is looked up as "cheat.power.label". The check
// comes first so that an unknown id is never made into a key.
std::string service_label(const engine_core::Localization& texts, std::string_view service_id) {
    if (!is_service(service_id)) return std::string(service_id);
    return text(texts, std::string(service_id) + ".label");
}

// Formed like the label key: "cheat.credits" is looked up as "cheat.credits.desc".
std::string service_description(const engine_core::Localization& texts, std::string_view service_id) {
    if (!is_service(service_id)) return {};
    return text(texts, std::string(service_id) + ".desc");
}

}  // namespace cheatbox
