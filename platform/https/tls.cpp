/*
 * Opens verified TLS connections, bounds the waits on them and puts failed calls into words.
 * `open_connection` takes the cached context for the caller's roots, checks the server name,
 * connects a socket and runs the handshake. From then on the socket's BIO calls back into the
 * attached `Pace` before each read, so one check covers the handshake and the answer alike.
 * Failures depend on the order of calls: `errno` is saved straight after the failed call, the pace
 * is asked first, then `interrupted`, and `tls_failure` words what is left.
 */
#include "platform/https/tls.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "engine/core/text.hpp"
#include "platform/https/roots.hpp"
#include "platform/https/texts.hpp"

namespace platform_https {
namespace {

// Takes the oldest entry of the thread's OpenSSL queue and drops the rest: an entry left behind
// would colour the next `SSL_get_error`.
std::string openssl_error_text(Texts texts) {
    unsigned long code = ERR_get_error();
    if (code == 0) return std::string(messages(texts).unknown_tls_error);
    std::string text(256, '\0');
    ERR_error_string_n(code, text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    ERR_clear_error();
    return text;
}

struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// Tries the resolver's addresses in order until one connects. Each gets the full connect timeout,
// so three silent addresses take three times as long; only the last failure is reported.
NetResult<void> connect_with_timeout(Socket& sock, const std::string& connect, const HttpsOptions& options) {
    const std::string prefix = fill(messages(options.texts).cannot_connect, {connect});
    // Split at the last colon, so "[::1]:443" gives "[::1]" and "443". A bracketed address must
    // therefore carry its port, which `parse_https_url` sees to.
    std::size_t colon = connect.rfind(':');
    std::string node = connect.substr(0, colon);
    std::string service = colon == std::string::npos ? "443" : connect.substr(colon + 1);
    // "[::1]:443": the resolver takes the address without its brackets.
    if (node.size() >= 2 && node.front() == '[' && node.back() == ']') node = node.substr(1, node.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(node.c_str(), service.c_str(), &hints, &found); rc != 0)
        return std::unexpected(prefix + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);

    std::string last_error(messages(options.texts).no_address);
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        // Non-blocking, so that `connect` returns at once with EINPROGRESS and `poll` can bound
        // the wait.
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            last_error = system_error_text(errno);
            continue;
        }
        // Closes the previous attempt's descriptor as well, which is why the `continue`s below
        // close nothing.
        sock.reset(fd);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last_error = system_error_text(errno);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, static_cast<int>(options.connect_timeout.count()));
            if (ready == 0) {
                last_error = timeout_text(options.connect_timeout, options.texts);
                continue;
            }
            // A ready socket only means that the attempt is over; SO_ERROR tells whether it
            // succeeded.
            int err = 0;
            socklen_t len = sizeof err;
            if (ready < 0)
                err = errno;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            if (err != 0) {
                last_error = system_error_text(err);
                continue;
            }
        }
        // Blocking from here on, each wait bounded by the read timeout. A request goes out whole
        // at once: held back for the acknowledgement of the last answer it would wait a round trip.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval tv{};
        // 1500 ms become 1 s and 500000 µs. `Pace` later shortens the receive wait; the send wait
        // stays as set here.
        tv.tv_sec = static_cast<time_t>(options.read_timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((options.read_timeout.count() % 1000) * 1000);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return {};
    }
    sock.reset(-1);
    return std::unexpected(prefix + last_error);
}

// A span of time as the texts give it: whole seconds as "30 s", anything else in milliseconds.
std::string span_text(std::chrono::milliseconds span) {
    const auto ms = span.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Takes IPv6 without brackets, as `parse_https_url` leaves it in `host`. The answer decides which
// names of the certificate are compared.
bool is_ip_literal(const std::string& host) {
    in6_addr addr6{};
    in_addr addr4{};
    return inet_pton(AF_INET, host.c_str(), &addr4) == 1 || inet_pton(AF_INET6, host.c_str(), &addr6) == 1;
}

std::optional<std::string_view> server_name_problem(const std::string& host, Texts texts) {
    const Messages& m = messages(texts);
    if (host.empty()) return m.name_empty;
    // Unsigned, so that bytes above 0x7F do not turn negative and fall under the blank check.
    for (unsigned char c : host) {
        if (c == '@') return m.name_user_part;
        if (c <= ' ' || c == 0x7F || c == '/' || c == '\\') return m.name_characters;
    }
    return std::nullopt;
}

// A TLS configuration per set of trusted roots, made once per process: even indexed
// (roots.hpp), a store of a hundred and more certificates costs more than the exchange it serves.
NetResult<std::shared_ptr<SSL_CTX>> client_context(const HttpsOptions& options) {
    const Texts texts = options.texts;
    auto setup_failed = [&] {
        return std::unexpected(std::string(messages(texts).tls_setup) + openssl_error_text(texts));
    };
    const std::string key = roots_of(options);
    static std::mutex mutex;
    // Kept to the end of the process, threads that outlive `main` included.
    static auto* contexts = new std::map<std::string, std::shared_ptr<SSL_CTX>>();
    // Held while the roots load: threads that start together with the same roots build one
    // context, and the others wait for it.
    std::lock_guard lock(mutex);
    if (auto found = contexts->find(key); found != contexts->end()) return found->second;
    // Leftovers of earlier calls would otherwise be reported as the reason this setup failed.
    ERR_clear_error();
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), CtxFree{});
    if (!ctx) return setup_failed();
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) return setup_failed();
    // Without this a client finishes the handshake even when the certificate chain does not
    // verify. The server's name is set per connection, in `open_connection`.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    if (options.ca_file) {
        if (!load_root_file(ctx.get(), *options.ca_file)) return setup_failed();
    } else if (!load_default_roots(ctx.get())) {
        return setup_failed();
    }
    // Stored only once the roots are loaded, so a failed setup is tried again at the next call.
    // The key holds paths, not contents: a CA file rewritten in place is not read again.
    contexts->emplace(key, ctx);
    return ctx;
}

}  // namespace

std::string system_error_text(int err) {
    return std::error_code(err, std::system_category()).message();
}

std::string timeout_text(std::chrono::milliseconds limit, Texts texts) {
    return fill(messages(texts).timed_out, {std::to_string(limit.count())});
}

// The result serves as the key of the context cache, so whatever selects other roots must show in
// it. An unset variable gives "", one set to nothing gives "=", and the "file " and "store "
// prefixes keep the two sources apart.
std::string roots_of(const HttpsOptions& options) {
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string("=") + value : std::string();
    };
    return options.ca_file ? "file " + options.ca_file->string()
                           : "store " + env("SSL_CERT_FILE") + "\n" + env("SSL_CERT_DIR");
}

// Owns `fd` from here on; -1 leaves the socket empty. Passing the descriptor already held would
// close it and keep its stale number.
void Socket::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

SigpipeGuard::SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Noted before blocking, so that the destructor can leave alone a signal that was already
    // waiting. The mask belongs to the thread, so the guard must end on the thread that made it.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
}

SigpipeGuard::~SigpipeGuard() {
    if (!blocked_) return;
    if (!was_pending_) {
        timespec zero{};
        // The zero timeout makes this a poll: it returns the signal's number while one is pending
        // and -1 once none is left.
        while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

// The deadline runs from construction, so connecting and the handshake count towards it. The
// options are kept by reference and must outlive the pace. The window is at least 1 ms, since with
// 0 the loop in `before_read` would never move on.
Pace::Pace(const HttpsOptions& options)
    : options_(options),
      window_(std::max(options.speed_window, std::chrono::milliseconds(1))),
      bound_(exchange_deadline(options)),
      deadline_(std::chrono::steady_clock::now() + bound_),
      window_end_(std::chrono::steady_clock::now() + window_) {}

// Needs the socket already set on `ssl`. It restarts the window but not the deadline, and forgets
// the wait last set, as this socket may have another. The BIO keeps a bare pointer to this object,
// so `detach` must come before the pace is destroyed.
void Pace::attach(SSL* ssl) {
    fd_ = SSL_get_fd(ssl);
    wait_set_ = {};
    bytes_ = 0;
    window_end_ = std::chrono::steady_clock::now() + window_;
    BIO* bio = SSL_get_rbio(ssl);
    BIO_set_callback_arg(bio, reinterpret_cast<char*>(this));
    BIO_set_callback_ex(bio, &Pace::on_bio);
}

void Pace::detach(SSL* ssl) {
    BIO* bio = SSL_get_rbio(ssl);
    BIO_set_callback_ex(bio, nullptr);
    BIO_set_callback_arg(bio, nullptr);
}

// Meaningful only once `too_slow()` holds; a passed deadline goes before a slow window.
std::string Pace::text() const {
    const Messages& m = messages(options_.texts);
    if (too_late_) return fill(m.too_late, {std::to_string(options_.max_body_bytes), span_text(bound_)});
    return fill(m.too_slow, {std::to_string(options_.min_window_bytes), span_text(options_.speed_window)});
}

bool Pace::before_read() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) {
        too_late_ = true;
        return false;
    }
    // Windows follow one another without gaps. With 10 s windows and a read 25 s after the start,
    // the first is judged by its bytes, the second by 0, which fails unless the minimum is 0.
    while (now >= window_end_) {
        if (bytes_ < options_.min_window_bytes) {
            too_slow_ = true;
            return false;
        }
        bytes_ = 0;
        window_end_ += window_;
    }
    // Rounded up, since a remainder of 0.4 ms cut to 0 would mean to the socket a wait without
    // end. With a read timeout of 30 s and 4.2 s left in the window, the wait is 4200 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(window_end_, deadline_) - now);
    const auto wait = std::max(std::min(options_.read_timeout, left), std::chrono::milliseconds(1));
    // Reads come many to a millisecond while an answer streams in: the wait already set stands.
    if (wait == wait_set_) return true;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    // A failed call stores 0, which no computed wait equals, so the next read tries again.
    wait_set_ =
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? wait : std::chrono::milliseconds{};
    return true;
}

long Pace::on_bio(BIO* bio, int oper, const char*, std::size_t, int, long, int ret, std::size_t*) {
    // OpenSSL calls back before and after an operation, the second time with a further flag set;
    // only the call before a read matches. Handing back `ret` lets the read proceed.
    if (oper != BIO_CB_READ) return ret;
    auto* pace = reinterpret_cast<Pace*>(BIO_get_callback_arg(bio));
    if (pace == nullptr) return ret;
    if (pace->too_slow() || !pace->before_read()) {
        // No retry: the read fails for good, not as a wait to take up again.
        BIO_clear_retry_flags(bio);
        // Not EAGAIN, which `interrupted` would take for a wait to resume.
        errno = ETIMEDOUT;
        return -1;
    }
    return ret;
}

std::string tls_failure(SSL* ssl, int rc, int saved_errno, const HttpsOptions& options) {
    int kind = SSL_get_error(ssl, rc);
    // A socket wait that ran out shows as a retry request (or as EAGAIN, by OpenSSL version).
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE ||
        (kind == SSL_ERROR_SYSCALL && (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK))) {
        ERR_clear_error();
        return timeout_text(options.read_timeout, options.texts);
    }
    // Asked before the error queue, which would only say that verification failed, not why.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        ERR_clear_error();
        return std::string(messages(options.texts).certificate_refused) +
               X509_verify_cert_error_string(verify);
    }
    if (kind == SSL_ERROR_SYSCALL) {
        if (ERR_peek_error() != 0) return openssl_error_text(options.texts);
        // No queue entry and no `errno` means that the peer closed the stream without a TLS
        // goodbye.
        return saved_errno != 0 ? system_error_text(saved_errno)
                                : std::string(messages(options.texts).ended_unexpectedly);
    }
    return openssl_error_text(options.texts);
}

// With a read timeout of 30 s, a wait cut after 2 s is resumed and one of 30 s is not. A wait that
// `Pace` shortened is resumed too, and the next `before_read` then judges the window. On false the
// error queue stays as it is for `tls_failure`.
bool interrupted(int kind, int saved_errno, std::chrono::steady_clock::time_point began,
                 const HttpsOptions& options) {
    const bool retry = kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE ||
                       (kind == SSL_ERROR_SYSCALL &&
                        (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK || saved_errno == EINTR));
    if (!retry || std::chrono::steady_clock::now() - began >= options.read_timeout) return false;
    ERR_clear_error();
    return true;
}

// On success the pace is still attached, and the caller detaches it; the failures after `attach`
// do so here.
NetResult<std::unique_ptr<Connection>> open_connection(const std::string& host, const std::string& connect,
                                                       const HttpsOptions& options, Pace& pace) {
    const Texts texts = options.texts;
    const Messages& m = messages(texts);
    auto c = std::make_unique<Connection>();
    c->ctx = ENGINE_TRY(client_context(options));
    const std::string bad_name = fill(m.bad_server_name, {engine_core::quoted(host)});
    if (auto problem = server_name_problem(host, texts))
        return std::unexpected(bad_name + std::string(*problem));

    c->ssl.reset(SSL_new(c->ctx.get()));
    if (!c->ssl) return std::unexpected(fill(m.tls_start, {connect}) + openssl_error_text(texts));
    SSL* ssl = c->ssl.get();
    // Must be set before the handshake: chain verification alone would accept a trusted
    // certificate issued for another name. An IP address is matched as such and not sent as a
    // server name.
    bool names_ok =
        is_ip_literal(host)
            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
            : SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    if (!names_ok) return std::unexpected(bad_name + openssl_error_text(texts));

    ENGINE_TRY(connect_with_timeout(c->sock, connect, options));
    // The descriptor still belongs to `c->sock`; `SSL_free` does not close it.
    SSL_set_fd(ssl, c->sock.get());
    // Whatever the socket holds is taken in one read rather than a record's header and body apart.
    SSL_set_read_ahead(ssl, 1);
    pace.attach(ssl);
    const std::string send_prefix = fill(m.cannot_send, {connect});
    // Again when a signal cut its wait short.
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        // Cleared so that a 0 afterwards reliably means that no system call failed.
        errno = 0;
        const int rc = SSL_connect(ssl);
        if (rc == 1) break;
        const int saved = errno;
        // Asked first, as `tls_failure` would give only the ETIMEDOUT set by `on_bio` and not the
        // limit that was broken.
        if (pace.too_slow()) {
            ERR_clear_error();
            Pace::detach(ssl);
            return std::unexpected(send_prefix + pace.text());
        }
        if (!interrupted(SSL_get_error(ssl, rc), saved, began, options)) {
            std::string text = send_prefix + tls_failure(ssl, rc, saved, options);
            Pace::detach(ssl);
            return std::unexpected(std::move(text));
        }
    }
    return c;
}

}  // namespace platform_https
