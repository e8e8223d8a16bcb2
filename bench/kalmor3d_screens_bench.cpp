// The title, pause, cheat and options screens drawn at 1280x720 the way each frame draws them, and
// beside them the parse of each screen's UI document, which every draw used to repeat before the
// screens kept their parsed trees, and the options screen drawn as it was before it kept its
// filled and expanded tree: two games in different languages drawn in turn, so that every draw
// builds its tree again. The summary prints each screen's frame and the options screen's ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/median_reporter.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/cheat_screen.hpp"
#include "spiele/kalmor3d/game/screens/options_screen.hpp"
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
    frames(state, [](auto& out) {
        engine_app::GameMenu& menu = game();
        menu.menu({1280, 720}, out);
    });
}

void BM_PauseScreen(benchmark::State& state) {
    frames(state, [](auto& out) { kalmor3d::game::draw_pause_screen(game(), 1280, 720, out); });
}

void BM_CheatScreen(benchmark::State& state) {
    const engine_sim::World world(*engine_core::TickRate::new_(60), 1);
    // The open screen over copies of the game's parts, as the game lends its own.
    kalmor3d::game::CheatScreen cheat = game().cheat();
    cheat.set_open(true);
    kalmor3d::game::ScreenState screens = game().screen_state();
    kalmor3d::game::Preferences preferences = game().preferences();
    const kalmor3d::game::CheatScreenParts screen{cheat, screens, preferences, game().localization()};
    frames(state, [&](auto& out) { kalmor3d::game::draw_cheat_screen(screen, world, 1280, 720, out); });
}

void BM_OptionsScreen(benchmark::State& state) {
    frames(state, [](auto& out) { kalmor3d::game::draw_options(game(), 1280, 720, out); });
}

// One draw of the pair per iteration; the other game's draw in between makes each one fill and
// expand its tree again, a copy of the whole document per frame.
void BM_OptionsScreenRebuilt(benchmark::State& state) {
    Kalmor& english = game();
    static Kalmor german = [] {
        Kalmor made;
        made.set_language("de");
        return made;
    }();
    bool turn = false;
    frames(state, [&](auto& out) {
        kalmor3d::game::draw_options(turn ? german : english, 1280, 720, out);
        turn = !turn;
    });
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
BENCHMARK(BM_OptionsScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OptionsScreenRebuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseScreenDocument)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_TitleScreen", "BM_PauseScreen", "BM_CheatScreen", "BM_OptionsScreen"})
        if (const double frame = reporter.seconds(name); frame >= 0)
            std::fprintf(stderr, "%-17s median CPU time per frame: %.1f us\n", name, frame * 1e6);
    const double kept = reporter.seconds("BM_OptionsScreen");
    const double rebuilt = reporter.seconds("BM_OptionsScreenRebuilt");
    if (kept > 0 && rebuilt > 0)
        std::fprintf(stderr,
                     "options screen, tree kept / rebuilt every frame, median CPU times: %.1f us / %.1f us "
                     "= %.2f (target: at most 30 us)\n",
                     kept * 1e6, rebuilt * 1e6, kept / rebuilt);
    benchmark::Shutdown();
    return 0;
}
