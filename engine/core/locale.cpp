/*
 * Turns "key = value" texts into language tables and answers lookups from them.
 * StringTable::from_text splits, trims, unescapes and sorts the entries, and Localization sorts
 * the tables by language, because every lookup is a binary search that depends on those orders.
 * The current and the base language are indices into the same list, and set_language moves only
 * the current one. Texts come from the current language first and then from the base. escape_value
 * writes values so that trimming and unescaping in from_text give them back.
 */
#include "engine/core/locale.hpp"

#include <algorithm>

#include "engine/core/text.hpp"
#include "engine/core/unicode.hpp"

namespace engine_core {
namespace {

// Sets `next` to the position after the character at `pos`. Bytes that do not decode count as not
// white, and callers must not rely on `next` having moved then.
bool white_at(std::string_view text, std::size_t pos, std::size_t& next) {
    next = pos;
    auto c = decode_utf8(text, next);
    return c && is_white_space(*c);
}

// Start of the character that ends at `end`, or end - 1 for bytes that are not UTF-8.
std::size_t last_char_start(std::string_view text, std::size_t end) {
    // A UTF-8 character has at most four bytes. It must end exactly at `end`: for the bytes C3 A4
    // one step back finds only a continuation byte, and two steps back find the whole character.
    // Needs `end` above 0.
    for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
        std::size_t pos = end - back;
        std::size_t next = pos;
        if (decode_utf8(text, next) && next == end) return pos;
    }
    return end - 1;
}

// Returns a view into `text`, empty when everything is white space, so the result lives no longer
// than the text itself.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t next = 0;
    while (begin < text.size() && white_at(text, begin, next)) begin = next;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = last_char_start(text, end);
        // Bytes that are not UTF-8 end the trimming and stay in the result.
        if (!white_at(text, start, next) || next != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts one leading plus sign and any number of leading zeros. Surrogates and values above
// 0x10ffff give nothing, since they are not Unicode scalar values.
std::optional<char32_t> scalar_from_hex(std::string_view h) {
    if (!h.empty() && h.front() == '+') h.remove_prefix(1);
    if (h.empty() || !std::all_of(h.begin(), h.end(), is_hex)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : h) {
        // Relies on the is_hex check above. Setting bit 0x20 turns upper case into lower case, so
        // 'F' and 'f' both give 15.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so a long run of digits cannot overflow the 64-bit value.
        if (value > 0xffffffffu) return std::nullopt;
    }
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
    return static_cast<char32_t>(value);
}

template <class Entries, class Key>
auto find_sorted(Entries& entries, std::string_view key, Key key_of) {
    // The entries must be sorted by the same key. lower_bound finds the first entry that is not
    // smaller, which may be a different key, hence the comparison after it.
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [&](const auto& e, std::string_view k) { return key_of(e) < k; });
    return (it != entries.end() && key_of(*it) == key) ? it : entries.end();
}

// A key no table holds shows as "(key)".
TranslatedText missing_key(std::string_view key) {
    std::string text = "(";
    text += key;
    text += ')';
    return TranslatedText(std::move(text));
}

}  // namespace

// The text has no path of its own, so the error carries a made-up file name such as <locale de>
// together with the line, counted from 1.
EngineError parse_error(std::string_view language, std::uint32_t line, std::string detail) {
    return EngineError(ErrorCode::LOCALE_PARSE_FAILED, "Sprache " + quoted(language) + ": " + detail)
        .with_file("<locale " + std::string(language) + ">", line);
}

Result<StringTable> StringTable::from_text(std::string language, std::string_view text) {
    StringTable table;
    std::uint32_t line_number = 0;
    std::size_t pos = 0;
    // The <= lets the last line through when no newline ends it. There `end` is the text's size,
    // so `pos` goes one past it and the loop stops. An empty text is one empty line and gives an
    // empty table.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        ++line_number;
        pos = end + 1;

        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // The first '=' divides the line, so "a=b=c" is the key a with the value b=c.
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos)
            return std::unexpected(parse_error(language, line_number, "Zeile ohne '=': " + quoted(trimmed)));
        const std::string_view key = trim(trimmed.substr(0, eq));
        if (key.empty())
            return std::unexpected(
                parse_error(language, line_number, "leerer Schlüssel: " + quoted(trimmed)));
        // Trimmed before unescaping: a space written as \s at the edge of a value is still an
        // escape at that point and survives.
        table.entries.emplace_back(std::string(key), unescape_value(trim(trimmed.substr(eq + 1))));
    }
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The tables a game carries are kept in key order: checking it costs far less than sorting.
    if (!std::is_sorted(table.entries.begin(), table.entries.end(), by_key))
        std::stable_sort(table.entries.begin(), table.entries.end(), by_key);
    // After sorting, equal keys are neighbours, so one pass finds them. A repeated key refuses the
    // whole table instead of letting one entry win.
    auto dup = std::adjacent_find(table.entries.begin(), table.entries.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    if (dup != table.entries.end())
        return fail(ErrorCode::LOCALE_PARSE_FAILED,
                    "Sprache " + quoted(language) + ": doppelter Schlüssel " + quoted(dup->first));
    // Moved only now, because the error messages above still quote it.
    table.language = std::move(language);
    return table;
}

// The view points into this table's own entry. A key with an empty value is found and gives an
// empty text, not nothing.
std::optional<std::string_view> StringTable::get(std::string_view key) const {
    auto it = find_sorted(entries, key, [](const auto& e) -> std::string_view { return e.first; });
    if (it == entries.end()) return std::nullopt;
    return std::string_view(it->second);
}

Result<Localization> Localization::new_(std::vector<StringTable> tables) {
    return with_base_language(std::move(tables), "en");
}

Result<Localization> Localization::with_base_language(std::vector<StringTable> tables,
                                                      std::string_view base) {
    if (tables.empty()) return fail(ErrorCode::LOCALE_PARSE_FAILED, "keine Sprachtabelle übergeben");
    // Needed by the search for duplicates below and by every later find_sorted over the languages.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const StringTable& a, const StringTable& b) { return a.language < b.language; });
    auto dup = std::adjacent_find(
        tables.begin(), tables.end(),
        [](const StringTable& a, const StringTable& b) { return a.language == b.language; });
    if (dup != tables.end())
        return fail(ErrorCode::LOCALE_PARSE_FAILED,
                    "Sprache " + quoted(dup->language) + " doppelt übergeben");
    auto found =
        find_sorted(tables, base, [](const StringTable& t) -> std::string_view { return t.language; });
    if (found == tables.end())
        return fail(ErrorCode::LOCALE_PARSE_FAILED,
                    "Basissprache " + quoted(base) + " fehlt unter den Tabellen");
    // Computed before the tables are moved. An index names the same table in whichever vector
    // holds them.
    const auto index = static_cast<std::size_t>(found - tables.begin());
    return Localization(std::move(tables), index);
}

bool Localization::set_language(std::string_view language) {
    auto found =
        find_sorted(tables_, language, [](const StringTable& t) -> std::string_view { return t.language; });
    // An unknown language leaves the current one in force.
    if (found == tables_.end()) return false;
    current_ = static_cast<std::size_t>(found - tables_.begin());
    return true;
}

std::optional<std::string_view> Localization::lookup(std::string_view key) const {
    // An empty translation counts as found and does not fall back to the base language.
    if (auto v = tables_[current_].get(key)) return v;
    return tables_[base_].get(key);
}

TranslatedText Localization::t(std::string_view key) const {
    if (auto v = lookup(key)) return TranslatedText(*v);
    return missing_key(key);
}

// Unlike t, asks the current language alone: no fallback and no "(key)" text.
std::optional<std::string_view> Localization::try_t(std::string_view key) const {
    return tables_[current_].get(key);
}

// Fills {name} placeholders in one pass from left to right. Inserted values are not scanned again,
// so braces inside an argument stay as they are. Doubled braces stand for single ones: "{{name}}"
// gives "{name}" without a replacement.
TranslatedText Localization::t_args(std::string_view key, std::span<const LocaleArg> args) const {
    const auto found = lookup(key);
    if (!found) return missing_key(key);
    const std::string_view tpl = *found;
    if (tpl.find_first_of("{}") == std::string_view::npos) return TranslatedText(tpl);

    std::string out;
    out.reserve(tpl.size());
    std::size_t i = 0;
    while (i < tpl.size()) {
        const char c = tpl[i];
        if (c == '}') {
            out += '}';
            // A single '}' outside a placeholder is kept, so it gives the same output as a doubled
            // one.
            i += (i + 1 < tpl.size() && tpl[i + 1] == '}') ? 2 : 1;
        } else if (c != '{') {
            out += c;
            ++i;
        } else if (i + 1 == tpl.size()) {
            out += '{';
            ++i;
        } else if (tpl[i + 1] == '{') {
            out += '{';
            i += 2;
        } else {
            const std::size_t close = tpl.find('}', i + 1);
            if (close == std::string_view::npos) {
                // A placeholder that is never closed is copied with the rest of the template.
                out.append(tpl.substr(i));
                break;
            }
            // In "{name}!" the brace is at 0 and `close` is 5, so the name is the four characters
            // from 1, and reading goes on at 6. The name must match exactly, spaces included.
            const std::string_view name = tpl.substr(i + 1, close - i - 1);
            auto arg =
                std::find_if(args.begin(), args.end(), [&](const LocaleArg& a) { return a.first == name; });
            // The first argument of that name is used. A name without an argument stays visible
            // with its braces.
            if (arg != args.end())
                out.append(arg->second);
            else
                out.append(tpl.substr(i, close - i + 1));
            i = close + 1;
        }
    }
    return TranslatedText(std::move(out));
}

std::string unescape_value(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            ++i;
            continue;
        }
        const char e = text[i + 1];
        // Each `continue` goes on with the while loop. Only the case 'u' breaks out of the switch
        // to reach the code below it.
        switch (e) {
            case '\\':
                out += '\\';
                i += 2;
                continue;
            case 'n':
                out += '\n';
                i += 2;
                continue;
            case 'r':
                out += '\r';
                i += 2;
                continue;
            case 's':
                out += ' ';
                i += 2;
                continue;
            case 't':
                out += '\t';
                i += 2;
                continue;
            case 'u':
                break;
            default:
                // An unknown escape keeps both characters, so \q stays \q.
                out += '\\';
                out += e;
                i += 2;
                continue;
        }
        // "\u": only "\u{H}" with a valid H is an escape; anything else stays as written.
        if (i + 2 >= text.size() || text[i + 2] != '{') {
            out += "\\u";
            i += 2;
            continue;
        }
        const std::size_t open = i + 3;
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) {
            // Without a closing brace the whole rest is copied, later escapes in it included.
            out.append(text.substr(i));
            break;
        }
        if (auto scalar = scalar_from_hex(text.substr(open, close - open)))
            append_utf8(out, *scalar);
        else
            out.append(text.substr(i, close + 1 - i));
        i = close + 1;
    }
    return out;
}

std::string escape_value(std::string_view text) {
    // Byte ranges of the inner part: from the first to the last character that is not white space.
    std::size_t inner_begin = text.size();
    // Text of white space alone keeps a begin at the text's size and an end of 0, so no position
    // counts as inner and each character is escaped.
    std::size_t inner_end = 0;
    for (std::size_t pos = 0, next = 0; pos < text.size(); pos = next) {
        if (!white_at(text, pos, next)) {
            // Makes the loop advance by at least one byte when decoding left `next` in place.
            if (next == pos) next = pos + 1;
            if (inner_begin == text.size()) inner_begin = pos;
            inner_end = next;
        }
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = decode_utf8(text, pos);
        const bool inner = start >= inner_begin && start < inner_end;
        if (!c) {
            out += text[start];
            continue;
        }
        // Newlines and backslashes are escaped everywhere: a newline would end the table line, and
        // a bare backslash could be read as the start of an escape.
        switch (*c) {
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U' ':
                // Only spaces at the edges need the escape, because from_text trims them: " a b "
                // becomes "\sa b\s". Tabs follow the same rule.
                out += inner ? " " : "\\s";
                continue;
            case U'\t':
                out += inner ? "\t" : "\\t";
                continue;
            default:
                break;
        }
        // Other white space at the edges would be trimmed as well, so it is written as its code in
        // hex, the form that unescape_value reads back.
        if (!inner && is_white_space(*c)) {
            out += "\\u{";
            append_hex(out, static_cast<std::uint32_t>(*c));
            out += '}';
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace engine_core
