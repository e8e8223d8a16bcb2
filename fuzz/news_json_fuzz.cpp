// News documents from the operator's server: read or refused with a text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/news.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)launcher::news::parse_news_json(text);
    return 0;
}
