#pragma once
// A program's entry runs its body through `run_entry`: an exception that would leave `main`
// becomes an internal-error fault, so the installed fault hook (crash report, fault report)
// names it instead of the runtime's bare terminate.
//
//     int main(int argc, char** argv) {
//         return engine_core::run_entry([&] { return run(argc, argv); });
//     }

#include <exception>
#include <optional>
#include <source_location>
#include <string_view>

namespace engine_core {

// The fault for an exception that reached a program's entry: "internal error: uncaught
// exception: {what}" (or "... of an unknown type"), raised at `where`.
[[noreturn]] void fault_uncaught(std::optional<std::string_view> what, std::source_location where);

template <class Body>
int run_entry(Body&& body, std::source_location where = std::source_location::current()) {
    try {
        return body();
    } catch (const std::exception& e) {
        fault_uncaught(e.what(), where);
    } catch (...) {
        fault_uncaught(std::nullopt, where);
    }
}

}  // namespace engine_core
