// A file of trusted roots, as SSL_CERT_FILE or a configured CA file names it: whatever its bytes,
// the index of roots by subject finds for a subject only certificates that OpenSSL's own loader
// reads from the same file, and finds every subject that loader reads.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/https/roots.hpp"

namespace {

// The path is built on the first call and kept, so the writer and both loaders name the same file.
// An unset or empty TMPDIR falls back to /tmp, and the process id keeps fuzzers running in
// parallel from overwriting each other's input.
const std::filesystem::path& bundle_file() {
    static const std::filesystem::path file = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::filesystem::path(dir && *dir ? dir : "/tmp") /
               ("fuzz-https-roots-" + std::to_string(::getpid()) + ".pem");
    }();
    return file;
}

struct RemoveAtExit {
    ~RemoveAtExit() {
        std::error_code ignored;
        std::filesystem::remove(bundle_file(), ignored);
    }
} remove_at_exit;

// Compares with X509_cmp, not by pointer, because the two stores parse the file separately and
// hold distinct objects. The get0 calls only lend their results, so nothing is freed here.
bool loaded_by_openssl(X509_STORE* reference, X509* certificate) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(reference);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* other = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (other != nullptr && X509_cmp(other, certificate) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // either loader opens the file.
    std::ofstream(bundle_file(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                                SSL_CTX_free);
    // A file that load_root_file refuses ends the run here, before any comparison.
    if (!ctx || !platform_https::load_root_file(ctx.get(), bundle_file())) return 0;
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> reference(X509_STORE_new(),
                                                                            X509_STORE_free);
    // Declared after ctx and so destroyed before it, since it refers to the store ctx owns.
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> lookup(X509_STORE_CTX_new(),
                                                                                 X509_STORE_CTX_free);
    if (!reference || !lookup ||
        X509_STORE_CTX_init(lookup.get(), SSL_CTX_get_cert_store(ctx.get()), nullptr, nullptr) != 1)
        std::abort();
    (void)X509_STORE_load_file(reference.get(), bundle_file().c_str());
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(reference.get());
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        // Entries that are not certificates, such as CRLs, give null.
        if (certificate == nullptr) continue;
        // The lookup runs on ctx's store, so it cannot change the reference list being walked.
        STACK_OF(X509)* found = X509_STORE_CTX_get1_certs(lookup.get(), X509_get_subject_name(certificate));
        if (found == nullptr || sk_X509_num(found) == 0) std::abort();
        // Roots may share a subject: if two come back, both must be in the reference store.
        for (int j = 0; j < sk_X509_num(found); ++j)
            if (!loaded_by_openssl(reference.get(), sk_X509_value(found, j))) std::abort();
        // The get1 call handed over its own references, so both stack and certificates are
        // released.
        sk_X509_pop_free(found, X509_free);
    }
    return 0;
}
