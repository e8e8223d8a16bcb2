/*
 * Sends HTTP requests over a loopback socket and parses the replies out of a byte buffer that
 * outlives each reply. read_reply has fill append to buffer_ until it can cut one reply off the
 * front, so bytes that arrive early stay there for the next call. request wraps this for a single
 * exchange on a fresh connection and turns a missing reply into a default HttpReply.
 */
#include "engine/test_support/http_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "engine/test_support/loopback.hpp"

namespace engine_test_support {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

const std::string* HttpReply::header(std::string_view name) const {
    // The first match wins when a name is repeated. The pointer leads into headers, so it lasts
    // only as long as that vector is left unchanged.
    for (const auto& [k, v] : headers)
        if (same_ignoring_case(k, name)) return &v;
    return nullptr;
}

std::vector<std::string> HttpReply::header_names() const {
    std::vector<std::string> names;
    for (const auto& h : headers) names.push_back(h.first);
    return names;
}

Connection::Connection(std::uint16_t port) {
    fd_ = engine_test_support::connect_loopback(port);
}

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

void Connection::send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Connection::close_sending() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// False stands for a timeout, an error and a close by the peer alike. The limit covers one wait,
// so a reply that keeps trickling in may take longer in total.
bool Connection::fill(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string Connection::read_some(int ms) {
    std::string out;
    // Bytes left over from an earlier read are handed out without waiting.
    if (buffer_.empty()) fill(std::chrono::milliseconds(ms));
    out.swap(buffer_);
    return out;
}

bool Connection::wait_closed(int ms) {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        if (::poll(&p, 1, ms) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // A reset connection counts as closed too. What was read before that is dropped, not kept
        // in buffer_.
        if (n <= 0) return true;
    }
}

std::optional<HttpReply> Connection::read_reply(bool head, std::chrono::milliseconds quiet) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(quiet)) return std::nullopt;
    std::string head_text = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    HttpReply reply;
    std::size_t line_end = head_text.find("\r\n");
    std::string status_line = head_text.substr(0, line_end);
    // "HTTP/1.1 " takes nine characters, so the three digits of the code start at index 9.
    reply.status = std::atoi(status_line.substr(9, 3).c_str());
    std::size_t pos = line_end == std::string::npos ? head_text.size() : line_end + 2;
    while (pos < head_text.size()) {
        std::size_t e = head_text.find("\r\n", pos);
        if (e == std::string::npos) e = head_text.size();
        std::string line = head_text.substr(pos, e - pos);
        std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers.emplace_back(line.substr(0, colon), value);
        pos = e + 2;
    }
    // 100 is an interim answer without a body; the real reply follows on the same connection.
    if (reply.status == 100) return read_reply(head, quiet);
    // A HEAD reply may state a Content-Length with no body behind it, so reading on would wait for
    // bytes that never come.
    if (head) return reply;
    if (const std::string* te = reply.header("Transfer-Encoding"); te && *te == "chunked") {
        reply.chunked = true;
        for (;;) {
            std::size_t e;
            while ((e = buffer_.find("\r\n")) == std::string::npos)
                if (!fill(quiet)) return reply;
            // The chunk size is hexadecimal: "1a" means 26 bytes, and 28 are awaited because a
            // line break follows the data. Size 0 ends the body.
            std::size_t size = std::stoul(buffer_.substr(0, e), nullptr, 16);
            buffer_.erase(0, e + 2);
            while (buffer_.size() < size + 2)
                if (!fill(quiet)) return reply;
            reply.body += buffer_.substr(0, size);
            buffer_.erase(0, size + 2);
            if (size == 0) return reply;
        }
    }
    if (const std::string* cl = reply.header("Content-Length")) {
        std::size_t size = std::stoul(*cl);
        while (buffer_.size() < size)
            if (!fill(quiet)) break;
        // If the server stopped early, the body is whatever arrived, shorter than the stated
        // length.
        reply.body = buffer_.substr(0, size);
        buffer_.erase(0, std::min(size, buffer_.size()));
    }
    return reply;
}

HttpReply request(std::uint16_t port, std::string_view method, std::string_view target,
                  const Headers& headers, std::string_view body, std::chrono::milliseconds quiet) {
    Connection c(port);
    std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    bool has_host = false;
    for (const auto& [k, v] : headers) has_host = has_host || same_ignoring_case(k, "Host");
    if (!has_host) text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [k, v] : headers) text += k + ": " + v + "\r\n";
    // A POST states its length even when the body is empty, as "Content-Length: 0".
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    text += body;
    c.send(text);
    auto reply = c.read_reply(method == "HEAD", quiet);
    return reply ? *reply : HttpReply{};
}

}  // namespace engine_test_support
