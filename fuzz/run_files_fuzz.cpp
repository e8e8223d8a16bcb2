// Run records and snapshot recipes: never a crash, and what reads writes and reads again to the
// same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/runs/snapshot_recipe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto record = engine_cli::run_record::parse(text, "fuzz.json")) {
        auto again = engine_cli::run_record::parse(engine_cli::run_record::to_text(*record), "fuzz.json");
        if (!again || !(*again == *record)) std::abort();
    }
    if (auto recipe = engine_cli::snapshot::parse(text, "fuzz.json")) {
        auto again = engine_cli::snapshot::parse(engine_cli::snapshot::to_text(*recipe), "fuzz.json");
        if (!again || !(*again == *recipe)) std::abort();
    }
    return 0;
}
