// Sprite batch building on the CPU (sorting, culling and vertex expansion) and drawing with
// read-back on the GPU, of 10k and 100k sprites from two sheets into a 1920x1080 target; the
// bitmap overlay pass over 10k text items, laid out alone and laid out, drawn and read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/gpu_frames.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/text_px_renderer.hpp"

namespace {

using namespace engine_render;

// Generates repeatable sprite and text loads and times them at two depths: CPU work alone, and
// whole frames that end with the pixels back in memory. Sheets, contexts, renderers and input
// lists are made before timing starts. The sprite draw also gets a finished batch, whereas the
// text draws lay their items out anew inside each frame. Comparing the bitmap text layout with its
// draw therefore shows what the GPU part adds. The argument registered at the end sets the item
// count, and rates are derived from it.
std::vector<SpriteQuad> scattered(std::size_t count) {
    std::vector<SpriteQuad> quads(count);
    // The fixed start value and the loop index are the sole inputs to the hash, so each run sorts
    // and draws the same quads.
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        h = (h ^ static_cast<std::uint32_t>(i)) * 16777619u;
        SpriteQuad& q = quads[i];
        // x falls in -90 to 2009 and y in -90 to 1169. A 64-pixel sprite at x -90 or x 1950 lies
        // wholly outside the 1920x1080 area, which gives the culling something to drop.
        q.x = static_cast<std::int32_t>(h % 2100) - 90;
        q.y = static_cast<std::int32_t>((h >> 11) % 1260) - 90;
        q.width = q.height = 64;
        // The key starts with the sprite's bottom edge and horizontal centre: a quad at x 200, y
        // 100 gets 164 and 232. The index comes last and makes every key distinct, even where two
        // sprites share a position.
        q.key = {q.y + 64, q.x + 32, static_cast<std::uint8_t>(h >> 28), static_cast<std::uint32_t>(i)};
        q.cell = (h >> 5) % 48;
        // Neighbours in the list alternate between sheets 0 and 1, so callers must supply two
        // sheets.
        q.sheet = static_cast<std::uint8_t>(i & 1);
        // One sprite in seven is rotated, so the vertex expansion meets turned quads as well as
        // upright ones.
        if (i % 7 == 0) q.transform.angle = 0.3f;
    }
    return quads;
}

void BM_SpriteBatchBuild(benchmark::State& state) {
    const std::vector<SpriteSheet> sheets = {TileAtlas(IsoGrid::new_(64, 32)).into_sheet(),
                                             TileAtlas(IsoGrid::new_(64, 32)).into_sheet()};
    const auto quads = scattered(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SpriteBatch b = SpriteBatch::build_multi(quads, sheets, 1920, 1080, false);
        benchmark::DoNotOptimize(b.vertices.data());
    }
    // Counts the sprites handed in, including those that culling drops: 10,000 sprites at 2 ms per
    // iteration read as 5 million per second.
    state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// One draw (vertex upload, pass, submission) plus the read-back that waits for it to finish.
void BM_SpriteDrawReadback(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const std::vector<SpriteSheet> sheets = {TileAtlas(IsoGrid::new_(64, 32)).into_sheet(),
                                             TileAtlas(IsoGrid::new_(64, 32)).into_sheet()};
    const auto quads = scattered(static_cast<std::size_t>(state.range(0)));
    // Built once outside the timed frames, which keeps sorting and culling out of this figure.
    const SpriteBatch batch = SpriteBatch::build_multi(quads, sheets, 1920, 1080, false);
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, 1920, 1080);
    auto renderer = SpriteRenderer::new_multi(*ctx, sheets, target);
    if (!renderer) {
        state.SkipWithError(renderer.error().message.c_str());
        return;
    }
    const Mat4 view = pixel_space_matrix(1920, 1080);
    time_frames(state, [&] {
        renderer->draw(*ctx, target, view, batch, {0, 0, 0});
        return target.read_rgba8(*ctx);
    });
    state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// Short HUD-like lines in the bitmap font spread over a 1920x1080 screen.
std::vector<Overlay> text_items(std::size_t count) {
    std::vector<Overlay> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Positions stay within 0 to 1799 and 0 to 1069, so each line starts on the screen. Item
        // 20 starts at x 140 (1940 % 1800), y 260.
        const auto x = static_cast<std::int32_t>((i * 97) % 1800);
        const auto y = static_cast<std::int32_t>((i * 13) % 1070);
        items.push_back(overlay::Text{OverlayFont::Bitmap,
                                      x,
                                      y,
                                      1 + static_cast<std::uint32_t>(i % 2),
                                      {230, 230, 230, 255},
                                      "Einheit " + std::to_string(i)});
    }
    return items;
}

void BM_OverlayTextLayout(benchmark::State& state) {
    const auto items = text_items(static_cast<std::size_t>(state.range(0)));
    const SpriteSheet sheet = font_sheet();
    std::vector<SpriteQuad> quads;
    for (auto _ : state) {
        quads.clear();
        layout_overlay(items, 0, quads);
        SpriteBatch batch = SpriteBatch::build(std::move(quads), sheet, 1920, 1080, true);
        benchmark::DoNotOptimize(batch.vertices.data());
        // The quad list moved into the batch comes back here for the next round. This has to
        // follow the last use of the vertices, because the batch is given up.
        quads = SpriteBatch::recycle(std::move(batch));
    }
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Layout, batch, one draw over the font sheet and the read-back that waits for it.
void BM_OverlayTextDraw(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const auto items = text_items(static_cast<std::size_t>(state.range(0)));
    const SpriteSheet sheet = font_sheet();
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, 1920, 1080);
    auto renderer = SpriteRenderer::new_(*ctx, sheet, target);
    if (!renderer) {
        state.SkipWithError(renderer.error().message.c_str());
        return;
    }
    const Mat4 view = pixel_space_matrix(1920, 1080);
    std::vector<SpriteQuad> quads;
    // Both `quads` and the renderer outlive the frame: the list travels into the batch, is drawn,
    // and returns through `recycle` before the read-back.
    const auto frame = [&] {
        quads.clear();
        layout_overlay(items, 0, quads);
        SpriteBatch batch = SpriteBatch::build(std::move(quads), sheet, 1920, 1080, true);
        // Set on the finished batch, and before the draw that receives it.
        batch.blend = BlendMode::Alpha;
        renderer->draw(*ctx, target, view, batch, {0, 0, 0});
        quads = SpriteBatch::recycle(std::move(batch));
        return target.read_rgba8(*ctx);
    };
    time_frames(state, frame);
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Lays out and draws `range` lines of smooth text over all five UI fonts and several sizes, one
// draw call per run, waiting for the pixels.
void BM_SmoothTextDraw(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, 1920, 1080);
    auto renderer = OverlayTextPxRenderer::new_(*ctx, target);
    if (!renderer) {
        state.SkipWithError(renderer.error().message.c_str());
        return;
    }
    constexpr OverlayFont FONTS[] = {OverlayFont::UiSans, OverlayFont::Mono, OverlayFont::Manrope,
                                     OverlayFont::ManropeBold, OverlayFont::ManropeRegular};
    constexpr float SIZES[] = {11.0f, 13.0f, 16.0f, 20.0f, 24.0f, 32.0f};
    std::vector<Overlay> items;
    std::uint64_t glyphs = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
        std::string text = "Kraftwerk " + std::to_string(i) + ": Leistung 120 von 200";
        glyphs += text.size();
        // The moduli match the lengths of the two arrays. As 5 and 6 share no factor, all 30 pairs
        // of font and size occur before one repeats; item 31 gets Mono at 13.
        items.push_back(overlay::TextPx{FONTS[i % 5],
                                        static_cast<std::int32_t>(i * 37 % 1700),
                                        static_cast<std::int32_t>(i * 13 % 1050),
                                        SIZES[i % 6],
                                        {230, 230, 235, 255},
                                        0.0f,
                                        std::move(text)});
    }
    const Mat4 view = pixel_space_matrix(1920, 1080);
    time_frames(state, [&] {
        renderer->draw_overlay(*ctx, target, view, items);
        return target.read_rgba8(*ctx);
    });
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TileAtlasBuild(benchmark::State& state) {
    // The atlas is a temporary that lives until the end of the statement, so the pixel pointer is
    // still valid when it is used, and each iteration pays for building and destroying it.
    for (auto _ : state) benchmark::DoNotOptimize(TileAtlas(IsoGrid::new_(64, 32)).sheet().pixels.data());
}

BENCHMARK(BM_SpriteBatchBuild)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
// Benchmarks that wait for the GPU are measured in wall-clock time; the CPU-bound ones keep the
// default CPU time.
BENCHMARK(BM_SpriteDrawReadback)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TileAtlasBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayTextLayout)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayTextDraw)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmoothTextDraw)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
