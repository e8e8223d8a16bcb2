#include "engine/core/fault.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace engine_core {
namespace {

std::atomic<FaultHook> g_hook{nullptr};

}  // namespace

FaultHook set_fault_hook(FaultHook hook) { return g_hook.exchange(hook); }
FaultHook fault_hook() { return g_hook.load(); }

void fault(std::string_view text, std::source_location where) {
    if (FaultHook hook = g_hook.load()) hook(text, where);
    std::fprintf(stderr, "fault at %s:%u: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine_core
