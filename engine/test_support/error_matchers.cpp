/*
 * Streams an EngineError's diagnostic text for GoogleTest's failure output.
 */
#include "engine/test_support/error_matchers.hpp"

namespace engine_core {

void PrintTo(const EngineError& error, std::ostream* os) {
    *os << error.to_diagnostic();
}

}  // namespace engine_core
