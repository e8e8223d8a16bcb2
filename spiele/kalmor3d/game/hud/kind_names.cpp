/*
 * Turns a unit or building kind into its display name by way of one translation call per kind.
 * Both functions work alike: a switch picks the call, the call gets the caller's localization, and
 * a value outside the enum ends in a fault. Key, context and both texts stand as literals in each
 * call, because the gathering tool reads them from the source. A new kind therefore needs a case
 * here, the same English and German words in the shipped tables, and a higher key count in the
 * gathering test.
 */
#include "spiele/kalmor3d/game/hud/kind_names.hpp"

#include <string>

#include "engine/core/fault.hpp"
#include "engine/core/translate.hpp"

namespace kalmor3d::game {

// Keeps no state: the language is whatever loc is set to at the time of the call. A caller that
// holds on to a name has to ask again after a language change.
engine_core::TranslatedText unit_name(const engine_core::Translate& loc, parts::UnitKind kind) {
    using K = parts::UnitKind;
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a kind without a name. A default would silence that.
    switch (kind) {
        case K::Rifleman:
            return ENGINE_T(loc, "kalmor3d.unit.rifleman", .tags = {"unit", "name"},
                            .context = "Unit name: Basic infantry with a rifle", .en = "Rifleman",
                            .de = "Schütze");
        // The HUD selection test looks this key up by its literal spelling, so renaming it means
        // changing that test and the tables as well.
        case K::Tank:
            return ENGINE_T(loc, "kalmor3d.unit.tank", .tags = {"unit", "name"},
                            .context = "Unit name: The standard battle tank", .en = "Tank", .de = "Panzer");
        case K::Harvester:
            return ENGINE_T(loc, "kalmor3d.unit.harvester", .tags = {"unit", "name"},
                            .context = "Unit name: Vehicle that gathers Kalmor from the fields",
                            .en = "Harvester", .de = "Sammler");
        // Unit keys put an underscore between words, unlike the action slug train_rocketsoldier,
        // so a key can't be built from a slug.
        case K::RocketSoldier:
            return ENGINE_T(loc, "kalmor3d.unit.rocket_soldier", .tags = {"unit", "name"},
                            .context = "Unit name: Infantry with a rocket launcher", .en = "Rocket soldier",
                            .de = "Raketensoldat");
        // The umlaut has to match the shipped German table exactly, since the gathering test
        // compares the two strings for equality.
        case K::Scout:
            return ENGINE_T(loc, "kalmor3d.unit.scout", .tags = {"unit", "name"},
                            .context = "Unit name: Fast, lightly armed reconnaissance vehicle", .en = "Scout",
                            .de = "Späher");
        case K::HeavyTank:
            return ENGINE_T(loc, "kalmor3d.unit.heavy_tank", .tags = {"unit", "name"},
                            .context = "Unit name: Slow tank with heavy armour", .en = "Heavy tank",
                            .de = "Schwerer Panzer");
        // The key follows the enum name while the player reads another word; changing the wording
        // leaves the key alone.
        case K::Mcv:
            return ENGINE_T(loc, "kalmor3d.unit.mcv", .tags = {"unit", "name"},
                            .context = "Unit name: Vehicle that deploys into a headquarters",
                            .en = "Construction vehicle", .de = "Bauwagen");
        case K::Gunship:
            return ENGINE_T(loc, "kalmor3d.unit.gunship", .tags = {"unit", "name"},
                            .context = "Unit name: Armed helicopter", .en = "Gunship",
                            .de = "Kampfhubschrauber");
        case K::LightTank:
            return ENGINE_T(loc, "kalmor3d.unit.light_tank", .tags = {"unit", "name"},
                            .context = "Unit name: Fast tank with light armour", .en = "Light tank",
                            .de = "Leichter Panzer");
        case K::RocketTank:
            return ENGINE_T(loc, "kalmor3d.unit.rocket_tank", .tags = {"unit", "name"},
                            .context = "Unit name: Tank that fires rockets", .en = "Rocket tank",
                            .de = "Raketenpanzer");
        case K::FlakTank:
            return ENGINE_T(loc, "kalmor3d.unit.flak_tank", .tags = {"unit", "name"},
                            .context = "Unit name: Anti-aircraft vehicle", .en = "Flak tank",
                            .de = "Flakpanzer");
        case K::Airplane:
            return ENGINE_T(loc, "kalmor3d.unit.airplane", .tags = {"unit", "name"},
                            .context = "Unit name: Fixed-wing aircraft", .en = "Airplane", .de = "Flugzeug");
        case K::Artillery:
            return ENGINE_T(loc, "kalmor3d.unit.artillery", .tags = {"unit", "name"},
                            .context = "Unit name: Long-range gun vehicle", .en = "Artillery",
                            .de = "Artillerie");
    }
    // Reached only with a value that has no case, such as a number cast to the enum: 200 gives
    // "unknown unitkind 200". No return follows, so the function depends on fault not coming back.
    // The cast to int is needed because a scoped enum does not convert to a number by itself.
    engine_core::fault("unknown unitkind " + std::to_string(static_cast<int>(kind)));
}

// The same scheme for buildings, with its own key group, so a unit and a building could share a
// last key part without clashing.
engine_core::TranslatedText building_name(const engine_core::Translate& loc, parts::BuildingKind kind) {
    using K = parts::BuildingKind;
    // Left without a default for the same reason as the unit switch.
    switch (kind) {
        case K::Base:
            return ENGINE_T(loc, "kalmor3d.building.base", .tags = {"building", "name"},
                            .context = "Building name: The main building a base grows from",
                            .en = "Headquarters", .de = "Hauptquartier");
        case K::Refinery:
            return ENGINE_T(loc, "kalmor3d.building.refinery", .tags = {"building", "name"},
                            .context = "Building name: Turns harvested Kalmor into credits", .en = "Refinery",
                            .de = "Raffinerie");
        case K::Barracks:
            return ENGINE_T(loc, "kalmor3d.building.barracks", .tags = {"building", "name"},
                            .context = "Building name: Trains infantry", .en = "Barracks", .de = "Kaserne");
        // Building keys run their words together (powerplant, gunturret), whereas unit keys
        // separate them with an underscore. The tables must use the same spelling.
        case K::PowerPlant:
            return ENGINE_T(loc, "kalmor3d.building.powerplant", .tags = {"building", "name"},
                            .context = "Building name: Supplies power to the other buildings",
                            .en = "Power plant", .de = "Kraftwerk");
        case K::WarFactory:
            return ENGINE_T(loc, "kalmor3d.building.warfactory", .tags = {"building", "name"},
                            .context = "Building name: Builds vehicles and aircraft", .en = "War factory",
                            .de = "Waffenfabrik");
        case K::Radar:
            return ENGINE_T(loc, "kalmor3d.building.radar", .tags = {"building", "name"},
                            .context = "Building name: Building that shows the minimap", .en = "Radar dome",
                            .de = "Radarkuppel");
        case K::TechCenter:
            return ENGINE_T(loc, "kalmor3d.building.techcenter", .tags = {"building", "name"},
                            .context = "Building name: Unlocks advanced units", .en = "Tech center",
                            .de = "Technikzentrum");
        case K::GunTurret:
            return ENGINE_T(loc, "kalmor3d.building.gunturret", .tags = {"building", "name"},
                            .context = "Building name: Defensive turret against ground units",
                            .en = "Gun turret", .de = "Geschützturm");
        case K::RocketTurret:
            return ENGINE_T(loc, "kalmor3d.building.rocketturret", .tags = {"building", "name"},
                            .context = "Building name: Defensive turret that fires rockets",
                            .en = "Rocket turret", .de = "Raketenturm");
    }
    // The message names the building enum, so a bad value can be told apart from a bad unit kind.
    engine_core::fault("unknown buildingkind " + std::to_string(static_cast<int>(kind)));
}

}  // namespace kalmor3d::game
