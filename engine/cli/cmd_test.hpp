#pragma once
// `test`: the golden-image check. One frame rendered exactly as `shot` renders a demo, a model or
// a scene, compared with "{name}-soll.png" in the reference folder. A match passes; a mismatch
// writes "{name}-ist.png" and "{name}-diff.png" beside the reference and fails; a missing
// reference fails, or with `accept_new` is created from the picture.
//
//     auto passed = cmd_test::run(args, game, json, std::cout);  // false: a mismatch, reported already

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/render_fields.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

// `test` compares the picture with its reference in the `golden` folder.
struct Test : RenderFields {
    Path golden;
    std::uint8_t tolerance = 0;
    bool accept_new = false;
    bool operator==(const Test&) const = default;
};

fields::Sub<Test> definition(Of<Test>);
Result<Outcome> run(const Test& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_test {

using Path = std::filesystem::path;
using engine_core::Result;

// The result object: its "status" and its compact JSON text with the keys sorted.
struct TestResult {
    std::string status;
    std::string json;
};

// True for a match or a created reference, false for a mismatch; the report is printed in
// every one of these cases, and nothing on an error. `game` is the carried game (null in a build
// without one).
Result<bool> run(const Test& args, engine_app::Game* game, bool json, std::ostream& out);

// The JSON text, or the status, ": " and the JSON text.
Result<void> report(bool json, const TestResult& result, std::ostream& out);

// A picture's name must stay a plain file name inside the reference folder: no path
// separators, no "..", no control characters, not empty.
Result<void> check_reference_name(std::string_view name);

}  // namespace engine_cli::cmd_test
