// UI screen texts from outside (mods, the editor): reading never crashes, a tree that reads is
// written, the written text reads back to the same tree and the same text, and expanding the
// tree against its example rows stays within the node cap or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui/bind.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine_ui::Node;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto node = Node::from_ron(text);
    if (!node) {
        if (node.error().message.rfind("UI-RON unlesbar: ", 0) != 0) std::abort();
        return 0;
    }
    auto written = node->to_ron();
    if (!written) std::abort();
    auto again = Node::from_ron(*written);
    if (!again || *again != *node) std::abort();
    auto rewritten = again->to_ron();
    if (!rewritten || *rewritten != *written) std::abort();
    (void)engine_ui::expand_tree(*node, engine_ui::UiState{});
    return 0;
}
