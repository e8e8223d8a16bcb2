#include "platform/https/https.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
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
#include <cstring>
#include <memory>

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
};

std::size_t find_header_end(const Bytes& raw, std::size_t from = 0) {
    std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
    return view.find(HEADER_END, from);
}

// The headers that decide where the body ends. Errors name the header as the server wrote it.
NetResult<HeaderFacts> header_facts(std::string_view header, std::size_t body_start,
                                    Texts texts = Texts::German) {
    HeaderFacts facts;
    facts.body_start = body_start;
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
        } else if (ascii_iequals(name, "transfer-encoding") && !ascii_iequals(value, "identity")) {
            return std::unexpected(say(texts,
                                       "die Antwort nutzt die Transfer-Kodierung " +
                                           engine_core::quoted(value) + ", die nicht unterstützt wird",
                                       "the answer uses the transfer coding " + engine_core::quoted(value) +
                                           ", which is not supported"));
        }
    }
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
        // Blocking from here on, each wait bounded by the read timeout.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

// Holds an exchange to the slowest pace taken (`HttpsOptions::speed_window`): before each read of
// the socket it ends a window that brought too few answer bytes, and cuts the socket's wait at the
// window's end, so that the end of a window is seen even while nothing arrives. Hooked into the
// socket's BIO, it sees the handshake's reads too and every read inside one `SSL_read`.
class Pace {
public:
    Pace(int fd, const HttpsOptions& options)
        : fd_(fd),
          options_(options),
          window_(std::max(options.speed_window, std::chrono::milliseconds(1))),
          window_end_(std::chrono::steady_clock::now() + window_) {}
    Pace(const Pace&) = delete;
    Pace& operator=(const Pace&) = delete;

    void attach(BIO* bio) {
        BIO_set_callback_arg(bio, reinterpret_cast<char*>(this));
        BIO_set_callback_ex(bio, &Pace::on_bio);
    }
    void arrived(std::size_t n) { bytes_ += n; }
    bool too_slow() const { return too_slow_; }
    std::string text() const {
        const auto ms = options_.speed_window.count();
        const std::string span =
            ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        const std::string least = std::to_string(options_.min_window_bytes);
        return say(options_.texts, "der Server sendet weniger als " + least + " Bytes in " + span,
                   "the server sends fewer than " + least + " bytes in " + span);
    }

private:
    // False when a window ended with too few bytes; otherwise the next wait ends with the window.
    bool before_read() {
        const auto now = std::chrono::steady_clock::now();
        while (now >= window_end_) {
            if (bytes_ < options_.min_window_bytes) {
                too_slow_ = true;
                return false;
            }
            bytes_ = 0;
            window_end_ += window_;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(window_end_ - now);
        const auto wait = std::max(std::min(options_.read_timeout, left), std::chrono::milliseconds(1));
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return true;
    }

    static long on_bio(BIO* bio, int oper, const char*, std::size_t, int, long, int ret, std::size_t*) {
        if (oper != BIO_CB_READ) return ret;
        auto* pace = reinterpret_cast<Pace*>(BIO_get_callback_arg(bio));
        if (pace->too_slow_ || !pace->before_read()) {
            // No retry: the read fails for good, not as a wait to take up again.
            BIO_clear_retry_flags(bio);
            errno = ETIMEDOUT;
            return -1;
        }
        return ret;
    }

    int fd_;
    const HttpsOptions& options_;
    std::chrono::milliseconds window_;
    std::chrono::steady_clock::time_point window_end_;
    std::uint64_t bytes_ = 0;
    bool too_slow_ = false;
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

std::string post_json_request(const HttpsUrl& url, std::string_view body) {
    return "POST " + url.path + " HTTP/1.0\r\nHost: " + host_header(url.host) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nAccept: */*\r\n\r\n" + std::string(body);
}

NetResult<void> stream_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                                const AnswerReceiver& receiver, const HttpsOptions& options) {
    ERR_clear_error();
    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    const Texts texts = options.texts;
    auto setup_failed = [&] {
        return std::unexpected(say(texts, "TLS lässt sich nicht einrichten: ", "cannot configure TLS: ") +
                               openssl_error_text(texts));
    };
    if (!ctx) return setup_failed();
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) return setup_failed();
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    if (options.ca_file) {
        if (SSL_CTX_load_verify_locations(ctx.get(), options.ca_file->c_str(), nullptr) != 1)
            return setup_failed();
    } else if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1) {
        return setup_failed();
    }

    const std::string bad_name =
        say(texts, "ungültiger Servername ", "invalid server name ") + engine_core::quoted(host) + ": ";
    if (auto problem = server_name_problem(host, texts)) return std::unexpected(bad_name + *problem);

    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    if (!ssl)
        return std::unexpected(
            say(texts, "TLS zu " + connect + " startet nicht: ", "cannot start TLS to " + connect + ": ") +
            openssl_error_text(texts));
    bool names_ok = is_ip_literal(host)
                        ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str()) == 1
                        : SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1 &&
                              SSL_set1_host(ssl.get(), host.c_str()) == 1;
    if (!names_ok) return std::unexpected(bad_name + openssl_error_text(texts));

    Socket sock;
    ENGINE_TRY(connect_with_timeout(sock, connect, options));
    SigpipeGuard no_sigpipe;
    SSL_set_fd(ssl.get(), sock.get());
    Pace pace(sock.get(), options);
    pace.attach(SSL_get_rbio(ssl.get()));

    const std::string send_prefix = say(texts, "die Anfrage an " + connect + " lässt sich nicht senden: ",
                                        "cannot send the request to " + connect + ": ");
    // Each step again when a signal cut its wait short.
    const auto failed = [&](int rc, int saved, std::chrono::steady_clock::time_point began) {
        if (pace.too_slow()) {
            ERR_clear_error();
            return std::optional<std::string>(send_prefix + pace.text());
        }
        return interrupted(SSL_get_error(ssl.get(), rc), saved, began, options)
                   ? std::optional<std::string>()
                   : send_prefix + tls_failure(ssl.get(), rc, saved, options);
    };
    for (;;) {
        const auto began = std::chrono::steady_clock::now();
        errno = 0;
        const int rc = SSL_connect(ssl.get());
        if (rc == 1) break;
        if (auto text = failed(rc, errno, began)) return std::unexpected(std::move(*text));
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        std::size_t n = 0;
        const auto began = std::chrono::steady_clock::now();
        errno = 0;
        const int rc = SSL_write_ex(ssl.get(), request.data() + sent, request.size() - sent, &n);
        if (rc == 1) {
            sent += n;
        } else if (auto text = failed(rc, errno, began)) {
            return std::unexpected(std::move(*text));
        }
    }

    const std::string_view asked = [&] {
        const std::size_t from = request.find(' ') + 1, to = request.find(' ', from);
        return from == 0 || to == std::string_view::npos ? std::string_view()
                                                         : request.substr(from, to - from);
    }();
    const StreamReader read = [&](std::span<std::uint8_t> into) -> StreamRead {
        for (;;) {
            std::size_t n = 0;
            const auto began = std::chrono::steady_clock::now();
            errno = 0;
            const int rc = SSL_read_ex(ssl.get(), into.data(), into.size(), &n);
            if (rc == 1) {
                pace.arrived(n);
                return {StreamRead::Kind::Data, n, {}};
            }
            if (pace.too_slow()) {
                ERR_clear_error();
                return {StreamRead::Kind::Failed, 0, pace.text()};
            }
            const int saved = errno;
            const int kind = SSL_get_error(ssl.get(), rc);
            if (kind == SSL_ERROR_ZERO_RETURN) return {StreamRead::Kind::Closed, 0, {}};
            if (interrupted(kind, saved, began, options)) continue;
            const bool eof = (kind == SSL_ERROR_SYSCALL && saved == 0 && ERR_peek_error() == 0) ||
                             (kind == SSL_ERROR_SSL &&
                              ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
            std::string text = tls_failure(ssl.get(), rc, saved, options);
            ERR_clear_error();
            return {eof ? StreamRead::Kind::CutOff : StreamRead::Kind::Failed, 0, std::move(text)};
        }
    };
    ENGINE_TRY(read_answer(read, connect, asked, receiver, options));
    SSL_shutdown(ssl.get());
    return {};
}

NetResult<void> read_answer(const StreamReader& read, const std::string& connect, std::string_view asked,
                            const AnswerReceiver& receiver, const HttpsOptions& options) {
    const Texts texts = options.texts;
    const std::string read_prefix = say(texts, "die Antwort von " + connect + " lässt sich nicht lesen: ",
                                        "cannot read the response from " + connect + ": ");
    const std::string over_limit = "the response from " + connect + " for " + std::string(asked) +
                                   " exceeds the " + std::to_string(options.max_body_bytes) +
                                   "-byte limit; refusing to buffer an unbounded download";
    const std::uint64_t cap = options.max_body_bytes == UINT64_MAX ? UINT64_MAX : options.max_body_bytes + 1;
    Bytes head;  // until the header is complete
    std::optional<HeaderFacts> facts;
    std::uint64_t body = 0;
    std::size_t scanned = 0;
    // Hands on a piece of the body: bytes beyond an announced length are dropped, and no more than
    // one byte past the limit is ever taken in.
    auto take = [&](const std::uint8_t* data, std::size_t n) -> NetResult<void> {
        if (facts->content_length)
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *facts->content_length - body));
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
    std::uint8_t buffer[16 * 1024];
    for (;;) {
        if (facts && facts->content_length && body >= *facts->content_length) break;
        // Past the header only what may still be taken is asked for, so an endless answer costs
        // no more than the limit and one byte.
        std::size_t want = sizeof buffer;
        if (facts) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, cap - body));
        const StreamRead got = read(std::span<std::uint8_t>(buffer, want));
        const std::size_t n = std::min(got.size, want);
        if (got.kind == StreamRead::Kind::Data) {
            if (facts) {
                ENGINE_TRY(take(buffer, n));
                continue;
            }
            head.insert(head.end(), buffer, buffer + n);
            std::size_t end = find_header_end(head, scanned > 3 ? scanned - 3 : 0);
            scanned = head.size();
            if (end == std::string::npos) {
                if (head.size() > MAX_HEADER_BYTES)
                    return std::unexpected(say(texts,
                                               "die Kopfzeilen der Antwort von " + connect + " sind zu lang",
                                               read_prefix + "its header is longer than " +
                                                   std::to_string(MAX_HEADER_BYTES) + " bytes"));
                continue;
            }
            const std::string_view header(reinterpret_cast<const char*>(head.data()), end);
            facts = ENGINE_TRY(header_facts(header, end + HEADER_END.size(), texts));
            // The status first: a refused answer is reported as such, whatever length it announces.
            if (receiver.on_head) ENGINE_TRY(receiver.on_head(header));
            if (facts->content_length && *facts->content_length > options.max_body_bytes)
                return std::unexpected(
                    say(texts,
                        "die Antwort von " + connect + " kündigt " + std::to_string(*facts->content_length) +
                            " Bytes an, mehr als die erlaubten " + std::to_string(options.max_body_bytes),
                        over_limit));
            ENGINE_TRY(take(head.data() + facts->body_start, head.size() - facts->body_start));
            continue;
        }
        if (got.kind == StreamRead::Kind::Closed) break;  // close-notify: the server says it is complete
        if (got.kind == StreamRead::Kind::Failed || head.empty())
            return std::unexpected(read_prefix + got.error);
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
    HeaderFacts facts = ENGINE_TRY(header_facts(header, end + HEADER_END.size()));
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
                         const HttpsOptions& options) {
    AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> NetResult<void> {
        const std::uint16_t status = ENGINE_TRY(status_of(header));
        if (status < 200 || status > 299)
            return std::unexpected(url.connect + " antwortete mit Status " + std::to_string(status) +
                                   " auf " + url.path);
        return {};
    };
    receiver.on_body = on_body;
    return stream_over_tls(url.host, url.connect, request, receiver, options);
}

}  // namespace

NetResult<void> https_get_streamed(std::string_view url, const BodyReceiver& on_body,
                                   const HttpsOptions& options) {
    HttpsUrl parsed = ENGINE_TRY(parse_https_url(url));
    return exchange(parsed, get_request(parsed), on_body, options);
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
    return exchange(parsed, post_json_request(parsed, json_body), {}, options);
}

}  // namespace platform_https
