#pragma once
// Faults: broken internal bookkeeping that ordinary input cannot reach. A fault prints its
// fixed text through the installed fault hook and stops the program; it is never an error value.

#include <source_location>
#include <string_view>

namespace engine_core {

[[noreturn]] void fault(std::string_view text, std::source_location where = std::source_location::current());

// Receives every fault before the program stops, with its text and where it was raised.
// set_fault_hook returns the hook it replaced (nullptr for none), so a hook can chain to it.
using FaultHook = void (*)(std::string_view text, const std::source_location& where);
FaultHook set_fault_hook(FaultHook hook);
FaultHook fault_hook();

}  // namespace engine_core
