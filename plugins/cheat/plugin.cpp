// The library's one export: the registration of the cheat plug-in, its six game services and
// the two texts that describe them and the switch.
#include "plugins/cheat/plugin.hpp"

#include "plugins/cheat/services.hpp"

namespace cheatbox {

std::int32_t CheatPlugin::on_load(engine_plugin_api::HostHandle host) {
    host.log(0, "cheat plugin loaded (game kind, command primitive)");
    return 0;
}

namespace {

std::span<const GameServiceEntry> engine_plugin_game_services() {
    static const GameServiceEntry table[] = {
        engine_plugin_api::game_service<credits>("cheat.credits"),
        engine_plugin_api::game_service<spawn_unit>("cheat.spawn_unit"),
        engine_plugin_api::game_service<spawn_building>("cheat.spawn_building"),
        engine_plugin_api::game_service<zorvite>("cheat.zorvite"),
        engine_plugin_api::game_service<power>("cheat.power"),
        engine_plugin_api::game_service<instant_build>("cheat.instant_build"),
    };
    return table;
}

engine_plugin_api::Registration<CheatPlugin> registration() {
    engine_plugin_api::Registration<CheatPlugin> r("cheat", "0.1.0", ENGINE_PLUGIN_KIND_GAME);
    r.game_services(engine_plugin_game_services())
        .services_manifest(SERVICES_MANIFEST)
        .config_schema(CONFIG_SCHEMA);
    return r;
}

}  // namespace
}  // namespace cheatbox

ENGINE_PLUGIN_ENTRY(cheatbox::registration())
