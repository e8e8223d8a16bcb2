#pragma once
// A game host table for calling the plug-in's entries in process: it keeps every log line and
// answers one package directory.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/plugin_api/plugin.hpp"

namespace update_plugin::test {

class FakeHost {
public:
    explicit FakeHost(std::string package_dir = "") : package_dir_(std::move(package_dir)) {
        table_.abi_version = ENGINE_PLUGIN_ABI_VERSION;
        table_.context = this;
        table_.log = &FakeHost::log;
        table_.package_dir = &FakeHost::package;
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    engine_plugin_api::HostHandle handle() const { return engine_plugin_api::HostHandle(&table_); }
    const EngineAbiHost* table() const { return &table_; }
    // Each line as the level's name, ": " and the text.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    static FakeHost& self(const EngineAbiHost* host) { return *static_cast<FakeHost*>(host->context); }
    static void log(const EngineAbiHost* host, std::uint32_t level, const std::uint8_t* text,
                    std::uint64_t len) {
        const char* names[] = {"info", "warn", "error"};
        self(host).lines_.push_back(std::string(level < 3 ? names[level] : "log") + ": " +
                                    std::string(reinterpret_cast<const char*>(text), len));
    }
    static RawSlice package(const EngineAbiHost* host) {
        return engine_plugin_api::slice_of(self(host).package_dir_);
    }

    EngineAbiHost table_{};
    std::string package_dir_;
    std::vector<std::string> lines_;
};

}  // namespace update_plugin::test
