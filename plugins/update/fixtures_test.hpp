/*
 * Builds the signed releases that the update tests install and publish, and reads back what an
 * update left behind. A test makes a signing pair first and passes it to one of the two release
 * builders, which write the files, have the record of them signed and return it. Failures while
 * building throw, so a broken setup is not mistaken for an update's refusal, while the result
 * under test goes to `failed_with`, which reports a mismatch without throwing.
 */
#pragma once
// Releases for the update tests: a signing pair made at test time (never printed, never kept),
// release folders packed into signed bootstraps, and a plain signed `manifest.ron`.

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/pack/keys.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/pack/pack.hpp"
#include "engine/pack/skm.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "plugins/update/release.hpp"

namespace update_plugin::test {

namespace fs = std::filesystem;
using engine_pack::manifest::FileEntry;
using engine_pack::manifest::Manifest;

// Writes two lower-case digits for each byte, high half first, so 0x3f gives "3f" and a 32-byte
// key gives 64 digits.
inline std::string hex_of(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

struct SigningPair {
    std::string seed;        // 64 hex digits
    std::string public_key;  // 64 hex digits
};

inline SigningPair make_signing_pair() {
    // `sodium_init` returns 1 when the library is already running, so only a negative value is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium does not start");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    unsigned char seed[crypto_sign_SEEDBYTES];
    // The signing functions here take the 32-byte seed and not the 64-byte secret key, so the seed
    // is drawn back out of it.
    crypto_sign_ed25519_sk_to_seed(seed, sk);
    SigningPair pair{hex_of(seed, sizeof seed), hex_of(pk, sizeof pk)};
    // Clears the raw buffers once the hex copy is made; signing goes by the text in the returned
    // pair.
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(seed, sizeof seed);
    return pair;
}

// Replaces a file that is already there. Binary mode keeps newlines as given, so the bytes on disk
// match a hash or size taken from the same string.
inline void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_bytes(const fs::path& path) {
    return engine_test_support::read_whole(path);
}

// The same hash goes into manifest entries and into expected error texts, so the tests follow the
// manifest code's own form of it.
inline std::string hash_of(std::string_view bytes) {
    return engine_pack::manifest::hash_bytes(engine_pack::as_bytes(bytes));
}

// A pack of the game "kalmor3d" holding these (name, content) entries.
inline std::string pack_of(const std::map<std::string, std::string>& entries) {
    std::vector<engine_pack::pack::PlainEntry> plain;
    for (const auto& [name, content] : entries) plain.push_back({name, {content.begin(), content.end()}});
    const auto bytes = engine_pack::pack::write_pack("kalmor3d", plain);
    return std::string(bytes.begin(), bytes.end());
}

// The entries of a pack of "kalmor3d", deciphered.
inline std::map<std::string, std::string> contents_of_pack(const std::string& bytes,
                                                           const std::vector<std::string>& names) {
    auto pack = engine_pack::pack::Pack::open(engine_pack::as_bytes(bytes),
                                              engine_pack::keys::game_key_for("kalmor3d"));
    std::map<std::string, std::string> out;
    // A pack that does not open gives an empty map, and a name that cannot be read is left out, so
    // a test sees either as a missing entry when it compares maps.
    if (!pack) return out;
    for (const std::string& name : names)
        if (auto content = pack->read(name)) out[name] = std::string(content->begin(), content->end());
    return out;
}

// Writes the files below `dir` and packs the folder into its signed `start.skm`; with a pack,
// its blobs go to dir/eintraege.
inline ReleaseSummary release_folder(const fs::path& dir, const std::map<std::string, std::string>& files,
                                     const SigningPair& key, std::uint64_t built_at,
                                     const std::string& version, const std::string& source = "",
                                     std::optional<std::string> pack = {}) {
    // The files must be on disk first, because `pack_release` is given the folder and not this
    // map.
    for (const auto& [path, bytes] : files) write_bytes(dir / path, bytes);
    ReleaseOptions options;
    options.source = source;
    options.engine_version = "0.1.0";
    options.game_version = version;
    options.release_dir = dir;
    options.game = "kalmor3d";
    options.signing_seed = key.seed;
    options.pack = pack;
    options.built_at = built_at;
    // Set only together with a pack, so a release without one names no folder for blobs.
    if (pack) options.entries_out = dir / "eintraege";
    auto summary = pack_release(options);
    if (!summary) throw std::runtime_error(error_text(summary.error()));
    return *summary;
}

// A signed `manifest.ron` of these files (their bytes written below `dir` too).
inline Manifest file_set_release(const fs::path& dir, const std::map<std::string, std::string>& files,
                                 const SigningPair& key, std::uint64_t built_at, const std::string& version) {
    Manifest manifest;
    manifest.engine_version = "0.1.0";
    manifest.game_version = version;
    manifest.built_at = built_at;
    // Entries follow the map's path order. Files already in `dir` but not in the map stay on disk
    // unlisted.
    for (const auto& [path, bytes] : files) {
        write_bytes(dir / path, bytes);
        manifest.files.push_back(FileEntry{path, bytes.size(), hash_of(bytes)});
    }
    // Signed last: the signature covers the entries, so changing one afterwards, as the tampering
    // test does with a size, makes it invalid.
    auto signed_manifest = engine_pack::manifest::sign_manifest(manifest, key.seed);
    if (!signed_manifest) throw std::runtime_error(signed_manifest.error().message);
    write_bytes(dir / "manifest.ron", *signed_manifest->to_ron());
    return *signed_manifest;
}

inline Manifest bootstrap_of(const fs::path& skm) {
    const std::string bytes = read_bytes(skm);
    auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(bytes));
    if (!boot) throw std::runtime_error(boot.error().message);
    return boot->manifest;
}

// No key is passed, so a changed manifest must be signed again beforehand if its signature is to
// hold.
inline void write_bootstrap(const fs::path& skm, const Manifest& manifest) {
    const auto bytes = engine_pack::skm::write_skm(manifest);
    write_bytes(skm, std::string(bytes->begin(), bytes->end()));
}

}  // namespace update_plugin::test

namespace update_plugin::test {

// The result failed with this code and a message containing `part`.
template <class R>
::testing::AssertionResult failed_with(const R& result, engine_core::ErrorCode code,
                                       std::string_view part = "") {
    // An unexpected success counts as a failure here and is caught before `error()` is read, which
    // needs a failed result.
    if (result) return ::testing::AssertionFailure() << "succeeded";
    const UpdateError& e = result.error();
    // The code must match exactly, while `part` is a plain piece of the message. The default empty
    // text is found in any message, so leaving it out checks the code alone.
    if (e.code != code || e.message.find(part) == std::string::npos)
        return ::testing::AssertionFailure() << "failed with " << error_text(e);
    return ::testing::AssertionSuccess();
}

}  // namespace update_plugin::test
