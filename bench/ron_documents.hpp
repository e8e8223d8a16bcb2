/*
 * Generates large RON texts in memory and describes how two of them, the terrain and the archive,
 * are read back into typed values. Each generator draws from a seeded `Numbers` sequence and
 * appends to one growing string until `TARGET_BYTES` is reached, so the order of draws is part of
 * the document: one draw added or removed changes what follows it. The reading side builds its
 * record descriptions once, as function statics, and hands them to `read_document`. Generator and
 * description have to agree on field names, enum names and value ranges, since nothing but the
 * text connects them.
 */
#pragma once
// Documents of about 50 MB in shapes other than the benchmark's scene, read by the programs that
// read one once in a process of their own, ours and the peer's: the engine's entity scenes (prefab
// trees whose component values are RON texts in strings), the game's catalog (flat rows of
// numbers, enums, short lists and an optional weapon record), and a terrain of numbered chunks
// (long lists of small integers, tuples and optional floats), and an archive (maps of names to
// maps of names to entries with long escaped titles, an effect of unit, tuple, newtype-option
// and record variants, options and lists). Each generator writes the text as
// an editor would, with line feeds and indentation, from a fixed seed.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ron/fields.hpp"
#include "platform/ron/reader.hpp"

namespace bench::ron_documents {

// The generators test this before each top-level element, so a text ends up longer by at most the
// last element and the closing brackets. They reserve 1 MiB more than this, which keeps the string
// from being reallocated near the end.
inline constexpr std::size_t TARGET_BYTES = 50'000'000;

// ---- the terrain's records ----

enum class Surface { Gras, Sand, Fels, Wasser, Schnee };

struct Chunk {
    // Column and row on a grid 512 wide: chunk 1000 is written as (488, 1), from 1000 % 512 and
    // 1000 / 512.
    std::array<std::int32_t, 2> at{};
    // The generator's largest height is 2999 + 399 = 3398, well inside 16 bits.
    std::vector<std::uint16_t> heights;
    std::vector<std::uint8_t> materials;
    Surface surface = Surface::Gras;
    // Empty when the text has no `water` field; the generator writes `Some(...)` on about one
    // chunk in five and leaves the field out on the others.
    std::optional<double> water;
    // Compares by value and without tolerance, so two reads of one text are equal only if their
    // floating-point numbers were rounded alike.
    bool operator==(const Chunk&) const = default;
};

struct Terrain {
    std::uint32_t chunk_size = 0;
    std::vector<Chunk> chunks;
    bool operator==(const Terrain&) const = default;
};

inline const platform_ron::Record<Terrain>& terrain_record() {
    // The names stand in the order of the enumerators of `Surface`, and `terrain_text` draws from
    // the same five. A new surface has to be added in all three places.
    static const platform_ron::EnumSpec surfaces{"Surface", {"Gras", "Sand", "Fels", "Wasser", "Schnee"}};
    // Static like `terrain` below and built before it, because `terrain` describes its list
    // through this record. Later calls return the same objects without building them again.
    static const platform_ron::Record<Chunk> chunk{
        "Chunk",
        {
            platform_ron::required("at", &Chunk::at),
            platform_ron::required("heights", &Chunk::heights),
            platform_ron::required("materials", &Chunk::materials),
            platform_ron::required("surface", &Chunk::surface, platform_ron::unit_enum<Surface>(surfaces)),
            platform_ron::field("water", &Chunk::water),
        }};
    static const platform_ron::Record<Terrain> terrain{
        "Terrain",
        {
            platform_ron::required("chunk_size", &Terrain::chunk_size),
            platform_ron::required("chunks", &Terrain::chunks, platform_ron::list_of(chunk)),
        }};
    return terrain;
}

inline engine_core::Result<Terrain, platform_ron::Error> read_terrain(std::string_view text,
                                                                      platform_ron::Options options = {}) {
    // The result owns its vectors and holds no view into `text`.
    return platform_ron::read_document<Terrain>(
        text, [](platform_ron::Reader& r) { return terrain_record().read(r); }, options);
}

// ---- the archive's records ----

struct Inert {
    bool operator==(const Inert&) const = default;
};
struct Burn {
    std::uint32_t ticks = 0;
    float rate = 0;
    bool operator==(const Burn&) const = default;
};
struct Aura {
    std::optional<double> radius;
    bool operator==(const Aura&) const = default;
};
struct Shield {
    std::uint32_t strength = 0;
    float decay = 0;
    std::vector<std::uint8_t> layers;
    bool operator==(const Shield&) const = default;
};
using Effect = std::variant<Inert, Burn, Aura, Shield>;

struct ArchiveEntry {
    std::string title;
    // A fresh entry holds `Inert`, the variant's first alternative, until `read_effect` assigns
    // another.
    Effect effect;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::vector<float> weights;
    std::optional<std::uint32_t> limit;
    // Reaches through the variant, the lists and the optionals: effects are equal only if they
    // hold the same alternative with equal members.
    bool operator==(const ArchiveEntry&) const = default;
};

using Region = std::map<std::string, ArchiveEntry>;

struct Archive {
    std::uint32_t version = 0;
    std::map<std::string, Region> regions;
    bool operator==(const Archive&) const = default;
};

// Read only: the documents are written by the generators below.
template <class M>
void not_written(platform_ron::Writer&, const M&) {}

// Reads one variant by its name and then its payload in the form that variant has. Each payload is
// read into a local value and assigned to `out` at the end, so an error inside a payload leaves
// `out` as it was.
inline engine_core::Result<void, platform_ron::Error> read_effect(platform_ron::Reader& r, Effect& out) {
    using platform_ron::Reader;
    using Done = engine_core::Result<void, platform_ron::Error>;
    // The position of a name here is the `index` in the switch below; reordering the names without
    // the cases would read one variant as another.
    static const platform_ron::EnumSpec effects{"Effect", {"Inert", "Burn", "Aura", "Shield"}};
    static const platform_ron::Record<Shield> shield{
        "",
        {
            platform_ron::required("strength", &Shield::strength),
            platform_ron::required("decay", &Shield::decay),
            platform_ron::required("layers", &Shield::layers),
        }};
    return r.read_enum(effects, [&](Reader& v, std::size_t index) -> Done {
        switch (index) {
            case 0:
                out = Inert{};
                return {};
            case 1: {
                Burn burn;
                ENGINE_TRY(v.read_tuple("tuple variant Effect::Burn with 2 elements", 2,
                                        [&](Reader& e, std::size_t i) {
                                            // Element 0 is `ticks`, element 1 is `rate`: `Burn(12,
                                            // 0.375)` gives ticks 12 and rate 0.375. The count of
                                            // 2 passed above is what lets the second branch stand
                                            // for a single element.
                                            return i == 0 ? e.read_into(burn.ticks) : e.read_into(burn.rate);
                                        }));
                out = burn;
                return {};
            }
            case 2: {
                Aura aura;
                ENGINE_TRY(v.read_newtype_payload([&](Reader& e) -> Done {
                    // The number goes to a local first, because `radius` in `Aura` is itself
                    // optional and must stay empty for `None`. `Aura(Some(3.5))` sets it to 3.5,
                    // `Aura(None)` leaves it without a value.
                    double radius = 0;
                    auto some = ENGINE_TRY(e.read_option([&](Reader& s) { return s.read_into(radius); }));
                    if (some) aura.radius = radius;
                    return {};
                }));
                out = aura;
                return {};
            }
            // Index 3, `Shield`, the last name in `effects`. A variant added after it would land
            // here too until it gets a case of its own.
            default: {
                Shield value;
                ENGINE_TRY(shield.read_payload(v, value));
                // Moved, so the `layers` vector changes owner instead of being copied.
                out = std::move(value);
                return {};
            }
        }
    });
}

// A map of names to `M`, each read by `read`; a name given twice keeps its last value.
template <class M, class F>
engine_core::Result<void, platform_ron::Error> read_named(platform_ron::Reader& r,
                                                          std::map<std::string, M>& out, const F& read) {
    // Shared by the two callbacks: the first fills it with a name, the second moves it into the
    // map. The next name is read over the moved-from string, so its content in between must not be
    // used.
    std::string key;
    return r.read_map([&](platform_ron::Reader& k) { return k.read_into(key); },
                      [&](platform_ron::Reader& v) {
                          M& slot = out[std::move(key)];
                          // Needed for a name that occurs twice, where `slot` is the element
                          // filled before. For regions, the entries of both maps would otherwise
                          // be merged, as this function adds to `out` without clearing it.
                          slot = M{};
                          return read(v, slot);
                      });
}

inline const platform_ron::Record<Archive>& archive_record() {
    static const platform_ron::Record<ArchiveEntry> entry{
        "Entry",
        {
            platform_ron::required("title", &ArchiveEntry::title),
            platform_ron::required("effect", &ArchiveEntry::effect,
                                   platform_ron::codec<Effect>(read_effect, not_written<Effect>)),
            platform_ron::field("note", &ArchiveEntry::note),
            platform_ron::required("tags", &ArchiveEntry::tags),
            platform_ron::required("weights", &ArchiveEntry::weights),
            platform_ron::field("limit", &ArchiveEntry::limit),
        }};
    // Binds `read_named` to one level of the nesting: it reads a region's entries, and the codec
    // below uses it as the reader for each region. It needs no capture, since `entry` is a static.
    static const auto read_region = [](platform_ron::Reader& r, Region& out) {
        return read_named(r, out,
                          [](platform_ron::Reader& v, ArchiveEntry& e) { return entry.read_into(v, e); });
    };
    static const platform_ron::Record<Archive> archive{
        "Archive",
        {
            platform_ron::required("version", &Archive::version),
            platform_ron::required("regions", &Archive::regions,
                                   platform_ron::codec<std::map<std::string, Region>>(
                                       [](platform_ron::Reader& r, std::map<std::string, Region>& out) {
                                           return read_named(r, out, read_region);
                                       },
                                       not_written<std::map<std::string, Region>>)),
        }};
    return archive;
}

inline engine_core::Result<Archive, platform_ron::Error> read_archive(std::string_view text,
                                                                      platform_ron::Options options = {}) {
    // Names, titles and tags are `std::string` members of the result, so it doesn't depend on
    // `text` staying alive.
    return platform_ron::read_document<Archive>(
        text, [](platform_ron::Reader& r) { return archive_record().read(r); }, options);
}

// ---- generators ----

// A linear congruential sequence: the same documents on every machine.
class Numbers {
public:
    // Any seed works, zero included: with an odd addend and a multiplier one above a multiple of
    // 4, the state runs through all 2^32 values before it repeats.
    explicit Numbers(std::uint32_t seed) : x_(seed) {}
    // Unsigned arithmetic wraps at 2^32, which is the modulus the sequence relies on; a signed
    // type would overflow instead.
    std::uint32_t next() { return x_ = x_ * 1664525u + 1013904223u; }
    // Gives 0 to n - 1; `n` must not be zero. The low 8 bits are dropped because in such a
    // sequence they repeat after very few steps, the lowest one simply alternating. With seed 96
    // the first state is 1173698623, shifted 4584760, so `below(3000)` gives 760.
    std::uint32_t below(std::uint32_t n) { return (next() >> 8) % n; }
    // In [0, 1) with 24 bits.
    double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }

private:
    std::uint32_t x_;
};

// A float or double in its shortest digits, with a fraction part where it has none.
template <class T>
void put_float(std::string& out, T v) {
    // Large enough for the shortest form of a double, so the error code of `to_chars` isn't looked
    // at.
    char buf[32];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    out += digits;
    // Keeps whole numbers recognisable as floats: 3 becomes "3.0", while "0.25" and "1e-05" stay
    // as they are. Callers pass finite values. The type of `v` decides the digits: 0.1f gives
    // "0.1", but widened to double it would give "0.10000000149011612", which is why callers cast
    // to float for float fields.
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

inline void put_int(std::string& out, std::int64_t v) {
    out += std::to_string(v);
}

inline void indent(std::string& out, int levels) {
    // Four spaces a level. `levels` must not be negative, as the cast would turn it into a huge
    // count.
    out.append(static_cast<std::size_t>(levels) * 4, ' ');
}

// Holds names with spaces, dots, umlauts and quotes; the quotes are plain here and get their
// backslashes in `put_string`.
inline constexpr const char* ENTITY_NAMES[] = {"Kaserne",  "tree_oak",     "Brücke Nord",  "SM_Wall",
                                               "Wachturm", "rock.cluster", "Tor \"West\"", "Lager_3"};
// Indexed by the same `kind` as the switch in `component_value`, so both have to keep one order:
// kind 2 is the owner and gets `Player(...)`.
inline constexpr const char* COMPONENT_NAMES[] = {"kalmor3d::parts::Position", "kalmor3d::parts::Health",
                                                  "kalmor3d::parts::Owner",    "engine_scene::Sprite",
                                                  "kalmor3d::parts::Order",    "kalmor3d::parts::Stance"};

// Prefab trees: a root with two to six components and up to three children, some of which have
// children of their own; component values are small RON texts with quotes and escapes.
inline std::string entity_scene_text() {
    Numbers n(1717);
    std::string out;
    out.reserve(TARGET_BYTES + (1 << 20));
    // Builds the inner RON text unescaped. Each case starts by assigning to `v`, which discards
    // the previous value but lets the string keep its buffer.
    const auto component_value = [&](std::string& v, std::uint32_t kind) {
        switch (kind) {
            case 0:
                v = "(x: ", put_float(v, static_cast<float>(n.unit() * 96.0)), v += ", y: ";
                put_float(v, static_cast<float>(n.unit() * 96.0)), v += ")";
                break;
            case 1:
                v = "(current: " + std::to_string(n.below(1500)) + ", max: 1500)";
                break;
            case 2:
                v = "Player(" + std::to_string(n.below(4)) + ")";
                break;
            case 3:
                v = "(atlas: \"units/atlas_" + std::to_string(n.below(40)) +
                    ".png\", frame: " + std::to_string(n.below(64)) + ")";
                break;
            case 4:
                v = "(goal: Some(" + std::to_string(n.below(9216)) + "), queue: [])";
                break;
            default:
                v = n.below(2) ? "Aggressive" : "HoldFire";
                break;
        }
    };
    const auto put_string = [&](std::string_view s) {
        out += '"';
        for (char c : s) {
            // Quotes and backslashes are the two characters escaped here; the value `(atlas:
            // "units/atlas_7.png", frame: 3)` is written with `\"` around the path. UTF-8 bytes
            // pass through unchanged.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    };
    // One buffer for all prefabs, despite the recursion: a value is written out before the next is
    // built, and children start only after the component loop.
    std::string value;
    // Writes one prefab at `depth` (0: a root) with its record opened at the current place.
    const auto prefab = [&](auto& self, int depth, int level) -> void {
        // The caller has already placed the text before the bracket and adds the comma after the
        // closing one; `level` is the indentation of that closing bracket.
        out += "(\n";
        indent(out, level + 1), out += "name: ";
        put_string(std::string(ENTITY_NAMES[n.below(8)]) + "_" + std::to_string(n.below(5000)));
        out += ",\n";
        indent(out, level + 1), out += "components: [\n";
        // Two to six components, with kinds drawn independently, so one prefab can carry the same
        // component name twice.
        for (std::uint32_t c = 0, count = 2 + n.below(5); c < count; ++c) {
            const std::uint32_t kind = n.below(6);
            component_value(value, kind);
            indent(out, level + 2), out += "(name: ", put_string(COMPONENT_NAMES[kind]), out += ", value: ";
            put_string(value), out += "),\n";
        }
        indent(out, level + 1), out += "],\n";
        // A root gets 0 to 3 children, a child 0 or 1, and depth 2 none, which ends the recursion.
        // One root therefore holds at most 1 + 3 + 3 = 7 prefabs, and the text passes its target
        // by little. At depth 2 no number is drawn.
        const std::uint32_t children = depth < 2 ? n.below(depth == 0 ? 4 : 2) : 0;
        if (children > 0) {
            indent(out, level + 1), out += "children: [\n";
            for (std::uint32_t c = 0; c < children; ++c) {
                indent(out, level + 2), out += "(\n";
                indent(out, level + 3), out += "local: (translation: (";
                // The comma operator makes the number and its separator one statement, so both
                // belong to the loop; the tuple ends with a trailing comma.
                for (int i = 0; i < 3; ++i)
                    put_float(out, static_cast<float>(n.unit() * 8.0 - 4.0)), out += ", ";
                out += "), rotation: (0.0, ";
                // Sine and cosine of one angle give four numbers of length 1, a rotation about the
                // y axis if read as x, y, z, w. The angle is half the turn, so the range up to π
                // covers a full circle.
                const double a = n.unit() * 3.14159265;
                put_float(out, static_cast<float>(std::sin(a))), out += ", 0.0, ";
                put_float(out, static_cast<float>(std::cos(a))), out += "), scale: (1.0, 1.0, 1.0)),\n";
                indent(out, level + 3), out += "prefab: ";
                self(self, depth + 1, level + 3);
                out += ",\n";
                indent(out, level + 2), out += "),\n";
            }
            indent(out, level + 1), out += "],\n";
        }
        indent(out, level), out += ")";
    };
    out += "(\n    entities: [\n";
    while (out.size() < TARGET_BYTES) {
        indent(out, 2);
        prefab(prefab, 0, 2);
        out += ",\n";
    }
    out += "    ],\n)\n";
    return out;
}

// Catalog rows as the game's catalog writes them, a weapon on most units.
inline std::string catalog_text() {
    static const char* const IDS[] = {"base",      "refinery",   "barracks",  "powerplant", "warfactory",
                                      "radar",     "rifleman",   "rocketeer", "tank",       "harvester",
                                      "artillery", "helicopter", "flamer"};
    static const char* const CATEGORIES[] = {"Building", "Infantry", "Vehicle", "Air"};
    static const char* const ARMORS[] = {"None", "Light", "Heavy", "Structure"};
    static const char* const EXITS[] = {"Nord", "Ost", "Sued", "West"};
    static const char* const WARHEADS[] = {"Gun", "Cannon", "Rocket", "Explosive", "Flame"};
    Numbers n(4242);
    std::string out;
    out.reserve(TARGET_BYTES + (1 << 20));
    const auto list = [&](std::uint32_t count) {
        out += '[';
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i > 0) out += ", ";
            // Picks from the first six ids, `base` to `radar`; the list may name one twice, and a
            // count of zero gives `[]`.
            out += '"', out += IDS[n.below(6)], out += '"';
        }
        out += ']';
    };
    out += "(\n    entries: [\n";
    while (out.size() < TARGET_BYTES) {
        const std::uint32_t category = n.below(4);
        // Drawn from 13 names, so ids repeat many times over the document.
        out += "        (\n            id: \"", out += IDS[n.below(13)], out += "\", category: ";
        out += CATEGORIES[category], out += ", cost: ", put_int(out, n.below(3000));
        out += ", health: ", put_int(out, 50 + n.below(2000)), out += ",\n            width: ";
        put_int(out, 1 + n.below(3)), out += ", height: ", put_int(out, 1 + n.below(3));
        // Cast before subtracting, because the draw is unsigned: 50 - 120 would wrap to 4294967226
        // instead of giving -70. The range is -120 to 79.
        out += ", energy: ", put_int(out, static_cast<std::int64_t>(n.below(200)) - 120);
        out += ", armor: ", out += ARMORS[n.below(4)], out += ",\n            prerequisites: ";
        list(n.below(3)), out += ", producers: ", list(n.below(2)), out += ",\n            speed: ";
        // Quarter steps from 0.0 to 9.75 are exact in a float and print short, such as 7 * 0.25 as
        // "1.75"; the weapon's `range` below is drawn freely and mostly prints many digits.
        put_float(out, static_cast<float>(n.below(40)) * 0.25f), out += ", weapon: ";
        // One row in four has no weapon; the other branch opens two brackets, for `Some` and for
        // the record, and closes both at its end.
        if (n.below(4) == 0) {
            out += "None";
        } else {
            out += "Some((\n                range: ",
                put_float(out, static_cast<float>(2.0 + n.unit() * 8.0));
            out += ", damage: ", put_int(out, 5 + n.below(120)),
                out += ", cooldown: ", put_int(out, n.below(90));
            out += ",\n                warhead: ", out += WARHEADS[n.below(5)], out += ", splash_radius: ";
            put_float(out, static_cast<float>(n.below(8)) * 0.5f), out += ", salvo_count: ";
            put_int(out, 1 + n.below(4)), out += ", salvo_delay: ", put_int(out, n.below(12));
            out += ",\n                min_range: ", put_float(out, static_cast<float>(n.below(3)));
            out += ", feuert_bergab: ", out += n.below(2) ? "true" : "false";
            out += ", bergauf_reichweite: ", put_int(out, n.below(4)), out += ", climbing: ";
            out += n.below(2) ? "true" : "false", out += ",\n            ))";
        }
        out += ",\n            exit: ", out += EXITS[n.below(4)], out += ", sight: ";
        // Whole numbers from 3 to 12 that go through `put_float`, so 7 is written as "7.0".
        put_float(out, static_cast<float>(3 + n.below(10))), out += ",\n        ),\n";
    }
    out += "    ],\n)\n";
    return out;
}

// Chunks of 8 × 8 heights and 4 × 4 materials, an optional water level on some.
inline std::string terrain_text() {
    static const char* const SURFACES[] = {"Gras", "Sand", "Fels", "Wasser", "Schnee"};
    Numbers n(96);
    std::string out;
    out.reserve(TARGET_BYTES + (1 << 20));
    out += "Terrain(\n    chunk_size: 8,\n    chunks: [\n";
    for (std::int32_t i = 0; out.size() < TARGET_BYTES; ++i) {
        out += "        (at: (", put_int(out, i % 512), out += ", ", put_int(out, i / 512),
            out += "), heights: [";
        // One base per chunk with up to 399 added per height keeps the heights of a chunk close
        // together.
        const std::uint32_t base = n.below(3000);
        for (int h = 0; h < 64; ++h) {
            // Breaks the line before heights 16, 32 and 48, giving four lines of 16; the comma
            // stays at the end of the line before.
            if (h > 0) out += h % 16 == 0 ? ",\n            " : ", ";
            put_int(out, base + n.below(400));
        }
        out += "], materials: [";
        for (int m = 0; m < 16; ++m) {
            if (m > 0) out += ", ";
            put_int(out, n.below(12));
        }
        out += "], surface: ", out += SURFACES[n.below(5)];
        // Passed as a double, without a cast, because `Chunk::water` is a double; this puts
        // numbers of up to 17 digits into the text.
        if (n.below(5) == 0) out += ", water: Some(", put_float(out, n.unit() * 40.0), out += ")";
        out += "),\n";
    }
    out += "    ],\n)\n";
    return out;
}

// Regions of entries named in order; titles of one to five hundred characters with quotes,
// backslashes, line feeds, tabs and umlauts among their words.
inline std::string archive_text() {
    static const char* const WORDS[] = {"Kalmor", "Nordwall", "Brücke", "der",    "Turm",
                                        "über",   "an",       "Lager",  "Späher", "im",
                                        "Tal",    "Feuer",    "Grün",   "bei",    "Ost"};
    // Already in their escaped form, two characters each in the document: the third is a backslash
    // and an n, not a line feed. `title` can thus append them directly.
    static const char* const ESCAPES[] = {"\\\"", "\\\\", "\\n", "\\t"};
    static const char* const TAGS[] = {"alt", "selten", "verflucht", "schwer", "leuchtend", "wertlos"};
    Numbers n(2026);
    std::string out;
    out.reserve(TARGET_BYTES + (1 << 20));
    const auto title = [&] {
        out += '"';
        for (std::uint32_t i = 0, words = 4 + n.below(70); i < words; ++i) {
            // Replaces about one space in five between words by an escape. A title has 4 to 73
            // words.
            if (i > 0) out += n.below(5) == 0 ? ESCAPES[n.below(4)] : " ";
            out += WORDS[n.below(15)];
        }
        out += '"';
    };
    out += "(\n    version: 3,\n    regions: {\n";
    // Counts on across regions, so entry names are unique in the whole archive: a full first
    // region ends with `item_2499` and the second begins with `item_2500`.
    std::uint32_t item = 0;
    for (std::uint32_t region = 0; out.size() < TARGET_BYTES; ++region) {
        // The running number keeps region names distinct even after the 15 words start over; the
        // word stands in escaped quotes, so the map keys need unescaping too.
        out += "        \"Region ", put_int(out, region), out += " \\\"", out += WORDS[region % 15];
        out += "\\\"\": {\n";
        // Tests the size here as well, since otherwise the last region would still be filled up to
        // 2500 entries beyond the target. If the region's own heading reaches the target, the
        // region stays empty.
        for (std::uint32_t i = 0; i < 2500 && out.size() < TARGET_BYTES; ++i, ++item) {
            out += "            \"item_", put_int(out, item), out += "\": (\n                title: ";
            title();
            out += ",\n                effect: ";
            // Cases follow the order of `Effect`, and the payloads must match what `read_effect`
            // expects: a tuple for `Burn`, one option for `Aura`, named fields for `Shield`.
            switch (n.below(4)) {
                case 0:
                    out += "Inert";
                    break;
                case 1:
                    out += "Burn(", put_int(out, n.below(40)), out += ", ";
                    put_float(out, static_cast<float>(n.below(64)) * 0.125f), out += ")";
                    break;
                case 2:
                    out += "Aura(";
                    // The comma operator keeps the whole `Some(...)` in the else branch; the
                    // bracket after it closes `Aura` in both cases.
                    if (n.below(3) == 0)
                        out += "None";
                    else
                        out += "Some(", put_float(out, n.unit() * 12.0), out += ")";
                    out += ")";
                    break;
                default:
                    out += "Shield(strength: ", put_int(out, n.below(500)), out += ", decay: ";
                    put_float(out, static_cast<float>(n.below(16)) * 0.0625f), out += ", layers: [";
                    // Zero to four layers, each 0 to 255, the full range of the `std::uint8_t`
                    // they are read into; a larger bound would produce values that don't fit.
                    for (std::uint32_t l = 0, layers = n.below(5); l < layers; ++l)
                        out += l > 0 ? ", " : "", put_int(out, n.below(256));
                    out += "])";
                    break;
            }
            out += ",\n";
            // Three forms in equal shares: `Some` with a text, an explicit `None`, and no field at
            // all for a draw of 2. The last two both mean an empty `note`, and the missing one
            // depends on the record declaring it with `field`, not `required`.
            if (const std::uint32_t note = n.below(3); note == 0) {
                out += "                note: Some(\"Fund im \\\"", out += WORDS[n.below(15)];
                out += "\\\"\\n, Tag ", put_int(out, n.below(365)), out += "\"),\n";
            } else if (note == 1) {
                out += "                note: None,\n";
            }
            out += "                tags: [";
            for (std::uint32_t t = 0, tags = n.below(4); t < tags; ++t)
                out += t > 0 ? ", \"" : "\"", out += TAGS[n.below(6)], out += '"';
            out += "],\n                weights: [";
            // At least one weight, unlike the tags, whose list may be empty. They are cast to
            // float to match `ArchiveEntry::weights`.
            for (std::uint32_t w = 0, weights = 1 + n.below(6); w < weights; ++w) {
                if (w > 0) out += ", ";
                put_float(out, static_cast<float>(n.unit() * 4.0));
            }
            out += "],\n";
            // Either `Some` or left out; an explicit `None` doesn't occur for `limit`.
            if (n.below(3) == 0)
                out += "                limit: Some(", put_int(out, n.below(100)), out += "),\n";
            out += "            ),\n";
        }
        out += "        },\n";
    }
    out += "    },\n)\n";
    return out;
}

}  // namespace bench::ron_documents
