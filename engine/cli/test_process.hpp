#pragma once
// The process runner now lives in engine_test_support; this name stays for the run-command tests
// until they include the new header.

#include "engine/test_support/process.hpp"

namespace engine_cli {
namespace test_process = engine_test_support;
}  // namespace engine_cli
