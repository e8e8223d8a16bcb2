#include "engine/pack/chacha.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/crypto.hpp"
#include "engine/core/fault.hpp"

namespace engine_pack::chacha {
namespace {

using engine_core::crypto::evp;

// OpenSSL's ChaCha20: its AVX-512 code runs well over twice as fast as libsodium's AVX2 code, and
// every pack read pays the cipher. Its library is opened by the first message.
const EVP_CIPHER* chacha20() {
    static const EVP_CIPHER* const cipher = engine_core::crypto::fetch_cipher("ChaCha20");
    return cipher;
}

// One context per thread, keyed afresh for every message.
class Context {
public:
    Context() : ctx_(evp().cipher_ctx_new()) {
        if (!ctx_) engine_core::fault("OpenSSL could not make a cipher context");
    }
    ~Context() { evp().cipher_ctx_free(ctx_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    EVP_CIPHER_CTX* get() const { return ctx_; }

private:
    EVP_CIPHER_CTX* ctx_;
};

}  // namespace

Block block(const Key& key, std::uint32_t counter, const Nonce& nonce) {
    Block out{};
    apply_keystream(key, counter, nonce, out);
    return out;
}

void apply_keystream(const Key& key, std::uint32_t counter, const Nonce& nonce,
                     std::span<std::uint8_t> data) {
    apply_keystream(key, counter, nonce, data, data);
}

void apply_keystream(const Key& key, std::uint32_t counter, const Nonce& nonce,
                     std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    if (in.size() != out.size()) engine_core::fault("ChaCha20 input and output differ in size");
    if (in.empty()) return;
    // Past the last counter OpenSSL would carry into the nonce's first word: another stream.
    const std::uint64_t blocks = (std::uint64_t{in.size()} + 63) / 64;
    if (blocks > (std::uint64_t{1} << 32) - counter)
        engine_core::fault("a ChaCha20 message runs past the last block counter");
    // OpenSSL's 16-byte IV: the block counter, little-endian, then the nonce.
    std::uint8_t iv[16];
    for (int i = 0; i < 4; ++i) iv[i] = static_cast<std::uint8_t>(counter >> (8 * i));
    std::copy(nonce.begin(), nonce.end(), iv + 4);
    thread_local const Context context;
    EVP_CIPHER_CTX* ctx = context.get();
    const engine_core::crypto::Evp& o = evp();
    if (o.encrypt_init(ctx, chacha20(), key.data(), iv, nullptr) != 1)
        engine_core::fault("OpenSSL could not key ChaCha20");
    // The length is an int; the stream carries on across calls.
    for (std::size_t at = 0; at < in.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(in.size() - at, INT_MAX / 64 * 64));
        int written = 0;
        if (o.encrypt_update(ctx, out.data() + at, &written, in.data() + at, n) != 1 || written != n)
            engine_core::fault("OpenSSL could not apply ChaCha20");
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace engine_pack::chacha
