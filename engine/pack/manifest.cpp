/*
 * Turns a release manifest into text and back, signs it and checks its signature, with the hex,
 * base64 and hashing helpers this needs. Signing and verifying both go through signature_payload,
 * which clears the signature in a copy and has to_ron write it, so the two sides agree only if
 * to_ron yields the same bytes for equal content. Any change to its output therefore invalidates
 * signatures made before. Before libsodium judges a signature, the field arithmetic here tells
 * whether the public key is a point encoding at all, so that a bad key gets its own message.
 */
#include "engine/pack/manifest.hpp"

#include <sodium.h>

#include <array>
#include <optional>
#include <string_view>

#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace engine_pack::manifest {
namespace {

using engine_core::ErrorCode;
using platform_ron::field;
using platform_ron::Reader;
using platform_ron::Record;
using platform_ron::required;
using platform_ron::Writer;

// Serves both directions: manifest_record reads with it and to_ron writes with it, so a renamed or
// added field also changes the signed text.
const Record<FileEntry>& file_entry_record() {
    static const Record<FileEntry> record{"FileEntry",
                                          {
                                              required("path", &FileEntry::path),
                                              required("size", &FileEntry::size),
                                              required("blake3", &FileEntry::blake3),
                                          }};
    return record;
}

const Record<PackEntry>& pack_entry_record() {
    static const Record<PackEntry> record{"PackEntry",
                                          {
                                              required("pack", &PackEntry::pack),
                                              required("name_hash", &PackEntry::name_hash),
                                              required("size", &PackEntry::size),
                                              required("blake3", &PackEntry::blake3),
                                          }};
    return record;
}

// Read through this table; written by `to_ron`, which leaves out the empty optional fields.
const Record<Manifest>& manifest_record() {
    // The members that to_ron may leave out are entered with `field`, not `required`. A new member
    // belongs both here and in to_ron: missing here it is not read back, missing there it is
    // neither stored nor covered by the signature.
    static const Record<Manifest> record{
        "Manifest",
        {
            required("engine_version", &Manifest::engine_version),
            required("game_version", &Manifest::game_version),
            required("build_compat_hash", &Manifest::build_compat_hash),
            field("source", &Manifest::source),
            field("built_at", &Manifest::built_at),
            required("files", &Manifest::files, platform_ron::list_of(file_entry_record())),
            field("pack_entries", &Manifest::pack_entries, platform_ron::list_of(pack_entry_record())),
            field("launcher_config", &Manifest::launcher_config),
            field("plugins_manifest", &Manifest::plugins_manifest),
            field("background_png", &Manifest::background_png),
            field("signature", &Manifest::signature),
        }};
    return record;
}

// Absent and empty differ: no value is written as None, an empty string as Some of an empty
// string.
void write_optional(Writer& w, const std::optional<std::string>& text) {
    if (!text) return w.none();
    w.begin_some();
    w.string(*text);
    w.end_some();
}

// Takes both cases, so 'b' and 'B' give 11; -1 marks anything that is no hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length must be exactly 2 * N, which also keeps the indexing below in range. `label` opens
// the message, so callers pass a noun phrase. Example: "4f" gives 4 << 4 | 15 = 79.
template <std::size_t N>
PackResult<std::array<std::uint8_t, N>> decode_hex_array(std::string_view text, std::string_view label) {
    if (text.size() != 2 * N)
        return pack_fail(ErrorCode::UPDATE_SIGNATURE_INVALID,
                         std::string(label) + " is not " + std::to_string(N) + " bytes of hex");
    std::array<std::uint8_t, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return pack_fail(ErrorCode::UPDATE_SIGNATURE_INVALID, std::string(label) + " is not valid hex");
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) engine_core::append_hex_byte(out, b);
    return out;
}

// Arithmetic modulo 2^255 - 19 in five 51-bit limbs, only to tell whether 32 bytes decode as an
// Edwards25519 point at all; libsodium checks that only together with subgroup membership.
namespace field25519 {

// Holds sums of limb products, each of about 102 bits. `__extension__` keeps pedantic builds from
// warning about the non-standard type.
__extension__ typedef unsigned __int128 u128;
constexpr std::uint64_t MASK = (std::uint64_t{1} << 51) - 1;
// Stands for v[0] + v[1] * 2^51 + v[2] * 2^102 + v[3] * 2^153 + v[4] * 2^204. One residue can have
// several such forms, so compare through `equals`, not limb by limb.
struct Fe {
    std::uint64_t v[5];
};

// Moves what exceeds 51 bits into the next limb. The top limb's excess has weight 2^255, which is
// 19 modulo p, and so returns to limb 0 times 19. That can push limb 0 over 51 bits again, hence
// the second round. Afterwards all limbs fit 51 bits, though the value may still be p or more.
Fe carry(Fe a) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            a.v[i + 1] += a.v[i] >> 51;
            a.v[i] &= MASK;
        }
        a.v[0] += 19 * (a.v[4] >> 51);
        a.v[4] &= MASK;
    }
    return a;
}

Fe add(Fe a, Fe b) {
    for (int i = 0; i < 5; ++i) a.v[i] += b.v[i];
    return carry(a);
}

// a - b as a + 2p - b; both carried, so every limb stays positive.
Fe sub(Fe a, Fe b) {
    // The limbs of 2p: 2 * (2^51 - 19), then four times 2 * (2^51 - 1). Adding them first keeps
    // the unsigned subtraction from wrapping: for 0 - 121665 the lowest limb becomes 2^52 - 38 -
    // 121665.
    const std::uint64_t two_p[5] = {0xfffffffffffdaull, 0xffffffffffffeull, 0xffffffffffffeull,
                                    0xffffffffffffeull, 0xffffffffffffeull};
    for (int i = 0; i < 5; ++i) a.v[i] = a.v[i] + two_p[i] - b.v[i];
    return carry(a);
}

// Schoolbook product. x[i] * y[j] belongs to limb i + j; from 5 upwards it wraps to limb i + j - 5
// with the factor 19, so x[3] * y[4] lands in r[2] times 19. Both inputs must be carried, which
// keeps the sums well within 128 bits.
Fe mul(const Fe& a, const Fe& b) {
    const std::uint64_t* x = a.v;
    const std::uint64_t* y = b.v;
    u128 r[5];
    r[0] = (u128)x[0] * y[0] +
           19 * ((u128)x[1] * y[4] + (u128)x[2] * y[3] + (u128)x[3] * y[2] + (u128)x[4] * y[1]);
    r[1] = (u128)x[0] * y[1] + (u128)x[1] * y[0] +
           19 * ((u128)x[2] * y[4] + (u128)x[3] * y[3] + (u128)x[4] * y[2]);
    r[2] = (u128)x[0] * y[2] + (u128)x[1] * y[1] + (u128)x[2] * y[0] +
           19 * ((u128)x[3] * y[4] + (u128)x[4] * y[3]);
    r[3] = (u128)x[0] * y[3] + (u128)x[1] * y[2] + (u128)x[2] * y[1] + (u128)x[3] * y[0] +
           19 * ((u128)x[4] * y[4]);
    r[4] = (u128)x[0] * y[4] + (u128)x[1] * y[3] + (u128)x[2] * y[2] + (u128)x[3] * y[1] + (u128)x[4] * y[0];
    // Carried in 128 bits first, because the sums do not fit the 64-bit limbs of `Fe` yet.
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 51;
        r[i] &= MASK;
    }
    Fe out;
    const u128 top = r[4] >> 51;
    r[4] &= MASK;
    r[0] += 19 * top;
    // No bits are lost: r[1] to r[4] are masked to 51 bits, and r[0] stays below 2^58 even with
    // the folded top. The final carry brings it down.
    for (int i = 0; i < 5; ++i) out.v[i] = static_cast<std::uint64_t>(r[i]);
    return carry(out);
}

// a^e for an exponent of 32 little-endian bytes.
Fe power(const Fe& a, const std::array<std::uint8_t, 32>& e) {
    Fe r{{1, 0, 0, 0, 0}};
    // Square and multiply from the highest bit; leading zero bits merely square 1. For the
    // exponent 5, binary 101, r goes 1, a, a^2, then a^4 * a = a^5.
    for (int bit = 255; bit >= 0; --bit) {
        r = mul(r, r);
        if ((e[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1) r = mul(r, a);
    }
    return r;
}

// The unique representative below p.
Fe canonical(Fe a) {
    a = carry(a);
    // q becomes 1 exactly when the value plus 19 reaches 2^255, that is when the value is at least
    // p. After the carry it is below 2^255, so p needs to be taken off once at most.
    std::uint64_t q = (a.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i) q = (a.v[i] + q) >> 51;
    a.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= MASK;
    }
    // Dropping bit 255 after adding 19 subtracts 2^255 - 19. For the value p itself the 19 ripples
    // through all limbs and leaves zero.
    a.v[4] &= MASK;
    return a;
}

// Bit 255 is left out, as it is not part of y. Bit 100, for example, is bit 4 of byte 12 and goes
// to limb 1, position 49.
Fe from_bytes(const std::array<std::uint8_t, 32>& s) {
    Fe out{};
    for (int bit = 0; bit < 255; ++bit)
        if ((s[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1)
            out.v[bit / 51] |= std::uint64_t{1} << (bit % 51);
    return out;
}

// `small` is compared with the lowest limb only, so it must be below 2^51.
bool equals(const Fe& a, std::uint64_t small) {
    const Fe c = canonical(a);
    return c.v[0] == small && c.v[1] == 0 && c.v[2] == 0 && c.v[3] == 0 && c.v[4] == 0;
}

// Why 32 bytes are no point encoding, decoded as RFC 8032 section 5.1.3 does: the low 255 bits
// are y and must be below p (no value is read modulo p), bit 255 is the sign of x, and
// x^2 = (y^2 - 1) / (d y^2 + 1) must have a solution, which it has exactly when
// (y^2 - 1)(d y^2 + 1) is zero or a square: Euler's criterion, raised to (p - 1) / 2 it gives 0
// or 1. Zero means x = 0, whose sign bit must be clear.
std::optional<std::string_view> point_problem(const std::array<std::uint8_t, 32>& encoded) {
    const bool sign = (encoded[31] & 0x80) != 0;
    // p is the bytes ed, ff thirty times, 7f in little-endian order, so only the 19 values with a
    // lowest byte of ed to ff can be too large. The sign bit is masked out of the last byte first.
    bool at_least_p = encoded[0] >= 0xed && (encoded[31] & 0x7f) == 0x7f;
    for (std::size_t i = 1; i < 31; ++i) at_least_p = at_least_p && encoded[i] == 0xff;
    if (at_least_p) return "y is not below 2^255 - 19";
    // The exponents p - 2 = 2^255 - 21 and (p - 1) / 2 = 2^254 - 10, little-endian. Raising to p -
    // 2 gives the inverse by Fermat's little theorem, which is how the division in d is done.
    std::array<std::uint8_t, 32> p_minus_2{}, half{};
    p_minus_2.fill(0xff);
    p_minus_2[0] = 0xeb;
    p_minus_2[31] = 0x7f;
    half.fill(0xff);
    half[0] = 0xf6;
    half[31] = 0x3f;
    const Fe one{{1, 0, 0, 0, 0}};
    const Fe zero{{0, 0, 0, 0, 0}};
    // d = -121665 / 121666.
    const Fe d = mul(sub(zero, Fe{{121665, 0, 0, 0, 0}}), power(Fe{{121666, 0, 0, 0, 0}}, p_minus_2));
    const Fe y = carry(from_bytes(encoded));
    const Fe yy = mul(y, y);
    // Multiplying the quotient by the square of its denominator does not change whether it is a
    // square, so the product serves and no second inversion is needed.
    const Fe t = power(mul(sub(yy, one), add(mul(d, yy), one)), half);
    // Happens for y = 1 and y = p - 1. The encoding 01 00 ... 00 passes, the same with 80 as its
    // last byte does not.
    if (equals(t, 0)) {
        if (sign) return "x is 0, yet the sign bit is set";
        return std::nullopt;
    }
    if (!equals(t, 1)) return "no x on the curve has this y";
    return std::nullopt;
}

}  // namespace field25519

// libsodium wants sodium_init before its other functions. The static local runs it once, even when
// several threads arrive together; signing and verifying both call this first.
void sodium_ready() {
    static const int ready = sodium_init();
    (void)ready;
}

}  // namespace

PackResult<std::string> Manifest::to_ron() const {
    // The layout settings are part of the signed format: another line break or indentation gives
    // other bytes and so another signature.
    platform_ron::WriterSettings settings = platform_ron::pretty("\n", false);
    settings.recursion_limit = std::nullopt;
    Writer w(settings);
    w.begin_record("Manifest");
    w.field("engine_version");
    w.string(engine_version);
    w.field("game_version");
    w.string(game_version);
    w.field("build_compat_hash");
    w.integer(build_compat_hash);
    // An empty source and an absent one give the same text, so a manifest read without the field
    // is written back without it. The same goes for a built_at of 0 and for empty pack_entries.
    if (!source.empty()) {
        w.field("source");
        w.string(source);
    }
    if (built_at != 0) {
        w.field("built_at");
        w.integer(built_at);
    }
    // Written even when empty, because the reading table requires it.
    w.field("files");
    platform_ron::list_of(file_entry_record()).write(w, files);
    if (!pack_entries.empty()) {
        w.field("pack_entries");
        platform_ron::list_of(pack_entry_record()).write(w, pack_entries);
    }
    // The order of this table is the order in the text, and so part of what is signed.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"launcher_config", &launcher_config},
        {"plugins_manifest", &plugins_manifest},
        {"background_png", &background_png}};
    for (const auto& [name, text] : texts) {
        // An absent text loses its whole field, so write_optional writes only Some in this loop.
        if (!*text) continue;
        w.field(name);
        write_optional(w, *text);
    }
    // Unlike the texts above, the signature is always written, as None when absent. The signed
    // payload therefore ends with this field set to None.
    w.field("signature");
    write_optional(w, signature);
    w.end_record();
    auto text = w.finish();
    if (!text)
        return pack_fail(ErrorCode::IO_WRITE_FAILED,
                         "cannot serialise the manifest: " + text.error().message());
    return std::move(*text);
}

// Only parses. The signature is not looked at here, so a caller that needs it checked must pass
// the result to verify_manifest_keyed.
PackResult<Manifest> Manifest::from_ron(std::string_view text) {
    auto read =
        platform_ron::read_document<Manifest>(text, [](Reader& r) { return manifest_record().read(r); });
    if (!read)
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED,
                         "manifest.ron is not valid: " + read.error().to_string());
    return std::move(*read);
}

// The pointer leads into `files` and dangles once that vector is changed or the manifest is gone.
const FileEntry* Manifest::entry(std::string_view path) const {
    for (const FileEntry& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

std::vector<const PackEntry*> Manifest::pack_entries_for(std::string_view pack) const {
    std::vector<const PackEntry*> out;
    for (const PackEntry& e : pack_entries)
        if (e.pack == pack) out.push_back(&e);
    return out;
}

std::string hash_bytes(ByteView bytes) {
    return digest_text(blake3(bytes));
}

std::string digest_text(const Digest& digest) {
    return hex_text(digest);
}

namespace {
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of the BASE64 table. '=' gives -1 as well, so base64_decode has to count the padding
// before it looks up characters.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64_encode(ByteView bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        // n bytes fill n + 1 characters and '=' takes the rest. The single byte 0x4d gives the
        // values 19 and 16, hence "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? BASE64[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

PackResult<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    const auto invalid = [] {
        return pack_fail(ErrorCode::RECORD_PARSE_FAILED, "der base64-Text ist ungültig");
    };
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') kept += c;
    // Counted after the blanks are gone. Padding is thus compulsory, and text that is empty or all
    // blanks decodes to no bytes.
    if (kept.size() % 4 != 0) return invalid();
    std::vector<std::uint8_t> out;
    out.reserve(kept.size() / 4 * 3);
    for (std::size_t g = 0; g < kept.size(); g += 4) {
        const std::string_view group(kept.data() + g, 4);
        std::size_t pads = 0;
        while (pads < 4 && group[3 - pads] == '=') ++pads;
        // With three pads a single character would be left, whose 6 bits make no whole byte.
        if (pads > 2) return invalid();
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - pads) {
                v = base64_value(group[k]);
                if (v < 0) return invalid();  // a "=" before the end counts here too
            }
            bits = bits << 6 | static_cast<std::uint32_t>(v);
        }
        // The bits that padding cuts off must be zero. "TQ==" passes, while "TR==" has 17 as its
        // second value, which leaves a bit set in the low 16, and is refused.
        if ((pads == 1 && (bits & 0xff) != 0) || (pads == 2 && (bits & 0xffff) != 0)) return invalid();
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        if (pads < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
        if (pads < 1) out.push_back(static_cast<std::uint8_t>(bits));
    }
    return out;
}

// Works on a copy, so the caller's manifest keeps its signature. Signed or not, a manifest gives
// the same payload, which lets the verifier rebuild what the signer signed.
PackResult<std::string> signature_payload(const Manifest& manifest) {
    Manifest copy = manifest;
    copy.signature.reset();
    return copy.to_ron();
}

PackResult<Manifest> sign_manifest(const Manifest& manifest, std::string_view seed_hex) {
    sodium_ready();
    auto seed = ENGINE_TRY(decode_hex_array<32>(seed_hex, "the signing key seed"));
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key;
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
    // The seed is no longer needed once the key pair exists, so it is wiped before anything below
    // can return.
    sodium_memzero(seed.data(), seed.size());
    auto payload = signature_payload(manifest);
    // Checked by hand instead of with ENGINE_TRY, because the secret key has to be wiped before
    // the early return too.
    if (!payload) {
        sodium_memzero(secret_key.data(), secret_key.size());
        return std::unexpected(std::move(payload.error()));
    }
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(payload->data()),
                         payload->size(), secret_key.data());
    sodium_memzero(secret_key.data(), secret_key.size());
    // A signature already present is replaced, not signed over.
    Manifest out = manifest;
    out.signature = hex_text(signature);
    return out;
}

PackResult<void> verify_signature(const Manifest& manifest, std::string_view public_key_hex) {
    sodium_ready();
    if (!manifest.signature)
        return pack_fail(ErrorCode::UPDATE_SIGNATURE_INVALID,
                         "the remote manifest carries no signature, and this build requires one");
    const std::string payload = ENGINE_TRY(signature_payload(manifest));
    const auto key = ENGINE_TRY(decode_hex_array<32>(public_key_hex, "the public key"));
    // Comes before the signature is decoded, so a malformed key is reported as such and not as a
    // signature that does not match.
    if (const auto problem = field25519::point_problem(key))
        return pack_fail(
            ErrorCode::UPDATE_SIGNATURE_INVALID,
            "bad public key: the 32 bytes are no Edwards25519 point encoding: " + std::string(*problem));
    const auto signature = ENGINE_TRY(decode_hex_array<64>(*manifest.signature, "the signature"));
    // libsodium's check is the strict one: S below the group order, neither R nor the key of small
    // order, and [S]B - [k]A compared with R byte for byte, without the cofactor.
    if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(payload.data()),
                                    payload.size(), key.data()) != 0)
        return pack_fail(
            ErrorCode::UPDATE_SIGNATURE_INVALID,
            "signature does not verify: the Ed25519 signature does not match this manifest and key");
    return {};
}

PackResult<void> verify_manifest_keyed(const Manifest& manifest,
                                       std::optional<std::string_view> public_key_hex, SignatureRule rule) {
    // Returns before the manifest or the key is looked at, so even a wrong signature passes under
    // Optional.
    if (rule == SignatureRule::Optional) return {};
    // Under Required a missing key is an error of its own, so a build without a key refuses every
    // manifest instead of accepting it unchecked.
    if (public_key_hex) return verify_signature(manifest, *public_key_hex);
    return pack_fail(ErrorCode::INVALID_ARGUMENT,
                     "signature enforcement is on but no public key is compiled in");
}

}  // namespace engine_pack::manifest
