// The text form of docking layouts: one field table per record for the reader and the writer.
#include "engine/ui/dock.hpp"
#include "platform/ron/fields.hpp"

namespace engine_ui {
namespace {

using platform_ron::Error;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;
using Void = engine_core::Result<void, Error>;

const platform_ron::EnumSpec SPLIT_DIR{"SplitDir", {"Horizontal", "Vertical"}};
const platform_ron::EnumSpec DOCK_NODE{"DockNode", {"Tabs", "Split"}};

Void read_node(Reader& r, DockNode& out);
void write_node(Writer& w, const DockNode& node);

const auto NODE_CODEC = platform_ron::codec<DockNode>(read_node, write_node);
const auto CHILD =
    platform_ron::codec<Owned<DockNode>>([](Reader& r, Owned<DockNode>& out) { return read_node(r, *out); },
                                         [](Writer& w, const Owned<DockNode>& n) { write_node(w, *n); });

const Record<DockTabs> DOCK_TABS{
    "", {required("panels", &DockTabs::panels), required("active", &DockTabs::active)}};
const Record<DockSplit> SPLIT{
    "",
    {required("dir", &DockSplit::dir, platform_ron::unit_enum<SplitDir>(SPLIT_DIR)),
     required("ratio_permille", &DockSplit::ratio_permille), required("first", &DockSplit::first, CHILD),
     required("second", &DockSplit::second, CHILD)}};
const Record<DockRect> RECT{"DockRect",
                            {required("x", &DockRect::x), required("y", &DockRect::y),
                             required("w", &DockRect::w), required("h", &DockRect::h)}};
const Record<FloatingWindow> WINDOW{
    "FloatingWindow",
    {required("rect", &FloatingWindow::rect, RECT), required("node", &FloatingWindow::node, NODE_CODEC),
     required("title", &FloatingWindow::title)}};
const Record<DockLayout> DOCK_LAYOUT{
    "DockLayout",
    {required("root", &DockLayout::root, NODE_CODEC),
     required("floating", &DockLayout::floating, platform_ron::list_of(WINDOW))}};

Void read_node(Reader& r, DockNode& out) {
    return r.read_enum(DOCK_NODE, [&](Reader& pr, std::size_t index) -> Void {
        if (index == 0) {
            DockTabs t;
            ENGINE_TRY(DOCK_TABS.read_payload(pr, t));
            out.value = std::move(t);
        } else {
            DockSplit s;
            ENGINE_TRY(SPLIT.read_payload(pr, s));
            out.value = std::move(s);
        }
        return {};
    });
}

void write_node(Writer& w, const DockNode& node) {
    if (const auto* t = std::get_if<DockTabs>(&node.value))
        DOCK_TABS.write_variant(w, "Tabs", *t);
    else
        SPLIT.write_variant(w, "Split", std::get<DockSplit>(node.value));
}

}  // namespace

engine_core::Result<std::string, UiError> DockLayout::to_ron() const {
    Writer w(platform_ron::pretty("\r\n", true));
    DOCK_LAYOUT.write(w, *this);
    auto text = w.finish();
    if (!text) return std::unexpected(UiError{"dock RON not writable: " + text.error().message()});
    return std::move(*text);
}

engine_core::Result<DockLayout, UiError> DockLayout::from_ron(std::string_view text) {
    auto layout =
        platform_ron::read_document<DockLayout>(text, [](Reader& r) { return DOCK_LAYOUT.read(r); });
    if (!layout) return std::unexpected(UiError{"dock RON unreadable: " + layout.error().to_string()});
    return std::move(*layout);
}

}  // namespace engine_ui
