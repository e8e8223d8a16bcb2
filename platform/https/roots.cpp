#include "platform/https/roots.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/file_read.hpp"

namespace platform_https {
namespace {

// A bundle's certificates as they stand in the file, each with its subject decoded.
struct Bundle {
    struct Root {
        std::vector<std::uint8_t> der;
        X509_NAME* subject = nullptr;
        bool taken = false;  // decoded and added to the store (or found not to decode)
    };
    std::vector<Root> roots;
    std::mutex mutex;

    Bundle() = default;
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    ~Bundle() {
        for (Root& root : roots) X509_NAME_free(root.subject);
    }
};

// One DER element: its tag, and where its contents begin and end.
struct Element {
    std::uint8_t tag = 0;
    const std::uint8_t* begin = nullptr;  // the tag itself
    const std::uint8_t* body = nullptr;
    const std::uint8_t* end = nullptr;
};

// The element at `at`, within `[at, end)`; nothing when it does not fit or is not plain DER.
std::optional<Element> element_at(const std::uint8_t* at, const std::uint8_t* end) {
    if (end - at < 2) return std::nullopt;
    Element e;
    e.begin = at;
    e.tag = at[0];
    // A certificate's fields up to the subject have low tag numbers only.
    if ((e.tag & 0x1F) == 0x1F) return std::nullopt;
    std::size_t length = at[1];
    const std::uint8_t* p = at + 2;
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4 || static_cast<std::size_t>(end - p) < count) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | *p++;
    }
    if (length > static_cast<std::size_t>(end - p)) return std::nullopt;
    e.body = p;
    e.end = p + length;
    return e;
}

// The subject of a certificate's DER: Certificate { TBSCertificate { [0] version OPTIONAL,
// serialNumber, signature, issuer, validity, subject, ... }, ... }.
X509_NAME* subject_of(const std::vector<std::uint8_t>& der) {
    const std::uint8_t* const end = der.data() + der.size();
    const auto certificate = element_at(der.data(), end);
    if (!certificate || certificate->tag != 0x30 || certificate->end != end) return nullptr;
    const auto tbs = element_at(certificate->body, certificate->end);
    if (!tbs || tbs->tag != 0x30) return nullptr;
    auto field = element_at(tbs->body, tbs->end);
    if (field && field->tag == 0xA0) field = element_at(field->end, tbs->end);
    constexpr std::uint8_t BEFORE_SUBJECT[] = {0x02, 0x30, 0x30,
                                               0x30};  // serial, signature, issuer, validity
    for (const std::uint8_t tag : BEFORE_SUBJECT) {
        if (!field || field->tag != tag) return nullptr;
        field = element_at(field->end, tbs->end);
    }
    if (!field || field->tag != 0x30) return nullptr;
    const unsigned char* p = field->begin;
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, field->end - field->begin);
    if (name != nullptr && p != field->end) {
        X509_NAME_free(name);
        return nullptr;
    }
    return name;
}

bool is_base64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The certificates of a PEM bundle, each with its subject; nothing when the file does not read,
// holds no certificate, or holds anything the index does not take as OpenSSL would (another kind
// of block, headers, a certificate whose subject does not decode): OpenSSL's own loader then
// reads it, and says what is wrong.
std::unique_ptr<Bundle> index_bundle(const std::filesystem::path& file) {
    auto text = engine_core::read_file(file);
    if (!text) return nullptr;
    constexpr std::string_view BEGIN = "-----BEGIN ", CERTIFICATE = "-----BEGIN CERTIFICATE-----",
                               END = "-----END CERTIFICATE-----";
    auto bundle = std::make_unique<Bundle>();
    const std::string_view all = *text;
    std::string base64;
    for (std::size_t at = 0; (at = all.find(BEGIN, at)) != std::string_view::npos;) {
        if (all.compare(at, CERTIFICATE.size(), CERTIFICATE) != 0) return nullptr;
        const std::size_t body = at + CERTIFICATE.size();
        const std::size_t stop = all.find(END, body);
        if (stop == std::string_view::npos) return nullptr;
        base64.clear();
        for (std::size_t i = body; i < stop; ++i) {
            const char c = all[i];
            if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
            if (!is_base64(c)) return nullptr;
            base64 += c;
        }
        if (base64.empty() || base64.size() % 4 != 0) return nullptr;
        Bundle::Root root;
        root.der.resize(base64.size() / 4 * 3);
        const int decoded =
            EVP_DecodeBlock(root.der.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                            static_cast<int>(base64.size()));
        if (decoded < 0) return nullptr;
        std::size_t size = static_cast<std::size_t>(decoded);
        for (std::size_t pad = base64.size(); pad > 0 && base64[pad - 1] == '='; --pad) --size;
        root.der.resize(size);
        root.subject = subject_of(root.der);
        if (root.subject == nullptr) return nullptr;
        bundle->roots.push_back(std::move(root));
        at = stop + END.size();
    }
    if (bundle->roots.empty()) return nullptr;
    return bundle;
}

// Every certificate of the bundle with this subject decoded and added to the store, once; then the
// store's own, as OpenSSL's folder lookup answers: the object lent, its reference the store's.
int bundle_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
    auto* bundle = static_cast<Bundle*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (type != X509_LU_X509 || bundle == nullptr || store == nullptr || name == nullptr) return 0;
    ERR_set_mark();
    {
        std::lock_guard lock(bundle->mutex);
        for (Bundle::Root& root : bundle->roots) {
            if (root.taken || X509_NAME_cmp(root.subject, name) != 0) continue;
            root.taken = true;
            const unsigned char* p = root.der.data();
            X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(root.der.size()));
            // One that does not decode is no root, as it would not have loaded.
            if (certificate == nullptr) continue;
            (void)X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    ERR_pop_to_mark();
    if (X509_STORE_lock(store) != 1) return 0;
    X509_OBJECT* found = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* certificate = found != nullptr ? X509_OBJECT_get0_X509(found) : nullptr;
    if (certificate != nullptr && X509_up_ref(certificate) != 1) certificate = nullptr;
    X509_STORE_unlock(store);
    if (certificate == nullptr) return 0;
    const int set = X509_OBJECT_set1_X509(ret, certificate);
    X509_free(certificate);
    // The store's lookup takes a reference of its own for its caller from the object it is lent,
    // so the one `set1` took is given back: kept, every verification would hold one root more.
    if (set == 1) X509_free(certificate);
    return set;
}

void free_bundle(X509_LOOKUP* lookup) {
    delete static_cast<Bundle*>(X509_LOOKUP_get_method_data(lookup));
    X509_LOOKUP_set_method_data(lookup, nullptr);
}

X509_LOOKUP_METHOD* bundle_method() {
    // Kept to the end of the process, as the configurations that use it are.
    static X509_LOOKUP_METHOD* const method = [] {
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("indexed PEM bundle");
        if (made != nullptr && (X509_LOOKUP_meth_set_get_by_subject(made, &bundle_by_subject) != 1 ||
                                X509_LOOKUP_meth_set_free(made, &free_bundle) != 1)) {
            X509_LOOKUP_meth_free(made);
            made = nullptr;
        }
        return made;
    }();
    return method;
}

// The bundle indexed into the store; false when it is not, so that OpenSSL loads it whole.
bool add_indexed(X509_STORE* store, const std::filesystem::path& file) {
    X509_LOOKUP_METHOD* method = bundle_method();
    if (method == nullptr) return false;
    std::unique_ptr<Bundle> bundle = index_bundle(file);
    if (!bundle) return false;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method);
    // A store takes one lookup of a kind: a second bundle is loaded whole.
    if (lookup == nullptr || X509_LOOKUP_get_method_data(lookup) != nullptr) return false;
    X509_LOOKUP_set_method_data(lookup, bundle.release());
    return true;
}

}  // namespace

bool load_root_file(SSL_CTX* ctx, const std::filesystem::path& file) {
    if (add_indexed(SSL_CTX_get_cert_store(ctx), file)) return true;
    return SSL_CTX_load_verify_locations(ctx, file.c_str(), nullptr) == 1;
}

bool load_default_roots(SSL_CTX* ctx) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    // As `X509_STORE_set_default_paths`: the file, the folder, the store, in this order, a missing
    // one no failure; the variables are not taken from the environment of a set-user-ID program.
    const char* variable = secure_getenv(X509_get_default_cert_file_env());
    const std::filesystem::path file = variable != nullptr ? variable : X509_get_default_cert_file();
    if (!add_indexed(store, file)) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
        if (lookup == nullptr) return false;
        (void)X509_LOOKUP_load_file(lookup, file.c_str(), X509_FILETYPE_PEM);
    }
    X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (folder == nullptr) return false;
    (void)X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
    X509_LOOKUP* stored = X509_STORE_add_lookup(store, X509_LOOKUP_store());
    if (stored == nullptr) return false;
    (void)X509_LOOKUP_add_store(stored, nullptr);
    ERR_clear_error();
    return true;
}

}  // namespace platform_https
