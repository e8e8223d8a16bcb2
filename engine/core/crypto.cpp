/*
 * Looks up OpenSSL's EVP functions by name at run time and fetches ciphers and digests by name,
 * raising a fault when OpenSSL does not offer the one asked for.
 */
#include "engine/core/crypto.hpp"

#include <string>

#include "engine/core/fault.hpp"
#include "engine/core/lazy_library.hpp"

namespace engine_core::crypto {

const Evp& evp() {
    // The lookups run once, on the first call; C++ makes other threads wait until this
    // initialization is done. Each decltype takes the pointer type from the member it fills, so
    // the two cannot drift apart, but the name string must match by hand.
    static const Evp loaded = [] {
        Evp e;
        e.cipher_ctx_new = crypto_function<decltype(e.cipher_ctx_new)>("EVP_CIPHER_CTX_new");
        e.cipher_ctx_free = crypto_function<decltype(e.cipher_ctx_free)>("EVP_CIPHER_CTX_free");
        e.encrypt_init = crypto_function<decltype(e.encrypt_init)>("EVP_EncryptInit_ex2");
        e.encrypt_update = crypto_function<decltype(e.encrypt_update)>("EVP_EncryptUpdate");
        e.md_ctx_new = crypto_function<decltype(e.md_ctx_new)>("EVP_MD_CTX_new");
        e.md_ctx_free = crypto_function<decltype(e.md_ctx_free)>("EVP_MD_CTX_free");
        e.digest_init = crypto_function<decltype(e.digest_init)>("EVP_DigestInit_ex2");
        e.digest_update = crypto_function<decltype(e.digest_update)>("EVP_DigestUpdate");
        e.digest_final = crypto_function<decltype(e.digest_final)>("EVP_DigestFinal_ex");
        return e;
    }();
    return loaded;
}

EVP_CIPHER* fetch_cipher(const char* name) {
    // The null arguments select the default library context and no property query. A fetched
    // cipher carries a reference that the caller has to release.
    EVP_CIPHER* cipher =
        crypto_function<decltype(&EVP_CIPHER_fetch)>("EVP_CIPHER_fetch")(nullptr, name, nullptr);
    if (!cipher) fault("OpenSSL offers no " + std::string(name));
    return cipher;
}

EVP_MD* fetch_digest(const char* name) {
    EVP_MD* md = crypto_function<decltype(&EVP_MD_fetch)>("EVP_MD_fetch")(nullptr, name, nullptr);
    if (!md) fault("OpenSSL offers no " + std::string(name));
    return md;
}

}  // namespace engine_core::crypto
