#pragma once
// The TLS side of the client, shared by the files of this library: the configuration per set of
// trusted roots (made once per process), one verified connection to one server, the pace that
// holds an exchange to its slowest rate and its deadline, and the texts of failed TLS calls.

#include <openssl/ssl.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/https/https.hpp"

namespace platform_https {

std::string system_error_text(int err);
std::string timeout_text(std::chrono::milliseconds limit, Texts texts);

// The trusted roots an exchange checks against: the CA file given, else the variables the default
// store honours, read at each call.
std::string roots_of(const HttpsOptions& options);

class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(-1); }
    void reset(int fd);
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

// One TLS connection to one server, verified for its name against one set of roots.
struct Connection {
    std::string key;  // server name, address and roots: who may use it again
    std::shared_ptr<SSL_CTX> ctx;
    Socket sock;
    std::unique_ptr<SSL, SslFree> ssl;
    std::chrono::steady_clock::time_point idle_since;
    // Requests written ahead (`send_ahead`) whose answers are still to be read, in order.
    std::deque<std::string> ahead;
};

// A peer that went away turns a write into SIGPIPE; blocked for the calling thread while it
// talks TLS, and any one raised meanwhile is taken before the mask is restored.
class SigpipeGuard {
public:
    SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    ~SigpipeGuard();

private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool was_pending_ = false;
    bool blocked_ = false;
};

// Holds an exchange to the slowest pace taken (`HttpsOptions::speed_window`) and to its deadline
// (`exchange_deadline`): before each read of the socket it ends a window that brought too few
// answer bytes, or the exchange once its deadline has passed, and cuts the socket's wait at the
// window's end or the deadline, so that either is seen even while nothing arrives. Hooked into the
// socket's BIO while it is attached, it sees the handshake's reads too and every read inside one
// `SSL_read`.
class Pace {
public:
    explicit Pace(const HttpsOptions& options);
    Pace(const Pace&) = delete;
    Pace& operator=(const Pace&) = delete;

    // The windows are counted from here on: the connection stands.
    void attach(SSL* ssl);
    // A kept connection outlives this exchange and its pace.
    static void detach(SSL* ssl);
    void arrived(std::size_t n) { bytes_ += n; }
    bool too_slow() const { return too_slow_ || too_late_; }
    std::string text() const;

private:
    // False when a window ended with too few bytes or the deadline has passed; otherwise the next
    // wait ends with the window or the deadline.
    bool before_read();
    static long on_bio(BIO* bio, int oper, const char*, std::size_t, int, long, int ret, std::size_t*);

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

// The text of a failed TLS call: a timeout, the certificate check's verdict, or OpenSSL's queue.
std::string tls_failure(SSL* ssl, int rc, int saved_errno, const HttpsOptions& options);

// A socket wait cut short by a signal (a socket with a timeout is never restarted) shows as the
// same retry request as one that ran out of time: only a wait that lasted the timeout is one,
// any shorter is taken up again.
bool interrupted(int kind, int saved_errno, std::chrono::steady_clock::time_point began,
                 const HttpsOptions& options);

// Socket, TLS object, names to verify and the handshake, the pace attached from the moment the
// connection stands.
NetResult<std::unique_ptr<Connection>> open_connection(const std::string& host, const std::string& connect,
                                                       const HttpsOptions& options, Pace& pace);

}  // namespace platform_https
