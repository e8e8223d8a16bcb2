/*
 * Pins down how a manifest is written as RON text, read back, signed, verified and searched, along
 * with the hash and base64 helpers beside it. The RFC 8032 vectors first check libsodium and the
 * hex helpers, and their first key pair then signs the sample manifest on which later tests build.
 * The signature tests sign that sample, alter a copy, its text or the key, and expect a given
 * error code and message. No test changes shared state, so they can run in any order.
 */
#include "engine/pack/manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_pack::manifest {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using testing::AllOf;

// RFC 8032, section 7.1, tests 1 to 3: seed, public key, message, signature.
struct Rfc8032 {
    const char* seed;
    const char* public_key;
    std::vector<std::uint8_t> message;
    const char* signature;
};
// Adjacent literals join, so each signature is one text of 128 digits. The digits must stay
// lowercase, because the test compares them as text with what hex_of prints.
const Rfc8032 RFC8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
     {},
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0"
     "595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
     {0x72},
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "e"
     "b4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
     {0xaf, 0x82},
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e"
     "9"
     "716ed28dc027beceea1ec40a"},
};

// Takes two digits at a time, so "d75a" gives 0xd7 and 0x5a. A single digit left at the end is
// dropped, and a pair with no hex digit to read makes std::stoi throw, so this suits only fixed,
// well-formed texts.
std::vector<std::uint8_t> unhex(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}
std::string hex_of(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Room for two digits and the terminating zero; snprintf would cut off the second digit in a
    // smaller buffer.
    char buf[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// Both must come from the same vector, or nothing signed with SEED would verify under PUBLIC_KEY.
// RFC8032 contains std::vector members and is built at run time in order of definition, so these
// two have to stay below it.
const char* SEED = RFC8032[0].seed;
const char* PUBLIC_KEY = RFC8032[0].public_key;

// Sets each field that the canonical text shows except the signature, which tests add by hand or
// through sign_manifest. Changing a value here means changing the expected text in
// CanonicalTextOfAFullManifest as well.
Manifest sample() {
    Manifest m;
    m.engine_version = "0.3.0";
    m.game_version = "1.2.0";
    // Needs 58 significant bits, more than a double holds, so a round trip through floating point
    // would be noticed. In decimal it is 1038245850246302884.
    m.build_compat_hash = 0x0E68971995744CA4u;
    m.source = "https://updates.example.org/kalmor3d";
    m.built_at = 1700000000;
    // The digits 1234 must not occur earlier in the text than this size: the signing test searches
    // for their first occurrence and changes it.
    m.files = {{"kalmor", 1234, std::string(64, 'a')}, {"data/ui.sk2", 90, std::string(64, 'b')}};
    m.pack_entries = {{"data/ui.sk2", std::string(64, 'c'), 10, std::string(64, 'd')}};
    // Quotes, a tab and line breaks have to be escaped in the output, while the UTF-8 letters have
    // to pass through unchanged.
    m.launcher_config = "LauncherConfig(\n\ttitle: \"Kalmor 3D\",\n    sprache: \"Grüße\",\n)\n";
    m.background_png = base64_encode(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
    return m;
}

TEST(Ed25519, LibsodiumMatchesRfc8032) {
    // sodium_init gives 0 the first time and 1 when the library is already initialised, so both
    // count as success; only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    for (const Rfc8032& v : RFC8032) {
        std::array<std::uint8_t, 32> pk;
        std::array<std::uint8_t, 64> sk;
        // The call reads 32 bytes through the pointer, and the temporary vector from unhex lives
        // until the end of this statement. The 64-byte secret key it fills is the seed followed by
        // the public key.
        crypto_sign_seed_keypair(pk.data(), sk.data(), unhex(v.seed).data());
        EXPECT_EQ(hex_of(pk), v.public_key);
        std::array<std::uint8_t, 64> sig;
        // Ed25519 is deterministic, which is why the signature can be compared with a fixed text.
        // The null argument skips the length output, as a detached signature has 64 bytes.
        crypto_sign_detached(sig.data(), nullptr, v.message.data(), v.message.size(), sk.data());
        EXPECT_EQ(hex_of(sig), v.signature);
        EXPECT_EQ(crypto_sign_verify_detached(sig.data(), v.message.data(), v.message.size(), pk.data()), 0);
    }
}

// Source, build time, pack entries, launcher config and background picture vanish from the text
// when they are empty, zero or unset, whereas an empty file list and a missing signature are still
// written out. The text ends at the closing parenthesis without a line break.
TEST(Manifest, MinimalManifestHasFiveFieldLines) {
    Manifest m;
    m.engine_version = "0.3.0";
    m.game_version = "1.0";
    m.build_compat_hash = 42;
    EXPECT_EQ(m.to_ron(),
              "(\n"
              "    engine_version: \"0.3.0\",\n"
              "    game_version: \"1.0\",\n"
              "    build_compat_hash: 42,\n"
              "    files: [],\n"
              "    signature: None,\n"
              ")");
}

// Fixes field order, indentation, trailing commas and escapes character by character, since the
// signature tests rely on equal manifests giving equal text. The signature here is 128 times the
// letter e: writing and reading do not verify it.
TEST(Manifest, CanonicalTextOfAFullManifest) {
    Manifest m = sample();
    m.signature = std::string(128, 'e');
    const std::string a64(64, 'a'), b64(64, 'b'), c64(64, 'c'), d64(64, 'd');
    EXPECT_EQ(m.to_ron(),
              "(\n"
              "    engine_version: \"0.3.0\",\n"
              "    game_version: \"1.2.0\",\n"
              "    build_compat_hash: 1038245850246302884,\n"
              "    source: \"https://updates.example.org/kalmor3d\",\n"
              "    built_at: 1700000000,\n"
              "    files: [\n"
              "        (\n"
              "            path: \"kalmor\",\n"
              "            size: 1234,\n"
              "            blake3: \"" +
                  a64 +
                  "\",\n"
                  "        ),\n"
                  "        (\n"
                  "            path: \"data/ui.sk2\",\n"
                  "            size: 90,\n"
                  "            blake3: \"" +
                  b64 +
                  "\",\n"
                  "        ),\n"
                  "    ],\n"
                  "    pack_entries: [\n"
                  "        (\n"
                  "            pack: \"data/ui.sk2\",\n"
                  "            name_hash: \"" +
                  c64 +
                  "\",\n"
                  "            size: 10,\n"
                  "            blake3: \"" +
                  d64 +
                  "\",\n"
                  "        ),\n"
                  "    ],\n"
                  "    launcher_config: Some(\"LauncherConfig(\\n\\ttitle: \\\"Kalmor 3D\\\",\\n    sprache: "
                  "\\\"Grüße\\\",\\n)\\n\"),\n"
                  "    background_png: Some(\"iVBORw==\"),\n"
                  "    signature: Some(\"" +
                  std::string(128, 'e') +
                  "\"),\n"
                  ")");
    auto back = Manifest::from_ron(*m.to_ron());
    // Stops the test here on a failure, because the next lines dereference the result.
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, m);
    // Writing what was read must give the same text again, otherwise a manifest could not be
    // stored and reloaded without changing.
    EXPECT_EQ(back->to_ron(), m.to_ron());
}

TEST(Manifest, ReadsAnyLayoutAndRefusesMissingRequiredFields) {
    // Packs several liberties into one text: comments of both kinds, CRLF line ends, a leading
    // type name, fields out of order, a trailing comma and an unknown field. The digest "x" shows
    // that reading does not check the length of a hash.
    const std::string text =
        "// release\r\nManifest(files: [FileEntry(blake3: \"x\", size: 3, path: \"a\",)], extra: [1, 2],\r\n"
        "  game_version: \"1\", build_compat_hash: 7, engine_version: \"e\" /* done */)\r\n";
    auto m = Manifest::from_ron(text);
    ASSERT_TRUE(m.has_value()) << m.error().message;
    EXPECT_EQ(m->files, (std::vector<FileEntry>{{"a", 3, "x"}}));
    // An absent build time reads as zero, the same value that is left out when writing.
    EXPECT_EQ(m->built_at, 0u);
    EXPECT_FALSE(m->launcher_config.has_value());
    // Unknown fields are skipped and not kept, so they are lost when the manifest is written
    // again.
    EXPECT_EQ(m->to_ron()->find("extra"), std::string::npos);

    // In turn: no engine version, no file list, the file list given twice, a wrong type name, and
    // text after the closing parenthesis. Each text is a single line, and the expected message
    // goes on with "1:" for all of them.
    for (const char* text_without :
         {"(game_version: \"1\", build_compat_hash: 7, files: [])",
          "(engine_version: \"e\", game_version: \"1\", build_compat_hash: 7)",
          "(engine_version: \"e\", game_version: \"1\", build_compat_hash: 7, files: [], "
          "files: [])",
          "Other(engine_version: \"e\", game_version: \"1\", build_compat_hash: 7, files: [])",
          "(engine_version: \"e\", game_version: \"1\", build_compat_hash: 7, files: []) x"}) {
        auto r = Manifest::from_ron(text_without);
        EXPECT_THAT(r, FailsWith(ErrorCode::RECORD_PARSE_FAILED)) << text_without;
        EXPECT_THAT(r, MessageContains("manifest.ron is not valid: 1:")) << text_without;
    }
}

TEST(Manifest, SignedManifestVerifiesAndAnyChangeIsRefused) {
    auto signed_copy = sign_manifest(sample(), SEED);
    ASSERT_TRUE(signed_copy.has_value());
    EXPECT_EQ(signed_copy->signature->size(), 128u);
    // Signing a manifest that already has a signature gives the same one again, so the old
    // signature must not be part of the signed bytes.
    EXPECT_EQ(sign_manifest(*signed_copy, SEED)->signature, signed_copy->signature);
    EXPECT_TRUE(verify_manifest_keyed(*signed_copy, PUBLIC_KEY, SignatureRule::Required).has_value());

    // Read back from a differently laid out text, the signature still holds.
    std::string text = *signed_copy->to_ron();
    std::string messy = "Manifest" + text;
    // Each replacement inserts three characters, the second of them a line feed. Searching on from
    // at + 3 skips it; from at + 1 the loop would find its own insertion again and never end. Line
    // breaks inside the launcher config are escaped in the text, so no value changes.
    for (std::size_t at = messy.find('\n'); at != std::string::npos; at = messy.find('\n', at + 3))
        messy.replace(at, 1, "\r\n ");
    auto reread = Manifest::from_ron(messy);
    ASSERT_TRUE(reread.has_value()) << reread.error().message;
    EXPECT_TRUE(verify_signature(*reread, PUBLIC_KEY).has_value());

    // One change for each copy: a file size, a digit of a file hash, the source, the order of the
    // files, and the signature itself. That the swap is refused shows that the order of the list
    // is signed too.
    std::vector<Manifest> altered(5, *signed_copy);
    altered[0].files[0].size += 1;
    altered[1].files[1].blake3[7] = 'c';
    altered[2].source += "/";
    std::swap(altered[3].files[0], altered[3].files[1]);
    // The replacement is always a different digit and still valid hex, so the failure comes from
    // the verification and not from parsing the signature.
    altered[4].signature->at(0) = altered[4].signature->at(0) == '0' ? '1' : '0';
    for (const Manifest& m : altered)
        EXPECT_THAT(
            verify_manifest_keyed(m, PUBLIC_KEY, SignatureRule::Required),
            FailsWith(
                ErrorCode::UPDATE_SIGNATURE_INVALID,
                "signature does not verify: the Ed25519 signature does not match this manifest and key"));
    // One changed character of the text itself.
    const std::size_t at = text.find("1234");
    // Turns the size 1234 into 2234. The text still parses, so only the signature can reveal the
    // change.
    text[at] = '2';
    EXPECT_THAT(verify_signature(*Manifest::from_ron(text), PUBLIC_KEY),
                AllOf(FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID),
                      MessageContains("signature does not verify: ")));
    // Another release key.
    EXPECT_THAT(verify_signature(*signed_copy, RFC8032[1].public_key),
                AllOf(FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID),
                      MessageContains("signature does not verify: ")));
}

// Under Required a missing signature and a missing key are told apart by their error codes: the
// first is a fault of the manifest, the second of the build. Under Optional an unsigned manifest
// passes with or without a key.
TEST(Manifest, RequiredSignatureRefusesUnsignedManifestsAndMissingKeys) {
    const Manifest unsigned_manifest = sample();
    EXPECT_THAT(verify_manifest_keyed(unsigned_manifest, PUBLIC_KEY, SignatureRule::Required),
                FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID,
                          "the remote manifest carries no signature, and this build requires one"));
    EXPECT_THAT(verify_manifest_keyed(*sign_manifest(sample(), SEED), std::nullopt, SignatureRule::Required),
                FailsWith(ErrorCode::INVALID_ARGUMENT,
                          "signature enforcement is on but no public key is compiled in"));
    EXPECT_TRUE(verify_manifest_keyed(unsigned_manifest, PUBLIC_KEY, SignatureRule::Optional).has_value());
    EXPECT_TRUE(verify_manifest_keyed(unsigned_manifest, std::nullopt, SignatureRule::Optional).has_value());
}

TEST(Manifest, KeySeedAndSignatureTextsAreChecked) {
    Manifest m = *sign_manifest(sample(), SEED);
    std::string upper_key = PUBLIC_KEY;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper_key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_signature(m, upper_key).has_value());
    Manifest upper_sig = m;
    for (char& c : *upper_sig.signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_signature(upper_sig, PUBLIC_KEY).has_value());

    const std::string key = PUBLIC_KEY;
    struct Case {
        std::string key;
        std::optional<std::string> signature;
        std::string message;
    };
    // Wrong lengths come first, then texts of the right length with a bad character, then
    // well-formed hex that is no valid point. The "+" case catches number parsers that accept a
    // sign, and the one starting with a two-byte UTF-8 letter still has 64 bytes, so it must fail
    // on its characters and not its length.
    const Case cases[] = {
        {key.substr(1), m.signature, "the public key is not 32 bytes of hex"},
        {key + "0", m.signature, "the public key is not 32 bytes of hex"},
        {"+" + key.substr(1), m.signature, "the public key is not valid hex"},
        {"\xc3\xa4" + key.substr(2), m.signature, "the public key is not valid hex"},
        {key, m.signature->substr(2), "the signature is not 64 bytes of hex"},
        {key, "zz" + m.signature->substr(2), "the signature is not valid hex"},
        // y = 2 has no x on the curve.
        {"02" + std::string(62, '0'), m.signature, "bad public key: "},
        // No canonical encoding: y = p, y = 2^255 - 1 with the sign bit, and x = 0 with the
        // sign bit set. Taken modulo p, y = p would pass as the point with y = 0.
        {"ed" + std::string(60, 'f') + "7f", m.signature, "bad public key: "},
        {std::string(64, 'f'), m.signature, "bad public key: "},
        {"01" + std::string(60, '0') + "80", m.signature, "bad public key: "},
    };
    for (const Case& c : cases) {
        // Starts from the validly signed manifest each time, so that just the key or signature
        // named in the case can cause the failure.
        Manifest changed = m;
        changed.signature = c.signature;
        EXPECT_THAT(verify_signature(changed, c.key),
                    AllOf(FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID), MessageContains(c.message)))
            << c.message;
    }
    EXPECT_THAT(sign_manifest(m, "abc"), FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID,
                                                   "the signing key seed is not 32 bytes of hex"));
    // 64 characters, so the length check passes and the last one has to be caught as a digit.
    EXPECT_THAT(sign_manifest(m, std::string(63, '0') + "g"),
                FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID, "the signing key seed is not valid hex"));
}

// Compares the decoder with libsodium on random keys. The agreement is tested in one direction
// only, because libsodium's check is stricter: it also refuses points of small order or outside
// the main subgroup.
TEST(Manifest, PublicKeyDecodingAgreesWithLibsodium) {
    ASSERT_GE(sodium_init(), 0);
    const Manifest m = *sign_manifest(sample(), SEED);
    int refused = 0;
    for (int i = 0; i < 64; ++i) {
        std::array<std::uint8_t, 32> bytes;
        randombytes_buf(bytes.data(), bytes.size());
        const auto result = verify_signature(m, hex_of(bytes));
        // A random key verifying this signature is out of the question in practice, so there is
        // always an error to look at, and the message tells whether the key or the signature was
        // refused.
        ASSERT_FALSE(result.has_value());
        const bool bad_key = result.error().message.starts_with("bad public key: ");
        refused += bad_key;
        // Whatever libsodium takes for a valid point must decode.
        if (crypto_core_ed25519_is_valid_point(bytes.data())) {
            EXPECT_FALSE(bad_key) << hex_of(bytes);
        }
    }
    // About half of all 32-byte strings are no point.
    EXPECT_GT(refused, 10);
    // With 64 tries at one half, 32 refusals are expected with a standard deviation of 4. Both
    // limits lie more than five deviations away, so chance alone practically never fails the test.
    EXPECT_LT(refused, 54);
    for (int i = 0; i < 16; ++i) {
        std::array<std::uint8_t, 32> point, uniform;
        randombytes_buf(uniform.data(), uniform.size());
        // Maps any 32 bytes to a valid point, so the key must decode here and the refusal has to
        // come from the signature check.
        crypto_core_ed25519_from_uniform(point.data(), uniform.data());
        EXPECT_THAT(verify_signature(m, hex_of(point)),
                    AllOf(FailsWith(ErrorCode::UPDATE_SIGNATURE_INVALID),
                          MessageContains("signature does not verify: ")));
    }
}

// Names are compared byte for byte: neither case nor the kind of slash is adjusted. Of two files
// with the same path the first is found, hence the size 1234 and not 1.
TEST(Manifest, Lookups) {
    Manifest m = sample();
    m.files.push_back({"kalmor", 1, "second"});
    m.pack_entries.push_back({"data/other.sk2", "x", 1, "y"});
    m.pack_entries.push_back({"data/ui.sk2", "z", 2, "w"});
    ASSERT_NE(m.entry("kalmor"), nullptr);
    EXPECT_EQ(m.entry("kalmor")->size, 1234u);
    EXPECT_EQ(m.entry("KALMOR"), nullptr);
    EXPECT_EQ(m.entry("data\\ui.sk2"), nullptr);
    const auto ui = m.pack_entries_for("data/ui.sk2");
    ASSERT_EQ(ui.size(), 2u);
    // Matching entries keep their order although an entry of another pack stands between them.
    EXPECT_EQ(ui[1]->name_hash, "z");
    EXPECT_TRUE(m.pack_entries_for("none").empty());
}

TEST(Manifest, HashAndBase64) {
    // The BLAKE3 digest of empty input.
    EXPECT_EQ(hash_bytes({}), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    // Lengths 0 to 7 cover each remainder modulo 3, and so each amount of padding, more than once.
    // At length 7 the last byte is 250 + 6 = 256, which wraps to 0.
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(250 + i);
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << n;
    }
    EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
    struct Case {
        const char* text;
        // No value means that decoding must fail, which differs from an empty string, a success
        // with no bytes.
        std::optional<std::string> bytes;
    };
    // Space, tab, CR, LF and form feed are skipped, but a vertical tab is not. Padded pieces may
    // follow one another: "TQ==" gives M and "TWE=" gives Ma, together MMa. Missing padding, a
    // digit after padding within a group and the URL alphabet's minus sign are refused.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\f", ""},
        {"TW\nFu", "Man"},
        {"TQ==TWE=", "MMa"},
        {"TWE", std::nullopt},
        {"T===", std::nullopt},
        {"TR==", std::nullopt},  // spare bits set
        {"TW=u", std::nullopt},
        {"TW\vFu", std::nullopt},
        {"TW-u", std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = base64_decode(c.text);
        if (c.bytes) {
            EXPECT_EQ(r, std::vector<std::uint8_t>(c.bytes->begin(), c.bytes->end())) << c.text;
        } else {
            EXPECT_THAT(r, FailsWith(ErrorCode::RECORD_PARSE_FAILED, "der base64-Text ist ungültig"))
                << c.text;
        }
    }
}

}  // namespace
}  // namespace engine_pack::manifest
