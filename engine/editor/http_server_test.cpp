/*
 * Drives the HTTP server through real loopback sockets: a test opens a client connection, sends
 * raw request bytes and checks the reply, the closing of the connection or both. Most tests share
 * an echo fixture whose worker threads take requests from the server's queue and answer with a
 * text of what arrived, so parsing is checked by comparing that text. The fixture's count of
 * handed-over requests shows whether a refusal came before any worker was involved. Two tests run
 * their own server instead, to install a head check or to watch stop() release blocked workers.
 * Address parsing and one check of the head limit need no socket.
 */
#include "engine/editor/http_server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/test_support/http_client.hpp"

namespace engine_editor::http {
namespace {

using engine_test_support::Connection;

// A server on a system-chosen loopback port whose two workers answer every request with what
// they received: method, target, headers in order and the body's length.
class EchoServer {
public:
    explicit EchoServer(ServerLimits limits = {}) {
        auto address = parse_socket_address("127.0.0.1:0");
        server_ = *Server::bind(address->first, address->second, limits);
        // The workers start in the constructor's body, once server_ is set and the counter is
        // initialized, since serve() uses both straight away.
        for (int i = 0; i < 2; ++i) workers_.emplace_back([this] { serve(); });
    }
    ~EchoServer() {
        // The stop has to come before the joins: a worker blocked in receive() leaves its loop
        // only when receive() returns empty, so joining first would wait forever.
        server_->stop();
        for (auto& w : workers_) w.join();
    }
    std::uint16_t port() const { return server_->port(); }
    // Requests handed to the workers so far.
    int received() const { return received_.load(); }

private:
    void serve() {
        while (auto exchange = server_->receive()) {
            // Counted before the answer is sent, so a client that has read its reply finds its own
            // request already included in received().
            ++received_;
            const Request& r = exchange->request();
            if (r.target == "/stream") {
                // The pieces sit behind a shared pointer so that a copy of the stream callable
                // draws from the same remaining list instead of starting again from the first
                // piece.
                auto pieces = std::make_shared<std::vector<std::string>>(
                    std::vector<std::string>{"{\"a\":1}\n", "{\"b\":2}\n"});
                Response response;
                response.headers = {{"Content-Type", "application/x-ndjson"}};
                // Each call hands out one piece and removes it; the empty optional on the third
                // call ends the stream. No Content-Length is set here, which is what the streaming
                // test relies on.
                response.stream = [pieces]() -> std::optional<std::string> {
                    if (pieces->empty()) return std::nullopt;
                    std::string p = pieces->front();
                    pieces->erase(pieces->begin());
                    return p;
                };
                (void)exchange->respond(response);
                continue;
            }
            // The prefix is 8 characters long, so the rest is the status: "/status/409" gives 409.
            // What follows the prefix has to be a number, as std::stoi throws otherwise.
            if (r.target.starts_with("/status/")) {
                (void)exchange->respond(
                    Response::with_body(static_cast<std::uint16_t>(std::stoi(r.target.substr(8))), {}, ""));
                continue;
            }
            // The text has a fixed shape that the tests compare literally: the request line
            // without its version, one "name=value" line for each header as received, then "body
            // N" and the body itself.
            std::string text = r.method + " " + r.target + "\n";
            for (const auto& [k, v] : r.headers) text += k + "=" + v + "\n";
            text += "body " + std::to_string(r.body.size()) + "\n";
            // Only bodies under 100 bytes are repeated, so the test that sends a body of MAX_BODY
            // bytes gets back its length and not its content.
            if (r.body.size() < 100) text += r.body;
            (void)exchange->respond(
                Response::with_body(200, {{"Content-Type", "text/plain"}, {"X-B", "2"}, {"X-A", "1"}}, text));
        }
    }
    std::shared_ptr<Server> server_;
    std::vector<std::thread> workers_;
    // Atomic because both workers increment it while the test's thread reads it.
    std::atomic<int> received_{0};
};

TEST(HttpServer, KeepsHeaderOrderOnBothSidesAndReusesTheConnection) {
    EchoServer server;
    Connection c(server.port());
    // Covers what must survive parsing: the escape %41 stays undecoded, the repeated Zeta stays
    // two entries around alpha, and only the blanks around "two words" are dropped, not the one
    // inside.
    c.send("GET /a?x=%41 HTTP/1.1\r\nHost: h\r\nZeta: 1\r\nalpha:  two words \r\nZeta: 3\r\n\r\n");
    auto first = c.read_reply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "GET /a?x=%41\nHost=h\nZeta=1\nalpha=two words\nZeta=3\nbody 0\n");
    // The handler's own headers come first in the order it gave them, which is deliberately not
    // alphabetical; Content-Length is added by the server after them.
    EXPECT_EQ(first->header_names(),
              (std::vector<std::string>{"Content-Type", "X-B", "X-A", "Content-Length"}));

    // Two requests sent at once on the same connection come back in order.
    c.send(
        "POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhelloHEAD /c HTTP/1.1\r\nHost: h\r\n\r\n");
    // The first body runs straight into the next request line as "helloHEAD /c", so the server
    // must take exactly 5 bytes and keep the rest for the next request.
    auto second = c.read_reply();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "POST /b\nHost=h\nContent-Length=5\nbody 5\nhello");
    // A HEAD reply announces the length its body would have had, here 8 + 7 + 7 = 22, but sends no
    // body, so the client is told not to wait for those bytes.
    auto third = c.read_reply(true);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 200);
    EXPECT_EQ(*third->header("Content-Length"), "22");  // "HEAD /c\nHost=h\nbody 0\n"
    // The HEAD answer carried no body: the next bytes belong to the next reply.
    c.send("GET /d HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    auto fourth = c.read_reply();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->body.substr(0, 7), "GET /d\n");
    EXPECT_EQ(*fourth->header("Connection"), "close");
    EXPECT_TRUE(c.wait_closed(5000));
}

TEST(HttpServer, ReadsChunkedBodiesAndAnswersContinueFirst) {
    EchoServer server;
    Connection c(server.port());
    c.send(
        "POST /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n");
    auto reply = c.read_reply();
    ASSERT_TRUE(reply);
    // Chunk sizes are hexadecimal: 3 and A give 3 + 10 = 13 bytes, and the extension after the
    // first size is not part of the body. The comparison starts at "body" to leave out the echoed
    // headers.
    EXPECT_EQ(reply->body.substr(reply->body.find("body")), "body 13\nabc0123456789");

    // Sent on the same connection, so this also shows that the chunked body was consumed through
    // the end of its trailer; leftover bytes would spoil this request line.
    c.send("POST /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    std::string interim = c.read_some(5000);
    // The comparison is exact: nothing but the interim reply may arrive before the body has been
    // sent.
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    c.send("ok");
    reply = c.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find("body 2\nok"), std::string::npos);
}

// A body over the cap is refused as soon as it is announced, and the refusal reaches a client that
// is still sending; a body of exactly the cap is taken whole.
TEST(HttpServer, RefusesABodyOverTheCapBeforeItReachesAWorker) {
    EchoServer server;
    {
        Connection c(server.port());
        const std::size_t size = MAX_BODY + 1;
        c.send("POST /big HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
        // The body goes out on its own thread because the refusal can come while it is still being
        // sent; a single thread could block in send once the socket buffers are full and never get
        // to the reply.
        std::thread sender([&] { c.send(std::string(size, 'x')); });
        auto reply = c.read_reply();
        // Joined before the assertion: a failing ASSERT returns from the test, and destroying a
        // thread that is still joinable ends the whole program.
        sender.join();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_TRUE(c.wait_closed(10000));
    }
    {
        // A client that waits for "100 Continue" gets the refusal instead.
        Connection c(server.port());
        // No body byte follows this head, so the refusal can rest only on the announced length.
        c.send(
            "POST /big HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 99999999999\r\n\r\n");
        auto reply = c.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
    }
    {
        Connection c(server.port());
        char size[32];
        // The cap applies to the running total: the first chunk brings 2 bytes and this one
        // announces MAX_BODY - 1, together MAX_BODY + 1, though neither exceeds the cap alone.
        // Only the size line is sent, so the refusal must come before the chunk's data.
        std::snprintf(size, sizeof size, "%zx", MAX_BODY - 1);  // one byte past the cap
        c.send("POST /big HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n" +
               std::string(size) + "\r\n");
        auto reply = c.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_TRUE(c.wait_closed(10000));
    }
    // Checked before the next request so that the count of 1 at the end can only stand for the
    // body of exactly the cap.
    EXPECT_EQ(server.received(), 0);

    Connection c(server.port());
    c.send("POST /full HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(MAX_BODY) + "\r\n\r\n");
    std::thread sender([&] { c.send(std::string(MAX_BODY, 'x')); });
    auto reply = c.read_reply();
    sender.join();
    ASSERT_TRUE(reply);
    // The newline is part of the search so that a longer number beginning with the same digits
    // does not match.
    EXPECT_NE(reply->body.find("body " + std::to_string(MAX_BODY) + "\n"), std::string::npos);
    EXPECT_EQ(server.received(), 1);
}

// A client that ends its side before its body is complete has its request refused, not handed on
// with what arrived.
TEST(HttpServer, RefusesABodyThatEndsEarly) {
    EchoServer server;
    // Three ways to stop short: 10 of 1010 announced bytes, chunks without the final zero chunk,
    // and a zero chunk without the blank line that ends the trailer.
    const std::string cut_short[] = {
        "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 1010\r\n\r\n0123456789",
        "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
        "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n",
    };
    for (const std::string& bytes : cut_short) {
        Connection c(server.port());
        c.send(bytes);
        // Ends only the sending direction, so the server sees the end of input while the client
        // can still read the 400.
        c.close_sending();
        auto reply = c.read_reply();
        ASSERT_TRUE(reply) << bytes;
        EXPECT_EQ(reply->status, 400) << bytes;
        EXPECT_TRUE(c.wait_closed(5000)) << bytes;
    }
    EXPECT_EQ(server.received(), 0);
}

// Every status line carries its registered reason phrase; a status without one an empty phrase.
TEST(HttpServer, StatusLinesCarryTheirReasonPhrases) {
    EchoServer server;
    const std::pair<int, std::string_view> lines[] = {
        {200, "200 OK"},
        {302, "302 Found"},
        {400, "400 Bad Request"},
        {409, "409 Conflict"},
        {413, "413 Content Too Large"},
        {415, "415 Unsupported Media Type"},
        {417, "417 Expectation Failed"},
        {422, "422 Unprocessable Content"},
        {429, "429 Too Many Requests"},
        {502, "502 Bad Gateway"},
        {503, "503 Service Unavailable"},
        {504, "504 Gateway Timeout"},
        {599, "599 "},
    };
    for (const auto& [status, line] : lines) {
        Connection c(server.port());
        c.send("GET /status/" + std::to_string(status) + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        std::string reply;
        // Reads raw bytes, as one read may bring only part of the status line. An empty read ends
        // the loop, and the comparison below then fails on whatever did arrive.
        while (reply.find("\r\n") == std::string::npos) {
            std::string more = c.read_some(10000);
            if (more.empty()) break;
            reply += more;
        }
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 " + std::string(line));
    }
}

// A head the caller refuses is answered at once: no "100 Continue", no body read, no worker.
TEST(HttpServer, AHeadCheckRefusesBeforeTheBodyAndBeforeContinue) {
    auto address = parse_socket_address("127.0.0.1:0");
    auto server = *Server::bind(address->first, address->second);
    // An empty optional lets the request go on to its body and a worker; a returned response is
    // sent in place of both.
    server->set_head_check([](const Request& head) -> std::optional<Response> {
        if (head.target != "/locked") return std::nullopt;
        return Response::with_body(401, {{"Content-Type", "text/plain"}}, "no");
    });
    std::atomic<int> handed{0};
    std::thread worker([&] {
        while (auto exchange = server->receive()) {
            ++handed;
            (void)exchange->respond(Response::with_body(200, {}, exchange->request().body));
        }
    });
    // The body is announced in both framings but never sent, so a server that tried to read it
    // first would not answer with 401.
    for (std::string_view framing : {"Content-Length: 4\r\n", "Transfer-Encoding: chunked\r\n"}) {
        Connection c(server->port());
        c.send("POST /locked HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n" + std::string(framing) +
               "\r\n");
        auto reply = c.read_reply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401) << framing;
        EXPECT_EQ(reply->body, "no");
        // The connection cannot be reused: with the body unread, the server could not tell whether
        // the next bytes were that body or a new request.
        EXPECT_EQ(*reply->header("Connection"), "close");
    }
    Connection open(server->port());
    open.send("POST /open HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(open.read_some(10000), "HTTP/1.1 100 Continue\r\n\r\n");
    open.send("body");
    auto reply = open.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "body");
    // Only /open was handed over; the two /locked requests never reached the worker.
    EXPECT_EQ(handed.load(), 1);
    server->stop();
    worker.join();
}

TEST(HttpServer, StreamsAReplyOfUnknownLengthChunked) {
    EchoServer server;
    Connection c(server.port());
    c.send("GET /stream HTTP/1.1\r\nHost: h\r\n\r\n");
    auto reply = c.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->chunked);
    // A reply is framed either by chunks or by a length, so the header must be absent, which
    // header() reports as a null pointer.
    EXPECT_EQ(reply->header("Content-Length"), nullptr);
    EXPECT_EQ(reply->body, "{\"a\":1}\n{\"b\":2}\n");
}

TEST(HttpServer, RefusesMalformedRequestsAndClosesTheConnection) {
    EchoServer server;
    struct Case {
        std::string bytes;
        int status;
    };
    // Several cases are refused because their end would be ambiguous. With both Content-Length: 3
    // and chunked, the bytes "0\r\n\r\n" end after 3 by length but after all 5 by chunks, and what
    // is left over would be read as another request.
    const Case cases[] = {
        {"GET /\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Header: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\n folded: x\r\n\r\n", 400},
        // One Host, and in HTTP/1.1 at least one.
        {"GET / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n", 400},
        {"GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        // The body's lines end as the head's do, and its trailer holds fields as the head does.
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\nabc\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nno colon\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n folded\r\n\r\n", 400},
        // Only a single final "chunked" is read as chunked; a coding it does not know is not read.
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: identity\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
         "0\r\n\r\n",
         400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: ,\r\n\r\n", 400},
        {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
        // There is no expectation but 100-continue.
        {"POST / HTTP/1.1\r\nHost: h\r\nExpect: 200-ok\r\nContent-Length: 2\r\n\r\nok", 417},
        {"GET / HTTP/1.1\r\nHost: h\r\nExpect: 100-continue, x\r\n\r\n", 417},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(MAX_HEAD + 10, 'a') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        // A fresh connection for each case, since the refusal closes the one it came on.
        Connection conn(server.port());
        conn.send(c.bytes);
        auto reply = conn.read_reply();
        // Messages show only the first 60 bytes, because the last case is longer than MAX_HEAD.
        ASSERT_TRUE(reply) << c.bytes.substr(0, 60);
        EXPECT_EQ(reply->status, c.status) << c.bytes.substr(0, 60);
        EXPECT_TRUE(conn.wait_closed(5000)) << c.bytes.substr(0, 60);
    }
}

// The head limit is one rule however the bytes arrive: a head of up to MAX_HEAD bytes before its
// blank line is read, a longer one is answered 431, sent whole or a byte at a time.
TEST(HttpServer, HoldsTheHeadToOneLimitHoweverItArrives) {
    EchoServer server;
    const std::string start = "GET /h HTTP/1.1\r\nHost: h\r\nX: ";
    // Sizes leave out the 4 bytes of the blank-line ending. While the end is missing, MAX_HEAD + 3
    // bytes may still be a head of exactly MAX_HEAD followed by "\r\n\r", but MAX_HEAD + 4 cannot
    // be, so the sizes around that border are tried too.
    for (const std::size_t size : {MAX_HEAD - 1, MAX_HEAD, MAX_HEAD + 1, MAX_HEAD + 3, MAX_HEAD + 4}) {
        // The start is 29 bytes long, so size - 29 filler bytes bring the head to exactly the
        // wanted size.
        const std::string bytes = start + std::string(size - start.size(), 'a') + "\r\n\r\n";
        const int status = size <= MAX_HEAD ? 200 : 431;
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(::testing::Message() << size << (whole ? " whole" : " byte by byte"));
            Connection conn(server.port());
            if (whole) {
                conn.send(bytes);
            } else {
                // The last bytes each after a pause, so that the server holds the head without its end.
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    // True for exactly the four bytes of "\r\n\r\n", as bytes is size + 4 long.
                    if (i + 4 >= bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    conn.send(bytes.substr(i, 1));
                }
            }
            auto reply = conn.read_reply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, status);
        }
        // The same bytes given to the reader without a socket must follow the same limit: one
        // request up to MAX_HEAD, none above it.
        const Reading read = read_connection(bytes, 1);
        EXPECT_EQ(read.requests.size(), size <= MAX_HEAD ? 1u : 0u) << size;
    }
}

// Clients that send a byte now and then hold none of the two workers: a whole request that
// arrives meanwhile is answered at once, and each slow request is cut off at its deadline.
TEST(HttpServer, SlowClientsHoldNoWorkerAndRunOutOfTime) {
    using namespace std::chrono_literals;
    EchoServer server(ServerLimits{.request_time = 1500ms});
    std::vector<std::unique_ptr<Connection>> slow;
    // Three slow clients against two workers: if an unfinished request held a worker, none would
    // be left for the quick one. They stall in different places: the request line, the body (2 of
    // 10 bytes) and the headers.
    for (int i = 0; i < 3; ++i) slow.push_back(std::make_unique<Connection>(server.port()));
    slow[0]->send("G");
    slow[1]->send("POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\nab");
    slow[2]->send("GET /c HTTP/1.1\r\nHost: h\r\n");
    std::this_thread::sleep_for(200ms);
    // One more byte each leaves all three unfinished; the second client, for instance, has then
    // sent 3 of its 10 body bytes.
    for (auto& c : slow) c->send("x");

    const auto asked = std::chrono::steady_clock::now();
    Connection quick(server.port());
    quick.send("GET /now HTTP/1.1\r\nHost: h\r\n\r\n");
    auto reply = quick.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.substr(0, 9), "GET /now\n");
    // The slow requests run out about 1.3 s after this clock started (1500 ms less the 200 ms
    // pause), so an answer within 1 s did not have to wait for them to be cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);

    for (auto& c : slow) {
        auto late = c->read_reply();
        ASSERT_TRUE(late);
        EXPECT_EQ(late->status, 408);
        EXPECT_TRUE(c->wait_closed(3000));
    }
    // The other side of the same sum: the 408 replies must not come well before the deadline.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1s);
    // A request sent byte by byte within its time is read whole.
    Connection patient(server.port());
    // These 31 bytes at 10 ms each take a little over 0.3 s, well inside the 1500 ms allowed.
    for (char ch : std::string("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n")) {
        patient.send(std::string(1, ch));
        std::this_thread::sleep_for(10ms);
    }
    reply = patient.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.substr(0, 10), "GET /slow\n");
}

TEST(HttpServer, StopEndsEveryWaitingReceive) {
    auto address = parse_socket_address("127.0.0.1:0");
    auto server = *Server::bind(address->first, address->second);
    std::vector<std::thread> workers;
    std::atomic<int> ended = 0;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            // No client connects, so receive() has nothing to hand out and its first return is the
            // one caused by stop().
            while (server->receive()) {
            }
            ++ended;
        });
    // May run before some of the threads have reached receive(), so a call made after the stop has
    // to return empty as well, or the joins would never finish.
    server->stop();
    for (auto& w : workers) w.join();
    EXPECT_EQ(ended.load(), 4);
}

TEST(HttpServer, ParsesSocketAddressesStrictly) {
    const std::pair<std::string, std::string> good[] = {
        {"127.0.0.1:8310", "127.0.0.1:8310"}, {"[::1]:8310", "[::1]:8310"}, {"0.0.0.0:0", "0.0.0.0:0"}};
    for (const auto& [text, shown] : good) {
        auto parsed = parse_socket_address(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(format_socket_address(parsed->first), shown);
    }
    // Refused in turn: a host name, a missing port, IPv6 without brackets, brackets without a
    // port, a port one above the 16-bit maximum of 65535, a shortened IPv4 form, a blank before
    // the port, and no colon after the bracket.
    for (std::string_view bad : {"localhost:8310", "127.0.0.1", "::1:8310", "[::1]", "127.0.0.1:65536",
                                 "127.1:80", "127.0.0.1: 80", "[::1]8310"})
        EXPECT_FALSE(parse_socket_address(bad)) << bad;
}

}  // namespace
}  // namespace engine_editor::http
