// The terrain text map: a strict line format with exactly one canonical text per map, so that an
// editor can refuse any file that is not the text of the map it parses to.

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "engine/assets/file_read.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/text.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Compared as a whole line, so even a trailing space or another version number is refused.
constexpr std::string_view FORMAT_LINE = "# operation-kalmor kartenformat v1";
constexpr std::string_view KNOWN_KEYS =
    "known keys: breite, hoehe, spieler, startwert, startplaetze, blueten";
constexpr std::string_view REQUIRED_KEYS =
    "required keys: breite, hoehe, spieler, startwert, startplaetze, blueten";
constexpr std::string_view HEX_HINT = "elevation uses two uppercase hex digits per tile, 00 to FF";

// The values index both KEY_NAMES and seen_, so the names must stay in this order and KEY_COUNT
// must stay last.
enum Key : std::uint8_t { BREITE, HOEHE, SPIELER, STARTWERT, STARTPLAETZE, BLUETEN, KEY_COUNT };
constexpr std::array<std::string_view, KEY_COUNT> KEY_NAMES = {
    "breite", "hoehe", "spieler", "startwert", "startplaetze", "blueten",
};

enum class NumError { Empty, InvalidDigit, TooLarge };

std::string_view reason(NumError e) {
    switch (e) {
        case NumError::Empty:
            return "cannot parse integer from empty string";
        case NumError::InvalidDigit:
            return "invalid digit found in string";
        case NumError::TooLarge:
            return "number too large to fit in target type";
    }
    return "";
}

// Optional single "+", then ASCII digits; read left to right, so "99999999999x" overflows first.
std::expected<std::uint64_t, NumError> parse_decimal(std::string_view s, std::uint64_t max) {
    if (s.empty()) return std::unexpected(NumError::Empty);
    // A lone "+" counts as an invalid digit and not as empty. Since "+007" reads as 7 while
    // to_text writes "7", such spellings parse but are not the canonical text.
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (s.empty()) return std::unexpected(NumError::InvalidDigit);
    }
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::unexpected(NumError::InvalidDigit);
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With the 32-bit maximum 4294967295 and v =
        // 429496729, a next digit 5 gives the limit 429496729 and passes, while 6 gives 429496728
        // and is too large. This needs max to be at least 9.
        if (v > (max - d) / 10) return std::unexpected(NumError::TooLarge);
        v = v * 10 + d;
    }
    return v;
}

std::expected<std::uint32_t, NumError> parse_u32(std::string_view s) {
    auto v = ENGINE_TRY(parse_decimal(s, UINT32_MAX));
    // The narrowing loses nothing because the parser was given UINT32_MAX as its limit.
    return static_cast<std::uint32_t>(v);
}

std::expected<std::uint64_t, NumError> parse_u64(std::string_view s) {
    return parse_decimal(s, UINT64_MAX);
}

// A character that is not valid UTF-8 is kept as its byte, marked, so it still fills one column.
constexpr char32_t BAD_BYTE = 0x80000000u;

std::string quoted_char(char32_t c) {
    // The mark is bit 31, far above the last Unicode code point 0x10FFFF, so it cannot collide
    // with a decoded character. A stray byte 0xff prints as '\xff'.
    if (c & BAD_BYTE) return fmt::format("'\\x{:02x}'", static_cast<unsigned>(c & 0xff));
    // Both quote characters are handled by hand because the roles swap: between single quotes the
    // apostrophe needs the backslash and the double quote does not.
    if (c == U'\'') return "'\\''";
    if (c == U'"') return "'\"'";
    std::string utf8;
    engine_core::append_utf8(utf8, c);
    // The quoted form's escapes, between single quotes in place of its double ones.
    std::string q = engine_core::quoted(utf8);
    q.front() = '\'';
    q.back() = '\'';
    return q;
}

// Replaces out with one entry per character, so that row lengths and column numbers count
// characters and not bytes. A row holding 0, a two-byte letter and 1 is four bytes long but gives
// three columns.
void decode_row(std::string_view line, std::vector<char32_t>& out) {
    // A map's rows are ASCII: such a row widens byte by byte, with no decoding.
    if (std::all_of(line.begin(), line.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        out.assign(line.begin(), line.end());
        return;
    }
    out.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto b = static_cast<unsigned char>(line[pos]);
        if (b < 0x80) {
            out.push_back(b);
            ++pos;
            continue;
        }
        // Decoding moves pos, so the start is kept to recover the offending byte on failure. The
        // loop depends on pos moving forward in that case as well, or it would not end.
        const std::size_t start = pos;
        if (auto c = engine_core::decode_utf8(line, pos))
            out.push_back(*c);
        else
            out.push_back(BAD_BYTE | static_cast<unsigned char>(line[start]));
    }
}

// Lowercase digits are refused, because accepting them would give one value two spellings.
std::optional<std::uint8_t> hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<std::uint8_t>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<std::uint8_t>(c - U'A' + 10);
    return std::nullopt;
}

// The sections share one row reader and differ in characters per tile: one for ground and amounts,
// two for elevation, three for tiers.
enum class Section { Ground, Amounts, Elevation, Tiers };

// Reads one map in a single pass over its lines. The header fills the scalar fields and index
// lists, read_rows appends to the tile grids, and run finally moves them into the model, so a
// parser is good for one run. The lines and the file name are borrowed views, and their text must
// outlive the parser.
class Parser {
public:
    Parser(std::string_view file, std::vector<std::string_view> lines)
        : file_(file), lines_(std::move(lines)) {}

    Result<Terrain> run();

private:
    static std::uint32_t number_of(std::size_t index) { return static_cast<std::uint32_t>(index + 1); }
    // Used for errors about a file that stops too early, where the missing line has no number of
    // its own.
    std::uint32_t last_line() const { return static_cast<std::uint32_t>(lines_.size()); }

    std::unexpected<EngineError> fail(std::uint32_t line, std::string message,
                                      std::optional<std::string_view> hint = std::nullopt) const {
        EngineError e =
            EngineError(ErrorCode::MAP_PARSE_FAILED, std::move(message)).with_file(std::string(file_), line);
        // The hint is copied here, so a caller may pass a view of a temporary string built in the
        // same call.
        if (hint) e = std::move(e).with_hint(std::string(*hint));
        return std::unexpected(std::move(e));
    }

    // Both readers return nothing on success. An error is already wrapped as unexpected, so run
    // can return it as its own result.
    std::optional<std::unexpected<EngineError>> header_line(std::size_t index);
    std::optional<std::unexpected<EngineError>> read_rows(std::size_t first, Section section);

    std::string_view file_;
    std::vector<std::string_view> lines_;

    // Marks which keys were given. This is what separates a missing key from an explicit 0, as the
    // numbers below start at 0 too.
    std::array<bool, KEY_COUNT> seen_{};
    std::uint32_t width_ = 0, height_ = 0, players_ = 0;
    std::uint64_t start_value_ = 0;
    std::vector<std::uint32_t> starts_, blossoms_;

    std::vector<Ground> ground_;
    std::vector<std::uint8_t> kalmor_;
    // Stays empty unless the section appears in the file, so an absent layer differs from one full
    // of zeros.
    std::optional<std::vector<std::uint8_t>> elevation_;
    std::optional<std::vector<Tier>> tiers_;
    // Scratch space for the current row, kept as a member so that its storage is reused from row
    // to row.
    std::vector<char32_t> row_;
};

std::optional<std::unexpected<EngineError>> Parser::header_line(std::size_t index) {
    const std::string_view line = lines_[index];
    const std::uint32_t n = number_of(index);
    // Only the first space separates, and the rest belongs to the value. A second space in "breite
    // 5" therefore gives the value " 5", which fails as a number.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return fail(n, fmt::format("header line {} is not 'key value'", engine_core::quoted(line)),
                    KNOWN_KEYS);
    const std::string_view key = line.substr(0, space);
    const std::string_view value = line.substr(space + 1);
    // Ends at KEY_COUNT when no name matches, which is the test for an unknown key.
    std::size_t k = 0;
    while (k < KEY_COUNT && KEY_NAMES[k] != key) ++k;
    if (k == KEY_COUNT)
        return fail(n, fmt::format("unknown header key {}", engine_core::quoted(key)), KNOWN_KEYS);

    const auto bad_number = [&](NumError e) {
        return fail(n, fmt::format("the value of {} is {}, which is not a number: {}",
                                   engine_core::quoted(key), engine_core::quoted(value), reason(e)));
    };
    std::uint64_t number = 0;
    std::vector<std::uint32_t> list;
    if (k == STARTPLAETZE || k == BLUETEN) {
        // An empty list gets its own message; without this check the loop would report an empty
        // item as a bad tile index.
        if (value.empty()) return fail(n, fmt::format("the value of {} is empty", engine_core::quoted(key)));
        std::size_t pos = 0;
        // Takes one item per round and stops at the item without a comma behind it. After the
        // comma in "3," an empty item remains and is refused, as is the gap in "1,,2". Order,
        // range and repetition of the indices are left to the model.
        for (;;) {
            const std::size_t comma = value.find(',', pos);
            const std::string_view item =
                value.substr(pos, comma == std::string_view::npos ? value.npos : comma - pos);
            auto v = parse_u32(item);
            if (!v)
                return fail(
                    n, fmt::format("{} holds {}, which is not a tile index: {}", engine_core::quoted(key),
                                   engine_core::quoted(item), reason(v.error())));
            list.push_back(*v);
            if (comma == std::string_view::npos) break;
            pos = comma + 1;
        }
    } else if (k == STARTWERT) {
        auto v = parse_u64(value);
        if (!v) return bad_number(v.error());
        number = *v;
    } else {
        auto v = parse_u32(value);
        if (!v) return bad_number(v.error());
        number = *v;
    }
    // Checked after the value, so a malformed repetition reports the malformed value.
    if (seen_[k])
        return fail(n, fmt::format("the header key {} appears twice", engine_core::quoted(key)),
                    "each key appears exactly once");
    seen_[k] = true;
    // k is below KEY_COUNT at this point, so the default branch can only be BLUETEN.
    switch (k) {
        case BREITE:
            width_ = static_cast<std::uint32_t>(number);
            break;
        case HOEHE:
            height_ = static_cast<std::uint32_t>(number);
            break;
        case SPIELER:
            players_ = static_cast<std::uint32_t>(number);
            break;
        case STARTWERT:
            start_value_ = number;
            break;
        case STARTPLAETZE:
            starts_ = std::move(list);
            break;
        default:
            blossoms_ = std::move(list);
            break;
    }
    return std::nullopt;
}

// Reads height_ rows starting at line index first and appends their tiles to the grid of the given
// section. Width and height must already be within limits, since they set the reserved size, at
// most 1024 * 1024 tiles. The name of the next section cannot pass as a row when rows are missing,
// because its lowercase letters are no valid digits in any section.
std::optional<std::unexpected<EngineError>> Parser::read_rows(std::size_t first, Section section) {
    const std::size_t per_tile = section == Section::Elevation ? 2 : section == Section::Tiers ? 3 : 1;
    const std::size_t want = per_tile * width_;
    switch (section) {
        case Section::Ground:
            ground_.reserve(std::size_t{width_} * height_);
            break;
        case Section::Amounts:
            kalmor_.reserve(std::size_t{width_} * height_);
            break;
        case Section::Elevation:
            // Creating the vector here, before a row is read, is what marks the layer as present.
            elevation_.emplace().reserve(std::size_t{width_} * height_);
            break;
        case Section::Tiers:
            tiers_.emplace().reserve(std::size_t{width_} * height_);
            break;
    }
    for (std::uint32_t r = 0; r < height_; ++r) {
        const std::size_t index = first + r;
        // The header's height decides how many lines are needed, so the end of the file has to be
        // tested before each access.
        if (index >= lines_.size()) {
            const std::string_view where = section == Section::Elevation ? " in the 'hoehen' section"
                                           : section == Section::Tiers   ? " in the 'stufen' section"
                                                                         : " in this section";
            return fail(last_line(), fmt::format("the file holds fewer than {} rows{}", height_, where));
        }
        const std::uint32_t n = number_of(index);
        decode_row(lines_[index], row_);
        // The length must match before the tiles are read, because the loop below indexes the row
        // without further checks. A map 3 tiles wide needs 3, 6 or 9 characters, depending on the
        // section.
        if (row_.size() != want) {
            switch (section) {
                case Section::Ground:
                case Section::Amounts:
                    return fail(n, fmt::format("this row holds {} values, but the map is {} wide",
                                               row_.size(), width_));
                case Section::Elevation:
                    return fail(
                        n,
                        fmt::format(
                            "this elevation row holds {} characters, but a {} wide map needs {} hex digits",
                            row_.size(), width_, want),
                        "two uppercase hex digits per tile, 00 to FF");
                case Section::Tiers:
                    return fail(
                        n,
                        fmt::format(
                            "this tier row holds {} characters, but a {} wide map needs {} hex digits",
                            row_.size(), width_, want),
                        "three uppercase hex digits per tile: two for the level byte, one for the ramp 0 to "
                        "4");
            }
        }
        for (std::uint32_t col = 0; col < width_; ++col) {
            // Column numbers in the messages count tiles, not characters. In a tier row, column 2
            // covers characters 6 to 8.
            const char32_t* c = &row_[col * per_tile];
            switch (section) {
                case Section::Ground:
                    if (c[0] < U'0' || c[0] > U'6')
                        return fail(n,
                                    fmt::format("column {} holds {}, which is no ground kind", col,
                                                quoted_char(c[0])),
                                    "ground kinds are the digits 0 to 6");
                    ground_.push_back(static_cast<Ground>(c[0] - U'0'));
                    break;
                case Section::Amounts:
                    if (c[0] >= U'0' && c[0] <= U'9')
                        kalmor_.push_back(static_cast<std::uint8_t>(c[0] - U'0'));
                    else if (c[0] >= U'A' && c[0] <= U'C')
                        kalmor_.push_back(static_cast<std::uint8_t>(c[0] - U'A' + 10));
                    else
                        return fail(n,
                                    fmt::format("column {} holds {}, which is no kalmor amount", col,
                                                quoted_char(c[0])),
                                    "amounts are 0 to 9 then uppercase A to C, for 0 to 12");
                    break;
                case Section::Elevation:
                case Section::Tiers: {
                    // Elevation fills only the first two digits and leaves the third at 0; tiers
                    // use all three.
                    std::array<std::uint8_t, 3> d{};
                    for (std::size_t i = 0; i < per_tile; ++i) {
                        auto v = hex_digit(c[i]);
                        if (!v)
                            return fail(n,
                                        fmt::format("column {} holds {}, which is no uppercase hex digit",
                                                    col, quoted_char(c[i])),
                                        HEX_HINT);
                        d[i] = *v;
                    }
                    // The high digit comes first, so "C8" is 12 * 16 + 8 = 200. For a tier written
                    // "C82", the 2 is then the ramp.
                    const auto byte = static_cast<std::uint8_t>(d[0] * 16 + d[1]);
                    if (section == Section::Elevation) {
                        elevation_->push_back(byte);
                    } else {
                        if (d[2] > RAMP_WEST)
                            return fail(
                                n,
                                fmt::format("column {} holds ramp digit {}, which is not 0 to 4", col, d[2]),
                                "ramp is 0 none, 1 north, 2 east, 3 south, 4 west");
                        tiers_->push_back(Tier{byte, d[2]});
                    }
                    break;
                }
            }
        }
    }
    return std::nullopt;
}

// Works through the file in its fixed order, with next holding the index of the line to look at.
// Syntax is judged here and in the two readers; rules about the content, such as one start per
// player or ascending blossoms, are left to from_parts, so they hold for maps from other origins
// too.
Result<Terrain> Parser::run() {
    if (lines_.empty())
        return fail(1, "the file is empty", "a map starts with the line " + engine_core::quoted(FORMAT_LINE));
    if (lines_[0] != FORMAT_LINE)
        return fail(1, fmt::format("the first line is {}", engine_core::quoted(lines_[0])),
                    "it must be exactly " + engine_core::quoted(FORMAT_LINE));

    // Index 0 is the format line. The header keys may come in any order until the line "boden",
    // and a blank line among them is refused because it has no space.
    std::size_t b = 1;
    for (;; ++b) {
        if (b >= lines_.size())
            return fail(last_line(), "the file ends before the 'boden' section",
                        "a map is: format line, header lines, 'boden', rows, 'kalmor', rows");
        if (lines_[b] == "boden") break;
        if (auto e = header_line(b)) return std::move(*e);
    }
    // Problems of the header as a whole belong to no single header line, so they are reported at
    // the "boden" line, where the header ends.
    const std::uint32_t line_b = number_of(b);
    for (std::size_t k = 0; k < KEY_COUNT; ++k)
        if (!seen_[k])
            return fail(line_b,
                        fmt::format("the header is missing the key {}", engine_core::quoted(KEY_NAMES[k])),
                        REQUIRED_KEYS);
    // Has to come before the first read_rows, which reserves memory for width times height tiles.
    if (width_ < 1 || width_ > MAX_EDGE || height_ < 1 || height_ > MAX_EDGE)
        return fail(line_b, fmt::format("the header says {}x{}, outside 1..={} on each edge", width_, height_,
                                        MAX_EDGE));

    if (auto e = read_rows(b + 1, Section::Ground)) return std::move(*e);
    std::size_t next = b + 1 + height_;
    if (next >= lines_.size()) return fail(last_line(), "the file ends before the 'kalmor' section");
    if (lines_[next] != "kalmor")
        return fail(number_of(next), fmt::format("expected the line 'kalmor' after {} ground rows, found {}",
                                                 height_, engine_core::quoted(lines_[next])));
    if (auto e = read_rows(next + 1, Section::Amounts)) return std::move(*e);
    next += 1 + height_;
    // The two optional sections are tested once each and in this order. If "stufen" comes first, a
    // later "hoehen" is not read and falls under the leftover lines below.
    if (next < lines_.size() && lines_[next] == "hoehen") {
        if (auto e = read_rows(next + 1, Section::Elevation)) return std::move(*e);
        next += 1 + height_;
    }
    if (next < lines_.size() && lines_[next] == "stufen") {
        if (auto e = read_rows(next + 1, Section::Tiers)) return std::move(*e);
        next += 1 + height_;
    }
    if (next < lines_.size())
        return fail(number_of(next), fmt::format("{} lines follow the map sections", lines_.size() - next),
                    "after the kalmor section only an optional 'hoehen' then an optional 'stufen' section "
                    "may follow, "
                    "in that order");

    // Errors from the model carry neither file nor line, so they get the file name and the "boden"
    // line here.
    const auto attach = [&](EngineError e) {
        return std::unexpected(std::move(e).with_file(std::string(file_), line_b));
    };
    auto terrain =
        Terrain::from_parts(TerrainParts{width_, height_, players_, start_value_, std::move(ground_),
                                         std::move(kalmor_), std::move(starts_), std::move(blossoms_)});
    if (!terrain) return attach(std::move(terrain.error()));
    // Called even without a section; the empty optional then leaves the terrain without that
    // layer.
    terrain = std::move(*terrain).with_elevation(std::move(elevation_));
    if (!terrain) return attach(std::move(terrain.error()));
    terrain = std::move(*terrain).with_tiers(std::move(tiers_));
    if (!terrain) return attach(std::move(terrain.error()));
    return terrain;
}

void append_hex_byte(std::string& out, std::uint8_t b) {
    constexpr char HEX[] = "0123456789ABCDEF";
    out += HEX[b >> 4];
    out += HEX[b & 0xf];
}

void join_indices(std::string& out, std::span<const std::uint32_t> list) {
    // The comma goes before each item but the first, since the parser refuses a trailing one.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) out += ',';
        out += fmt::format("{}", list[i]);
    }
}

}  // namespace

// Settles the line endings before anything is parsed, then cuts the text into views for the
// parser. The text has to stay alive only for the call, as the parser builds its own numbers and
// grids from it.
Result<Terrain> Terrain::parse_text(std::string_view text, std::string_view file) {
    const auto fail_at = [&](std::uint32_t line, std::string message, std::string hint) {
        return engine_core::fail(EngineError(ErrorCode::MAP_PARSE_FAILED, std::move(message))
                                     .with_file(std::string(file), line)
                                     .with_hint(std::move(hint)));
    };
    const auto line_feeds = [&](std::size_t end) {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < end; ++i) n += text[i] == '\n';
        return static_cast<std::uint32_t>(n);
    };
    if (const std::size_t cr = text.find('\r'); cr != std::string_view::npos)
        return fail_at(
            line_feeds(cr) + 1, "the file contains a carriage return",
            "map files use bare newlines; a stripped \\r would make two different files parse the same");
    // An empty text passes this test on purpose of the parser's own message, which says that the
    // file is empty.
    if (!text.empty() && text.back() != '\n')
        return fail_at(line_feeds(text.size()) + 1, "the file does not end with a newline",
                       "end the last kalmor row with exactly one newline");

    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A newline is always found because the text is known to end with one. Without that check
        // lf could be npos, and lf + 1 would wrap to 0 and start over. The final newline ends the
        // last line and adds no empty one, while a second newline does.
        const std::size_t lf = text.find('\n', pos);
        lines.push_back(text.substr(pos, lf - pos));
        pos = lf + 1;
    }
    return Parser(file, std::move(lines)).run();
}

Result<Terrain> Terrain::load_text(const std::filesystem::path& path) {
    const auto load_error = [&](std::string reason) {
        return engine_core::fail(EngineError(ErrorCode::IO_READ_FAILED,
                                             fmt::format("cannot read map {}: {}", path.string(), reason))
                                     .with_hint("is the path relative to one of the asset roots?"));
    };
    auto bytes = read_whole_file(path, FileKind::TextMap);
    if (!bytes) return load_error(bytes.error().message());
    // Checked before parsing, so a file with broken UTF-8 is a read failure here. The parser meets
    // such bytes only when parse_text is called directly.
    if (!engine_core::is_valid_utf8(*bytes)) return load_error("stream did not contain valid UTF-8");
    return parse_text(*bytes, path.string());
}

// Writes the one canonical text of a map: the keys in a fixed order, plain decimal numbers,
// uppercase digits and a newline after each row. The parser accepts keys in another order, so a
// parsed file can differ from this output.
std::string Terrain::to_text() const {
    const std::size_t tiles = tile_count();
    std::string out;
    // A generous estimate: 256 for the header, then the characters per tile over all sections,
    // with a newline allowed for each character. A 3x3 map with both layers reserves 84 for its
    // rows and uses 75. Longer index lists merely make the string grow.
    out.reserve(256 + (tiles + height_) * (2 + (elevation_ ? 2 : 0) + (tiers_ ? 3 : 0)));
    out += FORMAT_LINE;
    out += fmt::format("\nbreite {}\nhoehe {}\nspieler {}\nstartwert {}\nstartplaetze ", width_, height_,
                       players_, start_value_);
    join_indices(out, starts_);
    out += "\nblueten ";
    join_indices(out, blossoms_);
    out += "\nboden\n";
    for (std::size_t i = 0; i < tiles; ++i) {
        out += static_cast<char>('0' + static_cast<std::uint8_t>(ground_[i]));
        // Ends the row after its last column; for a width of 3 that is after tiles 2, 5 and 8.
        if ((i + 1) % width_ == 0) out += '\n';
    }
    out += "kalmor\n";
    for (std::size_t i = 0; i < tiles; ++i) {
        const std::uint8_t a = kalmor_[i];
        // Amounts above 9 continue with letters, so 10 becomes A and the maximum 12 becomes C.
        out += static_cast<char>(a < 10 ? '0' + a : 'A' + (a - 10));
        if ((i + 1) % width_ == 0) out += '\n';
    }
    // Heights must be written before tiers, because the parser accepts the optional sections in
    // that order only.
    if (elevation_) {
        out += "hoehen\n";
        for (std::size_t i = 0; i < tiles; ++i) {
            append_hex_byte(out, (*elevation_)[i]);
            if ((i + 1) % width_ == 0) out += '\n';
        }
    }
    if (tiers_) {
        out += "stufen\n";
        for (std::size_t i = 0; i < tiles; ++i) {
            append_hex_byte(out, (*tiers_)[i].level);
            // Only ramps 0 to 4 read back; the model keeps any byte and the writer does not judge it.
            out += static_cast<char>('0' + (*tiers_)[i].ramp);
            if ((i + 1) % width_ == 0) out += '\n';
        }
    }
    return out;
}

}  // namespace engine_assets
