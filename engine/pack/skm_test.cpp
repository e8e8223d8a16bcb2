/*
 * Checks the container by writing a sample manifest, reading it back, and then damaging the bytes
 * in chosen places. The damage cases show which check catches what: size, magic, text validity or
 * the manifest parser. A change that leaves valid RON is not caught at all.
 */
#include "engine/pack/skm.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/pack/pack.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_pack::skm {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using testing::AllOf;

manifest::Manifest skm_sample() {
    manifest::Manifest m;
    m.engine_version = "0.3.0";
    m.game_version = "1.2.0";
    m.build_compat_hash = 7;
    m.files = {{"kalmor", 1234, std::string(64, 'a')}};
    m.plugins_manifest = "PluginManifest(plugins: [])";
    return m;
}

TEST(Skm, RoundTripsAndIsDeterministic) {
    const auto bytes = write_skm(skm_sample());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(write_skm(skm_sample()), bytes);
    // The body is exactly as long as the RON text, with no padding or trailing tag.
    EXPECT_EQ(bytes->size(), HEADER_SIZE + skm_sample().to_ron()->size());
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "SKM\x01");
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find("kalmor"), std::string::npos);
    auto back = read_skm(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->manifest, skm_sample());
}

TEST(Skm, DamagedContainersFailAtTheirFirstCheck) {
    const auto good = *write_skm(skm_sample());
    std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 16);
    std::vector<std::uint8_t> other_nonce = good;
    // Byte 9 lies in the nonce, which fills bytes 4 to 15, so the whole body deciphers to noise.
    other_nonce[9] ^= 0x01;
    const auto sk2 = pack::write_pack("kalmor3d", {});

    EXPECT_THAT(read_skm(std::vector<std::uint8_t>(good.begin(), good.begin() + 15)),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED, "die Datei ist zu kurz für einen SKM-Kopf"));
    EXPECT_THAT(read_skm(sk2),
                FailsWith(ErrorCode::RECORD_PARSE_FAILED, "kein SKM: das Magic am Dateianfang fehlt"));
    // An empty body is valid UTF-8, so the manifest parser is the one to refuse it.
    EXPECT_THAT(read_skm(header_only), AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED),
                                             MessageContains("manifest.ron is not valid: ")));
    const auto scrambled = read_skm(other_nonce);
    ASSERT_FALSE(scrambled.has_value());
    // Noise may or may not happen to be valid UTF-8, so either of the two later checks may report
    // it.
    EXPECT_THAT(scrambled.error().message,
                testing::AnyOf("der dekodierte SKM-Inhalt ist kein gültiger Text",
                               testing::StartsWith("manifest.ron is not valid: ")));
}

// The container does not authenticate: one flipped body byte changes one character.
TEST(Skm, AFlippedBodyByteChangesOneCharacter) {
    auto bytes = *write_skm(skm_sample());
    const std::string text = *skm_sample().to_ron();
    const std::size_t at = text.find("kalmor") + 1;  // the 'a'
    // 'a' is 0x61, and flipping its lowest bit gives 0x60, the backquote expected below.
    bytes[HEADER_SIZE + at] ^= 0x01;
    auto back = read_skm(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->manifest.files[0].path, "k`lmor");
}

}  // namespace
}  // namespace engine_pack::skm
