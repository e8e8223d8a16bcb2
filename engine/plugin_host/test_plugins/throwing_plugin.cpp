// A plug-in written in C++ whose subcommand and service throw: the host must answer the
// neutral values and go on.
#include <stdexcept>

#include "engine/plugin_api/plugin_api.h"

namespace {

std::int32_t boom(std::uint64_t, const RawSlice*, const EngineAbiHost*) {
    throw std::runtime_error("boom");
}
RawSlice boom_service(const EngineAbiHost*, RawSlice) {
    throw std::runtime_error("boom");
}

const CliSubcommandEntry CLI[] = {{{reinterpret_cast<const std::uint8_t*>("boom"), 4}, {nullptr, 0}, boom}};
const EngineServiceEntry SERVICES[] = {
    {{reinterpret_cast<const std::uint8_t*>("thrower.boom"), 12}, boom_service}};

}  // namespace

extern "C" const EnginePluginRegistration* engine_plugin_entry(const EngineAbiHost*) {
    static EnginePluginRegistration reg{};
    reg.abi_version = ENGINE_PLUGIN_ABI_VERSION;
    reg.build_compat_hash = ENGINE_BUILD_COMPAT_HASH;
    reg.id = {reinterpret_cast<const std::uint8_t*>("thrower"), 7};
    reg.version = {reinterpret_cast<const std::uint8_t*>("0.1.0"), 5};
    reg.cli = CLI;
    reg.cli_len = 1;
    reg.engine_services = SERVICES;
    reg.engine_services_len = 1;
    return &reg;
}
