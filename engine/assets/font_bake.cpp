#include "engine/assets/font_bake.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "engine/assets/ui_px_font.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/glyph.hpp"

namespace engine_assets {

using engine_core::ErrorCode;
using engine_core::Result;
using engine_core::Rgba8Image;

namespace {

constexpr std::uint32_t COLUMNS = 16;
constexpr std::uint32_t ROWS = 32;
constexpr std::uint32_t REPLACEMENT = 510;

const std::array<char32_t, engine_core::GLYPH_COUNT>& cell_chars() {
    static const auto table = [] {
        std::array<char32_t, engine_core::GLYPH_COUNT> out{};
        for (char32_t c = 0x20; c <= 0x04F5; ++c)
            if (auto id = engine_core::glyph_id(c)) out[*id] = c;
        return out;
    }();
    return table;
}

std::string ft_reason(FT_Error error) {
    if (const char* text = FT_Error_String(error)) return text;
    return fmt::format("FreeType error {}", error);
}

// One parsed face (index 0) with its library; FreeType needs both alive together.
class Face {
public:
    static Result<Face> open(std::span<const std::uint8_t> font) {
        Face out;
        FT_Library lib = nullptr;
        if (FT_Error e = FT_Init_FreeType(&lib))
            return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                     "die TTF-Datei laesst sich nicht lesen: " + ft_reason(e));
        out.lib_.reset(lib);
        FT_Face face = nullptr;
        if (FT_Error e = FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face))
            return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                     "die TTF-Datei laesst sich nicht lesen: " + ft_reason(e));
        out.face_.reset(face);
        if (face->ascender - face->descender <= 0)
            return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                     "die TTF-Datei laesst sich nicht lesen: no ascender and descender");
        return out;
    }

    std::int16_t ascender() const { return static_cast<std::int16_t>(face_->ascender); }
    std::int16_t descender() const { return static_cast<std::int16_t>(face_->descender); }
    // Pixels per font unit for a scale spanning ascender to descender.
    float factor(float scale) const { return scale / static_cast<float>(ascender() - descender()); }

    std::uint32_t glyph(char32_t c) const { return FT_Get_Char_Index(face_.get(), c); }

    // Loads the unscaled glyph; gives its advance in font units (0 when the face has none).
    std::int32_t load(std::uint32_t gid) const {
        if (FT_Load_Glyph(face_.get(), gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return 0;
        return static_cast<std::int32_t>(face_->glyph->metrics.horiAdvance);
    }

    // Rasterises the loaded glyph at `scale` with its baseline origin at (ox, oy), y growing
    // down, and calls put(x, y, coverage) for every pixel of the outline's pixel bounding box.
    template <typename Put>
    void outline(float scale, std::int32_t ox, std::int32_t oy, Put&& put) const {
        const Coverage c = coverage(scale, ox, oy);
        for (std::uint32_t j = 0; j < c.h; ++j)
            for (std::uint32_t i = 0; i < c.w; ++i) put(c.x0 + i, c.y0 + j, c.at(i, j));
    }

    // The coverage of the outline's pixel bounding box, whose top-left pixel lands on (x0, y0).
    struct Coverage {
        std::int64_t x0 = 0, y0 = 0;
        std::uint32_t w = 0, h = 0;
        std::vector<float> values;
        // 0 outside the box.
        float at(std::int64_t i, std::int64_t j) const {
            if (i < 0 || j < 0 || i >= w || j >= h) return 0.0f;
            return values[static_cast<std::size_t>(j) * w + static_cast<std::size_t>(i)];
        }
    };
    Coverage coverage(float scale, std::int32_t ox, std::int32_t oy) const {
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return {};
        const double f = factor(scale);
        FT_Outline& o = slot->outline;
        for (int i = 0; i < o.n_points; ++i) {
            o.points[i].x = static_cast<FT_Pos>(std::lround(static_cast<double>(o.points[i].x) * f * 64.0));
            o.points[i].y = static_cast<FT_Pos>(std::lround(static_cast<double>(o.points[i].y) * f * 64.0));
        }
        FT_BBox box;
        FT_Outline_Get_CBox(&o, &box);
        const FT_Pos left = box.xMin >> 6, bottom = box.yMin >> 6;
        const FT_Pos right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
        const auto w = static_cast<unsigned>(std::max<FT_Pos>(right - left, 0));
        const auto h = static_cast<unsigned>(std::max<FT_Pos>(top - bottom, 0));
        if (w == 0 || h == 0) return {};
        FT_Outline_Translate(&o, -left * 64, -bottom * 64);
        std::vector<unsigned char> buffer(std::size_t{w} * h, 0);
        FT_Bitmap bitmap{};
        bitmap.rows = h;
        bitmap.width = w;
        bitmap.pitch = static_cast<int>(w);
        bitmap.buffer = buffer.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (FT_Outline_Get_Bitmap(lib_.get(), &o, &bitmap) != 0) return {};
        // Bitmap row 0 is the box's top, `top` pixels above the baseline.
        Coverage out{ox + left, oy - top, w, h, std::vector<float>(buffer.size())};
        for (std::size_t i = 0; i < buffer.size(); ++i)
            out.values[i] = static_cast<float>(buffer[i]) / 255.0f;
        return out;
    }

private:
    struct LibDone {
        void operator()(FT_Library l) const { FT_Done_FreeType(l); }
    };
    struct FaceDone {
        void operator()(FT_Face f) const { FT_Done_Face(f); }
    };
    // Declared first so the face goes before its library.
    std::unique_ptr<FT_LibraryRec_, LibDone> lib_;
    std::unique_ptr<FT_FaceRec_, FaceDone> face_;
};

engine_core::EngineError missing_error(std::uint32_t cell, char32_t c) {
    return engine_core::EngineError(
        ErrorCode::INVALID_ARGUMENT,
        fmt::format("Zelle {} haelt den Codepoint {:#06x}, den die Schrift nicht mit einem eigenen Umriss "
                    "deckt (.notdef); er gehoert nicht in den Zeichensatz",
                    cell, static_cast<std::uint32_t>(c)));
}

void put_pixel(Rgba8Image& sheet, std::int64_t x, std::int64_t y, std::uint8_t value) {
    if (x < 0 || y < 0 || x >= sheet.width) return;
    const std::size_t at = (static_cast<std::size_t>(y) * sheet.width + static_cast<std::size_t>(x)) * 4;
    if (at + 4 > sheet.pixels.size()) return;
    std::fill_n(sheet.pixels.begin() + static_cast<std::ptrdiff_t>(at), 4, value);
}

// A hollow one-pixel rectangle of w x h opaque white pixels at (x, y).
void paint_box(Rgba8Image& sheet, std::int64_t x, std::int64_t y, std::uint32_t w, std::uint32_t h) {
    for (std::uint32_t j = 0; j < h; ++j)
        for (std::uint32_t i = 0; i < w; ++i)
            if (j == 0 || j + 1 == h || i == 0 || i + 1 == w) put_pixel(sheet, x + i, y + j, 255);
}

Rgba8Image blank(std::uint32_t w, std::uint32_t h) {
    return Rgba8Image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0));
}

std::uint8_t clamp_advance(float value, std::uint32_t most) {
    return static_cast<std::uint8_t>(std::clamp<float>(std::round(value), 1.0f, static_cast<float>(most)));
}

struct Box {
    std::int64_t x, y;
    std::uint32_t w, h;
    bool contains(std::int64_t px, std::int64_t py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// The fixed-size sheets: one glyph per cell, coverage thresholded into opaque white.
struct FixedLayout {
    std::uint32_t pitch_x, pitch_y;
    std::uint32_t margin;  // glyph box offset inside the cell
    std::uint32_t box_w, box_h;
    float scale;
    std::int32_t baseline_extra;
    std::uint32_t max_advance;
    bool centred;        // monospaced: the glyph centred on its advance
    std::int32_t pen_x;  // otherwise the origin's distance from the glyph box's left edge
    Box box(std::uint32_t cell) const {
        return {std::int64_t{cell % COLUMNS} * pitch_x + margin,
                std::int64_t{cell / COLUMNS} * pitch_y + margin, box_w, box_h};
    }
};

// Whether the coverage peaks at pixel (i, j) on the line through it along (di, dj): it falls
// beyond the pixel, and before it within two pixels (of two equal pixels the latter is the peak).
bool peaks_at(const Face::Coverage& c, std::int64_t i, std::int64_t j, std::int64_t di, std::int64_t dj) {
    const float v = c.at(i, j), before = c.at(i - di, j - dj), after = c.at(i + di, j + dj);
    return v >= before && v > after && (before < v || c.at(i - 2 * di, j - 2 * dj) < v);
}

// Whether a pixel of a glyph is ink: covered at least to the threshold, or, keeping thin strokes,
// on a stroke that no pixel covers that far. Such a pixel is the peak of the coverage on the line
// across the stroke (along (di, dj): a row for an upright stroke, a column for a lying one), and
// with its stronger neighbour on that line it reaches the threshold. The edge pixels of a drawn
// stroke are no such peak across it; a pixel beside a drawn stroke, along the faint one, counts
// only where the faint stroke goes on: the drawn neighbour peaks the same way (a stroke's thin
// end), or the pixel beyond it does (a thin bar crossing a stem). So the fringe along a drawn
// curve stays clear.
bool is_ink(const Face::Coverage& c, std::int64_t i, std::int64_t j, float threshold, StrokeRule strokes) {
    const float v = c.at(i, j);
    if (v >= threshold) return true;
    if (strokes == StrokeRule::Threshold || v <= 0.0f) return false;
    const auto on_thin_stroke = [&](std::int64_t di, std::int64_t dj) {
        if (!peaks_at(c, i, j, di, dj)) return false;
        if (v + std::max(c.at(i - di, j - dj), c.at(i + di, j + dj)) < threshold) return false;
        // (dj, di) runs along the stroke.
        const bool ink_before = c.at(i - dj, j - di) >= threshold,
                   ink_after = c.at(i + dj, j + di) >= threshold;
        if (ink_before == ink_after) return true;
        const std::int64_t step = ink_before ? -1 : 1;
        if (peaks_at(c, i + step * dj, j + step * di, di, dj)) return true;
        const std::int64_t bi = i - step * dj, bj = j - step * di;
        return c.at(bi, bj) > 0.0f && peaks_at(c, bi, bj, di, dj);
    };
    return on_thin_stroke(1, 0) || on_thin_stroke(0, 1);
}

Result<BakedSheet> bake_fixed(std::span<const std::uint8_t> font, const FixedLayout& l, bool allow_missing,
                              float threshold, StrokeRule strokes = StrokeRule::Threshold) {
    const Face face = ENGINE_TRY(Face::open(font));
    BakedSheet out{
        blank(COLUMNS * l.pitch_x, ROWS * l.pitch_y), std::vector<std::uint8_t>(REPLACEMENT, 0), {}};
    const float f = face.factor(l.scale);
    const auto baseline = static_cast<std::int32_t>(std::floor(face.ascender() * f)) + l.baseline_extra;
    for (std::uint32_t cell = 0; cell < REPLACEMENT; ++cell) {
        const char32_t c = cell_chars()[cell];
        const std::uint32_t gid = face.glyph(c);
        const Box box = l.box(cell);
        if (gid == 0) {
            if (!allow_missing) return std::unexpected(missing_error(cell, c));
            out.missing.push_back(cell);
            out.advances[cell] = static_cast<std::uint8_t>(l.max_advance);
            paint_box(out.image, box.x, box.y, box.w, box.h);
            continue;
        }
        const float advance = f * static_cast<float>(face.load(gid));
        out.advances[cell] = clamp_advance(advance, l.max_advance);
        const std::int32_t shift =
            l.centred ? std::max(0, static_cast<std::int32_t>(
                                        std::round((static_cast<float>(l.box_w) - advance) * 0.5f)))
                      : l.pen_x;
        const Face::Coverage cov = face.coverage(l.scale, static_cast<std::int32_t>(box.x) + shift,
                                                 static_cast<std::int32_t>(box.y) + baseline);
        for (std::uint32_t j = 0; j < cov.h; ++j)
            for (std::uint32_t i = 0; i < cov.w; ++i) {
                const std::int64_t x = cov.x0 + i, y = cov.y0 + j;
                if (box.contains(x, y) && is_ink(cov, i, j, threshold, strokes))
                    put_pixel(out.image, x, y, 255);
            }
    }
    return out;
}

constexpr FixedLayout MONO{12, 18, 0, 12, 18, 15.0f, 1, 12, true, 0};
// The origin sits one pixel right of the cell's left edge.
constexpr FixedLayout SANS{16, 18, 0, 16, 18, 15.0f, 1, 16, false, 1};
// The glyph box sits one pixel in; the origin is two pixels right of the box and two below its
// top plus the baseline.
constexpr FixedLayout SANS_2X{34, 38, 1, 32, 36, 30.0f, 2, 32, false, 2};

// Thickens every glyph by one pixel on each side, never across its box: reads only a snapshot.
void dilate_inner_cells_once(Rgba8Image& sheet) {
    std::vector<bool> solid(std::size_t{sheet.width} * sheet.height);
    for (std::size_t i = 0; i < solid.size(); ++i) solid[i] = sheet.pixels[i * 4 + 3] == 255;
    for (std::uint32_t cell = 0; cell <= REPLACEMENT; ++cell) {
        const Box box = SANS_2X.box(cell);
        for (std::int64_t y = box.y; y < box.y + box.h; ++y)
            for (std::int64_t x = box.x; x < box.x + box.w; ++x) {
                auto at = [&](std::int64_t px, std::int64_t py) {
                    return box.contains(px, py) && solid[static_cast<std::size_t>(py) * sheet.width + px];
                };
                if (at(x, y)) continue;
                if (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)) put_pixel(sheet, x, y, 255);
            }
    }
}

}  // namespace

std::optional<char32_t> char_for_cell(std::uint32_t cell) {
    if (cell >= engine_core::GLYPH_COUNT) return std::nullopt;
    return cell_chars()[cell];
}

Result<Rgba8Image> bake_font_sheet(std::span<const std::uint8_t> font) {
    BakedSheet sheet = ENGINE_TRY(bake_font_sheet(font, false));
    return std::move(sheet.image);
}

Result<BakedSheet> bake_font_sheet(std::span<const std::uint8_t> font, bool allow_missing,
                                   StrokeRule strokes) {
    BakedSheet sheet = ENGINE_TRY(bake_fixed(font, MONO, allow_missing, 0.5f, strokes));
    paint_box(sheet.image, 168, 558, 12, 18);
    sheet.advances.clear();
    return sheet;
}

Result<BakedSheet> bake_sans_sheet(std::span<const std::uint8_t> font, StrokeRule strokes) {
    BakedSheet sheet = ENGINE_TRY(bake_fixed(font, SANS, false, 0.5f, strokes));
    paint_box(sheet.image, 224, 558, 16, 18);
    return sheet;
}

Result<BakedSheet> bake_manrope_sheet(std::span<const std::uint8_t> font, StrokeRule strokes) {
    BakedSheet sheet = ENGINE_TRY(bake_fixed(font, SANS, true, 0.5f, strokes));
    paint_box(sheet.image, 224, 558, 16, 18);
    return sheet;
}

Result<BakedSheet> bake_sans_sheet_2x(std::span<const std::uint8_t> font, bool allow_missing, float threshold,
                                      std::uint32_t passes) {
    BakedSheet sheet = ENGINE_TRY(bake_fixed(font, SANS_2X, allow_missing, threshold));
    for (std::uint32_t i = 0; i < passes; ++i) dilate_inner_cells_once(sheet.image);
    paint_box(sheet.image, 477, 1179, 32, 36);
    return sheet;
}

std::pair<std::uint32_t, std::uint32_t> ui_px_cell_dims(std::uint32_t px, bool tall) {
    auto part = [px](float numerator, float denominator) {
        const float v = std::round(numerator * static_cast<float>(px) / denominator);
        return std::max<std::uint32_t>(1, v < 0 ? 0 : static_cast<std::uint32_t>(v));
    };
    if (tall) return {part(16, 15), part(18, 15)};
    return {part(16, 18), std::max<std::uint32_t>(1, px)};
}

std::uint32_t ui_px_cell_width(std::uint32_t px) {
    return ui_px_cell_dims(px, false).first;
}

Result<BakedSheet> bake_sans_sheet_at(std::span<const std::uint8_t> font, std::uint32_t px, bool tall,
                                      bool allow_missing, float threshold, std::uint32_t passes) {
    if (px == 0) engine_core::fault("a UI point size is at least 1 px");
    const Face face = ENGINE_TRY(Face::open(font));
    const auto [cw, ch] = ui_px_cell_dims(px, tall);
    const float scale = tall ? 4.0f * static_cast<float>(px) : 4.0f * static_cast<float>(px) * 0.8333333f;
    const float f = face.factor(scale);
    const auto baseline = static_cast<std::int32_t>(std::floor(face.ascender() * f));
    const std::uint32_t sw = 4 * cw, sh = 4 * ch;  // samples per cell
    const std::uint32_t width = COLUMNS * sw, height = ROWS * sh;
    std::vector<std::uint8_t> canvas(std::size_t{width} * height, 0);
    BakedSheet out{{}, std::vector<std::uint8_t>(REPLACEMENT, 0), {}};
    auto cell_box = [&](std::uint32_t cell) {
        return Box{std::int64_t{cell % COLUMNS} * sw, std::int64_t{cell / COLUMNS} * sh, sw, sh};
    };
    for (std::uint32_t cell = 0; cell < REPLACEMENT; ++cell) {
        const char32_t c = cell_chars()[cell];
        const std::uint32_t gid = face.glyph(c);
        if (gid == 0) {
            if (!allow_missing) return std::unexpected(missing_error(cell, c));
            out.missing.push_back(cell);
            out.advances[cell] = static_cast<std::uint8_t>(cw);
            continue;
        }
        out.advances[cell] = clamp_advance(f * static_cast<float>(face.load(gid)) * 0.25f, cw);
        const Box box = cell_box(cell);
        face.outline(scale, static_cast<std::int32_t>(box.x) + 4,
                     static_cast<std::int32_t>(box.y) + baseline + 4,
                     [&](std::int64_t x, std::int64_t y, float coverage) {
                         if (coverage >= threshold && box.contains(x, y))
                             canvas[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = 1;
                     });
    }
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        const std::vector<std::uint8_t> copy = canvas;
        for (std::uint32_t cell = 0; cell < COLUMNS * ROWS; ++cell) {
            const Box box = cell_box(cell);
            auto at = [&](std::int64_t x, std::int64_t y) {
                return box.contains(x, y) && copy[static_cast<std::size_t>(y) * width + x] != 0;
            };
            for (std::int64_t y = box.y; y < box.y + box.h; ++y)
                for (std::int64_t x = box.x; x < box.x + box.w; ++x)
                    if (!at(x, y) && (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)))
                        canvas[static_cast<std::size_t>(y) * width + x] = 1;
        }
    }
    out.image = blank(COLUMNS * cw, ROWS * ch);
    for (std::uint32_t y = 0; y < out.image.height; ++y)
        for (std::uint32_t x = 0; x < out.image.width; ++x) {
            std::uint32_t n = 0;
            for (std::uint32_t j = 0; j < 4; ++j)
                for (std::uint32_t i = 0; i < 4; ++i) n += canvas[std::size_t{4 * y + j} * width + 4 * x + i];
            const std::size_t at = out.image.offset(x, y);
            out.image.pixels[at] = out.image.pixels[at + 1] = out.image.pixels[at + 2] = 255;
            out.image.pixels[at + 3] = static_cast<std::uint8_t>((n * 255 + 8) / 16);
        }
    auto box_at = [&](std::uint32_t cell) {
        paint_box(out.image, std::int64_t{cell % COLUMNS} * cw, std::int64_t{cell / COLUMNS} * ch, cw, ch);
    };
    for (std::uint32_t cell : out.missing) box_at(cell);
    box_at(REPLACEMENT);
    return out;
}

Result<Bytes> bake_ui_px_font(std::span<const std::uint8_t> font, bool tall, bool allow_missing,
                              float threshold, std::uint32_t passes, std::vector<std::uint32_t>* missing) {
    std::vector<UiPxSheet> sheets;
    for (std::uint32_t px : UI_PX_SIZES) {
        BakedSheet baked = ENGINE_TRY(bake_sans_sheet_at(font, px, tall, allow_missing, threshold, passes));
        if (missing && sheets.empty()) *missing = baked.missing;
        const auto [cw, ch] = ui_px_cell_dims(px, tall);
        sheets.push_back(UiPxSheet{std::move(baked.image), std::move(baked.advances), px, cw, ch});
    }
    return write_ui_px_font(sheets);
}

}  // namespace engine_assets
