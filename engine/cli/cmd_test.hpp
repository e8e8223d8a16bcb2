#pragma once
// `test`: the golden-image check. One frame rendered exactly as `shot` renders a demo, a model or
// a scene, compared with "{name}-soll.png" in the reference folder. A match passes; a mismatch
// writes "{name}-ist.png" and "{name}-diff.png" beside the reference and fails; a missing
// reference fails, or with `accept_new` is created from the picture.
//
//     auto passed = cmd_test::run(args, std::cout);  // false: a mismatch, reported already

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::cmd_test {

using Path = std::filesystem::path;
using engine_core::Result;

struct TestArgs {
    std::optional<std::string> demo;
    std::optional<Path> glb;
    std::optional<Path> scene;
    std::vector<Path> mods;
    std::optional<Path> baked;
    std::string camera = "perspective";
    std::uint32_t width = 960;
    std::uint32_t height = 540;
    std::uint64_t frame = 0;
    float anim_time = 0.4f;
    bool ground = false;
    Path golden;
    std::uint8_t tolerance = 0;
    bool accept_new = false;
    engine_app::Game* game = nullptr;
    bool json = false;
};

// The result object: its "status" and its compact JSON text with the keys sorted.
struct TestResult {
    std::string status;
    std::string json;
};

// True for a match or a created reference, false for a mismatch; the report is printed in
// every one of these cases, and nothing on an error.
Result<bool> run(const TestArgs& args, std::ostream& out);

// The JSON text, or the status, ": " and the JSON text.
Result<void> report(bool json, const TestResult& result, std::ostream& out);

// A picture's name must stay a plain file name inside the reference folder: no path
// separators, no "..", no control characters, not empty.
Result<void> check_reference_name(std::string_view name);

}  // namespace engine_cli::cmd_test
