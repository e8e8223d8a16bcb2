#pragma once
// Report text onto a stream (the process's standard output or error, or a test's string
// stream): written whole and flushed, a failing stream being IO_WRITE_FAILED.

#include <iosfwd>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_cli {

engine_core::Result<void> emit_text(std::ostream& out, std::string_view text);

}  // namespace engine_cli
