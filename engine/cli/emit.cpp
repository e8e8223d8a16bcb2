/*
 * Turns a short write or a failed flush into an error that carries the system's reason, then
 * clears the stream's error state so that a later write can still be tried.
 */
#include "engine/cli/emit.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace engine_cli {
namespace {

engine_core::Result<void> write_stream(std::FILE* stream, std::string_view text, std::string_view name) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
        // Saved at once, because the calls that follow may change errno.
        const int err = errno;
        std::clearerr(stream);
        return engine_core::fail(engine_core::ErrorCode::IO_WRITE_FAILED,
                                 "cannot write to " + std::string(name) + ": " + std::strerror(err));
    }
    return {};
}

}  // namespace

engine_core::Result<void> write_stdout(std::string_view text) {
    return write_stream(stdout, text, "standard output");
}

engine_core::Result<void> write_stderr(std::string_view text) {
    return write_stream(stderr, text, "standard error");
}

engine_core::Result<void> emit_text(std::ostream& out, std::string_view text) {
    // A stream need not set errno, so an older value must not pass for the reason; if it is still
    // 0 after a failure, the message says "the stream refused it".
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (out) return {};
    const int err = errno;
    out.clear();
    return engine_core::fail(
        engine_core::ErrorCode::IO_WRITE_FAILED,
        std::string("cannot write the report: ") + (err != 0 ? std::strerror(err) : "the stream refused it"));
}

}  // namespace engine_cli
