// Playthrough scripts: whatever the text, the reader gives a script or one INVALID_ARGUMENT error
// that names the file and the place of the fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/cli/runs/playthrough.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto script = engine_cli::playthrough::parse_script(text, "fuzz.ron");
    if (script) return 0;
    const auto& e = script.error();
    if (e.code != engine_core::ErrorCode::INVALID_ARGUMENT ||
        !e.message.starts_with("fuzz.ron is not valid Szenario RON: ") || e.hint || e.file)
        std::abort();
    return 0;
}
