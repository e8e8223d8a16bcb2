// The pack's cipher and its reads, each beside what it is built on:
// - ChaCha20 through `chacha::apply_keystream`, through OpenSSL called directly and through
//   libsodium, on messages of the pack entries' size in a buffer that stays in cache: ours should
//   cost at most 1.1x OpenSSL's own;
// - reading every entry of a 256 MB pack of 10 000 entries, beside raw ChaCha20 (OpenSSL) and
//   BLAKE3 over the same payloads in the same order, each side getting its buffers the same way
//   (one per entry, or one reused): the pack's own cost (the name's hash and lookup) should stay
//   within 1.05x.
// The sides take turns within each iteration, so a busy machine slows them alike; each side's
// time is the median of its thread CPU times, and the ratios are printed.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/cpu_side.hpp"
#include "engine/pack/keys.hpp"
#include "engine/pack/pack.hpp"

namespace {

using namespace engine_pack;

constexpr std::size_t ENTRIES = 10000;
constexpr std::size_t TOTAL = std::size_t{256} << 20;
constexpr std::size_t EACH = TOTAL / ENTRIES;

using bench::Side;

// OpenSSL's ChaCha20 the way a caller that knows it best uses it: one fetched cipher, one
// context, one init per message. The 16-byte IV is the counter (little-endian) and the nonce.
class OpenSslChaCha {
public:
    OpenSslChaCha() : cipher_(EVP_CIPHER_fetch(nullptr, "ChaCha20", nullptr)), ctx_(EVP_CIPHER_CTX_new()) {
        if (!cipher_ || !ctx_) std::abort();
    }
    ~OpenSslChaCha() {
        EVP_CIPHER_CTX_free(ctx_);
        EVP_CIPHER_free(cipher_);
    }
    OpenSslChaCha(const OpenSslChaCha&) = delete;
    OpenSslChaCha& operator=(const OpenSslChaCha&) = delete;

    void apply(const chacha::Key& key, const chacha::Nonce& nonce, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out) {
        std::uint8_t iv[16] = {};
        std::copy(nonce.begin(), nonce.end(), iv + 4);
        int written = 0;
        if (EVP_EncryptInit_ex2(ctx_, cipher_, key.data(), iv, nullptr) != 1 ||
            EVP_EncryptUpdate(ctx_, out.data(), &written, in.data(), static_cast<int>(in.size())) != 1)
            std::abort();
    }

private:
    EVP_CIPHER* cipher_;
    EVP_CIPHER_CTX* ctx_;
};

// 32 messages of the entries' size, under a megabyte: the cipher is timed, not the memory.
void BM_ChaCha20(benchmark::State& state) {
    if (sodium_init() < 0) std::abort();
    std::vector<std::uint8_t> messages(EACH * 32, 0x5a);
    const chacha::Key key = keys::game_key_for("kalmor3d");
    OpenSslChaCha openssl;
    const auto each_message = [&](auto&& apply) {
        chacha::Nonce nonce{};
        for (std::size_t at = 0; at < messages.size(); at += EACH) {
            nonce[0] = static_cast<std::uint8_t>(at / EACH);
            apply(nonce, std::span(messages.data() + at, EACH));
        }
        benchmark::ClobberMemory();
    };
    Side ours, peer, sodium;
    for (auto _ : state) {
        ours.time([&] {
            each_message([&](const chacha::Nonce& nonce, std::span<std::uint8_t> data) {
                chacha::apply_keystream(key, 0, nonce, data);
            });
        });
        peer.time([&] {
            each_message([&](const chacha::Nonce& nonce, std::span<std::uint8_t> data) {
                openssl.apply(key, nonce, data, data);
            });
        });
        sodium.time([&] {
            each_message([&](const chacha::Nonce& nonce, std::span<std::uint8_t> data) {
                crypto_stream_chacha20_ietf_xor_ic(data.data(), data.data(), data.size(), nonce.data(), 0,
                                                   key.data());
            });
        });
    }
    const double gb = static_cast<double>(messages.size()) / 1e9;
    const double o = ours.median(), p = peer.median(), s = sodium.median();
    state.counters["ours_over_openssl"] = o / p;
    state.counters["sodium_over_openssl"] = s / p;
    std::fprintf(stderr,
                 "ChaCha20 on %zu-byte messages: ours %.2f GB/s, OpenSSL %.2f GB/s, libsodium %.2f GB/s\n"
                 "  ours / OpenSSL %.2fx (at most 1.10), libsodium / OpenSSL %.2fx\n",
                 EACH, gb / o, gb / p, gb / s, o / p, s / p);
}
BENCHMARK(BM_ChaCha20)->Iterations(300)->Unit(benchmark::kMillisecond);

struct Fixture {
    std::vector<std::string> names;
    pack::Bytes file;
    pack::Pack opened;
    // By name, in the order of `names`: the entry's record in the directory, so that the raw
    // side visits the same payloads in the same order (the directory orders them by name hash,
    // not by name) and deciphers each under its own nonce.
    std::vector<pack::DirectoryEntry> records;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        std::vector<pack::PlainEntry> entries;
        // The names first, so that they lie side by side as a caller's list of names does: made
        // between the contents, each would sit alone on a page of its own, and every read would
        // wait on memory for its name before it could hash it.
        std::vector<std::string> names;
        names.reserve(ENTRIES);
        for (std::size_t i = 0; i < ENTRIES; ++i)
            names.push_back("content/entry-" + std::to_string(i) + ".bin");
        std::uint32_t x = 12345;
        for (const std::string& name : names) {
            pack::Bytes content(EACH);
            for (auto& b : content) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<std::uint8_t>(x >> 24);
            }
            entries.emplace_back(name, std::move(content));
        }
        pack::Bytes file = pack::write_pack("kalmor3d", entries);
        auto opened = pack::Pack::open(file, keys::game_key_for("kalmor3d"));
        auto directory = pack::read_header_and_directory(file);
        if (!opened || !directory) std::abort();
        std::vector<pack::DirectoryEntry> records;
        for (const std::string& name : names) {
            const pack::NameHash hash = pack::name_hash(name);
            const auto at = std::find_if(directory->entries.begin(), directory->entries.end(),
                                         [&](const pack::DirectoryEntry& e) { return e.name_hash == hash; });
            if (at == directory->entries.end()) std::abort();
            records.push_back(*at);
        }
        return Fixture{std::move(names), std::move(file), std::move(*opened), std::move(records)};
    }();
    return f;
}

// Every entry read by name, beside the same payloads in the same order hashed and deciphered one
// after the other with no lookup. Argument 0: `read`, each entry into a buffer of its own, beside
// the raw side making a buffer of the same type per entry; 1: `read_into` one buffer reused from
// entry to entry, beside the raw side reusing one buffer. Neither side writes to the pack's bytes.
void BM_PackReadEveryEntry(benchmark::State& state) {
    const Fixture& f = fixture();
    const bool reused = state.range(0) == 1;
    const chacha::Key key = keys::game_key_for("kalmor3d");
    OpenSslChaCha openssl;
    pack::Bytes buffer;
    const auto raw_entry = [&](const pack::DirectoryEntry& record, pack::Bytes& plain) {
        const ByteView entry(f.file.data() + record.payload_offset, record.payload_size);
        benchmark::DoNotOptimize(blake3(entry));
        plain.resize(entry.size());
        openssl.apply(key, record.nonce, entry, plain);
        benchmark::DoNotOptimize(plain.data());
    };
    Side read, raw;
    for (auto _ : state) {
        read.time([&] {
            for (const std::string& name : f.names) {
                if (reused) {
                    if (!f.opened.read_into(name, buffer)) std::abort();
                    benchmark::DoNotOptimize(buffer.data());
                } else {
                    auto content = f.opened.read(name);
                    benchmark::DoNotOptimize(content->data());
                }
            }
        });
        raw.time([&] {
            for (const pack::DirectoryEntry& record : f.records) {
                if (reused) {
                    raw_entry(record, buffer);
                } else {
                    pack::Bytes plain;
                    raw_entry(record, plain);
                }
            }
        });
    }
    const double r = read.median(), w = raw.median();
    state.counters["read_over_raw"] = r / w;
    std::fprintf(stderr,
                 "every entry of a %zu MB pack, %s: %s %.1f ms, raw ChaCha20 + BLAKE3 %.1f ms\n"
                 "  read / raw %.2fx (at most 1.05)\n",
                 TOTAL >> 20, reused ? "one buffer reused" : "a buffer per entry",
                 reused ? "read_into" : "read", r * 1e3, w * 1e3, r / w);
}
BENCHMARK(BM_PackReadEveryEntry)->DenseRange(0, 1)->Iterations(25)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
