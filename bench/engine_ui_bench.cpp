// Laying out and emitting a settings-like UI tree of 1 000 and 10 000 nodes (sections of rows,
// each row a label, a button, a checkbox and a slider), so the growth of the per-frame cost
// with the tree's size is visible in nodes per second. Each first warms up for a while, so the
// first frames' allocations and cold caches do not make the figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/emit.hpp"
#include "engine/ui/layout.hpp"

namespace {

using namespace engine_ui;
namespace w = widget;

constexpr std::size_t ROW_NODES = 5;
constexpr std::size_t ROWS_PER_SECTION = 20;

Node with(Widget wd, std::optional<std::string> id = {}) {
    Node n;
    n.widget = std::move(wd);
    n.id = std::move(id);
    return n;
}

Node row(std::size_t i) {
    Node r = with(w::Container{});
    r.layout.dir = Dir::Row;
    r.layout.gap = 8;
    r.layout.sizing.height = Size::fixed(36);
    const std::string n = std::to_string(i);
    Node slider = with(w::Slider{100, 1}, "volume" + n);
    slider.layout.sizing.width = Size::grow(1);
    r.children = {with(w::Label{"Setting " + n, Align::Start, false}), with(w::Button{"Reset"}, "reset" + n),
                  with(w::Checkbox{"On"}, "on" + n), std::move(slider)};
    return r;
}

// About `nodes` nodes: a root holding panels of rows.
Node tree(std::size_t nodes) {
    Node root = with(w::Container{});
    root.layout.gap = 4;
    std::size_t count = 1, rows = 0;
    while (count < nodes) {
        Node section = with(w::Panel{});
        section.layout.gap = 2;
        ++count;
        for (std::size_t i = 0; i < ROWS_PER_SECTION && count < nodes; ++i, count += ROW_NODES)
            section.children.push_back(row(rows++));
        root.children.push_back(std::move(section));
    }
    return root;
}

std::size_t count_nodes(const Node& n) {
    std::size_t total = 1;
    for (const Node& c : n.children) total += count_nodes(c);
    return total;
}

void BM_LayoutAndEmit(benchmark::State& state) {
    const Node root = tree(static_cast<std::size_t>(state.range(0)));
    const Theme theme = Theme::dark();
    const Skin skin;
    UiState ui;
    ui.hovered = ui.intern("reset3");
    std::vector<Overlay> items;
    for (auto _ : state) {
        items.clear();
        const Laid laid = layout_tree(root, {0, 0, 1280, 720}, theme);
        Emitted e = emit_tree(root, laid, ui, theme, skin, items);
        benchmark::DoNotOptimize(e.hits.data());
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["nodes"] = static_cast<double>(count_nodes(root));
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(count_nodes(root)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayoutAndEmit)->Arg(1000)->Arg(10000)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

void BM_LayoutOnly(benchmark::State& state) {
    const Node root = tree(static_cast<std::size_t>(state.range(0)));
    const Theme theme = Theme::dark();
    for (auto _ : state) {
        Laid laid = layout_tree(root, {0, 0, 1280, 720}, theme);
        benchmark::DoNotOptimize(laid.children.data());
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(count_nodes(root)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayoutOnly)->Arg(1000)->Arg(10000)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
