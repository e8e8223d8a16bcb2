#pragma once
// The file a window program leaves behind when it fails, since nobody watches its console:
// "<program>-fehler.txt" beside the executable, else in the temporary directory. A fatal error
// that ends a window run is written as its JSON form by `report_fatal`; a fault anywhere in the
// process after `install_panic_hook` is written, starting "panic: ", by the fault hook, which
// then hands the fault on to the hook it replaced. Both end with the same explanation, and each
// report replaces the one before.
//
// The temporary directory is shared with other users, so a report there is never written under
// a name known in advance: it is created fresh as "<program>-fehler-<random>.txt", readable by
// the owner only, and standard error says where it went (for a fault too).

#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_app {

// The text that follows every report: what to do with the file and what it may not show.
extern const std::string_view FATAL_REPORT_EXPLANATION;

// Installs the fault hook once per process; later calls (a second window run) install nothing.
// Uncaught exceptions and fatal signals reach it too.
void install_panic_hook();

// Writes the error's report to the first place that takes it and says on standard error where it
// went (or, when nowhere did, that the text stands there only).
void report_fatal(const engine_core::EngineError& error);

// The places tried, in order: beside the executable, then the temporary directory, where the
// name is made fresh each time and so answered as "<program>-fehler-*.txt", the star standing
// for the random part. Empty when the executable's path or name is unknown.
std::vector<std::filesystem::path> error_file_candidates();

}  // namespace engine_app
