/*
 * Builds the launcher's whole node tree from a state snapshot, a localization and an optional
 * logo. Small helpers wrap widgets and set sizes, page builders combine them into panels, and
 * build_root stacks banners, header, the chosen page with the status area, and the navigation.
 * Nothing is kept between calls and no handlers are attached, so the string ids given here are
 * what the application must match. Texts come from localization keys, apart from the language
 * names and the data in the state.
 */
#include "launcher/pages.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/ui/layout.hpp"
#include "launcher/localization.hpp"

namespace launcher::ui {
namespace {

namespace w = engine_ui::widget;
namespace st = state::status;
using engine_core::Localization;
using engine_ui::Align;
using engine_ui::Dir;
using engine_ui::Justify;
using engine_ui::Node;
using engine_ui::Size;

std::string t(const Localization& loc, std::string_view key) {
    return loc.t(key).str();
}

// Starts from a container and swaps in the widget, so every node has the container's layout
// defaults until a helper changes them.
Node node(engine_ui::Widget widget, std::vector<Node> children = {}) {
    Node n = Node::container(std::move(children));
    n.widget = std::move(widget);
    return n;
}

Node label(std::string text, bool wrap = false, Align align = Align::Start) {
    return node(w::Label{std::move(text), align, wrap});
}

// An axis given as nullopt keeps the sizing it had, so calls can be nested without undoing each
// other.
Node sized(Node n, std::optional<Size> width, std::optional<Size> height) {
    if (width) n.layout.sizing.width = *width;
    if (height) n.layout.sizing.height = *height;
    return n;
}

Node row(std::vector<Node> children, std::uint32_t gap) {
    Node n = Node::container(std::move(children));
    n.layout.dir = Dir::Row;
    n.layout.gap = gap;
    return n;
}

// Sets no direction, unlike row, and so relies on the container's default running downwards.
Node column(std::vector<Node> children, std::uint32_t gap) {
    Node n = Node::container(std::move(children));
    n.layout.gap = gap;
    return n;
}

Node with_padding(Node n, std::uint32_t padding) {
    n.layout.padding = padding;
    return n;
}

Node panel(std::vector<Node> children, std::uint32_t gap, Size height) {
    Node n = node(w::Panel{}, std::move(children));
    n.layout.gap = gap;
    n.layout.sizing.height = height;
    return n;
}

// The two paddings are used twice: to pad the nodes and to work out how much width is left for a
// banner's text. Both uses must agree, or lines measured as fitting would overrun the banner.
constexpr std::uint32_t ROOT_PADDING = 12, BANNER_PADDING = 8, BANNER_LINE_GAP = 4;

// Whole words to the lines that fit `width` in the theme's font; a word wider than that has a
// line of its own, and a line feed ends a line. A wrapped label would be set in the bitmap font,
// whose small letters have no descenders, so each line is a label of its own.
std::vector<std::string> fitted_lines(std::string_view text, std::uint32_t width, const Room& room) {
    // Measuring needs a theme with the font and scale that the tree is later drawn with; other
    // values would break the lines at the wrong places.
    engine_ui::Theme theme;
    theme.font = room.font;
    std::vector<std::string> lines;
    // The comparison includes the end of the text, so an empty text gives one empty line and a
    // trailing line feed gives an empty last line. The loop still ends, because from moves past
    // each feed.
    for (std::size_t from = 0; from <= text.size();) {
        // Without a further line feed find returns npos; min turns that into the end of the text,
        // which also keeps feed + 1 from wrapping to zero. The search for a blank below does the
        // same.
        const std::size_t feed = std::min(text.find('\n', from), text.size());
        const std::string_view paragraph = text.substr(from, feed - from);
        from = feed + 1;
        std::string line;
        for (std::size_t at = 0; at < paragraph.size();) {
            const std::size_t end = std::min(paragraph.find(' ', at), paragraph.size());
            const std::string_view word = paragraph.substr(at, end - at);
            at = end + 1;
            // Leading or repeated blanks yield empty words. Skipping them reduces each run to the
            // single blank that is put back between words.
            if (word.empty()) continue;
            std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The whole candidate line is measured, not the word alone. The first word of a line
            // is taken without a check, which is how an overlong word gets its own line instead of
            // leaving an empty one before it.
            if (!line.empty() && engine_ui::text_width(longer, theme, room.text_scale) > width) {
                lines.push_back(std::move(line));
                // The moved-from line is assigned afresh here before anything reads it.
                line = std::string(word);
            } else {
                line = std::move(longer);
            }
        }
        // Pushes the rest of the paragraph, even when empty, so a blank line in the text stays
        // visible as a gap.
        lines.push_back(std::move(line));
    }
    return lines;
}

Node banner(const std::string& text, const Room& room) {
    // Takes off both paddings on both sides: a room of 600 leaves 600 - 2 * (12 + 8) = 560. The
    // min caps the deduction at the room's width, so a very narrow window gives 0 instead of
    // wrapping round to a huge unsigned number.
    const std::uint32_t width = room.width - std::min(room.width, 2 * (ROOT_PADDING + BANNER_PADDING));
    std::vector<Node> lines;
    for (std::string& line : fitted_lines(text, width, room))
        lines.push_back(accent(label(std::move(line), false, Align::Center)));
    return with_padding(node(w::Modal{}, {column(std::move(lines), BANNER_LINE_GAP)}), BANNER_PADDING);
}

// Used for the list button and for the heading of the detail, so the two read alike.
std::string note_title(const state::PatchNote& note) {
    return note.version + " (" + note.date + ")";
}

Node header(const state::LauncherState& s, std::string_view title, const Localization& loc,
            const std::optional<branding::PixelImage>& logo) {
    Node version = sized(label(loc.t_args("launcher.header.version", {{"version", s.version}}).str()),
                         Size::fixed(360), std::nullopt);
    Node brand;
    if (logo) {
        // Scales the width to a height of 40 with integer division: 200 x 80 gives 200 * 40 / 80 =
        // 100. A height of zero keeps the logo's own width and avoids the division by zero.
        std::uint32_t width = logo->height == 0 ? logo->width : logo->width * 40u / logo->height;
        // A very tall logo can round down to nothing, as 1 * 40 / 100 does, and still needs one
        // pixel of width.
        width = std::max(width, 1u);
        Node image = sized(node(w::Image{logo->width, logo->height, logo->pixels}), Size::fixed(width),
                           Size::fixed(40));
        brand = sized(row({std::move(image)}, 0), Size::grow(1), std::nullopt);
        brand.layout.justify = Justify::Center;
    } else {
        brand = sized(accent(label(std::string(title), false, Align::Center)), Size::grow(1), std::nullopt);
    }
    // An empty counterpart to the version label. Both are 360 wide, so the growing middle part is
    // centred in the window; change the two widths together.
    Node balance = sized(node(w::Spacer{}), Size::fixed(360), std::nullopt);
    return sized(row({std::move(version), std::move(brand), std::move(balance)}, 8), std::nullopt,
                 Size::fixed(40));
}

// The order of the cases matters. When play is allowed the button replaces any status text, so an
// error is then seen in the banner alone. The area is 54 high in every case, which keeps the page
// above from moving when the status changes.
Node status_area(const state::LauncherState& s, const Localization& loc) {
    std::vector<Node> children;
    if (s.play_allowed()) {
        children.push_back(sized(accent(Node::button("spielen", t(loc, "launcher.status.play"))),
                                 Size::grow(1), Size::fixed(54)));
    } else if (const auto* loading = std::get_if<st::Loading>(&s.status)) {
        // A total of 0 is raised to 1, so the bar has a valid range before the number of steps is
        // known.
        children.push_back(sized(node(w::Progress{loading->done, std::max(loading->total, 1u)}),
                                 Size::grow(1), Size::fixed(16)));
        children.push_back(label(status_text(s.status, loc), false, Align::Center));
    } else if (std::holds_alternative<st::Idle>(s.status)) {
        // Idle needs its own case because status_text answers an empty string for it.
        children.push_back(label(t(loc, "launcher.status.searching"), false, Align::Center));
    } else {
        children.push_back(label(status_text(s.status, loc), false, Align::Center));
    }
    Node area = sized(column(std::move(children), 4), std::nullopt, Size::fixed(54));
    area.layout.justify = Justify::Center;
    return area;
}

Node options_page(const Localization& loc) {
    // The language names are literals, so they can be read whatever language is set. The button
    // whose code matches the current language is accented.
    auto lang = [&](std::string id, std::string text, std::string_view code) {
        Node b = Node::button(std::move(id), std::move(text));
        return loc.current_language() == code ? accent(std::move(b)) : b;
    };
    auto checkbox = [&](std::string id, std::string_view key) {
        // The node gets its text and id here but no ticked state, since the page is not given
        // those settings.
        return node(w::Checkbox{t(loc, key)}).with_id(std::move(id));
    };
    return panel({accent(label(t(loc, "launcher.options.heading"))),
                  checkbox("opt_auto_update", "launcher.options.auto_update"),
                  checkbox("opt_nach_start_offen", "launcher.options.keep_open"),
                  row({label(t(loc, "launcher.options.language")), lang("lang_en", "English", "en"),
                       lang("lang_de", "Deutsch", "de")},
                      8),
                  label(t(loc, "launcher.options.saved_note"))},
                 10, Size::grow(1));
}

Node feedback_page(const state::LauncherState& s, const Localization& loc) {
    std::string result;
    // Without a feedback status the text stays empty, yet its label is still added below, so the
    // page has the same nodes before and after sending. Any status other than Failed reads as
    // sent.
    if (s.feedback) {
        if (const auto* failed = std::get_if<state::FeedbackStatus::Failed>(&s.feedback->value))
            result = loc.t_args("launcher.feedback.failed", {{"detail", failed->message}}).str();
        else
            result = t(loc, "launcher.feedback.sent");
    }
    // The flag makes the input multiline; its height is fixed, so long text does not push the send
    // button down.
    Node input = sized(node(w::TextInput{t(loc, "launcher.feedback.placeholder"), true}).with_id("feedback"),
                       std::nullopt, Size::fixed(90));
    return panel(
        {accent(label(t(loc, "launcher.feedback.heading"))), std::move(input),
         Node::button("feedback_senden", t(loc, "launcher.feedback.send")), label(std::move(result))},
        8, Size::grow(1));
}

Node guide_page(const Localization& loc) {
    return panel({accent(label(t(loc, "launcher.guide.heading"))), label(t(loc, "launcher.guide.rotate")),
                  label(t(loc, "launcher.guide.zoom")), label(t(loc, "launcher.guide.pan")),
                  label(t(loc, "launcher.guide.reset"))},
                 6, Size::grow(1));
}

Node navigation(state::Page page, const Localization& loc) {
    auto nav = [&](std::string id, std::string_view key, state::Page target) {
        Node b = Node::button(std::move(id), t(loc, key));
        return page == target ? accent(std::move(b)) : b;
    };
    return sized(row({nav("nav_neuigkeiten", "launcher.nav.news", state::Page::News),
                      nav("nav_optionen", "launcher.nav.options", state::Page::Options),
                      nav("nav_feedback", "launcher.nav.feedback", state::Page::Feedback),
                      nav("nav_anleitung", "launcher.nav.guide", state::Page::Guide),
                      sized(node(w::Spacer{}), Size::grow(1), std::nullopt),
                      Node::button("beenden", t(loc, "launcher.nav.quit"))},
                     8),
                 std::nullopt, Size::fixed(40));
}

}  // namespace

std::string status_text(const state::UpdateStatus& status, const Localization& loc) {
    // The visitor has one overload for each status. A new alternative without an overload does not
    // compile, so no status can be left without a text by accident.
    struct Text {
        const Localization& loc;
        std::string operator()(const st::Idle&) const { return ""; }
        std::string operator()(const st::Checking&) const { return t(loc, "launcher.status.checking"); }
        std::string operator()(const st::Loading& l) const {
            const std::string done = std::to_string(l.done), total = std::to_string(l.total);
            return loc.t_args("launcher.status.loading", {{"done", done}, {"total", total}}).str();
        }
        std::string operator()(const st::Downloading& d) const {
            constexpr std::uint64_t MIB = 1048576;
            // The done part is rounded down and the total up: 1572864 of 3145729 bytes reads as 1
            // of 4. A download that is still short of its end therefore never shows two equal
            // numbers.
            const std::string done = std::to_string(d.done_bytes / MIB);
            const std::string total =
                std::to_string(d.total_bytes / MIB + (d.total_bytes % MIB != 0 ? 1 : 0));
            return loc.t_args("launcher.status.downloading", {{"done", done}, {"total", total}}).str();
        }
        std::string operator()(const st::Current&) const { return t(loc, "launcher.status.current"); }
        std::string operator()(const st::Updated&) const { return t(loc, "launcher.status.updated"); }
        std::string operator()(const st::Ready&) const { return t(loc, "launcher.status.ready"); }
        std::string operator()(const st::Starting&) const { return t(loc, "launcher.status.starting"); }
        std::string operator()(const st::Error& e) const {
            // The message goes in together with its key and arguments, so the detail can be put
            // into the current language before it is set into the error line.
            const std::string detail =
                localization::error_text(loc, clients::LauncherError{e.message, e.key, e.args});
            return loc.t_args("launcher.status.error", {{"detail", detail}}).str();
        }
    };
    return std::visit(Text{loc}, status);
}

Node accent(Node n) {
    n.style = "accent";
    return n;
}

Node notice_panel(const state::LauncherState& s, const Localization& loc) {
    std::vector<Node> list, detail;
    if (s.patch_notes.empty()) {
        list.push_back(label(t(loc, "launcher.news.none")));
        detail.push_back(label(t(loc, "launcher.news.empty")));
    } else {
        // A selection past the end falls back to the last note: index 7 of 3 notes becomes 2. The
        // subtraction relies on the list being non-empty in this branch, and the result always
        // fits size_t because it is below the list's size.
        const std::size_t selected = std::min<std::uint64_t>(s.selected_note, s.patch_notes.size() - 1);
        for (std::size_t i = 0; i < s.patch_notes.size(); ++i) {
            // The id carries the note's position in patch_notes, so it is valid for the list this
            // tree was built from.
            Node b = Node::button("note_" + std::to_string(i), note_title(s.patch_notes[i]));
            list.push_back(i == selected ? accent(std::move(b)) : std::move(b));
        }
        const state::PatchNote& note = s.patch_notes[selected];
        detail.push_back(accent(label(note_title(note))));
        // Unlike a banner line, the note's text wraps by itself and grows to fill the detail area.
        detail.push_back(sized(label(note.text, true, Align::Start), std::nullopt, Size::grow(1)));
    }
    Node list_area = sized(column(std::move(list), 4), std::nullopt, Size::grow(1));
    // The column becomes a scroll area by replacing its widget alone; direction, gap, sizing and
    // children stay. The detail area below is made the same way.
    list_area.widget = w::ScrollArea{};
    list_area.id = "neuigkeiten";
    Node detail_area = sized(column(std::move(detail), 6), std::nullopt, Size::grow(1));
    detail_area.widget = w::ScrollArea{};
    detail_area.id = "notice_inhalt";
    // List and detail share the height by their grow factors, 4 to 6, whatever they contain.
    Node box = column(
        {panel({std::move(list_area)}, 0, Size::grow(4)), panel({std::move(detail_area)}, 6, Size::grow(6))},
        8);
    return sized(std::move(box), std::nullopt, Size::grow(1));
}

Node build_root(const state::LauncherState& s, std::string_view title, const Localization& loc,
                const std::optional<branding::PixelImage>& logo, Room room) {
    std::vector<Node> children;
    // Both banners can appear at once, the restart notice first. They stand above the header and
    // on every page. The room is used for them alone; all other nodes are left to the layout.
    if (s.restart_needed) children.push_back(banner(t(loc, "launcher.status.restart_needed"), room));
    if (std::holds_alternative<st::Error>(s.status))
        children.push_back(banner(status_text(s.status, loc), room));
    children.push_back(header(s, title, loc, logo));

    Node content;
    // There is no default case, so a page value not listed here would leave the content an empty
    // node.
    switch (s.page) {
        case state::Page::News:
            content = notice_panel(s, loc);
            break;
        case state::Page::Options:
            content = options_page(loc);
            break;
        case state::Page::Feedback:
            content = feedback_page(s, loc);
            break;
        case state::Page::Guide:
            content = guide_page(loc);
            break;
    }
    // The status area sits below the content on every page, so the play button can be reached from
    // each tab.
    Node main_column =
        sized(column({std::move(content), status_area(s, loc)}, 8), Size::grow(7), std::nullopt);
    // The spacer keeps three parts in ten of the free width empty on the left, and the main column
    // takes the other seven.
    Node body =
        sized(row({sized(node(w::Spacer{}), Size::grow(3), std::nullopt), std::move(main_column)}, 10),
              std::nullopt, Size::grow(1));
    children.push_back(std::move(body));
    children.push_back(navigation(s.page, loc));
    return with_padding(column(std::move(children), 8), ROOT_PADDING);
}

}  // namespace launcher::ui
