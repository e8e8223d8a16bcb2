#include "engine/project/content_hash.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "engine/core/fault.hpp"
#include "engine/core/lazy_library.hpp"

namespace engine_project {

namespace {

// OpenSSL's digest, opened by the first hash (the game program mostly never hashes a file).
struct OpenSsl {
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex2) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    EVP_MD* sha256 = nullptr;
};

const OpenSsl& openssl() {
    using engine_core::crypto_function;
    static const OpenSsl loaded = [] {
        OpenSsl o;
        o.ctx_new = crypto_function<decltype(o.ctx_new)>("EVP_MD_CTX_new");
        o.ctx_free = crypto_function<decltype(o.ctx_free)>("EVP_MD_CTX_free");
        o.init = crypto_function<decltype(o.init)>("EVP_DigestInit_ex2");
        o.update = crypto_function<decltype(o.update)>("EVP_DigestUpdate");
        o.final = crypto_function<decltype(o.final)>("EVP_DigestFinal_ex");
        o.sha256 = crypto_function<decltype(&EVP_MD_fetch)>("EVP_MD_fetch")(nullptr, "SHA256", nullptr);
        if (!o.sha256) engine_core::fault("OpenSSL offers no SHA-256");
        return o;
    }();
    return loaded;
}

class Digest {
public:
    Digest() : ctx_(openssl().ctx_new()) {
        if (!ctx_ || openssl().init(ctx_, openssl().sha256, nullptr) != 1)
            engine_core::fault("OpenSSL could not start a SHA-256 digest");
    }
    ~Digest() { openssl().ctx_free(ctx_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const void* data, std::size_t size) {
        if (openssl().update(ctx_, data, size) != 1) engine_core::fault("OpenSSL could not hash");
    }
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int size = 0;
        if (openssl().final(ctx_, out.data(), &size) != 1) engine_core::fault("OpenSSL could not hash");
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * size);
        for (unsigned int i = 0; i < size; ++i) {
            text += DIGITS[out[i] >> 4];
            text += DIGITS[out[i] & 15];
        }
        return text;
    }

private:
    EVP_MD_CTX* ctx_;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::optional<std::string> sha256_hex_of_fd(int fd) {
    Digest digest;
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(got));
    }
    return digest.hex();
}

}  // namespace engine_project
