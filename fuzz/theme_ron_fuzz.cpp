// Theme texts from outside (games, the editor): reading never crashes, a theme that reads is
// written, and the written text reads back to the same theme and the same text; the theme then
// lays out and draws a small screen without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/emit.hpp"
#include "engine/ui/theme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine_ui::Theme;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto theme = Theme::from_ron(text);
    if (!theme) {
        if (theme.error().rfind("Theme-RON unlesbar: ", 0) != 0) std::abort();
        return 0;
    }
    auto written = Theme::to_ron(*theme);
    if (!written) std::abort();
    auto again = Theme::from_ron(*written);
    if (!again || *again != *theme) std::abort();
    auto rewritten = Theme::to_ron(*again);
    if (!rewritten || *rewritten != *written) std::abort();

    // Every metric may be absurd: layout and drawing must still stay in range.
    namespace w = engine_ui::widget;
    engine_ui::Node root = engine_ui::Node::container({
        engine_ui::Node::button("ok", "Ok"),
        engine_ui::Node::dialog("d", "Title", {engine_ui::Node::button("in", "In")}),
    });
    engine_ui::Node slider;
    slider.id = "s";
    slider.widget = w::Slider{100, 1};
    root.children.push_back(slider);
    engine_ui::Node scroll;
    scroll.widget = w::ScrollArea{};
    scroll.layout.sizing.height = engine_ui::Size::fixed(20);
    scroll.children = {engine_ui::Node::button("a", "A"), engine_ui::Node::button("b", "B")};
    root.children.push_back(scroll);
    engine_ui::UiState state;
    state.hovered = state.intern("ok");
    const engine_ui::Laid laid = engine_ui::layout_tree(root, {0, 0, 640, 480}, *theme);
    std::vector<engine_ui::Overlay> items;
    (void)engine_ui::emit_tree(root, laid, state, *theme, engine_ui::Skin{}, items);
    return 0;
}
