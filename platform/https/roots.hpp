#pragma once
// The trusted roots of a TLS configuration, loaded as OpenSSL's own calls load them, but a bundle
// of PEM certificates (the system's store is one of some hundred and fifty) is indexed by subject
// and each certificate decoded only when a verification asks for its subject. Decoding one costs
// OpenSSL 3 a third of a millisecond, so decoding the whole store at once cost every process that
// made one HTTPS exchange some 50 ms, of which only the one or two roots a server's chain names
// were ever used. A bundle holding anything else than certificates (trusted certificates with
// their trust settings, revocation lists), or not read as expected, is loaded whole by OpenSSL,
// as before.

#include <openssl/ssl.h>

#include <filesystem>

namespace platform_https {

// As `SSL_CTX_load_verify_locations(ctx, file, nullptr)`: false when the file does not read or
// holds no certificate.
bool load_root_file(SSL_CTX* ctx, const std::filesystem::path& file);

// As `SSL_CTX_set_default_verify_paths`: the default file (`SSL_CERT_FILE` or OpenSSL's own),
// the default folder (`SSL_CERT_DIR` or OpenSSL's own) and the default store, a missing one no
// failure.
bool load_default_roots(SSL_CTX* ctx);

}  // namespace platform_https
