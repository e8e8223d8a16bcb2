/*
 * Runs an HTTPS server inside the test process and hands each request to a handler that decides
 * how the answer misbehaves. The constructor makes the certificates, writes the CA file, binds a
 * port chosen by the kernel and starts `serve`, which accepts connections and gives each one a
 * thread running `answer`. `answer` does the handshake, then loops over reading a request,
 * recording it, calling the handler and sending the reply. `mutex_` guards the record, the
 * counters, the open descriptors and `stopping_`, while `handler_mutex_` alone serialises the
 * handler. Stopping sets the flag, wakes the waits, then joins the accepting thread before the
 * connection threads.
 */
#include "platform/https/test_tls_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace platform_https::test {
namespace {

// Lets `std::unique_ptr` release OpenSSL's keys, so that a `fail` thrown half-way through the
// setup still frees them.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// Leaves by exception, so callers can test several OpenSSL or socket calls in one condition and go
// on as if all had succeeded.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test TLS server: " + what);
}

// Builds an extension from OpenSSL's textual notation, such as "critical,CA:TRUE", and appends it
// to `cert`. `issuer` is the certificate that signs, which is `cert` itself for the root.
// `X509_add_ext` stores a copy, so the extension made here must still be freed.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || X509_add_ext(cert, ext, -1) != 1) fail("extension");
    X509_EXTENSION_free(ext);
}

// Makes and signs a certificate. Without an `issuer` it is self-signed, and then `issuer_key` must
// be the certificate's own key, as the constructor passes it for the CA. `alt_names` is used only
// when `ca` is false.
Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
               bool ca, const char* alt_names = "DNS:localhost") {
    Cert cert(X509_new());
    // X.509 versions count from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now, so a slight difference between clocks does not
    // make it look not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                               -1, -1, 0);
    // In the self-signed case the issuer name is read back from this same certificate, so the
    // subject must be filled in before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // The name only: a client that connects by address must not accept it.
        add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
    }
    // Signing comes last because the signature covers all that was set above; a field changed
    // afterwards would invalidate it.
    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

// Sends the whole range or returns false at the first failed write. `counted` grows with each
// successful write and is not reset here, so one counter can run through all the pieces of a
// reply.
bool write_all(SSL* ssl, const char* data, std::size_t size, std::uint64_t& counted) {
    std::size_t sent = 0;
    while (sent < size) {
        std::size_t n = 0;
        if (SSL_write_ex(ssl, data + sent, size - sent, &n) != 1) return false;
        sent += n;
        counted += n;
    }
    return true;
}

// A "Vm…:" line of /proc/self/status in bytes.
std::uint64_t status_bytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives these values in kB: for "VmRSS:   1234 kB", `stoull` skips the blanks,
    // stops after 1234, and the result is 1263616 bytes. A key that is not found gives 0.
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

}  // namespace

PeakMemory::PeakMemory() {
    // "5" resets the peak resident set to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the reset, so that the peak measured later starts from about this value.
    start_ = status_bytes("VmRSS:");
}

std::uint64_t PeakMemory::growth_bytes() const {
    const std::uint64_t peak = status_bytes("VmHWM:");
    // The subtraction is unsigned: a peak below the start must give 0, not wrap round to a huge
    // number.
    return peak > start_ ? peak - start_ : 0;
}

// Decodes in a single pass, so "/a%20b" becomes "/a b" and "%2541" becomes "%41", not "A". A
// percent sign without two hex digits after it is copied as it stands.
std::string percent_decoded(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // The digits are checked first because `stoi` would throw on text that is no number. The
        // casts are needed since `isxdigit` is undefined for negative `char` values.
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

// Without an announced length the client can tell the end of the body only by the connection
// closing, which the default `keep_open` of false brings about.
TestReply TestReply::http(int status, std::string_view body, bool announce_length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nServer: talvex-test\r\n";
    if (announce_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    TestReply reply;
    reply.bytes = head + "\r\n" + std::string(body);
    return reply;
}

// For "hello world" and a `chunk` of 4 the size lines read "4;name=value", "4" and "3", followed
// by the closing "0". An empty body yields the closing chunk alone. `chunk` must be above 0, as
// the loop advances by it.
TestReply TestReply::chunked(std::string_view body, std::size_t chunk) {
    std::string bytes = "HTTP/1.1 200 X\r\nServer: talvex-test\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view piece = body.substr(at, chunk);
        // Chunk sizes are written in hexadecimal: a piece of 26 bytes is announced as "1a".
        std::snprintf(size, sizeof size, "%zx", piece.size());
        bytes += std::string(size) + (at == 0 ? ";name=value" : "") + "\r\n" + std::string(piece) + "\r\n";
    }
    TestReply reply;
    reply.bytes = bytes + "0\r\nX-Trailer: done\r\n\r\n";
    reply.keep_open = true;
    return reply;
}

// The accepting thread is started as the last step, because `serve` and `answer` use the context
// and the listening socket without waiting for them. The order of the steps before it matters too:
// the server certificate needs the finished CA to sign it.
TlsTestServer::TlsTestServer(Handler handler, Listen listen) : handler_(std::move(handler)), listen_(listen) {
    Pkey ca_key(EVP_EC_gen("P-256"));
    Pkey server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) fail("key generation");
    Cert ca = make_cert(ca_key.get(), "Talvex Test CA", nullptr, ca_key.get(), 1, true);
    const bool v6 = listen == Listen::Ipv6Loopback;
    Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get(), 2, false,
                            v6 ? "DNS:localhost,IP:::1" : "DNS:localhost");

    // Only the CA's certificate goes to disk, for the client to trust; both private keys stay in
    // memory.
    ca_file_ = dir_ / "ca.pem";
    FILE* f = std::fopen(ca_file_.c_str(), "w");
    if (!f || PEM_write_X509(f, ca.get()) != 1) fail("writing the CA file");
    std::fclose(f);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so the local owners may
    // release theirs when the constructor returns.
    if (!ctx || SSL_CTX_use_certificate(ctx, server.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, server_key.get()) != 1)
        fail("server context");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    ctx_ = ctx;

    // Zeroed storage leaves the port at 0, which asks the kernel for a free one; `getsockname`
    // below then tells which it chose. Servers in parallel tests thus do not collide.
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (v6) {
        auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
        addr->sin6_family = AF_INET6;
        addr->sin6_addr = in6addr_loopback;
        len = sizeof *addr;
    } else {
        auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
        addr->sin_family = AF_INET;
        addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *addr;
    }
    listen_fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    if (listen_fd_ < 0 || ::bind(listen_fd_, any, len) != 0 || ::listen(listen_fd_, 8) != 0 ||
        ::getsockname(listen_fd_, any, &len) != 0)
        fail(v6 ? "listening on ::1" : "listening on 127.0.0.1");
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The flag is set under the mutex so that no wait can miss it between testing its condition and
// going to sleep. The mutex is released before each join, since the threads need it to finish.
TlsTestServer::~TlsTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_cv_.notify_all();
    // `serve` is the only one to add connection threads, so once it has ended the list no longer
    // changes and can be walked without the lock.
    thread_.join();
    {
        // A kept connection's thread waits for the next request: the client's end is not coming.
        std::lock_guard lock(mutex_);
        // Shutting down wakes a thread blocked in a read but leaves the descriptor open; its own
        // thread closes it.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : connection_threads_) t.join();
    ::close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsTestServer::url(std::string_view path) const {
    const char* host = listen_ == Listen::Ipv6Loopback ? "[::1]" : "localhost";
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<TestRequest> TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TlsTestServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::uint64_t TlsTestServer::endless_reply_bytes() const {
    std::lock_guard lock(mutex_);
    return endless_reply_bytes_;
}

// Runs on `thread_` until `stopping_` is set.
void TlsTestServer::serve() {
    // Writes to a client that already gave up must not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // New threads inherit the signal mask, so blocking SIGPIPE here covers the connection threads
    // as well.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        pollfd p{listen_fd_, POLLIN, 0};
        // Waits at most 20 ms, so `stopping_` is looked at regularly even when no client connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // No single socket read or write blocks longer than 5 seconds, so a silent client cannot
        // hold its thread for ever.
        timeval tv{5, 0};
        // The last piece of a reply goes out at once, as a server of kept connections sends it.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        std::lock_guard lock(mutex_);
        ++connections_;
        open_fds_.insert(fd);
        // The descriptor is removed from the set and closed under one lock. Otherwise the
        // destructor could shut down a number that the system had already given to another socket.
        connection_threads_.emplace_back([this, fd] {
            answer(fd);
            std::lock_guard closing(mutex_);
            open_fds_.erase(fd);
            ::close(fd);
        });
    }
}

// Serves one connection to its end. The descriptor stays with the caller, which closes it after
// this returns; `SSL_free` does not, as `SSL_set_fd` attaches it without ownership.
void TlsTestServer::answer(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        // The client refused the certificate, or gave up.
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    TestReply reply;
    bool ok = true;
    std::string pending;  // bytes of the next request read with the last one
    do {
        TestRequest request;
        // Bytes that came in with the previous request open this one, so a request already held in
        // full is answered without another read.
        request.raw = std::exchange(pending, std::string());
        char buffer[4096];
        std::size_t header_end = request.raw.find("\r\n\r\n");
        std::size_t wanted = 0;
        bool read_all = false;
        for (;;) {
            if (header_end != std::string::npos) {
                std::size_t at = request.raw.find("Content-Length: ");
                // For "POST /a HTTP/1.1", "Content-Length: 5" and the body "hello", the header
                // ends at 35, so the request is whole at 35 + 4 + 5 = 44 bytes. The name is
                // matched in exactly this spelling, and only within the header; without it the
                // body counts as empty.
                wanted =
                    at != std::string::npos && at < header_end ? std::stoul(request.raw.substr(at + 16)) : 0;
                if (request.raw.size() >= header_end + 4 + wanted) {
                    read_all = true;
                    break;
                }
            }
            std::size_t n = 0;
            if (SSL_read_ex(ssl, buffer, sizeof buffer, &n) != 1) break;
            request.raw.append(buffer, n);
            if (header_end == std::string::npos) header_end = request.raw.find("\r\n\r\n");
        }
        ERR_clear_error();
        // A kept connection that the client closed without a further request.
        if (!read_all && reply.keep_open && request.raw.empty()) {
            ok = false;
            break;
        }
        if (read_all) {
            // Whatever lies beyond the announced body belongs to the next request.
            pending = request.raw.substr(header_end + 4 + wanted);
            request.raw.resize(header_end + 4 + wanted);
        }
        // For "GET /news HTTP/1.1" the blanks are at 3 and 9, so the path is the 5 characters from
        // 4. A request broken off before its second blank keeps both fields empty, yet is recorded
        // and answered.
        std::size_t sp = request.raw.find(' ');
        std::size_t sp2 = request.raw.find(' ', sp + 1);
        if (sp != std::string::npos && sp2 != std::string::npos) {
            request.method = request.raw.substr(0, sp);
            request.path = request.raw.substr(sp + 1, sp2 - sp - 1);
        }
        if (header_end != std::string::npos) request.body = request.raw.substr(header_end + 4);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }

        {
            // A lock apart from `mutex_`, so a handler can call `requests()` or `connections()` on
            // the server without blocking itself.
            std::lock_guard one_at_a_time(handler_mutex_);
            reply = handler_(request);
        }
        // After a request that did not arrive whole, it is unknown where the next would begin.
        if (!read_all || request.raw.find("Connection: close\r\n") != std::string::npos)
            reply.keep_open = false;
        std::uint64_t sent = 0;
        // A drip takes precedence over a stall. With neither set, `stall_after` is larger than any
        // reply and `first` is the full size; with `stall_after` 100 and 250 bytes, 100 go out
        // before the pause and 150 after it.
        std::size_t first =
            std::min(reply.drip.count() > 0 ? reply.drip_after : reply.stall_after, reply.bytes.size());
        ok = write_all(ssl, reply.bytes.data(), first, sent);
        if (reply.drip.count() > 0) {
            for (std::size_t at = first; ok && at < reply.bytes.size(); ++at) {
                std::unique_lock lock(mutex_);
                // True means the server is stopping: the rest is dropped, and with `ok` false no
                // close-notify follows.
                if (stopped_cv_.wait_for(lock, reply.drip, [this] { return stopping_; })) {
                    ok = false;
                    break;
                }
                // The lock is released before writing, since a slow client would otherwise hold up
                // all other users of `mutex_`.
                lock.unlock();
                ok = write_all(ssl, reply.bytes.data() + at, 1, sent);
            }
        } else if (ok && first < reply.bytes.size()) {
            std::unique_lock lock(mutex_);
            stopped_cv_.wait_for(lock, reply.stall, [this] { return stopping_; });
            lock.unlock();
            ok = write_all(ssl, reply.bytes.data() + first, reply.bytes.size() - first, sent);
        } else if (ok && reply.stall.count() > 0) {
            std::unique_lock lock(mutex_);
            stopped_cv_.wait_for(lock, reply.stall, [this] { return stopping_; });
        }
        if (reply.endless) {
            const std::string filler(64 * 1024, 'z');
            for (;;) {
                {
                    std::lock_guard lock(mutex_);
                    if (stopping_) break;
                }
                if (!(ok = write_all(ssl, filler.data(), filler.size(), sent))) break;
            }
        }
        if (reply.endless) {
            std::lock_guard lock(mutex_);
            // Stored only after the filler has ended, and counts the reply's own bytes along with
            // the filler.
            endless_reply_bytes_ = sent;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) break;
    } while (ok && reply.keep_open);
    // Skipped after a failure or when the reply asks for it; the client then sees the connection
    // end without TLS close-notify.
    if (ok && reply.close_notify) SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
}

}  // namespace platform_https::test
