#include "platform/https/https.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/core/text.hpp"

namespace platform_https {
namespace {

constexpr std::string_view SCHEME = "https://";
constexpr std::string_view HEADER_END = "\r\n\r\n";
// Headers longer than this are not an answer this client wants to read.
constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;

// One text in the language the caller reads.
std::string say(Texts texts, std::string german, std::string english) {
    return texts == Texts::English ? std::move(english) : std::move(german);
}

std::string openssl_error_text(Texts texts) {
    unsigned long code = ERR_get_error();
    if (code == 0) return say(texts, "unbekannter TLS-Fehler", "unknown TLS error");
    std::string text(256, '\0');
    ERR_error_string_n(code, text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    ERR_clear_error();
    return text;
}

std::string system_error_text(int err) {
    return std::error_code(err, std::system_category()).message();
}

std::string timeout_text(std::chrono::milliseconds limit, Texts texts) {
    const std::string ms = std::to_string(limit.count());
    return say(texts, "Zeitüberschreitung nach " + ms + " ms", "timed out after " + ms + " ms");
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max, bool allow_plus) {
    if (allow_plus && !s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (v > (max - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

struct HeaderFacts {
    std::size_t body_start = 0;
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
    bool no_body = false;     // 1xx, 204 and 304 answers end with their header
    bool persistent = false;  // the server keeps the connection for another request
};

std::size_t find_header_end(const Bytes& raw, std::size_t from = 0) {
    std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
    return view.find(HEADER_END, from);
}

// Whether a comma-separated header value lists `token`, in any letter case.
bool lists_token(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        if (ascii_iequals(trim_blanks(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// The headers that decide where the body ends and whether the connection stays. Errors name the
// header as the server wrote it. A body whose end is told twice over (a length and chunks) is
// refused: the two readings would part where a kept connection's next answer begins.
NetResult<HeaderFacts> header_facts(std::string_view header, std::size_t body_start,
                                    Texts texts = Texts::German, bool decode_chunks = true) {
    HeaderFacts facts;
    facts.body_start = body_start;
    const std::string_view status_line = trim_blanks(header.substr(0, header.find('\n')));
    const std::string_view version = status_line.substr(0, status_line.find(' '));
    const std::string_view after =
        trim_blanks(status_line.substr(std::min(version.size(), status_line.size())));
    const std::string_view code = after.substr(0, after.find(' '));
    facts.no_body = code.size() == 3 && (code[0] == '1' || code == "204" || code == "304");
    bool close = false, keep_alive = false;
    std::size_t line_start = header.find('\n');
    while (line_start != std::string_view::npos) {
        ++line_start;
        std::size_t line_end = header.find('\n', line_start);
        std::string_view line = header.substr(
            line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
        line_start = line_end;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim_blanks(line.substr(0, colon));
        std::string_view value = trim_blanks(line.substr(colon + 1));
        if (ascii_iequals(name, "content-length")) {
            auto n = parse_decimal(value, UINT64_MAX, false);
            if (!n)
                return std::unexpected(say(texts, "unlesbare Content-Length: " + engine_core::quoted(value),
                                           "unreadable Content-Length: " + engine_core::quoted(value)));
            if (facts.content_length && *facts.content_length != *n)
                return std::unexpected(say(texts, "widersprüchliche Content-Length-Angaben in der Antwort",
                                           "conflicting Content-Length headers in the answer"));
            facts.content_length = n;
        } else if (ascii_iequals(name, "transfer-encoding") && decode_chunks &&
                   ascii_iequals(value, "chunked") && !facts.chunked) {
            facts.chunked = true;
        } else if (ascii_iequals(name, "transfer-encoding") && !ascii_iequals(value, "identity")) {
            return std::unexpected(say(texts,
                                       "die Antwort nutzt die Transfer-Kodierung " +
                                           engine_core::quoted(value) + ", die nicht unterstützt wird",
                                       "the answer uses the transfer coding " + engine_core::quoted(value) +
                                           ", which is not supported"));
        } else if (ascii_iequals(name, "connection")) {
            close = close || lists_token(value, "close");
            keep_alive = keep_alive || lists_token(value, "keep-alive");
        }
    }
    if (facts.chunked && facts.content_length)
        return std::unexpected(say(texts, "die Antwort nennt eine Länge und Teilstücke zugleich",
                                   "the answer announces both a length and chunks"));
    if (facts.no_body) facts.content_length.reset();
    facts.persistent = !close && (version == "HTTP/1.1" || (version == "HTTP/1.0" && keep_alive));
    return facts;
}

struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(-1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// A peer that went away turns a write into SIGPIPE; blocked for the calling thread while it
// talks TLS, and any one raised meanwhile is taken before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    ~SigpipeGuard() {
        if (!blocked_) return;
        if (!was_pending_) {
            timespec zero{};
            while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool was_pending_ = false;
    bool blocked_ = false;
};

NetResult<void> connect_with_timeout(Socket& sock, const std::string& connect, const HttpsOptions& options) {
    const std::string prefix = say(
        options.texts, "Verbindung zu " + connect + " schlägt fehl: ", "cannot connect to " + connect + ": ");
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

    std::string last_error = say(options.texts, "keine Adresse gefunden", "no address found");
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            last_error = system_error_text(errno);
            continue;
        }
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
        tv.tv_sec = static_cast<time_t>(options.read_timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((options.read_timeout.count() % 1000) * 1000);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return {};
    }
    sock.reset(-1);
    return std::unexpected(prefix + last_error);
}

// The text of a failed TLS call: a timeout, the certificate check's verdict, or OpenSSL's queue.
std::string tls_failure(SSL* ssl, int rc, int saved_errno, const HttpsOptions& options) {
    int kind = SSL_get_error(ssl, rc);
    // A socket wait that ran out shows as a retry request (or as EAGAIN, by OpenSSL version).
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE ||
        (kind == SSL_ERROR_SYSCALL && (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK))) {
        ERR_clear_error();
        return timeout_text(options.read_timeout, options.texts);
    }
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        ERR_clear_error();
        return say(options.texts, "Zertifikat abgelehnt: ", "certificate refused: ") +
               X509_verify_cert_error_string(verify);
    }
    if (kind == SSL_ERROR_SYSCALL) {
        if (ERR_peek_error() != 0) return openssl_error_text(options.texts);
        return saved_errno != 0
                   ? system_error_text(saved_errno)
                   : say(options.texts, "Verbindung unerwartet beendet", "the connection ended unexpectedly");
    }
    return openssl_error_text(options.texts);
}

// A span of time as the texts give it: whole seconds as "30 s", anything else in milliseconds.
std::string span_text(std::chrono::milliseconds span) {
    const auto ms = span.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Holds an exchange to the slowest pace taken (`HttpsOptions::speed_window`) and to its deadline
// (`exchange_deadline`): before each read of the socket it ends a window that brought too few
// answer bytes, or the exchange once its deadline has passed, and cuts the socket's wait at the
// window's end or the deadline, so that either is seen even while nothing arrives. Hooked into the
// socket's BIO while it is attached, it sees the handshake's reads too and every read inside one
// `SSL_read`.
class Pace {
public:
    explicit Pace(const HttpsOptions& options)
        : options_(options),
          window_(std::max(options.speed_window, std::chrono::milliseconds(1))),
          bound_(exchange_deadline(options)),
          deadline_(std::chrono::steady_clock::now() + bound_),
          window_end_(std::chrono::steady_clock::now() + window_) {}
    Pace(const Pace&) = delete;
    Pace& operator=(const Pace&) = delete;

    // The windows are counted from here on: the connection stands.
    void attach(SSL* ssl) {
        fd_ = SSL_get_fd(ssl);
        wait_set_ = {};
        bytes_ = 0;
        window_end_ = std::chrono::steady_clock::now() + window_;
        BIO* bio = SSL_get_rbio(ssl);
        BIO_set_callback_arg(bio, reinterpret_cast<char*>(this));
        BIO_set_callback_ex(bio, &Pace::on_bio);
    }
    // A kept connection outlives this exchange and its pace.
    static void detach(SSL* ssl) {
        BIO* bio = SSL_get_rbio(ssl);
        BIO_set_callback_ex(bio, nullptr);
        BIO_set_callback_arg(bio, nullptr);
    }
    void arrived(std::size_t n) { bytes_ += n; }
    bool too_slow() const { return too_slow_ || too_late_; }
    std::string text() const {
        if (too_late_) {
            const std::string size = std::to_string(options_.max_body_bytes);
            return say(options_.texts,
                       "der Server sendet " + size + " Bytes nicht innerhalb von " + span_text(bound_),
                       "the server does not send " + size + " bytes within " + span_text(bound_));
        }
        const std::string least = std::to_string(options_.min_window_bytes);
        return say(options_.texts,
                   "der Server sendet weniger als " + least + " Bytes in " + span_text(options_.speed_window),
                   "the server sends fewer than " + least + " bytes in " + span_text(options_.speed_window));
    }

private:
    // False when a window ended with too few bytes or the deadline has passed; otherwise the next
    // wait ends with the window or the deadline.
    bool before_read() {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) {
            too_late_ = true;
            return false;
        }
        while (now >= window_end_) {
            if (bytes_ < options_.min_window_bytes) {
                too_slow_ = true;
                return false;
            }
            bytes_ = 0;
            window_end_ += window_;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(window_end_, deadline_) - now);
        const auto wait = std::max(std::min(options_.read_timeout, left), std::chrono::milliseconds(1));
        // Reads come many to a millisecond while an answer streams in: the wait already set stands.
        if (wait == wait_set_) return true;
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
        wait_set_ = ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0
                        ? wait
                        : std::chrono::milliseconds{};
        return true;
    }

    static long on_bio(BIO* bio, int oper, const char*, std::size_t, int, long, int ret, std::size_t*) {
        if (oper != BIO_CB_READ) return ret;
        auto* pace = reinterpret_cast<Pace*>(BIO_get_callback_arg(bio));
        if (pace == nullptr) return ret;
        if (pace->too_slow() || !pace->before_read()) {
            // No retry: the read fails for good, not as a wait to take up again.
            BIO_clear_retry_flags(bio);
            errno = ETIMEDOUT;
            return -1;
        }
        return ret;
    }

    int fd_ = -1;
    const HttpsOptions& options_;
    std::chrono::milliseconds window_;
    std::chrono::milliseconds bound_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point window_end_;
    std::chrono::milliseconds wait_set_{};  // the socket's wait as this pace last set it; 0: not yet
    std::uint64_t bytes_ = 0;
    bool too_slow_ = false;
    bool too_late_ = false;
};

// A socket wait cut short by a signal (a socket with a timeout is never restarted) shows as the
// same retry request as one that ran out of time: only a wait that lasted the timeout is one,
// any shorter is taken up again.
bool interrupted(int kind, int saved_errno, std::chrono::steady_clock::time_point began,
                 const HttpsOptions& options) {
    const bool retry = kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE ||
                       (kind == SSL_ERROR_SYSCALL &&
                        (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK || saved_errno == EINTR));
    if (!retry || std::chrono::steady_clock::now() - began >= options.read_timeout) return false;
    ERR_clear_error();
    return true;
}

bool is_ip_literal(const std::string& host) {
    in6_addr addr6{};
    in_addr addr4{};
    return inet_pton(AF_INET, host.c_str(), &addr4) == 1 || inet_pton(AF_INET6, host.c_str(), &addr6) == 1;
}

std::optional<std::string> server_name_problem(const std::string& host, Texts texts) {
    if (host.empty()) return say(texts, "der Name ist leer", "the name is empty");
    for (unsigned char c : host) {
        if (c == '@') return say(texts, "der Name enthält einen Benutzerteil", "the name holds a user part");
        if (c <= ' ' || c == 0x7F || c == '/' || c == '\\')
            return say(texts, "der Name enthält unzulässige Zeichen",
                       "the name holds characters not allowed");
    }
    return std::nullopt;
}

// The trusted roots an exchange checks against: the CA file given, else the variables the default
// store honours, read at each call.
std::string roots_of(const HttpsOptions& options) {
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::string("=") + value : std::string();
    };
    return options.ca_file ? "file " + options.ca_file->string()
                           : "store " + env("SSL_CERT_FILE") + "\n" + env("SSL_CERT_DIR");
}

// A TLS configuration per set of trusted roots, made once per process: loading a store of a
// hundred and more certificates costs far more than the exchange it serves.
NetResult<std::shared_ptr<SSL_CTX>> client_context(const HttpsOptions& options) {
    const Texts texts = options.texts;
    auto setup_failed = [&] {
        return std::unexpected(say(texts, "TLS lässt sich nicht einrichten: ", "cannot configure TLS: ") +
                               openssl_error_text(texts));
    };
    const std::string key = roots_of(options);
    static std::mutex mutex;
    // Kept to the end of the process, threads that outlive `main` included.
    static auto* contexts = new std::map<std::string, std::shared_ptr<SSL_CTX>>();
    std::lock_guard lock(mutex);
    if (auto found = contexts->find(key); found != contexts->end()) return found->second;
    ERR_clear_error();
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), CtxFree{});
    if (!ctx) return setup_failed();
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) return setup_failed();
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    if (options.ca_file) {
        if (SSL_CTX_load_verify_locations(ctx.get(), options.ca_file->c_str(), nullptr) != 1)
            return setup_failed();
    } else if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) {
        return setup_failed();
    }
    contexts->emplace(key, ctx);
    return ctx;
}

// One TLS connection to one server, verified for its name against one set of roots.
struct Connection {
    std::string key;  // server name, address and roots: who may use it again
    std::shared_ptr<SSL_CTX> ctx;
    Socket sock;
    std::unique_ptr<SSL, SslFree> ssl;
    std::chrono::steady_clock::time_point idle_since;
};

// A connection left idle longer than this is not tried again: servers close theirs sooner.
constexpr std::chrono::seconds KEPT_IDLE{30};

// The idle connections, at most one per server: taken out while an exchange uses it, handed back
// only after an answer that ended exactly where its framing said.
class KeptConnections {
public:
    static KeptConnections& instance() {
        // Kept to the end of the process, threads that outlive `main` included.
        static auto* kept = new KeptConnections();
        return *kept;
    }
    std::unique_ptr<Connection> take(const std::string& key) {
        std::unique_ptr<Connection> c;
        {
            std::lock_guard lock(mutex_);
            auto found = idle_.find(key);
            if (found == idle_.end()) return nullptr;
            c = std::move(found->second);
            idle_.erase(found);
        }
        // Anything to read on an idle connection (the server's close, or bytes nobody asked
        // for) makes it unfit for the next answer.
        pollfd p{c->sock.get(), POLLIN, 0};
        if (std::chrono::steady_clock::now() - c->idle_since > KEPT_IDLE || ::poll(&p, 1, 0) != 0)
            return nullptr;
        return c;
    }
    void give_back(std::unique_ptr<Connection> c) {
        c->idle_since = std::chrono::steady_clock::now();
        std::unique_ptr<Connection> replaced;
        std::lock_guard lock(mutex_);
        replaced = std::exchange(idle_[c->key], std::move(c));
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Connection>> idle_;
};

// Socket, TLS object, names to verify and the handshake, the pace attached from the moment the
// connection stands.
NetResult<std::unique_ptr<Connection>> open_connection(const std::string& host, const std::string& connect,
                                                       const HttpsOptions& options, Pace& pace) {
    const Texts texts = options.texts;
    auto c = std::make_unique<Connection>();
    c->ctx = ENGINE_TRY(client_context(options));
    const std::string bad_name =
        say(texts, "ungültiger Servername ", "invalid server name ") + engine_core::quoted(host) + ": ";
    if (auto problem = server_name_problem(host, texts)) return std::unexpected(bad_name + *problem);

    c->ssl.reset(SSL_new(c->ctx.get()));
    if (!c->ssl)
        return std::unexpected(
            say(texts, "TLS zu " + connect + " startet nicht: ", "cannot start TLS to " + connect + ": ") +
            openssl_error_text(texts));
    SSL* ssl = c->ssl.get();
    bool names_ok =
        is_ip_literal(host)
            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
            : SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    if (!names_ok) return std::unexpected(bad_name + openssl_error_text(texts));

    ENGINE_TRY(connect_with_timeout(c->sock, connect, options));
    SSL_set_fd(ssl, c->sock.get());
    // Whatever the socket holds is taken in one read rather than a record's header and body apart.
    SSL_set_read_ahead(ssl, 1);
    pace.attach(ssl);
    const std::string send_prefix = say(texts, "die Anfrage an " + connect + " lässt sich nicht senden: ",
                                        "cannot send the request to " + connect + ": ");
    // Again when a signal cut its wait short.
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        errno = 0;
        const int rc = SSL_connect(ssl);
        if (rc == 1) break;
        const int saved = errno;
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

// How an exchange over a connection ended, beyond its result.
struct ExchangeEnd {
    bool reusable = false;  // the answer ended where its framing said, and the server keeps the connection
    bool nothing_arrived = true;
    bool closed_before_answer = false;  // the server had closed the connection (or reset it) unasked
};

// The request written, the answer read through `read_message`.
NetResult<void> exchange_over(Connection& c, Pace& pace, const std::string& connect, std::string_view request,
                              const AnswerReceiver& receiver, const HttpsOptions& options, ExchangeEnd& end);

}  // namespace

NetResult<HttpsUrl> parse_https_url(std::string_view url, Texts texts) {
    const std::string shown = engine_core::quoted(url);
    if (url.size() < SCHEME.size() || !url.starts_with(SCHEME))
        return std::unexpected(say(texts, "nur https wird unterstützt, nicht " + shown,
                                   "only https is supported, not " + shown));
    // The address goes into the request line as written: a blank or line break there would end
    // the line and let the rest pose as headers.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return std::unexpected(say(texts, "die URL " + shown + " enthält Leer- oder Steuerzeichen",
                                       "the address " + shown + " holds blanks or control characters"));
    std::string_view rest = url.substr(SCHEME.size());
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    HttpsUrl parsed;
    parsed.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    const auto no_host = [&] {
        return std::unexpected(
            say(texts, "die URL " + shown + " nennt keinen Host", "the address " + shown + " names no host"));
    };
    if (authority.empty()) return no_host();
    // A user part would be taken for the host name, and this client sends no credentials.
    if (authority.find('@') != std::string_view::npos)
        return std::unexpected(say(texts,
                                   "die URL " + shown +
                                       " enthält Zugangsdaten vor dem Host; sie werden nicht gesendet, die "
                                       "Adresse muss ohne Benutzer@ angegeben werden",
                                   "the address " + shown +
                                       " holds credentials before the host; they are not sent, the address "
                                       "must be given without user@"));
    std::size_t host_end = authority.find(':');
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        const std::string literal(authority.substr(1, close == std::string_view::npos ? 0 : close - 1));
        in6_addr addr{};
        if (close == std::string_view::npos || inet_pton(AF_INET6, literal.c_str(), &addr) != 1 ||
            (close + 1 < authority.size() && authority[close + 1] != ':'))
            return std::unexpected(say(texts,
                                       "die URL " + shown + " nennt keine gültige IPv6-Adresse in Klammern",
                                       "the address " + shown + " names no valid IPv6 address in brackets"));
        parsed.host = literal;
        host_end = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    } else {
        parsed.host = std::string(authority.substr(0, host_end));
        if (parsed.host.empty()) return no_host();
    }
    if (host_end != std::string_view::npos) {
        // The resolver would take a sign, a blank port or one past 65535 (wrapped) as some other
        // port: only the number as written reaches it.
        const std::string_view port = authority.substr(host_end + 1);
        if (!parse_decimal(port, 65535, false).value_or(0))
            return std::unexpected(
                say(texts,
                    "die URL " + shown + " nennt keinen gültigen Port: " + engine_core::quoted(port) +
                        " ist keine Zahl von 1 bis 65535",
                    "the address " + shown + " names no valid port: " + engine_core::quoted(port) +
                        " is not a number from 1 to 65535"));
    }
    parsed.connect =
        host_end == std::string_view::npos ? std::string(authority) + ":443" : std::string(authority);
    return parsed;
}

std::string percent_encode_path(std::string_view path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

namespace {

// An IPv6 address is written in brackets there, as in the URL.
std::string host_header(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

std::string get_request(const HttpsUrl& url) {
    return "GET " + url.path + " HTTP/1.0\r\nHost: " + host_header(url.host) +
           "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
}

std::string kept_get_request(const HttpsUrl& url) {
    return "GET " + url.path + " HTTP/1.1\r\nHost: " + host_header(url.host) + "\r\nAccept: */*\r\n\r\n";
}

std::string post_json_request(const HttpsUrl& url, std::string_view body) {
    return "POST " + url.path + " HTTP/1.0\r\nHost: " + host_header(url.host) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nAccept: */*\r\n\r\n" + std::string(body);
}

namespace {

// How an answer ended, as `read_message` saw it.
struct MessageEnd {
    bool framed = false;        // it ended where its length or its last chunk said
    bool surplus = false;       // bytes came after that end: the connection is no longer in step
    bool persistent = false;    // the server keeps the connection open after it
    bool any_byte = false;      // anything of it arrived
    bool closed_first = false;  // the stream ended, or was reset, before its first byte
};

// The reading half of an exchange: header, framing (`Content-Length`, chunked, or the end of the
// stream), the limit, truncation and an end without close-notify.
NetResult<void> read_message(const StreamReader& read, const std::string& connect, std::string_view asked,
                             const AnswerReceiver& receiver, const HttpsOptions& options, MessageEnd& end);

std::string_view asked_path(std::string_view request) {
    const std::size_t from = request.find(' ') + 1, to = request.find(' ', from);
    return from == 0 || to == std::string_view::npos ? std::string_view() : request.substr(from, to - from);
}

NetResult<void> exchange_over(Connection& c, Pace& pace, const std::string& connect, std::string_view request,
                              const AnswerReceiver& receiver, const HttpsOptions& options, ExchangeEnd& end) {
    SSL* ssl = c.ssl.get();
    const std::string send_prefix =
        say(options.texts, "die Anfrage an " + connect + " lässt sich nicht senden: ",
            "cannot send the request to " + connect + ": ");
    std::size_t sent = 0;
    while (sent < request.size()) {
        std::size_t n = 0;
        const auto began = std::chrono::steady_clock::now();
        errno = 0;
        const int rc = SSL_write_ex(ssl, request.data() + sent, request.size() - sent, &n);
        if (rc == 1) {
            sent += n;
            continue;
        }
        const int saved = errno;
        if (pace.too_slow()) {
            ERR_clear_error();
            return std::unexpected(send_prefix + pace.text());
        }
        const int kind = SSL_get_error(ssl, rc);
        if (interrupted(kind, saved, began, options)) continue;
        end.closed_before_answer = kind == SSL_ERROR_ZERO_RETURN || saved == EPIPE || saved == ECONNRESET;
        return std::unexpected(send_prefix + tls_failure(ssl, rc, saved, options));
    }

    const StreamReader read = [&](std::span<std::uint8_t> into) -> StreamRead {
        for (;;) {
            std::size_t n = 0;
            const auto began = std::chrono::steady_clock::now();
            errno = 0;
            const int rc = SSL_read_ex(ssl, into.data(), into.size(), &n);
            if (rc == 1) {
                pace.arrived(n);
                return {StreamRead::Kind::Data, n, {}};
            }
            if (pace.too_slow()) {
                ERR_clear_error();
                return {StreamRead::Kind::Failed, 0, pace.text()};
            }
            const int saved = errno;
            const int kind = SSL_get_error(ssl, rc);
            if (kind == SSL_ERROR_ZERO_RETURN) return {StreamRead::Kind::Closed, 0, {}};
            if (interrupted(kind, saved, began, options)) continue;
            const bool eof = (kind == SSL_ERROR_SYSCALL && saved == 0 && ERR_peek_error() == 0) ||
                             (kind == SSL_ERROR_SSL &&
                              ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
            std::string text = tls_failure(ssl, rc, saved, options);
            ERR_clear_error();
            if (saved == ECONNRESET) return {StreamRead::Kind::CutOff, 0, std::move(text)};
            return {eof ? StreamRead::Kind::CutOff : StreamRead::Kind::Failed, 0, std::move(text)};
        }
    };
    MessageEnd message;
    auto result = read_message(read, connect, asked_path(request), receiver, options, message);
    end.nothing_arrived = !message.any_byte;
    end.closed_before_answer = message.closed_first;
    // Bytes the TLS layer holds beyond the answer are as much out of step as those read.
    end.reusable =
        result && message.framed && !message.surplus && message.persistent && SSL_has_pending(ssl) == 0;
    return result;
}

// One exchange over a new connection, or over the one kept for the same server when `keep`; a
// kept connection the server had already closed is replaced by a new one, once.
NetResult<void> run_exchange(const std::string& host, const std::string& connect, std::string_view request,
                             const AnswerReceiver& receiver, const HttpsOptions& options, bool keep) {
    Pace pace(options);
    const std::string key = host + "\n" + connect + "\n" + roots_of(options);
    SigpipeGuard no_sigpipe;
    auto& kept = KeptConnections::instance();
    for (bool fresh = !keep;; fresh = true) {
        std::unique_ptr<Connection> c = fresh ? nullptr : kept.take(key);
        const bool reused = c != nullptr;
        if (!c) {
            c = ENGINE_TRY(open_connection(host, connect, options, pace));
            c->key = key;
        } else {
            pace.attach(c->ssl.get());
        }
        ExchangeEnd end;
        auto result = exchange_over(*c, pace, connect, request, receiver, options, end);
        Pace::detach(c->ssl.get());
        if (!result && reused && end.nothing_arrived && end.closed_before_answer) continue;
        if (keep && end.reusable) {
            kept.give_back(std::move(c));
        } else if (result) {
            SSL_shutdown(c->ssl.get());
        }
        return result;
    }
}

}  // namespace

std::chrono::milliseconds exchange_deadline(const HttpsOptions& options) {
    const std::uint64_t rate = std::max<std::uint64_t>(options.min_average_rate, 1);
    // Whole seconds for the size, rounded up, saturating far beyond any exchange's life.
    constexpr std::uint64_t LIMIT_S = std::uint64_t{1} << 40;
    const std::uint64_t seconds =
        std::min(LIMIT_S, options.max_body_bytes / rate + (options.max_body_bytes % rate != 0 ? 1 : 0));
    const auto allowance = std::max<std::int64_t>(options.deadline_allowance.count(), 0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds) * 1000 + allowance);
}

NetResult<void> stream_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                                const AnswerReceiver& receiver, const HttpsOptions& options) {
    return run_exchange(host, connect, request, receiver, options, false);
}

NetResult<void> get_over_kept_connection(const HttpsUrl& url, const AnswerReceiver& receiver,
                                         const HttpsOptions& options) {
    return run_exchange(url.host, url.connect, kept_get_request(url), receiver, options, true);
}

NetResult<void> read_answer(const StreamReader& read, const std::string& connect, std::string_view asked,
                            const AnswerReceiver& receiver, const HttpsOptions& options) {
    MessageEnd end;
    return read_message(read, connect, asked, receiver, options, end);
}

namespace {

// A chunked body taken apart as it arrives: size lines, data, the line end after each piece,
// and the trailer up to its blank line.
class ChunkReader {
public:
    using Take = std::function<NetResult<void>(const std::uint8_t*, std::size_t)>;
    ChunkReader(Texts texts, std::string read_prefix) : texts_(texts), read_prefix_(std::move(read_prefix)) {}

    bool done() const { return state_ == State::Done; }
    // Feeds `n` bytes; the count of those that lie past the body's end.
    NetResult<std::size_t> feed(const std::uint8_t* data, std::size_t n, const Take& take) {
        while (n > 0 && state_ != State::Done) {
            if (state_ == State::Data) {
                const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
                ENGINE_TRY(take(data, k));
                data += k;
                n -= k;
                left_ -= k;
                if (left_ == 0) state_ = State::DataEnd;
                continue;
            }
            const char c = static_cast<char>(*data++);
            --n;
            if (c != '\n') {
                line_ += c;
                if (line_.size() > (state_ == State::Trailer ? MAX_HEADER_BYTES : MAX_LINE))
                    return broken("a chunk line is too long", "eine Zeile der Teilstücke ist zu lang");
                continue;
            }
            std::string_view line = line_;
            if (line.ends_with('\r')) line.remove_suffix(1);
            switch (state_) {
                case State::Size: {
                    const std::string_view digits = trim_blanks(line.substr(0, line.find(';')));
                    std::uint64_t size = 0;
                    for (char d : digits) {
                        const int v = d >= '0' && d <= '9'   ? d - '0'
                                      : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                      : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                             : -1;
                        if (v < 0 || size > (UINT64_MAX >> 4))
                            return broken("unreadable chunk size " + engine_core::quoted(line),
                                          "unlesbare Größe eines Teilstücks " + engine_core::quoted(line));
                        size = size * 16 + static_cast<std::uint64_t>(v);
                    }
                    if (digits.empty())
                        return broken("unreadable chunk size " + engine_core::quoted(line),
                                      "unlesbare Größe eines Teilstücks " + engine_core::quoted(line));
                    left_ = size;
                    state_ = size == 0 ? State::Trailer : State::Data;
                    break;
                }
                case State::DataEnd:
                    if (!line.empty())
                        return broken("a chunk runs past its size", "ein Teilstück ist länger als angegeben");
                    state_ = State::Size;
                    break;
                case State::Trailer:
                    trailer_ += line_.size();
                    if (trailer_ > MAX_HEADER_BYTES)
                        return broken("its trailer is too long", "der Nachspann ist zu lang");
                    if (line.empty()) state_ = State::Done;
                    break;
                case State::Data:
                case State::Done:
                    break;
            }
            line_.clear();
        }
        return n;
    }

private:
    enum class State : std::uint8_t { Size, Data, DataEnd, Trailer, Done };
    static constexpr std::size_t MAX_LINE = 1024;
    std::unexpected<std::string> broken(const std::string& english, const std::string& german) const {
        return std::unexpected(say(texts_, read_prefix_ + german, read_prefix_ + english));
    }
    Texts texts_;
    std::string read_prefix_;
    State state_ = State::Size;
    std::string line_;
    std::uint64_t left_ = 0;
    std::size_t trailer_ = 0;
};

NetResult<void> read_message(const StreamReader& read, const std::string& connect, std::string_view asked,
                             const AnswerReceiver& receiver, const HttpsOptions& options, MessageEnd& end) {
    const Texts texts = options.texts;
    const std::string read_prefix = say(texts, "die Antwort von " + connect + " lässt sich nicht lesen: ",
                                        "cannot read the response from " + connect + ": ");
    const std::string over_limit = "the response from " + connect + " for " + std::string(asked) +
                                   " exceeds the " + std::to_string(options.max_body_bytes) +
                                   "-byte limit; refusing to buffer an unbounded download";
    const std::uint64_t cap = options.max_body_bytes == UINT64_MAX ? UINT64_MAX : options.max_body_bytes + 1;
    Bytes head;  // until the header is complete
    std::optional<HeaderFacts> facts;
    std::optional<ChunkReader> chunks;
    std::uint64_t body = 0;
    std::size_t scanned = 0;
    // Hands on a piece of the body: bytes beyond an announced length are dropped (and mark the
    // connection out of step), and no more than one byte past the limit is ever taken in.
    const ChunkReader::Take take = [&](const std::uint8_t* data, std::size_t n) -> NetResult<void> {
        if (facts->content_length) {
            const auto allowed =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, *facts->content_length - body));
            if (allowed < n) end.surplus = true;
            n = allowed;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, cap - body));
        body += n;
        if (n > 0 && receiver.on_body) ENGINE_TRY(receiver.on_body(std::span<const std::uint8_t>(data, n)));
        if (body > options.max_body_bytes)
            return std::unexpected(say(texts,
                                       "die Antwort von " + connect + " ist größer als die erlaubten " +
                                           std::to_string(options.max_body_bytes) + " Bytes",
                                       over_limit));
        return {};
    };
    const auto feed = [&](const std::uint8_t* data, std::size_t n) -> NetResult<void> {
        if (facts->no_body) {
            end.surplus = end.surplus || n > 0;
            return {};
        }
        if (!chunks) return take(data, n);
        const std::size_t past = ENGINE_TRY(chunks->feed(data, n, take));
        end.surplus = end.surplus || past > 0;
        return {};
    };
    const auto complete = [&] {
        return facts && (facts->no_body || (chunks && chunks->done()) ||
                         (!chunks && facts->content_length && body >= *facts->content_length));
    };
    std::uint8_t buffer[16 * 1024];
    for (;;) {
        if (complete()) {
            end.framed = true;
            break;
        }
        // Past the header only what may still be taken is asked for, so an endless answer costs
        // no more than the limit and one byte, and nothing of a later answer is read.
        std::size_t want = sizeof buffer;
        if (facts && !chunks) {
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, cap - body));
            if (facts->content_length)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *facts->content_length - body));
        }
        const StreamRead got = read(std::span<std::uint8_t>(buffer, want));
        const std::size_t n = std::min(got.size, want);
        if (got.kind == StreamRead::Kind::Data) {
            end.any_byte = end.any_byte || n > 0;
            if (facts) {
                ENGINE_TRY(feed(buffer, n));
                continue;
            }
            head.insert(head.end(), buffer, buffer + n);
            std::size_t header_end = find_header_end(head, scanned > 3 ? scanned - 3 : 0);
            scanned = head.size();
            if (header_end == std::string::npos) {
                if (head.size() > MAX_HEADER_BYTES)
                    return std::unexpected(say(texts,
                                               "die Kopfzeilen der Antwort von " + connect + " sind zu lang",
                                               read_prefix + "its header is longer than " +
                                                   std::to_string(MAX_HEADER_BYTES) + " bytes"));
                continue;
            }
            const std::string_view header(reinterpret_cast<const char*>(head.data()), header_end);
            facts = ENGINE_TRY(header_facts(header, header_end + HEADER_END.size(), texts));
            end.persistent = facts->persistent;
            if (facts->chunked) chunks.emplace(texts, read_prefix);
            // The status first: a refused answer is reported as such, whatever length it announces.
            if (receiver.on_head) ENGINE_TRY(receiver.on_head(header));
            if (facts->content_length && *facts->content_length > options.max_body_bytes)
                return std::unexpected(
                    say(texts,
                        "die Antwort von " + connect + " kündigt " + std::to_string(*facts->content_length) +
                            " Bytes an, mehr als die erlaubten " + std::to_string(options.max_body_bytes),
                        over_limit));
            ENGINE_TRY(feed(head.data() + facts->body_start, head.size() - facts->body_start));
            continue;
        }
        if (head.empty() && got.kind != StreamRead::Kind::Failed) end.closed_first = true;
        if (got.kind == StreamRead::Kind::Closed && !chunks)
            break;  // close-notify: the server says it is complete
        if (got.kind == StreamRead::Kind::Failed || head.empty())
            return std::unexpected(read_prefix + got.error);
        if (chunks)
            return std::unexpected(say(texts, read_prefix + "sie bricht vor ihrem letzten Teilstück ab",
                                       read_prefix + "it breaks off before its last chunk"));
        // Cut off without close-notify: complete only when it announced a length (checked below);
        // without one there is no telling a whole answer from a cut one.
        if (!facts || !facts->content_length)
            return std::unexpected(say(
                texts,
                "die Antwort von " + connect +
                    " endet ohne TLS-Abschluss und ohne angekündigte Länge; sie kann unvollständig sein",
                read_prefix + "it ends without TLS close-notify and without an announced length, so it may "
                              "be cut short"));
        break;
    }
    if (!facts)
        return std::unexpected(say(texts, "keine vollständige HTTP-Kopfzeile in der Antwort",
                                   connect + " sent no complete HTTP header for " + std::string(asked)));
    if (facts->content_length && body < *facts->content_length) {
        const std::string got = std::to_string(body), announced = std::to_string(*facts->content_length);
        return std::unexpected(
            say(texts, "die Antwort bricht nach " + got + " von " + announced + " angekündigten Bytes ab",
                read_prefix + "it breaks off after " + got + " of " + announced + " announced bytes"));
    }
    return {};
}

}  // namespace

NetResult<Bytes> send_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                               const HttpsOptions& options) {
    Bytes raw;
    AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> NetResult<void> {
        raw.assign(header.begin(), header.end());
        raw.insert(raw.end(), HEADER_END.begin(), HEADER_END.end());
        return {};
    };
    receiver.on_body = [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
        raw.insert(raw.end(), piece.begin(), piece.end());
        return {};
    };
    ENGINE_TRY(stream_over_tls(host, connect, request, receiver, options));
    return raw;
}

NetResult<std::uint16_t> status_of(std::string_view raw_header) {
    const std::string header = engine_core::lossy_utf8(raw_header);
    std::string_view status_line = std::string_view(header).substr(0, header.find('\n'));
    if (status_line.ends_with('\r')) status_line.remove_suffix(1);

    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    std::string_view rest = status_line;
    auto next_piece = [&]() -> std::optional<std::string_view> {
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) return std::nullopt;
        std::size_t len = 0;
        while (len < rest.size() && !is_space(rest[len])) ++len;
        std::string_view piece = rest.substr(0, len);
        rest.remove_prefix(len);
        return piece;
    };
    next_piece();
    auto code_text = next_piece();
    if (!code_text) return std::unexpected("unlesbare Statuszeile: " + engine_core::quoted(status_line));
    auto code = parse_decimal(*code_text, 65535, true);
    if (!code) return std::unexpected("unlesbarer Statuscode: " + engine_core::quoted(*code_text));
    return static_cast<std::uint16_t>(*code);
}

NetResult<HttpResponse> split_response(const Bytes& raw) {
    std::size_t end = raw.size() < 4 ? std::string::npos : find_header_end(raw);
    if (end == std::string::npos)
        return std::unexpected(std::string("keine vollständige HTTP-Kopfzeile in der Antwort"));
    const std::string_view raw_header(reinterpret_cast<const char*>(raw.data()), end);
    HttpResponse response;
    response.status = ENGINE_TRY(status_of(raw_header));
    const std::string header = engine_core::lossy_utf8(raw_header);
    HeaderFacts facts = ENGINE_TRY(header_facts(header, end + HEADER_END.size(), Texts::German, false));
    std::uint64_t available = raw.size() - facts.body_start;
    std::uint64_t take = available;
    if (facts.content_length) {
        if (available < *facts.content_length)
            return std::unexpected("die Antwort bricht nach " + std::to_string(available) + " von " +
                                   std::to_string(*facts.content_length) + " angekündigten Bytes ab");
        take = *facts.content_length;
    }
    auto first = raw.begin() + static_cast<std::ptrdiff_t>(facts.body_start);
    response.body.assign(first, first + static_cast<std::ptrdiff_t>(take));
    return response;
}

namespace {

// A 2xx answer's body to `on_body`; any other status is refused before a body byte is taken.
NetResult<void> exchange(const HttpsUrl& url, std::string_view request, const BodyReceiver& on_body,
                         const HttpsOptions& options, bool keep) {
    AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> NetResult<void> {
        const std::uint16_t status = ENGINE_TRY(status_of(header));
        if (status < 200 || status > 299)
            return std::unexpected(url.connect + " antwortete mit Status " + std::to_string(status) +
                                   " auf " + url.path);
        return {};
    };
    receiver.on_body = on_body;
    return run_exchange(url.host, url.connect, request, receiver, options, keep);
}

}  // namespace

NetResult<void> https_get_streamed(std::string_view url, const BodyReceiver& on_body,
                                   const HttpsOptions& options) {
    HttpsUrl parsed = ENGINE_TRY(parse_https_url(url));
    return exchange(parsed, kept_get_request(parsed), on_body, options, true);
}

NetResult<Bytes> https_get(std::string_view url, const HttpsOptions& options) {
    Bytes body;
    ENGINE_TRY(https_get_streamed(
        url,
        [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
            body.insert(body.end(), piece.begin(), piece.end());
            return {};
        },
        options));
    return body;
}

NetResult<void> https_post_json(std::string_view url, std::string_view json_body,
                                const HttpsOptions& options) {
    HttpsUrl parsed = ENGINE_TRY(parse_https_url(url));
    return exchange(parsed, post_json_request(parsed, json_body), {}, options, false);
}

}  // namespace platform_https
