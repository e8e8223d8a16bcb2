// The title, pause and cheat screens drawn at 1280x720 the way each frame draws them, and beside
// them the parse of each screen's UI document, which every draw used to repeat before the
// screens kept their parsed trees.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace {

using kalmor3d::game::Kalmor;

Kalmor& game() {
    static Kalmor& g = []() -> Kalmor& {
        kalmor3d::look::set_asset_base(KALMOR3D_SOURCE_FOLDER);
        static Kalmor made;
        return made;
    }();
    return g;
}

template <class Draw>
void frames(benchmark::State& state, Draw draw) {
    std::vector<engine_render::Overlay> out;
    draw(out);  // the first draw parses the document
    for (auto _ : state) {
        out.clear();
        draw(out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_TitleScreen(benchmark::State& state) {
    frames(state, [](auto& out) { game().menu({1280, 720}, out); });
}

void BM_PauseScreen(benchmark::State& state) {
    frames(state, [](auto& out) { kalmor3d::game::draw_pause_screen(game(), 1280, 720, out); });
}

void BM_CheatScreen(benchmark::State& state) {
    const engine_sim::World world(*engine_core::TickRate::new_(60), 1);
    game().cheat().set_open(true);
    frames(state, [&](auto& out) { kalmor3d::game::draw_cheat_screen(game(), world, 1280, 720, out); });
    game().cheat().set_open(false);
}

// What each draw no longer does: 0 title, 1 pause, 2 cheat.
void BM_ParseScreenDocument(benchmark::State& state) {
    const std::string& text = state.range(0) == 0   ? kalmor3d::game::title_ron()
                              : state.range(0) == 1 ? kalmor3d::game::pause_ron()
                                                    : kalmor3d::game::cheat_ron();
    for (auto _ : state) benchmark::DoNotOptimize(kalmor3d::game::parse_screen(text));
}

BENCHMARK(BM_TitleScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PauseScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheatScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseScreenDocument)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
