/*
 * Converts a Terrain to a compact binary form and back, and ties those files to a bake manifest.
 * The writer puts down a fixed header, two grids packed two tiles to a byte, the index lists, the
 * optional layers and a closing checksum of 8 bytes. The reader first matches the file size
 * against the header, then decodes and hashes in one pass, and reports bad content only once the
 * checksum agrees; the result is rebuilt through Terrain::from_parts. Writer and reader must agree
 * on the layout byte for byte, so a change to one needs the same change in the other.
 */
#include "engine/assets/terrain_bake.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>

#include "engine/assets/file_read.hpp"
#include "engine/assets/roots.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"

namespace engine_assets {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// The bytes before the first grid: 4 of signature, five 16-bit fields, the 8-byte start value and
// two 32-bit counts, so 4 + 10 + 8 + 8 = 30.
constexpr std::size_t TERRAIN_HEADER = 30;
// The two flags are separate bits of one header field; a terrain with both layers stores 3.
constexpr std::uint16_t FLAG_ELEVATION = 1;
constexpr std::uint16_t FLAG_TIERS = 2;
// The header keeps the player count in 16 bits while the model uses 32, so a larger count has to
// be refused before the cast cuts it.
constexpr std::uint32_t MAX_PLAYERS = 0xffff;
constexpr std::uint8_t MAX_RAMP = RAMP_WEST;

// Rounds up, so an odd value at the end gets a byte of its own: 9 values take 5 bytes, and so do
// 10.
std::uint64_t nibble_bytes(std::uint64_t count) {
    return (count + 1) / 2;
}

void put_indices(Bytes& out, std::span<const std::uint32_t> indices) {
    for (std::uint32_t i : indices) put_u32(out, i);
}

// The model's own refusal keeps only its message; the code and advice are the bake's.
EngineError model_refused(std::string_view asset, const EngineError& e) {
    return corrupt(asset, e.message);
}

}  // namespace

// The even position goes into the low nibble: 3, 5, 1 become the bytes 0x53 and 0x01. With an odd
// count the last high nibble stays zero, which the unpacking side insists on. A value above 15
// would spill into its neighbour and is a fault.
Bytes pack_nibbles(std::span<const std::uint8_t> values) {
    // The bytes must start at zero because the loop only ors bits into them.
    Bytes out(nibble_bytes(values.size()), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] > 15) engine_core::fault(fmt::format("a nibble holds 0..=15, not {}", values[i]));
        out[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? values[i] : values[i] << 4);
    }
    return out;
}

namespace {

// Two values a byte, low nibble first, straight into a list of T (a byte-sized value).
template <class T>
Result<std::vector<T>> unpack_into(std::span<const std::uint8_t> packed, std::size_t count,
                                   std::string_view asset, std::string_view grid) {
    const std::uint64_t need = nibble_bytes(count);
    // The length must match exactly; surplus bytes are refused just like missing ones.
    if (packed.size() != need)
        return std::unexpected(corrupt(asset, fmt::format("the {} grid holds {} bytes, but {} values need {}",
                                                          grid, packed.size(), count, need)));
    // An odd count needs at least one byte, so after the length check back() has something to
    // read. Demanding a zero here leaves each list of values just one packed form.
    if (count % 2 == 1 && (packed.back() >> 4) != 0)
        return std::unexpected(corrupt(
            asset,
            fmt::format("the {} grid's padding nibble is {} instead of zero", grid, packed.back() >> 4)));
    std::vector<T> values(count);
    for (std::size_t i = 0; i < count / 2; ++i) {
        values[2 * i] = static_cast<T>(packed[i] & 0x0f);
        values[2 * i + 1] = static_cast<T>(packed[i] >> 4);
    }
    // The pair loop stops before an odd last value. With a count of 5 it fills values 0 to 3 from
    // two bytes, and value 4 comes from the low nibble of byte 2.
    if (count % 2 == 1) values[count - 1] = static_cast<T>(packed[count / 2] & 0x0f);
    return values;
}

}  // namespace

// Checks only the length and the padding. Every nibble from 0 to 15 is accepted, so limits on what
// the values mean are left to the caller.
Result<std::vector<std::uint8_t>> unpack_nibbles(std::span<const std::uint8_t> packed, std::size_t count,
                                                 std::string_view asset, std::string_view grid) {
    return unpack_into<std::uint8_t>(packed, count, asset, grid);
}

// The order of the writes is the file layout. A player count too large for its field is returned
// as an error.
Result<Bytes> write_baked_terrain(const Terrain& t) {
    if (t.players() > MAX_PLAYERS)
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 fmt::format("a baked terrain carries at most {} players, this map has {}",
                                             MAX_PLAYERS, t.players()));
    // This is the number of tiles, not the width of the map.
    const std::size_t w = t.tile_count();
    Bytes out(KLMR.begin(), KLMR.end());
    // The same sum that the reader computes as the expected size, with the closing checksum
    // counted in, so the buffer need not grow again while it is filled.
    out.reserve(BAKED_TERRAIN_MIN + nibble_bytes(w) * 2 + 4 * (t.starts().size() + t.blossoms().size()) +
                (t.elevation() ? w : 0) + (t.tiers() ? 2 * w : 0));
    put_u16(out, BAKED_TERRAIN_VERSION);
    // Width and height are at most MAX_EDGE by the model's own rule.
    put_u16(out, static_cast<std::uint16_t>(t.width()));
    put_u16(out, static_cast<std::uint16_t>(t.height()));
    put_u16(out, static_cast<std::uint16_t>(t.players()));
    put_u16(out,
            static_cast<std::uint16_t>((t.elevation() ? FLAG_ELEVATION : 0) | (t.tiers() ? FLAG_TIERS : 0)));
    put_u64(out, t.start_value());
    put_u32(out, static_cast<std::uint32_t>(t.starts().size()));
    put_u32(out, static_cast<std::uint32_t>(t.blossoms().size()));
    // pack_nibbles takes plain bytes, so the ground kinds are first copied out as their digits.
    std::vector<std::uint8_t> digits(w);
    for (std::size_t i = 0; i < w; ++i) digits[i] = static_cast<std::uint8_t>(t.ground()[i]);
    const Bytes ground = pack_nibbles(digits);
    const Bytes kalmor = pack_nibbles(t.kalmor());
    out.insert(out.end(), ground.begin(), ground.end());
    out.insert(out.end(), kalmor.begin(), kalmor.end());
    put_indices(out, t.starts());
    put_indices(out, t.blossoms());
    // The optional layers use whole bytes, not nibbles, and an absent one leaves no trace but its
    // cleared flag.
    if (t.elevation()) out.insert(out.end(), t.elevation()->begin(), t.elevation()->end());
    if (t.tiers())
        for (const Tier& tier : *t.tiers()) {
            out.push_back(tier.level);
            out.push_back(tier.ramp);
        }
    // The argument is worked out before the call appends anything, so the checksum covers all
    // bytes before it and not itself.
    put_u64(out, bytes_checksum(out));
    return out;
}

namespace {

// The layers of a body whose header has passed its checks, decoded in the same pass that works
// out its checksum: the checksum's chain of multiplies sets the pace and the decoding runs beside
// it. Faults are only noted here; the reader reports them once the checksum has matched. Each
// loop runs the checksum on a copy of the hasher, which stays in registers across the stores.
struct Layers {
    // The value computed from the bytes, for the reader to compare with the stored one.
    std::uint64_t checksum = 0;
    std::vector<Ground> ground;
    std::vector<std::uint8_t> kalmor;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> blossoms;
    std::optional<std::vector<std::uint8_t>> elevation;
    std::optional<std::vector<Tier>> tiers;
    // The padding nibbles of the two grids (0 when the tile count is even).
    std::uint8_t ground_padding = 0;
    std::uint8_t kalmor_padding = 0;
    // These flags say only that some value is over its limit; the reader searches for the tile
    // when it needs to name one.
    bool bad_ground = false;
    bool bad_kalmor = false;
    bool bad_ramp = false;
};

// The caller must already have matched data.size() to these counts and flags, because the cursor
// moves through the bytes without bounds checks.
Layers decode_layers(std::span<const std::uint8_t> data, std::size_t tiles, std::size_t starts,
                     std::size_t blossoms, bool elevation, bool tiers) {
    const std::size_t body = data.size() - 8;
    engine_core::ChecksumHasher h;
    // The hashing here has to give the same value as bytes_checksum over the same body: the writer
    // stores that one, and the reader compares it with this one.
    h.write_u64(body);
    h.begin_bytes(body);
    const std::uint8_t* in = data.data();
    // The caller has already parsed the header, but its bytes are part of the checksum and must go
    // in first.
    for (std::size_t i = 0; i < TERRAIN_HEADER; ++i) h.byte_of_run(in[i]);
    in += TERRAIN_HEADER;
    Layers out;
    // Two nibbles a byte, low first; `bad` is set for a value above `max`.
    const auto grid = [&](auto& values, std::uint8_t max, std::uint8_t& padding, bool& bad) {
        using T = typename std::remove_reference_t<decltype(values)>::value_type;
        values.resize(tiles);
        T* v = values.data();
        // An excess value is remembered and the loop runs on, since leaving early would leave the
        // checksum incomplete.
        bool over = false;
        engine_core::ChecksumHasher run = h;
        for (std::size_t i = 0; i < tiles / 2; ++i) {
            const std::uint8_t b = in[i];
            run.byte_of_run(b);
            const auto lo = static_cast<std::uint8_t>(b & 0x0f);
            const auto hi = static_cast<std::uint8_t>(b >> 4);
            v[2 * i] = static_cast<T>(lo);
            v[2 * i + 1] = static_cast<T>(hi);
            over |= (lo > max) | (hi > max);
        }
        // With 9 tiles the loop above takes four bytes for tiles 0 to 7, and the fifth byte holds
        // tile 8 in its low nibble. The high nibble is kept aside so that the reader can refuse it
        // if it is not zero.
        if (tiles % 2 == 1) {
            const std::uint8_t b = in[tiles / 2];
            run.byte_of_run(b);
            v[tiles - 1] = static_cast<T>(b & 0x0f);
            over |= (b & 0x0f) > max;
            padding = static_cast<std::uint8_t>(b >> 4);
        }
        // Without handing the state back, the next layer would continue from the hash as it was
        // before this grid.
        h = run;
        bad = over;
        in += nibble_bytes(tiles);
    };
    // The limit is inclusive, so the ground grid passes 6, the last kind. These calls and the ones
    // below must stay in file order, because they share the cursor and the running hash.
    grid(out.ground, GROUND_KINDS - 1, out.ground_padding, out.bad_ground);
    grid(out.kalmor, MAX_KALMOR, out.kalmor_padding, out.bad_kalmor);
    // Index values are taken as they come; from_parts later checks them against the tile count and
    // for order or repeats.
    const auto indices = [&](std::vector<std::uint32_t>& values, std::size_t count) {
        values.resize(count);
        for (std::size_t i = 0; i < count; ++i, in += 4) {
            for (std::size_t k = 0; k < 4; ++k) h.byte_of_run(in[k]);
            values[i] = get_u32(std::span(in, 4), 0);
        }
    };
    indices(out.starts, starts);
    indices(out.blossoms, blossoms);
    // Bytes as they stand, copied beside the checksum.
    const auto copy_run = [&](std::uint8_t* out_bytes, std::size_t n) {
        engine_core::ChecksumHasher run = h;
        for (std::size_t i = 0; i < n; ++i) {
            run.byte_of_run(in[i]);
            out_bytes[i] = in[i];
        }
        h = run;
        in += n;
    };
    if (elevation) copy_run(out.elevation.emplace(tiles).data(), tiles);
    if (tiers) {
        // A tier is its level byte and its ramp byte, as the file stores them.
        static_assert(sizeof(Tier) == 2 && offsetof(Tier, level) == 0 && offsetof(Tier, ramp) == 1);
        std::vector<Tier>& levels = out.tiers.emplace(tiles);
        copy_run(reinterpret_cast<std::uint8_t*>(levels.data()), 2 * tiles);
        // Only ramps have a limit; a level may be any byte. Taking the maximum needs one
        // comparison with the limit at the end.
        std::uint8_t steepest = 0;
        for (const Tier& tier : levels) steepest = std::max(steepest, tier.ramp);
        out.bad_ramp = steepest > MAX_RAMP;
    }
    // The cursor must have used up exactly the body. If it has not, this pass and the size sum in
    // the reader disagree about the layout.
    if (in != data.data() + body) engine_core::fault("the layers of a checked header end at the checksum");
    out.checksum = h.finish();
    return out;
}

}  // namespace

// Refusals come in a fixed order: minimum size, signature, checksum, then version, flags and total
// size, then padding and tile values, and last the rules of the model. A damaged file is therefore
// reported as a checksum mismatch and not by whichever field the damage happened to hit.
Result<Terrain> read_baked_terrain(std::span<const std::uint8_t> data, std::string_view asset) {
    const auto bad = [&](std::string message) { return std::unexpected(corrupt(asset, std::move(message))); };
    // This has to come first: the subtraction of 8 and the reads at fixed offsets below rely on
    // the minimum size.
    if (data.size() < BAKED_TERRAIN_MIN)
        return bad(fmt::format("a baked terrain is at least {} bytes, this one is {}", BAKED_TERRAIN_MIN,
                               data.size()));
    if (!std::equal(KLMR.begin(), KLMR.end(), data.begin()))
        return bad(fmt::format("the first four bytes are [{}], not [{}]", fmt::join(data.first(4), ", "),
                               fmt::join(KLMR, ", ")));
    const std::size_t body = data.size() - 8;
    const std::uint64_t stored = get_u64(data, body);
    const auto checksum_error = [&](std::uint64_t computed) {
        return bad(
            fmt::format("the file states checksum {:016x} but its bytes give {:016x}", stored, computed));
    };
    // The header is read before the checksum is known; nothing it says is reported before that.
    const std::uint16_t version = get_u16(data, 4);
    // The offsets follow the writer: after the signature, five 16-bit fields at 4 to 12, the start
    // value at 14 and the two counts at 22 and 26.
    const std::uint16_t width = get_u16(data, 6);
    const std::uint16_t height = get_u16(data, 8);
    const std::uint16_t players = get_u16(data, 10);
    const std::uint16_t flags = get_u16(data, 12);
    const std::uint64_t start_value = get_u64(data, 14);
    const std::uint32_t starts = get_u32(data, 22);
    const std::uint32_t blossoms = get_u32(data, 26);

    // Every size in 64 bits: nothing below can overflow or reach past the end once this matches.
    const std::uint64_t tiles = std::uint64_t{width} * height;
    const std::uint64_t grid = nibble_bytes(tiles);
    const std::uint64_t elevation_bytes = (flags & FLAG_ELEVATION) ? tiles : 0;
    const std::uint64_t tier_bytes = (flags & FLAG_TIERS) ? 2 * tiles : 0;
    // A 48x48 map has 2304 tiles, so each grid takes 1152 bytes. With 2 starts, 10 blossoms and no
    // optional layer the file is 2304 + 48 bytes above the minimum.
    const std::uint64_t expected =
        BAKED_TERRAIN_MIN + 2 * grid + 4 * (std::uint64_t{starts} + blossoms) + elevation_bytes + tier_bytes;
    // The two defined bits add up to 3 and every value from 0 to 3 is a valid mix, so a plain
    // comparison finds an undefined bit.
    const bool known_flags = flags <= (FLAG_ELEVATION | FLAG_TIERS);
    // decode_layers cannot run on sizes that do not fit, so this path hashes the body separately.
    // Only when that checksum matches is the header itself blamed.
    if (version != BAKED_TERRAIN_VERSION || !known_flags || data.size() != expected) {
        const std::uint64_t computed = bytes_checksum(data.first(body));
        if (stored != computed) return checksum_error(computed);
        // The version is judged before flags and size, since those are computed by the rules of
        // this version alone.
        if (version != BAKED_TERRAIN_VERSION)
            return bad(fmt::format("this file is baked format version {}, this engine reads {}", version,
                                   BAKED_TERRAIN_VERSION));
        if (!known_flags)
            return bad(
                fmt::format("the layer flags are {}, which sets a bit this format does not define", flags));
        return bad(
            fmt::format("a {}x{} map with {} starts, {} blossoms, {} elevation bytes and {} tier bytes is "
                        "{} bytes, this file is {}",
                        width, height, starts, blossoms, elevation_bytes, tier_bytes, expected, data.size()));
    }

    Layers layers = decode_layers(data, tiles, starts, blossoms, (flags & FLAG_ELEVATION) != 0,
                                  (flags & FLAG_TIERS) != 0);
    if (stored != layers.checksum) return checksum_error(layers.checksum);
    for (const auto& [name, padding] :
         {std::pair{"ground", layers.ground_padding}, std::pair{"kalmor", layers.kalmor_padding}})
        if (padding != 0)
            return bad(fmt::format("the {} grid's padding nibble is {} instead of zero", name, padding));
    // The decoder noted only that a bad kind exists, so the grid is searched again for the first
    // one. A good file skips the search.
    if (layers.bad_ground)
        for (std::size_t i = 0; i < tiles; ++i)
            if (static_cast<std::uint8_t>(layers.ground[i]) >= GROUND_KINDS)
                return bad(fmt::format("tile {} holds ground kind {}, which does not exist", i,
                                       static_cast<std::uint8_t>(layers.ground[i])));
    if (layers.bad_kalmor)
        for (std::size_t i = 0; i < tiles; ++i)
            if (layers.kalmor[i] > MAX_KALMOR)
                return bad(fmt::format("tile {} holds kalmor {}, above the maximum {}", i, layers.kalmor[i],
                                       MAX_KALMOR));
    // The flag is set only when a tier layer was decoded, so tiers can be dereferenced here.
    if (layers.bad_ramp)
        for (std::size_t i = 0; i < tiles; ++i)
            if ((*layers.tiers)[i].ramp > MAX_RAMP)
                return bad(
                    fmt::format("tile {} holds ramp {}, which is not 0 to 4", i, (*layers.tiers)[i].ramp));

    // The values are matched to the members by position. Starts and blossoms have the same type,
    // so swapping them would still compile.
    TerrainParts parts{width,
                       height,
                       players,
                       start_value,
                       std::move(layers.ground),
                       std::move(layers.kalmor),
                       std::move(layers.starts),
                       std::move(layers.blossoms)};
    // The model adds the rules the decoder does not check: the edge limits, the player count and
    // the index lists. A file with a width of 0 and a matching size gets this far and is refused
    // here.
    auto terrain = Terrain::from_parts(std::move(parts));
    if (!terrain) return std::unexpected(model_refused(asset, terrain.error()));
    // A layer the file does not carry arrives as none, which passes the length check and leaves
    // the terrain without it.
    terrain = std::move(*terrain).with_elevation(std::move(layers.elevation));
    if (!terrain) return std::unexpected(model_refused(asset, terrain.error()));
    terrain = std::move(*terrain).with_tiers(std::move(layers.tiers));
    if (!terrain) return std::unexpected(model_refused(asset, terrain.error()));
    return std::move(*terrain);
}

// Loading and encoding both come before the write, so a source that fails either one leaves no
// baked file from this call.
Result<BakedFile> bake_terrain(const fs::path& source_path, std::string_view source,
                               const fs::path& out_dir) {
    ENGINE_TRY(checked_relative(source));
    const auto refused = [&](const EngineError& e) {
        return engine_core::fail(
            EngineError(ErrorCode::BAKE_REFUSED,
                        fmt::format("refusing to bake {}: {}", source_path.string(), e.message))
                .with_asset(std::string(source))
                .with_hint("a broken source is refused rather than baked into something unusable"));
    };
    auto terrain = Terrain::load_text(source_path);
    if (!terrain) {
        // Only a map that fails to parse becomes a bake refusal. Other errors keep their own code,
        // so a caller can tell them from a broken map.
        if (terrain.error().code == ErrorCode::MAP_PARSE_FAILED) return refused(terrain.error());
        return std::unexpected(std::move(terrain.error()));
    }
    auto bytes = write_baked_terrain(*terrain);
    if (!bytes) return refused(bytes.error());
    std::string baked = baked_relative_name(source);
    fs::path path = ENGINE_TRY(write_baked_file(out_dir, baked, *bytes));
    // The baked name is moved away here, so this has to follow write_baked_file, which still needs
    // it.
    BakeEntry entry =
        ENGINE_TRY(entry_after_bake(source_path, source, std::move(baked), BakedKind::Terrain, *bytes));
    return BakedFile{std::move(entry), std::move(path)};
}

// Finds the baked file by its source name. Without a source_path the staleness check is skipped,
// and the baked file is used as the manifest lists it.
Result<Terrain> load_baked_from_manifest(const fs::path& bake_dir, std::string_view source,
                                         const std::optional<fs::path>& source_path) {
    const BakeManifest manifest = ENGINE_TRY(BakeManifest::load(bake_dir));
    const BakeEntry* entry = manifest.entry_for(source);
    if (!entry)
        return engine_core::fail(
            EngineError(ErrorCode::ASSET_MISSING, fmt::format("the bake manifest in {} holds no entry for {}",
                                                              bake_dir.string(), engine_core::quoted(source)))
                .with_asset(std::string(source))
                .with_hint("bake the directory the scene's assets live in"));
    if (source_path) {
        // The manifest holds the checksum as hex text, so the fresh one is turned into text before
        // comparing. This runs before the baked file is opened, so a stale one is never decoded.
        const std::string now = engine_core::to_hex64(ENGINE_TRY(file_checksum(*source_path)));
        if (now != entry->source_checksum)
            return engine_core::fail(
                EngineError(ErrorCode::BAKED_ASSET_STALE,
                            fmt::format("{} was baked from checksum {} but its source now reads {}", source,
                                        entry->source_checksum, now))
                    .with_asset(std::string(source))
                    .with_hint("run engine bake again, or render without --baked"));
    }
    // The manifest is a file like any other: its baked name must stay inside the bake directory.
    ENGINE_TRY(checked_relative(entry->baked));
    const fs::path path = bake_dir / fs::path(entry->baked);
    auto bytes = read_whole_file(path, FileKind::Baked);
    if (!bytes)
        return engine_core::fail(
            ErrorCode::IO_READ_FAILED,
            fmt::format("cannot read baked terrain {}: {}", path.string(), bytes.error().message()));
    // The span only views the bytes just read, which live until the function returns; the terrain
    // keeps its own vectors. The path is passed as the asset name so that a refusal points at the
    // baked file and not at the source.
    return read_baked_terrain(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                              path.string());
}

}  // namespace engine_assets
