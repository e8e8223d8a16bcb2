/*
 * Turns a command path into its usage line and its help text. The path runs from the outermost
 * command to the one being described and must not be empty, since its last element is read
 * unchecked. help_text gathers arguments and subcommands as entries, then lays them out either in
 * two columns or as indented blocks. Descriptions go through wrap, which guarantees at least one
 * line, and the column layout relies on that.
 */
#include "platform/cli/help.hpp"

#include <algorithm>
#include <string_view>

namespace platform_cli {
namespace {

constexpr std::size_t WIDTH = 100;
constexpr std::size_t MAX_COLUMN = 40;  // longer entries put their help on the next line
constexpr std::size_t LONG_INDENT = 10;

// Stands for a space that wrapping must not break at; written out as a space.
constexpr char KEEP = '\x1f';

constexpr std::string_view HELP_SUBCOMMAND_ABOUT =
    "Print this message or the help of the given subcommand(s)";

// Display width counts characters, not bytes, so UTF-8 texts wrap like ASCII ones.
std::size_t chars(std::string_view s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such
    // as ü counts once.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Breaks `text` into lines of at most `width` characters at spaces; line ends in the text are
// kept, so paragraphs stay paragraphs. A word longer than the width stands on a line alone.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With <= an empty text still gives one empty line, and "a\n" gives "a" and an empty line.
    // With < the empty text would give no line at all, and append_short_entries reads lines[0].
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view para = text.substr(start, end - start);
        std::string line;
        std::size_t pos = 0;
        bool any = false;
        while (pos < para.size()) {
            std::size_t sp = para.find(' ', pos);
            if (sp == std::string_view::npos) sp = para.size();
            std::string_view word = para.substr(pos, sp - pos);
            pos = sp + 1;
            // Runs of spaces give empty words; skipping them leaves one space between words and
            // none at the start of a line.
            if (word.empty()) continue;
            // The 1 is the joining space: at width 10, two words of five characters need 11 and
            // are split. Testing any first lets an overlong word start on an empty line instead of
            // pushing a blank one before it.
            if (any && chars(line) + 1 + chars(word) > width) {
                lines.push_back(std::move(line));
                line.clear();
                any = false;
            }
            if (any) line += ' ';
            line += word;
            any = true;
        }
        lines.push_back(std::move(line));
        if (end == text.size()) break;
        start = end + 1;
    }
    // Done only after all lines are broken; replaced earlier, the marker would be an ordinary
    // space and a place to break.
    for (std::string& l : lines) std::replace(l.begin(), l.end(), KEEP, ' ');
    return lines;
}

// The indent must stay below WIDTH, as the subtraction is unsigned. Blank lines get no indent, so
// no trailing spaces are written.
void append_indented(std::string& out, std::string_view text, std::size_t indent) {
    for (const std::string& line : wrap(text, WIDTH - indent)) {
        if (!line.empty()) out.append(indent, ' ').append(line);
        out += '\n';
    }
}

// An empty result means there is nothing to show. An empty default or one with a space is quoted
// to stay visible as a value: a b is shown as [default: "a b"].
std::string default_display(const Arg& arg) {
    if (!arg.default_text || arg.is_flag()) return {};
    const std::string& d = *arg.default_text;
    bool plain = !d.empty() && d.find(' ') == std::string::npos;
    // Held together in wrapping: a default split over two lines reads badly.
    return std::string("[default:") + KEEP + (plain ? d : "\"" + d + "\"") + "]";
}

struct Entry {
    std::string spec;
    std::string help;       // short form
    std::string long_help;  // long form
};

// One line per entry with the help in a column; an entry too wide for the column keeps its help
// on the next line.
void append_short_entries(std::string& out, const std::vector<Entry>& entries) {
    std::size_t column = 0;
    for (const Entry& e : entries)
        if (e.spec.size() <= MAX_COLUMN) column = std::max(column, e.spec.size());
    // Two spaces separate the widest fitting entry from its help. With specs of 12, 20 and 45
    // characters the column is 22, because the 45 is left out of the maximum.
    column += 2;
    for (const Entry& e : entries) {
        out += e.spec;
        if (e.help.empty()) {
            out += '\n';
            continue;
        }
        std::vector<std::string> lines = wrap(e.help, WIDTH - column);
        std::size_t first = 0;
        // Holds for exactly the entries counted above: the column is at most 42, so a spec longer
        // than MAX_COLUMN always fails and takes the next line. It also keeps the unsigned
        // subtraction below from wrapping round.
        if (e.spec.size() + 2 <= column) {
            out.append(column - e.spec.size(), ' ').append(lines[0]).append("\n");
            first = 1;
        } else {
            out += '\n';
        }
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (!lines[i].empty()) out.append(column, ' ').append(lines[i]);
            out += '\n';
        }
    }
}

void append_long_entries(std::string& out, const std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += '\n';
        out += entries[i].spec;
        out += '\n';
        if (!entries[i].long_help.empty()) append_indented(out, entries[i].long_help, LONG_INDENT);
    }
}

Entry arg_entry(const Arg& arg) {
    Entry e;
    // Six spaces put a long option under the --help of "  -h, --help", whose short form fills that
    // room.
    e.spec = arg.is_positional() ? "  " + arg_display(arg) : "      " + arg_display(arg);
    std::string def = default_display(arg);
    e.help = arg.help;
    if (!def.empty()) e.help += (e.help.empty() ? "" : " ") + def;
    e.long_help = arg.long_help.empty() ? arg.help : arg.long_help;
    // The blank line makes the default a paragraph of its own here, while the short form appends
    // it to the sentence, as in "Port [default: 80]".
    if (!def.empty()) e.long_help += (e.long_help.empty() ? "" : "\n\n") + def;
    return e;
}

// Whether --help shows more than -h anywhere on this command.
bool has_long_form(CommandPath path) {
    const Command& cmd = *path.back();
    if (!cmd.long_about.empty() && cmd.long_about != cmd.about) return true;
    // Takes in the same arguments that help_text lists: all of the command itself, but only global
    // ones from the commands above, and no hidden ones.
    for (const Command* c : path)
        for (const Arg& a : c->args)
            if ((c == &cmd || a.global) && !a.hidden && !a.long_help.empty() && a.long_help != a.help)
                return true;
    return false;
}

}  // namespace

std::string arg_display(const Arg& arg) {
    if (arg.is_positional()) return "<" + arg.value_name + ">";
    if (arg.is_flag()) return "--" + arg.long_name;
    return "--" + arg.long_name + " <" + arg.value_name + ">";
}

std::string usage_line(CommandPath path) {
    std::string out = "Usage:";
    for (const Command* c : path) out += " " + c->name;
    const Command& cmd = *path.back();
    out += " [OPTIONS]";
    // Only required options are spelled out, since [OPTIONS] covers the rest. Two passes keep
    // options ahead of positionals whatever order they were added in, as in "Usage: tool copy
    // [OPTIONS] --mode <MODE> <SRC>... [DEST]".
    for (const Arg& a : cmd.args)
        if (!a.is_positional() && a.required && !a.hidden) out += " " + arg_display(a);
    for (const Arg& a : cmd.args) {
        if (!a.is_positional() || a.hidden) continue;
        out += a.required ? " <" + a.value_name + ">" : " [" + a.value_name + "]";
        if (a.repeatable) out += "...";
    }
    if (cmd.has_subcommands()) out += cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return out;
}

std::string help_text(CommandPath path, HelpStyle style) {
    const Command& cmd = *path.back();
    bool is_long = style == HelpStyle::Long;
    std::string out;

    const std::string& about = is_long && !cmd.long_about.empty() ? cmd.long_about : cmd.about;
    if (!about.empty()) {
        append_indented(out, about, 0);
        out += '\n';
    }
    out += usage_line(path);
    out += '\n';

    if (cmd.has_subcommands()) {
        std::vector<Entry> subs;
        for (const Command& sub : cmd.subcommands) subs.push_back({"  " + sub.name, sub.about, sub.about});
        // The help word is not stored among the subcommands, because add_subcommand refuses it, so
        // its entry is made here.
        subs.push_back({"  help", std::string(HELP_SUBCOMMAND_ABOUT), std::string(HELP_SUBCOMMAND_ABOUT)});
        out += "\nCommands:\n";
        append_short_entries(out, subs);
    }

    std::vector<Entry> positionals;
    std::vector<Entry> options;
    for (const Arg& a : cmd.args) {
        if (a.hidden) continue;
        (a.is_positional() ? positionals : options).push_back(arg_entry(a));
    }
    // Global arguments of the commands above, nearest last, so they read the same everywhere.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        for (const Arg& a : path[i]->args)
            if (a.global && !a.hidden) options.push_back(arg_entry(a));
    bool more = has_long_form(path);
    Entry help{"  -h, --help", more ? "Print help (see more with '--help')" : "Print help",
               more ? "Print help (see a summary with '-h')" : "Print help"};
    // The parser's own option is not in args either. Adding it here means the options list is
    // never empty, so its heading below needs no check.
    options.push_back(help);

    if (!positionals.empty()) {
        out += "\nArguments:\n";
        is_long ? append_long_entries(out, positionals) : append_short_entries(out, positionals);
    }
    out += "\nOptions:\n";
    is_long ? append_long_entries(out, options) : append_short_entries(out, options);

    if (!cmd.after_help.empty()) {
        out += '\n';
        append_indented(out, cmd.after_help, 0);
    }
    return out;
}

}  // namespace platform_cli
