/*
 * Computes SHA-256 through OpenSSL, either of bytes in memory or of a descriptor read piece by
 * piece. Both ways feed one Digest and finish it with hex(). An OpenSSL failure ends in a fault,
 * while a failed read is reported to the caller as no value.
 */
#include "engine/project/content_hash.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "engine/core/crypto.hpp"
#include "engine/core/fault.hpp"

namespace engine_project {

namespace {

using engine_core::crypto::evp;

// OpenSSL's digest, opened by the first hash (the game program mostly never hashes a file).
const EVP_MD* sha256() {
    // Fetched once, on first use, and kept for the rest of the process.
    static const EVP_MD* const md = engine_core::crypto::fetch_digest("SHA256");
    return md;
}

// Owns one OpenSSL context; copying is deleted because two owners would free it twice.
class Digest {
public:
    Digest() : ctx_(evp().md_ctx_new()) {
        if (!ctx_ || evp().digest_init(ctx_, sha256(), nullptr) != 1)
            engine_core::fault("OpenSSL could not start a SHA-256 digest");
    }
    ~Digest() { evp().md_ctx_free(ctx_); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const void* data, std::size_t size) {
        if (evp().digest_update(ctx_, data, size) != 1) engine_core::fault("OpenSSL could not hash");
    }
    // Finishes the digest, so it is called once, after the last update.
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int size = 0;
        if (evp().digest_final(ctx_, out.data(), &size) != 1) engine_core::fault("OpenSSL could not hash");
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * size);
        for (unsigned int i = 0; i < size; ++i) {
            // High half first: byte 0xba becomes "ba", and the 32 bytes of SHA-256 become 64
            // characters.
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
        // A read interrupted by a signal is tried again; other errors give up the hash.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // Zero means the end; a short read merely feeds fewer bytes. Hashing starts at the
        // descriptor's current position and does not rewind it.
        if (got == 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(got));
    }
    return digest.hex();
}

}  // namespace engine_project
