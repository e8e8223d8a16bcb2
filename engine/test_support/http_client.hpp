#pragma once
// The tests' own HTTP/1.1 client: raw bytes out over 127.0.0.1, replies parsed back with their
// headers in order, so that what the service sends can be compared byte for byte.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine_test_support {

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
    // How long a reply may pause: ample for a service answering at once.
    static constexpr std::chrono::milliseconds DEFAULT_QUIET{10000};

    explicit Connection(std::uint16_t port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void send(std::string_view bytes);
    // Ends the sending side, as a client does that has sent all it means to; replies still arrive.
    void close_sending();
    // The next reply; `head` for the answer to a HEAD request (no body follows). Nothing when the
    // server closed the connection first or sent nothing for `quiet` at a time.
    std::optional<HttpReply> read_reply(bool head = false, std::chrono::milliseconds quiet = DEFAULT_QUIET);
    // Reads whatever arrives until the server closes, at most for `ms` milliseconds; true when it
    // closed.
    bool wait_closed(int ms);
    // Reads at least one more byte within `ms` milliseconds.
    std::string read_some(int ms);

private:
    bool fill(std::chrono::milliseconds limit);
    int fd_ = -1;
    std::string buffer_;
};

// One request on its own connection. Host defaults to 127.0.0.1:<port>; `headers` follow it.
// `quiet` as for read_reply: longer for work such as a render. Status 0 when no reply came.
HttpReply request(std::uint16_t port, std::string_view method, std::string_view target,
                  const Headers& headers = {}, std::string_view body = {},
                  std::chrono::milliseconds quiet = Connection::DEFAULT_QUIET);

}  // namespace engine_test_support
