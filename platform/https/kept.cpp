#include "platform/https/kept.hpp"

#include <openssl/err.h>
#include <poll.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/https/answer.hpp"
#include "platform/https/texts.hpp"
#include "platform/https/tls.hpp"

namespace platform_https {
namespace {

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
        // for) makes it unfit for the next answer; one with requests on their way has answers
        // to read.
        pollfd p{c->sock.get(), POLLIN, 0};
        if (std::chrono::steady_clock::now() - c->idle_since > KEPT_IDLE ||
            (c->ahead.empty() && ::poll(&p, 1, 0) != 0))
            return nullptr;
        return c;
    }
    void give_back(std::unique_ptr<Connection> c) {
        c->idle_since = std::chrono::steady_clock::now();
        std::unique_ptr<Connection> replaced;
        std::lock_guard lock(mutex_);
        replaced = std::exchange(idle_[c->key], std::move(c));
    }

    // A server whose answers to requests written ahead ran into one another.
    void refuse_ahead(const std::string& key) {
        std::lock_guard lock(mutex_);
        no_ahead_.insert(key);
    }
    bool takes_ahead(const std::string& key) {
        std::lock_guard lock(mutex_);
        return !no_ahead_.contains(key);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Connection>> idle_;
    std::set<std::string> no_ahead_;
};

std::string key_of(const std::string& host, const std::string& connect, const HttpsOptions& options) {
    return host + "\n" + connect + "\n" + roots_of(options);
}

// The whole text written; false when the connection fails first.
bool write_whole(SSL* ssl, std::string_view text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        std::size_t n = 0;
        if (SSL_write_ex(ssl, text.data() + sent, text.size() - sent, &n) != 1) {
            ERR_clear_error();
            return false;
        }
        sent += n;
    }
    return true;
}

// How an exchange over a connection ended, beyond its result.
struct ExchangeEnd {
    bool reusable = false;  // the answer ended where its framing said, and the server keeps the connection
    bool nothing_arrived = true;
    bool closed_before_answer = false;  // the server had closed the connection (or reset it) unasked
    bool ran_into_next = false;         // bytes after the answer were read with it
};

std::string_view asked_path(std::string_view request) {
    const std::size_t from = request.find(' ') + 1, to = request.find(' ', from);
    return from == 0 || to == std::string_view::npos ? std::string_view() : request.substr(from, to - from);
}

// The request written, the answer read through `read_message`.
NetResult<void> exchange_over(Connection& c, Pace& pace, const std::string& connect, std::string_view request,
                              const AnswerReceiver& receiver, const HttpsOptions& options, bool written,
                              ExchangeEnd& end) {
    SSL* ssl = c.ssl.get();
    const std::string send_prefix = fill(messages(options.texts).cannot_send, {connect});
    // A request written ahead is on its way already.
    std::size_t sent = written ? request.size() : 0;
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
    // Bytes the TLS layer holds beyond the answer are as much out of step as those read, unless
    // they are the answers to requests on their way.
    end.reusable = result && message.framed && !message.surplus && message.persistent &&
                   (SSL_has_pending(ssl) == 0 || !c.ahead.empty());
    end.ran_into_next = result && message.surplus;
    return result;
}

}  // namespace

void send_ahead(std::span<const HttpsUrl> urls, const HttpsOptions& options) {
    if (urls.empty()) return;
    const std::string key = key_of(urls.front().host, urls.front().connect, options);
    auto& kept = KeptConnections::instance();
    if (!kept.takes_ahead(key)) return;
    std::unique_ptr<Connection> c = kept.take(key);
    if (!c) return;
    // What is on its way must be where this order begins; a connection out of step goes.
    std::size_t next = 0;
    for (; next < c->ahead.size(); ++next)
        if (next >= urls.size() || c->ahead[next] != kept_get_request(urls[next])) return;
    std::string requests;
    std::vector<std::string> written;
    for (; next < urls.size() && c->ahead.size() + written.size() < AHEAD_LIMIT; ++next) {
        if (urls[next].host != urls.front().host || urls[next].connect != urls.front().connect) break;
        written.push_back(kept_get_request(urls[next]));
        requests += written.back();
    }
    if (!requests.empty()) {
        SigpipeGuard no_sigpipe;
        if (!write_whole(c->ssl.get(), requests)) return;
        c->ahead.insert(c->ahead.end(), std::make_move_iterator(written.begin()),
                        std::make_move_iterator(written.end()));
    }
    kept.give_back(std::move(c));
}

NetResult<void> run_exchange(const std::string& host, const std::string& connect, std::string_view request,
                             const AnswerReceiver& receiver, const HttpsOptions& options, bool keep) {
    Pace pace(options);
    const std::string key = key_of(host, connect, options);
    SigpipeGuard no_sigpipe;
    auto& kept = KeptConnections::instance();
    for (bool fresh = !keep;; fresh = true) {
        std::unique_ptr<Connection> c = fresh ? nullptr : kept.take(key);
        // Answers on their way to other requests than this one come first: out of step, it goes.
        bool written = false;
        if (c && !c->ahead.empty()) {
            written = c->ahead.front() == request;
            if (written)
                c->ahead.pop_front();
            else
                c.reset();
        }
        const bool ahead_before = written;
        const bool reused = c != nullptr;
        if (!c) {
            c = ENGINE_TRY(open_connection(host, connect, options, pace));
            c->key = key;
        } else {
            pace.attach(c->ssl.get());
        }
        ExchangeEnd end;
        auto result = exchange_over(*c, pace, connect, request, receiver, options, written, end);
        Pace::detach(c->ssl.get());
        if (end.ran_into_next && (ahead_before || !c->ahead.empty())) kept.refuse_ahead(key);
        if (!result && reused && end.nothing_arrived && end.closed_before_answer) continue;
        if (keep && end.reusable) {
            kept.give_back(std::move(c));
        } else if (result) {
            SSL_shutdown(c->ssl.get());
        }
        return result;
    }
}

}  // namespace platform_https
