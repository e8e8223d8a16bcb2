#pragma once
// OpenSSL's EVP functions that the engine calls, looked up once in the libcrypto that
// `crypto_library` opens at its first use: the pack cipher and the file hashes share the one
// table. A function or an algorithm the library lacks is a fault, as for every library opened so.

#include <openssl/evp.h>

namespace engine_core::crypto {

struct Evp {
    decltype(&EVP_CIPHER_CTX_new) cipher_ctx_new = nullptr;
    decltype(&EVP_CIPHER_CTX_free) cipher_ctx_free = nullptr;
    decltype(&EVP_EncryptInit_ex2) encrypt_init = nullptr;
    decltype(&EVP_EncryptUpdate) encrypt_update = nullptr;
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex2) digest_init = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
};

const Evp& evp();

// The algorithm under `name` ("ChaCha20", "SHA256"), fetched anew: keep it, since an explicit
// fetch spares each use the implicit lookup of `EVP_chacha20()` or `EVP_sha256()`.
EVP_CIPHER* fetch_cipher(const char* name);
EVP_MD* fetch_digest(const char* name);

}  // namespace engine_core::crypto
