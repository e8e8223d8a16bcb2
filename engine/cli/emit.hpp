#pragma once
// Report text onto a stream (the process's standard output or error, or a test's string
// stream) or onto the process's own standard output or error: written whole and flushed, a
// failing stream being IO_WRITE_FAILED.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/writer.hpp"

namespace engine_cli {

engine_core::Result<void> emit_text(std::ostream& out, std::string_view text);

engine_core::Result<void> write_stdout(std::string_view text);
engine_core::Result<void> write_stderr(std::string_view text);

// {"<list>":[...],"status":"ok"}
template <class T>
std::string listing(std::string_view list, const platform_json::Record<T>& record,
                    const std::vector<T>& entries) {
    platform_json::JsonWriter w;
    w.begin_object();
    w.key(list);
    w.begin_array();
    for (const T& e : entries) record.write(w, e);
    w.end_array();
    w.key("status");
    w.string("ok");
    w.end_object();
    return w.take();
}

}  // namespace engine_cli
