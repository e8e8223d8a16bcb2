// Reading every entry of a 256 MB pack of 10 000 entries, beside raw ChaCha20 + BLAKE3 over the
// same bytes: the pack's own cost (lookup, copy) should stay within 1.3x of the primitives.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pack/keys.hpp"
#include "engine/pack/pack.hpp"

namespace {

using namespace engine_pack;

constexpr std::size_t ENTRIES = 10000;
constexpr std::size_t TOTAL = std::size_t{256} << 20;

struct Fixture {
    std::vector<std::string> names;
    pack::Bytes file;
    pack::Pack opened;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        std::vector<pack::PlainEntry> entries;
        std::vector<std::string> names;
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < ENTRIES; ++i) {
            pack::Bytes content(TOTAL / ENTRIES);
            for (auto& b : content) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<std::uint8_t>(x >> 24);
            }
            names.push_back("content/entry-" + std::to_string(i) + ".bin");
            entries.emplace_back(names.back(), std::move(content));
        }
        pack::Bytes file = pack::write_pack("kalmor3d", entries);
        auto opened = pack::Pack::open(file, keys::game_key_for("kalmor3d"));
        return Fixture{std::move(names), std::move(file), std::move(*opened)};
    }();
    return f;
}

void BM_PackReadEveryEntry(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        for (const std::string& name : f.names) {
            auto content = f.opened.read(name);
            benchmark::DoNotOptimize(content->data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (TOTAL / ENTRIES) * ENTRIES));
}
BENCHMARK(BM_PackReadEveryEntry)->Unit(benchmark::kMillisecond);

// The same payload bytes, hashed and deciphered in place entry by entry, with no lookup or copy.
void BM_RawChaCha20AndBlake3(benchmark::State& state) {
    const Fixture& f = fixture();
    pack::Bytes payloads(
        f.file.begin() + pack::HEADER_SIZE,
        f.file.begin() + static_cast<std::ptrdiff_t>(pack::HEADER_SIZE + TOTAL / ENTRIES * ENTRIES));
    const chacha::Key key = keys::game_key_for("kalmor3d");
    const chacha::Nonce nonce{};
    const std::size_t each = TOTAL / ENTRIES;
    for (auto _ : state) {
        for (std::size_t i = 0; i < ENTRIES; ++i) {
            std::span<std::uint8_t> entry(payloads.data() + i * each, each);
            benchmark::DoNotOptimize(blake3(entry));
            chacha::apply_keystream(key, 0, nonce, entry);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * each * ENTRIES));
}
BENCHMARK(BM_RawChaCha20AndBlake3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
