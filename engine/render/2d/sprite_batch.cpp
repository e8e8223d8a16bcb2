/*
 * Turns a list of sprite quads into vertices ready to draw. Building sorts the quads by key, drops
 * those outside the view, writes six vertices for each remaining quad and groups neighbours that
 * share a sheet into runs. The sorted quads stay in the batch, so that their keys can be inspected
 * and their storage reused through recycle. Interpolation works on quad lists before this stage:
 * it blends positions and sort keys but does not reorder, leaving that to the next build.
 */
#include "engine/render/2d/sprite_batch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/fault.hpp"
#include "engine/render/2d/round.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

// Scales about the centre first, then turns. A flip is a negative scale, so corners swap places
// while keeping their slot in the result; texture coordinates follow the slots, which mirrors the
// picture. For x from 10 to 26, flipping moves the first corner from 10 to 26.
std::array<std::pair<float, float>, 4> SpriteTransform::corners(float x0, float y0, float x1,
                                                                float y1) const {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float sx = flip_x ? -scale_x : scale_x;
    const float sy = flip_y ? -scale_y : scale_y;
    const float s = std::sin(angle), c = std::cos(angle);
    const std::array<std::pair<float, float>, 4> plain = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    std::array<std::pair<float, float>, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const float dx = (plain[i].first - cx) * sx;
        const float dy = (plain[i].second - cy) * sy;
        out[i] = {cx + dx * c - dy * s, cy + dx * s + dy * c};
    }
    return out;
}

SpriteBatch SpriteBatch::build(std::vector<SpriteQuad> quads, const SpriteSheet& sheet, std::uint32_t width,
                               std::uint32_t height, bool keep_offscreen) {
    return build_multi(std::move(quads), std::span(&sheet, 1), width, height, keep_offscreen);
}

SpriteBatch SpriteBatch::build_multi(std::vector<SpriteQuad> quads, std::span<const SpriteSheet> sheets,
                                     std::uint32_t width, std::uint32_t height, bool keep_offscreen) {
    SpriteBatch batch;
    // Stable, so equal keys keep their list order and pictures repeat run after run.
    std::stable_sort(quads.begin(), quads.end(),
                     [](const SpriteQuad& a, const SpriteQuad& b) { return a.key < b.key; });
    if (!keep_offscreen) {
        // 64-bit sums: the far edges of extreme quads must not wrap.
        const auto visible = [&](const SpriteQuad& q) {
            // Touching an edge does not count as visible: a quad 16 wide at x = -16 ends at 0 and
            // is dropped. The test uses the plain rectangle, before any transform.
            return std::int64_t{q.x} < std::int64_t{width} && std::int64_t{q.y} < std::int64_t{height} &&
                   std::int64_t{q.x} + q.width > 0 && std::int64_t{q.y} + q.height > 0;
        };
        // The partition must be stable too, or it would undo the sort.
        const auto kept_end = std::stable_partition(quads.begin(), quads.end(), visible);
        batch.culled = static_cast<std::uint64_t>(quads.end() - kept_end);
        quads.erase(kept_end, quads.end());
    }
    batch.drawn = quads.size();
    batch.vertices.reserve(quads.size() * 6);
    for (const SpriteQuad& q : quads) {
        // Culled quads are already gone, so their sheet numbers are not checked.
        if (q.sheet >= sheets.size())
            engine_core::fault(
                fmt::format("sheet {} is out of range for a list of {} sheets", q.sheet, sheets.size()));
        const auto [u0, v0, u1, v1] = sheets[q.sheet].cell_uv(q.cell);
        const float l = static_cast<float>(q.x), t = static_cast<float>(q.y);
        const float r = static_cast<float>(std::int64_t{q.x} + q.width);
        const float b = static_cast<float>(std::int64_t{q.y} + q.height);
        std::array<std::pair<float, float>, 4> c = {{{l, t}, {r, t}, {r, b}, {l, b}}};
        // Skipping the transform keeps unturned corners at their exact integer positions, free of
        // rounding from the trigonometry.
        if (!q.transform.is_identity()) c = q.transform.corners(l, t, r, b);
        const float tint[4] = {q.tint[0] / 255.0f, q.tint[1] / 255.0f, q.tint[2] / 255.0f,
                               q.tint[3] / 255.0f};
        const auto vertex = [&](std::size_t corner, float u, float v) {
            SpriteVertex out{
                {c[corner].first, c[corner].second, 0.0f}, {tint[0], tint[1], tint[2], tint[3]}, {u, v}};
            batch.vertices.push_back(out);
        };
        // Taken before the six vertices are pushed, so it is the index of this quad's first
        // vertex.
        const auto start = static_cast<std::uint32_t>(batch.vertices.size());
        vertex(0, u0, v0), vertex(1, u1, v0), vertex(2, u1, v1);
        vertex(0, u0, v0), vertex(2, u1, v1), vertex(3, u0, v1);
        // Only neighbours merge, because joining separated quads of one sheet would break the draw
        // order. Sheets 0, 0, 1, 0 give the runs 0..12, 12..18 and 18..24.
        if (batch.runs.empty() || batch.runs.back().sheet != q.sheet)
            batch.runs.push_back(SpriteRun{start, start + 6, q.sheet});
        else
            batch.runs.back().end += 6;
    }
    batch.quads = std::move(quads);
    return batch;
}

std::vector<SortKey> SpriteBatch::keys() const {
    std::vector<SortKey> out;
    out.reserve(quads.size());
    for (const SpriteQuad& q : quads) out.push_back(q.key);
    return out;
}

// Comparing neighbours is enough on a sorted list. One equal pair makes the result false; an empty
// or single-quad batch gives true.
bool SpriteBatch::keys_are_strictly_total() const {
    for (std::size_t i = 1; i < quads.size(); ++i)
        if (!(quads[i - 1].key < quads[i].key)) return false;
    return true;
}

bool SpriteBatch::coordinates_are_sane(std::uint32_t width, std::uint32_t height) const {
    const float limit = 64.0f * static_cast<float>(std::max(width, height));
    return std::all_of(vertices.begin(), vertices.end(), [&](const SpriteVertex& v) {
        // The finite check also rejects NaN and infinity. For a 100 x 50 view the limit is 6400 in
        // either direction.
        return std::all_of(std::begin(v.position), std::end(v.position),
                           [&](float p) { return std::isfinite(p) && std::fabs(p) <= limit; });
    });
}

std::vector<SpriteQuad> SpriteBatch::recycle(SpriteBatch batch) {
    return std::move(batch.quads);
}

std::vector<SpriteQuad> interpolate_quads(std::span<const SpriteQuad> before,
                                          std::span<const SpriteQuad> after, float t) {
    std::vector<std::pair<std::uint64_t, const SpriteQuad*>> by_id;
    for (const SpriteQuad& q : before)
        if (q.id) by_id.emplace_back(*q.id, &q);
    // Sorted for the binary search below. Stability means that, among duplicate ids, the first one
    // in the before list is used.
    std::stable_sort(by_id.begin(), by_id.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto blend = [t](std::int32_t a, std::int32_t b) {
        // Here a is the after value and b the before value: 13 and 10 at t = 0.5 give 11.5 before
        // rounding.
        return round_to_i32(static_cast<float>(a) * t + static_cast<float>(b) * (1.0f - t));
    };
    std::vector<SpriteQuad> out(after.begin(), after.end());
    for (SpriteQuad& q : out) {
        if (!q.id) continue;
        auto it = std::lower_bound(by_id.begin(), by_id.end(), *q.id,
                                   [](const auto& p, std::uint64_t id) { return p.first < id; });
        if (it == by_id.end() || it->first != *q.id) continue;
        const SpriteQuad& b = *it->second;
        // The sort position moves with the picture, so depth order changes in step with it. Layer,
        // tie, size, cell and the other fields stay as in the after list.
        q.key.foot_y = blend(q.key.foot_y, b.key.foot_y);
        q.key.foot_x = blend(q.key.foot_x, b.key.foot_x);
        q.x = blend(q.x, b.x);
        q.y = blend(q.y, b.y);
    }
    return out;
}

}  // namespace engine_render
