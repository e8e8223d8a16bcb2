// A cheat reply reaches whoever called the service: whatever the bytes, the reader gives a reply,
// which writes and reads back the same, or one of its two worded refusals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "plugins/cheat/outcome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto outcome = cheatbox::read_outcome(std::span(data, size));
    if (!outcome) {
        const std::string& why = outcome.error().message;
        if (why != "result is not UTF-8" && !why.starts_with("result RON unreadable: ")) std::abort();
        return 0;
    }
    const auto back = cheatbox::read_outcome(outcome->bytes());
    if (!back || *back != *outcome) std::abort();
    return 0;
}
