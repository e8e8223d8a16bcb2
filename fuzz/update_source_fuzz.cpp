// What an update source hands the update plug-in: whole HTTP answers and manifest paths. An
// accepted answer's body never exceeds the bytes after its header, and an accepted path never
// leaves the folder it is joined to nor holds a colon or a control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugins/update/source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const update_plugin::Bytes raw(data, data + size);
    const auto body = update_plugin::parse_http_body(raw, "h:443", "/p");
    if (body && body->size() + 4 > raw.size()) std::abort();

    const std::string_view path(reinterpret_cast<const char*>(data), size);
    if (update_plugin::validate_manifest_path(path)) {
        const auto joined = update_plugin::join_relative("/base", path).lexically_normal();
        if (joined.lexically_relative("/base").empty() || *joined.lexically_relative("/base").begin() == "..")
            std::abort();
        // Nor does it carry what an installation refuses to write.
        for (const char c : path)
            if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
