#include "engine/pack/chacha.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/fault.hpp"
#include "engine/core/lazy_library.hpp"

namespace engine_pack::chacha {
namespace {

// OpenSSL's ChaCha20: its AVX-512 code runs well over twice as fast as libsodium's AVX2 code, and
// every pack read pays the cipher. Its library is opened by the first message.
struct OpenSsl {
    decltype(&EVP_CIPHER_CTX_new) ctx_new = nullptr;
    decltype(&EVP_CIPHER_CTX_free) ctx_free = nullptr;
    decltype(&EVP_EncryptInit_ex2) init = nullptr;
    decltype(&EVP_EncryptUpdate) update = nullptr;
    // Fetched once; an explicit fetch spares each message the implicit lookup of `EVP_chacha20()`.
    EVP_CIPHER* cipher = nullptr;
};

const OpenSsl& openssl() {
    using engine_core::crypto_function;
    static const OpenSsl loaded = [] {
        OpenSsl o;
        o.ctx_new = crypto_function<decltype(o.ctx_new)>("EVP_CIPHER_CTX_new");
        o.ctx_free = crypto_function<decltype(o.ctx_free)>("EVP_CIPHER_CTX_free");
        o.init = crypto_function<decltype(o.init)>("EVP_EncryptInit_ex2");
        o.update = crypto_function<decltype(o.update)>("EVP_EncryptUpdate");
        o.cipher =
            crypto_function<decltype(&EVP_CIPHER_fetch)>("EVP_CIPHER_fetch")(nullptr, "ChaCha20", nullptr);
        if (!o.cipher) engine_core::fault("OpenSSL offers no ChaCha20");
        return o;
    }();
    return loaded;
}

// One context per thread, keyed afresh for every message.
class Context {
public:
    Context() : ctx_(openssl().ctx_new()) {
        if (!ctx_) engine_core::fault("OpenSSL could not make a cipher context");
    }
    ~Context() { openssl().ctx_free(ctx_); }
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
    const OpenSsl& o = openssl();
    if (o.init(ctx, o.cipher, key.data(), iv, nullptr) != 1)
        engine_core::fault("OpenSSL could not key ChaCha20");
    // The length is an int; the stream carries on across calls.
    for (std::size_t at = 0; at < in.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(in.size() - at, INT_MAX / 64 * 64));
        int written = 0;
        if (o.update(ctx, out.data() + at, &written, in.data() + at, n) != 1 || written != n)
            engine_core::fault("OpenSSL could not apply ChaCha20");
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace engine_pack::chacha
