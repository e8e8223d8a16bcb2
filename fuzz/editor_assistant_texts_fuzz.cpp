// Bodies of the translation route as any local page may post them, and login output as the
// assistant program prints it: the body reader answers a record or an error whatever the bytes,
// and no vendor key survives the login output's redaction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/editor/claude_auth.hpp"
#include "engine/editor/locale_tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto request = engine_editor::parse_translate_request(bytes))
        for (const auto& entry : request->entries)
            (void)engine_editor::build_translate_prompt(request->lang, entry);

    // The first line is the code typed in, the rest what the login printed.
    const std::size_t line = bytes.find('\n');
    const std::string_view code = bytes.substr(0, line == std::string_view::npos ? 0 : line);
    const std::string redacted = engine_editor::redact_login_output(
        line == std::string_view::npos ? bytes : bytes.substr(line + 1), code);
    constexpr std::string_view prefix = engine_editor::VENDOR_KEY_PREFIX;
    for (std::size_t at = redacted.find(prefix); at != std::string::npos; at = redacted.find(prefix, at + 1))
        if (redacted.compare(at + prefix.size(), 11, "<redigiert>") != 0) std::abort();
    return 0;
}
