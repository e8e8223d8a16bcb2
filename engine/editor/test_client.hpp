#pragma once
// The tests' own HTTP/1.1 client: raw bytes out over 127.0.0.1, replies parsed back with their
// headers in order, so that what the service sends can be compared byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine_editor::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0;
    Headers headers;
    std::string body;
    bool chunked = false;

    const std::string* header(std::string_view name) const;
    std::vector<std::string> header_names() const;
};

class Connection {
public:
    explicit Connection(std::uint16_t port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(std::string_view bytes);
    // Ends the sending side, as a client does that has sent all it means to; replies still arrive.
    void close_sending();
    // The next reply; `head` for the answer to a HEAD request (no body follows). Nothing when the
    // server closed the connection first.
    std::optional<HttpReply> read_reply(bool head = false);
    // Reads whatever arrives until the server closes, at most for `ms` milliseconds; true when it
    // closed.
    bool wait_closed(int ms);
    // Reads at least one more byte within `ms` milliseconds.
    std::string read_some(int ms);

private:
    bool fill(int ms);
    int fd_ = -1;
    std::string buffer_;
};

// One request on its own connection. Host defaults to 127.0.0.1:<port>; `headers` follow it.
HttpReply request(std::uint16_t port, std::string_view method, std::string_view target,
                  const Headers& headers = {}, std::string_view body = {});

}  // namespace engine_editor::testing
