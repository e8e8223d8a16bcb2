// Docking layout texts from outside (saved editor layouts): reading never crashes, a layout
// that reads is written and reads back equal; its geometry and edits stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "engine/ui/dock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace engine_ui;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto layout = DockLayout::from_ron(text);
    if (!layout) {
        if (layout.error().message.rfind("dock RON unreadable: ", 0) != 0) std::abort();
        return 0;
    }
    auto written = layout->to_ron();
    if (!written) return 0;  // nested too deep to write is a reported fault, not a crash
    auto again = DockLayout::from_ron(*written);
    if (!again || *again != *layout) std::abort();

    const DockRect screen{-100, 50, 4294967295u, 1920};
    const auto regions = dock_regions(layout->root, screen, 24);
    for (const SplitterHandle& h : splitter_handles(layout->root, screen, 4))
        if (!drag_splitter(layout->root, h.path, screen, 2147483647, -2147483647 - 1, 8) &&
            std::holds_alternative<DockSplit>(layout->root.value) && h.path.empty() && screen.w > 16)
            std::abort();
    if (!regions.empty() && !regions[0].panels.empty()) {
        const std::string first = regions[0].panels[0];
        (void)insert_beside(layout->root, first, "new", DockSide::Bottom);
        (void)detach_to_floating(*layout, first, {0, 0, 10, 10}, "w");
        (void)dock_floating(*layout, layout->floating.size() - 1, "new", DockSide::Left);
    }
    return 0;
}
