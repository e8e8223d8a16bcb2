// The library's one export: the registration of the gamepad plug-in and its input provider.
#include "plugins/gamepad/plugin.hpp"

#include "plugins/gamepad/backend.hpp"

namespace gamepad {

std::int32_t GamepadPlugin::on_load(engine_plugin_api::HostHandle host) {
    host.log(0, "gamepad plugin loaded (engine kind)");
    return 0;
}

std::vector<GamepadInputEvent> engine_plugin_input_0(engine_plugin_api::HostHandle) {
    return backend::poll();
}

namespace {

std::span<const InputProviderEntry> engine_plugin_inputs() {
    static const InputProviderEntry table[] = {
        engine_plugin_api::input_provider<engine_plugin_input_0>("gamepad")};
    return table;
}

engine_plugin_api::Registration<GamepadPlugin> registration() {
    engine_plugin_api::Registration<GamepadPlugin> r("gamepad", "0.1.0", ENGINE_PLUGIN_KIND_ENGINE);
    r.inputs(engine_plugin_inputs());
    return r;
}

}  // namespace
}  // namespace gamepad

ENGINE_PLUGIN_ENTRY(gamepad::registration())
