/*
 * Lays out the launcher's home screen as a flat list of overlay items and, from the same
 * coordinates, a list of clickable rectangles. compose_home reads the config view from top to
 * bottom of the screen and appends to both lists; items pushed later are meant to lie over earlier
 * ones, so panels go in before their text. draw_interaction takes those rectangles again and adds
 * a highlight for the pressed or hovered action. The layout uses fixed pixel positions, and the
 * width and height passed in size only the background. The small helpers at the top measure, wrap
 * and align text, since nearly every position depends on a measured width.
 */
#include "launcher/home.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/2d/shapes.hpp"
#include "engine/render/text/ui_px_fonts.hpp"

namespace launcher::home {
namespace {

namespace ov = engine_render::overlay;
using talvex::ComponentStatus;
using F = OverlayFont;
using I = std::int32_t;

// Bytes per megabyte as shown on screen, 1024 * 1024, held as a double so that the divisions keep
// their fraction until rounding.
constexpr double MIB = 1048576.0;

// Clamping comes before the cast because converting an out-of-range float to an 8-bit integer is
// undefined behaviour.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// The spacing given here has to match the one later passed to text_px, or anything placed after or
// centred on the text will be off. The result is signed so that it can be subtracted from
// coordinates without wrapping around.
I width_of(F font, std::string_view text, float size, float spacing = 0.0f) {
    const std::uint32_t w = spacing == 0.0f ? engine_render::text_width_px(font, text, size)
                                            : engine_render::text_width_px_tracked(font, text, size, spacing);
    return static_cast<I>(w);
}

void rect(std::vector<Overlay>& list, I x, I y, std::uint32_t w, std::uint32_t h, Rgba colour) {
    list.push_back(ov::Rect{x, y, w, h, colour});
}

// One rounded shape expands to a run of overlay items. They are appended in the order received, so
// the shape stays together in the paint order.
void round(std::vector<Overlay>& list, I x, I y, std::uint32_t w, std::uint32_t h, std::uint32_t radius,
           Rgba fill, std::optional<Rgba> border = std::nullopt) {
    auto items = engine_render::round_rect(x, y, w, h, radius, fill, border);
    list.insert(list.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// The pattern must consume exactly two doubles. Output longer than 63 characters is cut off, and
// snprintf still terminates it.
std::string format(const char* pattern, double a, double b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// A total of zero counts as finished, which avoids dividing by zero and gives a full bar and 100%.
// The cap at 1.0 keeps the bar inside its track when done exceeds total.
double fraction(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 1.0 : std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
}

// Track and bar of a 260 pixel progress line, the bar left out when it would be empty.
void progress_line(std::vector<Overlay>& list, const Palette& p, I x, I y, std::uint64_t done,
                   std::uint64_t total) {
    round(list, x, y, 260, 8, 4, p.border);
    // The bar rounds to the nearest pixel: 1 of 1000 bytes gives 0.26, so width 0 and no bar,
    // while half done gives 130.
    const auto w = static_cast<std::uint32_t>(std::round(fraction(done, total) * 260.0));
    if (w > 0) round(list, x, y, w, 8, 4, p.accent);
}

// Rounds down so that unfinished work does not read as complete: 999 of 1000 is 99.9 and shows as
// 99%.
std::string percent(std::uint64_t done, std::uint64_t total) {
    return std::to_string(static_cast<int>(std::floor(fraction(done, total) * 100.0))) + "%";
}

// Takes the right edge instead of the left. The width is measured without letter spacing, and the
// text is drawn with none to match.
void right_aligned(std::vector<Overlay>& list, I right, I y, float size, const std::string& text, Rgba colour,
                   F font) {
    text_px(list, right - width_of(font, text, size), y, size, text, colour, font, 0.0f);
}

// The words of `text` in lines no wider than `width`, at most `max_lines` of them; a word wider
// than a line stands alone, and what does not fit ends the last line with "...".
std::vector<std::string> wrapped(std::string_view text, F font, float size, I width, std::size_t max_lines) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // When no space is left, find returns npos and the minimum turns it into the end of the
        // text, so the last word needs no special case.
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        // Leading, trailing and repeated spaces yield empty words, which are dropped, so words are
        // joined by exactly one space.
        if (word.empty()) continue;
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        // The first word of a line is accepted without measuring. This keeps an overlong word from
        // producing an empty line before it.
        if (line.empty() || width_of(font, joined, size) <= width) {
            line = joined;
            continue;
        }
        lines.push_back(std::move(line));
        line = std::string(word);
        // At this point the word that did not fit is already in line, so leaving the loop keeps it
        // there as the sign that text was left over.
        if (lines.size() == max_lines) break;
    }
    if (lines.size() < max_lines && !line.empty()) {
        lines.push_back(std::move(line));
        // A moved-from string has an unspecified value, and the test below reads line, so it must
        // be emptied explicitly.
        line.clear();
    }
    if (!line.empty() || pos < text.size()) {
        // Characters are dropped from the last line until the dots fit too, so the shortened line
        // stays within width wherever the dots themselves do.
        std::string& last = lines.back();
        while (!last.empty() && width_of(font, last + "...", size) > width) last.pop_back();
        last += "...";
    }
    return lines;
}

// The tag's value is never read; only its type picks the alternative to test for.
bool is(const ComponentStatus& s, auto tag) {
    return std::holds_alternative<decltype(tag)>(s.state);
}

}  // namespace

// Left and top edges are inside, right and bottom edges outside: x 356 with w 716 covers 356 to
// 1071. The sums use 64 bits so that a large offset plus width cannot overflow. The corner radius
// is ignored, so the full rectangle reacts.
bool HomeHit::contains(std::int32_t px, std::int32_t py) const {
    return px >= x && py >= y && static_cast<std::int64_t>(px) < std::int64_t{x} + w &&
           static_cast<std::int64_t>(py) < std::int64_t{y} + h;
}

// Moves each channel the fraction f of its way to 255: 100 with f 0.22 gives 100 + 155 * 0.22 =
// 134.1, so 134. The result is opaque whatever alpha came in.
Rgba lighten(Rgba c, float f) {
    auto l = [&](std::uint8_t v) {
        return channel(static_cast<float>(v) + (255.0f - static_cast<float>(v)) * f);
    };
    return {l(c[0]), l(c[1]), l(c[2]), 255};
}

// Scales each channel towards 0 by the fraction f: 200 with f 0.22 gives 200 - 44 = 156. As in
// lighten, the input alpha is replaced by 255.
Rgba darken(Rgba c, float f) {
    auto d = [&](std::uint8_t v) { return channel(static_cast<float>(v) - static_cast<float>(v) * f); };
    return {d(c[0]), d(c[1]), d(c[2]), 255};
}

void text_px(std::vector<Overlay>& list, std::int32_t x, std::int32_t y, float size, std::string_view text,
             Rgba colour, OverlayFont font, float spacing) {
    list.push_back(ov::TextPx{font, x, y, size, colour, spacing, std::string(text)});
}

// Builds the complete screen without touching any state outside its result. play_enabled decides
// both the look of the start bar and whether it gets a hit rectangle; the text on the bar depends
// on view.updating instead.
HomeComposition compose_home(const talvex::TalvexConfig& view, const Palette& p, bool play_enabled,
                             std::uint32_t width, std::uint32_t height) {
    HomeComposition out;
    auto& l = out.overlays;
    auto& hits = out.hits;
    // Stands in for the accent on buttons that have nothing to do at the moment.
    const Rgba dim_accent = p.over_bg(p.accent, 0.4f);

    // Title line and left column.
    rect(l, 0, 0, width, height, p.bg);
    const std::string version = "Version " + view.branding.version;
    text_px(l, 28, 25, 13, version, p.muted, F::Mono, 0);
    // The name starts 18 pixels after the version text, whose left edge is at 28, hence the 46.
    text_px(l, width_of(F::Mono, version, 13) + 46, 24, 15, view.branding.product_name, p.accent,
            F::ManropeBold, 0);
    round(l, 28, 68, 300, 230, 14, p.surface, p.border);
    round(l, 128, 133, 100, 100, 20, p.accent);
    const Rgba facet = lighten(p.accent, 0.22f);
    // Each row is one pixel shorter than the one above, from 46 down to 1, which builds a triangle
    // in the upper left of the tile out of plain rectangles.
    for (I i = 0; i <= 45; ++i) rect(l, 144, 149 + i, static_cast<std::uint32_t>(46 - i), 1, facet);
    text_px(l, 178 - width_of(F::Manrope, "O", 54) / 2, 156, 54, "O", p.on_accent, F::Manrope, 0);

    round(l, 28, 314, 300, 286, 14, p.surface, p.border);
    text_px(l, 48, 336, 11, "UPDATES", p.muted, F::ManropeBold, 2);
    std::string headline, subline;
    std::vector<std::string> reason;
    // The order of the branches sets the priority. A running update hides a failed check, and a
    // failed check hides the update count, which would say nothing reliable then.
    if (view.updating) {
        const std::uint32_t n = view.updating->in_progress;
        headline = "Updating";
        subline = std::to_string(n) + (n == 1 ? " component" : " components") + " in progress";
    } else if (view.check_failed) {
        // The check did not get through: nothing is known about updates, and the card says why.
        headline = "Update state unknown";
        // Eight lines at a pitch of 19 put the last one at 386 + 7 * 19 = 519, still above the
        // divider at 548.
        reason = wrapped(*view.check_failed, F::ManropeRegular, 13, 260, 8);
    } else if (!view.updates_configured) {
        headline = "Updates not configured";
        subline = "No update source is set";
    } else if (view.updates.count > 0) {
        const std::uint32_t n = view.updates.count;
        headline = std::to_string(n) + (n == 1 ? " update" : " updates") + " available";
        subline = std::to_string(view.updates.megabytes) + " MB to download";
    } else {
        headline = "Everything is up to date";
        subline = "Nothing to download";
    }
    text_px(l, 48, 358, 22, headline, p.text, F::ManropeBold, 0);
    // The subline and the wrapped reason share the same spot, so only one of them is drawn.
    if (reason.empty()) text_px(l, 48, 386, 13, subline, p.muted, F::ManropeRegular, 0);
    for (std::size_t i = 0; i < reason.size(); ++i)
        text_px(l, 48, 386 + 19 * static_cast<I>(i), 13, reason[i], p.warn, F::ManropeRegular, 0);
    // This bar can use the space at 414 because reason is filled only when no update is running.
    if (view.updating) {
        const auto& u = *view.updating;
        progress_line(l, p, 48, 414, u.done_bytes, u.total_bytes);
        text_px(l, 48, 430, 12,
                std::to_string(std::llround(static_cast<double>(u.done_bytes) / MIB)) + " / " +
                    std::to_string(std::llround(static_cast<double>(u.total_bytes) / MIB)) + " MB",
                p.muted, F::Mono, 0);
        right_aligned(l, 308, 430, 12, percent(u.done_bytes, u.total_bytes), p.text, F::Mono);
    }
    rect(l, 48, 548, 260, 1, p.border);
    text_px(l, 48, 566, 13, "Installed engine", p.muted, F::ManropeRegular, 0);
    right_aligned(l, 308, 566, 13, view.engine_version, p.text, F::Mono);

    // Component area.
    text_px(l, 356, 77, 18, "Components", p.text, F::ManropeBold, 0);
    const bool any_available = std::any_of(view.components.begin(), view.components.end(), [](const auto& c) {
        return is(c.status, ComponentStatus::UpdateAvailable{});
    });
    const I wu = width_of(F::ManropeBold, "Update all", 13);
    // The button is the text plus 16 pixels of padding on each side, so its right edge lands on
    // 1040 + 32 = 1072, flush with the component rows at 356 + 716.
    const I x0 = 1040 - wu;
    round(l, x0, 68, static_cast<std::uint32_t>(wu + 32), 36, 8, any_available ? p.accent : dim_accent);
    text_px(l, x0 + 16, 79, 13, "Update all", p.on_accent, F::ManropeBold, 0);
    hits.push_back({{HomeAction::UpdateAll{}}, x0, 68, static_cast<std::uint32_t>(wu + 32), 36, 8, false});

    text_px(l, 428, 116, 11, "COMPONENT", p.muted, F::ManropeBold, 2);
    text_px(l, 660, 116, 11, "CURRENT", p.muted, F::ManropeBold, 2);
    text_px(l, 790, 116, 11, "NEWEST", p.muted, F::ManropeBold, 2);

    I y = 142;
    bool dev_heading = false;
    for (const talvex::Component& c : view.components) {
        // The heading appears once, before the first dev component, and pushes the following rows
        // down by 34. Dev components therefore have to come last in view.components for the
        // heading to cover just them.
        if (c.dev && !dev_heading) {
            dev_heading = true;
            text_px(l, 356, y + 10, 11, "DEVELOPER", p.warn, F::ManropeBold, 2);
            const I wd = width_of(F::ManropeBold, "DEVELOPER", 11, 2);
            rect(l, wd + 362, y + 14, 3, 3, p.warn);
            text_px(l, wd + 371, y + 10, 11, "REMOVED IN RELEASE BUILDS", p.warn, F::ManropeBold, 2);
            y += 34;
        }
        round(l, 356, y, 716, 68, 12, p.surface, p.border);
        round(l, 372, y + 14, 40, 40, 10, p.tile);
        text_px(l, 372 + (40 - width_of(F::Mono, c.mono, 13)) / 2, y + 27, 13, c.mono, p.accent, F::Mono, 0);
        text_px(l, 428, y + 16, 14, c.label, p.text, F::ManropeBold, 0);
        text_px(l, 428, y + 38, 12, c.sublabel, p.muted, F::ManropeRegular, 0);
        // A row being updated replaces both version columns and the status with its progress, and
        // offers no button.
        if (const auto* u = std::get_if<ComponentStatus::Updating>(&c.status.state)) {
            progress_line(l, p, 660, y + 21, u->done_bytes, u->total_bytes);
            text_px(l, 660, y + 36, 11,
                    format("%.1f / %.1f MB", static_cast<double>(u->done_bytes) / MIB,
                           static_cast<double>(u->total_bytes) / MIB),
                    p.muted, F::Mono, 0);
            const std::string rate =
                std::to_string(std::llround(static_cast<double>(u->bytes_per_sec) / MIB)) + " MB/s - " +
                std::to_string(u->eta_seconds) + "s";
            // 920 is the right end of the 260 pixel bar that starts at 660, so the rate lines up
            // with it.
            right_aligned(l, 920, y + 36, 11, rate, p.muted, F::Mono);
            right_aligned(l, 1056, y + 26, 15, percent(u->done_bytes, u->total_bytes), p.text, F::Mono);
        } else {
            // An available update outranks both uncertain states: such a row keeps its newest
            // version and its button even after a failed check.
            const bool available = is(c.status, ComponentStatus::UpdateAvailable{});
            // After a failed check no row is known to be current, and without an update source
            // none was ever checked.
            const bool unknown = view.check_failed && !available;
            const bool unchecked = !unknown && !view.updates_configured && !available;
            text_px(l, 660, y + 27, 13, c.current, p.text, F::Mono, 0);
            text_px(l, 790, y + 27, 13,
                    unknown     ? "?"
                    : unchecked ? "-"
                                : c.newest,
                    available ? p.accent : p.muted, F::Mono, 0);
            if (unknown) {
                right_aligned(l, 1056, y + 27, 13, "Unknown", p.warn, F::ManropeBold);
            } else if (unchecked) {
                right_aligned(l, 1056, y + 27, 13, "Not checked", p.muted, F::ManropeBold);
            } else if (available) {
                round(l, 956, y + 16, 100, 36, 8, p.accent);
                text_px(l, 956 + (100 - width_of(F::ManropeBold, "Update", 13)) / 2, y + 27, 13, "Update",
                        p.on_accent, F::ManropeBold, 0);
                hits.push_back({{HomeAction::UpdateComponent{c.id}}, 956, y + 16, 100, 36, 8, false});
            } else {
                const I wc = width_of(F::ManropeBold, "Current", 13);
                // Offsets of 2 by 2 squares that trace a tick: down to the right as far as (5,
                // 11), then up to (13, 2). The tick begins 22 pixels left of the label, so it
                // moves with the label's width.
                static constexpr std::pair<I, I> CHECK[] = {{1, 7},  {2, 8},  {3, 9}, {4, 10}, {5, 11},
                                                            {6, 10}, {7, 8},  {8, 7}, {9, 6},  {10, 5},
                                                            {11, 4}, {12, 3}, {13, 2}};
                for (const auto& [dx, dy] : CHECK) rect(l, 1034 - wc + dx, y + 27 + dy, 2, 2, p.accent);
                text_px(l, 1056 - wc, y + 27, 13, "Current", p.accent, F::ManropeBold, 0);
            }
        }
        // 68 pixels of row plus a gap of 8. After the loop y is where the placeholder box begins,
        // so the box follows the last row.
        y += 76;
    }

    // Dashes of 6 pixels at a pitch of 11 form the outline of an empty box as wide as the rows: 65
    // along the top and bottom, 5 down each side.
    for (I k = 0; k <= 64; ++k) {
        rect(l, 356 + 11 * k, y, 6, 1, p.line);
        rect(l, 356 + 11 * k, y + 51, 6, 1, p.line);
    }
    for (I j = 0; j <= 4; ++j) {
        rect(l, 356, y + 11 * j, 1, 6, p.line);
        rect(l, 1071, y + 11 * j, 1, 6, p.line);
    }
    const std::string more = "Space for more game sources";
    text_px(l, 356 + (716 - width_of(F::ManropeRegular, more, 12)) / 2, y + 20, 12, more, p.muted,
            F::ManropeRegular, 0);

    round(l, 356, 540, 716, 56, 12, play_enabled ? p.accent : dim_accent);
    text_px(l, 380, 560, 15, view.updating ? "UPDATING ENGINE..." : "START", p.on_accent, F::ManropeBold, 3);
    right_aligned(l, 1048, 562, 12, view.engine_name + " " + view.engine_version, p.on_accent, F::Mono);
    // Without this entry the bar is still drawn, dimmed, but neither clicks nor highlights can
    // find it in the hit list.
    if (play_enabled) hits.push_back({{HomeAction::Start{}}, 356, 540, 716, 56, 12, false});

    // Footer.
    rect(l, 0, 620, 1100, 1, p.border);
    I x = 28;
    for (const talvex::NavTab& tab : view.tabs) {
        // Dev tabs sit 14 pixels further right, which sets them apart from the tab before.
        const I xt = tab.dev ? x + 14 : x;
        const bool active = tab.id == view.active_tab;
        const Rgba colour = tab.dev ? p.warn : active ? p.accent : p.muted;
        text_px(l, xt + 4, 644, 12, tab.label, colour, F::ManropeBold, 1);
        I wt = width_of(F::ManropeBold, tab.label, 12, 1);
        if (tab.id == "home" && view.updates.count > 0) {
            const std::string count = std::to_string(view.updates.count);
            const I wb = width_of(F::Mono, count, 11);
            // At least 18 wide, equal to the badge's height, so a short count gives a circle and a
            // longer one a pill: a 20 pixel count makes it 32.
            const I bw = std::max(wb + 12, 18);
            const I bx = xt + 4 + wt + 8;
            round(l, bx, 641, static_cast<std::uint32_t>(bw), 18, 9, p.accent);
            text_px(l, bx + (bw - wb) / 2, 644, 11, count, p.on_accent, F::Mono, 0);
            // Adding the badge and its gap to the tab's width makes the hit rectangle, the
            // underline and the start of the next tab all account for it.
            wt += 8 + bw;
        }
        hits.push_back({{HomeAction::Tab{tab.id}}, xt, 630, static_cast<std::uint32_t>(wt + 8), 40, 6, true});
        if (active) rect(l, xt, 678, static_cast<std::uint32_t>(wt + 8), 2, tab.dev ? p.warn : p.accent);
        x = xt + wt + 30;
    }
    const I wq = width_of(F::ManropeBold, "QUIT", 12, 1);
    text_px(l, 1068 - wq, 644, 12, "QUIT", p.muted, F::ManropeBold, 1);
    // Measured back from the right, with 4 pixels of margin around the text, so the area ends at
    // 1072 like the panels above.
    hits.push_back({{HomeAction::Quit{}}, 1064 - wq, 630, static_cast<std::uint32_t>(wq + 8), 40, 6, true});
    return out;
}

// For callers that only draw: the hit rectangles are discarded, and the start bar is enabled
// exactly when no update is running.
std::vector<Overlay> home_overlays(const talvex::TalvexConfig& view, const Palette& palette,
                                   std::uint32_t width, std::uint32_t height) {
    return compose_home(view, palette, !view.updating, width, height).overlays;
}

// Expects the hits from the compose_home call that produced the screen on display, since it
// redraws at their coordinates. Only the fill is added, never the label.
void draw_interaction(std::vector<Overlay>& list, const std::vector<HomeHit>& hits,
                      const HomeInteraction& interaction, const Palette& p) {
    if (hits.empty()) return;
    const bool pressed = interaction.pressed.has_value();
    // A press takes precedence over hovering, even when the pointer has moved on to another
    // control.
    const std::optional<HomeAction>& which = pressed ? interaction.pressed : interaction.hovered;
    if (!which) return;
    // The loop does not stop at the first match, so every rectangle carrying the same action is
    // highlighted.
    for (const HomeHit& h : hits) {
        if (!(h.action == *which)) continue;
        // Subtle entries, the tabs and QUIT, have no accent fill of their own, so they get a
        // neutral colour instead of a shade of the accent.
        const Rgba fill = pressed ? (h.subtle ? p.border : darken(p.accent, 0.22f))
                                  : (h.subtle ? p.tile : lighten(p.accent, 0.18f));
        round(list, h.x, h.y, h.w, h.h, h.radius, fill);
    }
}

}  // namespace launcher::home
