#include "engine/cli/emit.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace engine_cli {

engine_core::Result<void> emit_text(std::ostream& out, std::string_view text) {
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
