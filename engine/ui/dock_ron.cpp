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

// The names stand in the order of the SplitDir enumerators; the spec holds no other link to the
// enum, so a reordering has to touch both.
const platform_ron::EnumSpec& split_dir_spec() {
    static const platform_ron::EnumSpec spec{"SplitDir", {"Horizontal", "Vertical"}};
    return spec;
}
// read_node tells the variants apart by position in this list, 0 for Tabs, while write_node spells
// the names out again, so a change here must be carried into both.
const platform_ron::EnumSpec& dock_node_spec() {
    static const platform_ron::EnumSpec spec{"DockNode", {"Tabs", "Split"}};
    return spec;
}

// Declared ahead because the tables are recursive: a split's record holds the child codec, which
// calls back into these two functions.
Void read_node(Reader& r, DockNode& out);
void write_node(Writer& w, const DockNode& node);

const auto& node_codec() {
    static const auto codec = platform_ron::codec<DockNode>(read_node, write_node);
    return codec;
}
// Going through read_node and write_node puts off the use of split_record until a node is handled.
// Asking for split_record while building this codec would re-enter the initialisation of that
// record's own static, which is undefined.
const auto& child_codec() {
    static const auto codec = platform_ron::codec<Owned<DockNode>>(
        [](Reader& r, Owned<DockNode>& out) { return read_node(r, *out); },
        [](Writer& w, const Owned<DockNode>& n) { write_node(w, *n); });
    return codec;
}

// The name is empty because a node's fields stand under the variant's name, as in Tabs(panels: [],
// active: 0). An active index beyond the panels is read and written unchanged.
const Record<DockTabs>& dock_tabs_record() {
    static const Record<DockTabs> record{
        "", {required("panels", &DockTabs::panels), required("active", &DockTabs::active)}};
    return record;
}
const Record<DockSplit>& split_record() {
    static const Record<DockSplit> record{
        "",
        {required("dir", &DockSplit::dir, platform_ron::unit_enum<SplitDir>(split_dir_spec())),
         required("ratio_permille", &DockSplit::ratio_permille),
         required("first", &DockSplit::first, child_codec()),
         required("second", &DockSplit::second, child_codec())}};
    return record;
}
const Record<DockRect>& rect_record() {
    static const Record<DockRect> record{"DockRect",
                                         {required("x", &DockRect::x), required("y", &DockRect::y),
                                          required("w", &DockRect::w), required("h", &DockRect::h)}};
    return record;
}
const Record<FloatingWindow>& window_record() {
    static const Record<FloatingWindow> record{
        "FloatingWindow",
        {required("rect", &FloatingWindow::rect, rect_record()),
         required("node", &FloatingWindow::node, node_codec()), required("title", &FloatingWindow::title)}};
    return record;
}
const Record<DockLayout>& dock_layout_record() {
    static const Record<DockLayout> record{
        "DockLayout",
        {required("root", &DockLayout::root, node_codec()),
         required("floating", &DockLayout::floating, platform_ron::list_of(window_record()))}};
    return record;
}

// The payload goes into a local first, so a fault returns through ENGINE_TRY with `out` still
// holding its previous value. In a split, the child fields bring control back here one level
// deeper.
Void read_node(Reader& r, DockNode& out) {
    return r.read_enum(dock_node_spec(), [&](Reader& pr, std::size_t index) -> Void {
        if (index == 0) {
            DockTabs t;
            ENGINE_TRY(dock_tabs_record().read_payload(pr, t));
            out.value = std::move(t);
        } else {
            DockSplit s;
            ENGINE_TRY(split_record().read_payload(pr, s));
            out.value = std::move(s);
        }
        return {};
    });
}

void write_node(Writer& w, const DockNode& node) {
    if (const auto* t = std::get_if<DockTabs>(&node.value))
        dock_tabs_record().write_variant(w, "Tabs", *t);
    else
        split_record().write_variant(w, "Split", std::get<DockSplit>(node.value));
}

}  // namespace

engine_core::Result<std::string, UiError> DockLayout::to_ron() const {
    Writer w(platform_ron::pretty("\r\n", true));
    dock_layout_record().write(w, *this);
    // The write calls hand back no result here, so a fault met anywhere in the tree, such as
    // nesting past the limit, comes to light at this point.
    auto text = w.finish();
    if (!text) return std::unexpected(UiError{"dock RON not writable: " + text.error().message()});
    return std::move(*text);
}

engine_core::Result<DockLayout, UiError> DockLayout::from_ron(std::string_view text) {
    auto layout =
        platform_ron::read_document<DockLayout>(text, [](Reader& r) { return dock_layout_record().read(r); });
    if (!layout) return std::unexpected(UiError{"dock RON unreadable: " + layout.error().to_string()});
    return std::move(*layout);
}

}  // namespace engine_ui
