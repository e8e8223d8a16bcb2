/*
 * Checks the HTTPS client on two levels. The parsing and framing parts run without a network, fed
 * from string tables or from a reader that hands out bytes in small pieces, while the exchanges
 * run against a TLS server on the loopback interface. A handler decides what that server answers,
 * and the tests then look at the client's result or error text, the requests that arrived and the
 * number of connections. The client keeps a connection open between calls, so many tests depend on
 * the order of their requests. Error texts are compared in German unless the options or an
 * argument ask for English.
 */
#include "platform/https/https.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <utility>

#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "platform/https/test_tls_server.hpp"

namespace platform_https {
namespace {

using test::TestReply;
using test::TestRequest;
using test::TlsTestServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(ParseHttpsUrl, SplitsHostPortAndPath) {
    struct Case {
        const char* url;
        HttpsUrl parsed;
    };
    const Case cases[] = {
        {"https://updates.example", {"updates.example", "updates.example:443", "/"}},
        {"https://updates.example:8443/a/b?x=1#f", {"updates.example", "updates.example:8443", "/a/b?x=1#f"}},
        {"https://h/", {"h", "h:443", "/"}},
        // An IPv6 literal stands in brackets, so its colons are no port.
        {"https://[::1]:8443/start.skm", {"::1", "[::1]:8443", "/start.skm"}},
        {"https://[2001:db8::7]", {"2001:db8::7", "[2001:db8::7]:443", "/"}},
        {"https://h:65535/?q=1", {"h", "h:65535", "/?q=1"}},
    };
    for (const Case& c : cases) {
        auto parsed = parse_https_url(c.url);
        // Stops the test before the dereference below, since a refused URL holds no parsed value.
        ASSERT_TRUE(parsed) << c.url << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.parsed) << c.url;
    }
}

TEST(ParseHttpsUrl, RefusesOtherSchemesAndMissingHosts) {
    struct Case {
        const char* url;
        const char* error;
    };
    // The scheme is compared with its case, and "https:/" fails on it too because the second slash
    // belongs to the prefix. Control characters come back escaped in the message, so a line break
    // in a URL cannot break the text it is quoted in. An empty user before "@" still counts as
    // credentials. With ":443" and nothing before it the complaint is about the host, not the
    // port.
    const Case cases[] = {
        {"http://updates.example/", "nur https wird unterstützt, nicht \"http://updates.example/\""},
        {"HTTPS://updates.example/", "nur https wird unterstützt, nicht \"HTTPS://updates.example/\""},
        {"https:/", "nur https wird unterstützt, nicht \"https:/\""},
        {"https://", "die URL \"https://\" nennt keinen Host"},
        {"https:///start.skm", "die URL \"https:///start.skm\" nennt keinen Host"},
        {"https://h/a b", "die URL \"https://h/a b\" enthält Leer- oder Steuerzeichen"},
        {"https://h/x\r\nX-Injected: 1",
         "die URL \"https://h/x\\r\\nX-Injected: 1\" enthält Leer- oder Steuerzeichen"},
        {"https://user:pw@updates.example/",
         "die URL \"https://user:pw@updates.example/\" enthält Zugangsdaten vor dem Host; sie werden nicht "
         "gesendet, die Adresse muss ohne Benutzer@ angegeben werden"},
        {"https://@h/",
         "die URL \"https://@h/\" enthält Zugangsdaten vor dem Host; sie werden nicht "
         "gesendet, die Adresse muss ohne Benutzer@ angegeben werden"},
        {"https://[::1/x", "die URL \"https://[::1/x\" nennt keine gültige IPv6-Adresse in Klammern"},
        {"https://[::g]:1/", "die URL \"https://[::g]:1/\" nennt keine gültige IPv6-Adresse in Klammern"},
        {"https://[::1]x/", "die URL \"https://[::1]x/\" nennt keine gültige IPv6-Adresse in Klammern"},
        {"https://:443/", "die URL \"https://:443/\" nennt keinen Host"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_https_url(c.url).error(), c.error) << c.url;
}

// A port the resolver would read otherwise (83979 wraps to 18443) never reaches it.
TEST(ParseHttpsUrl, TakesOnlyAPortOfOneTo65535InDigits) {
    // Covers an empty port, a sign, zero, trailing letters, a second colon, one past the top of
    // the range (65536) and a number of twenty digits that overflows 64 bits. The bracketed forms
    // show that the same rule holds after an IPv6 literal.
    for (const char* url : {"https://h:83979/", "https://h:+18443/", "https://h:/", "https://h:",
                            "https://h:0/", "https://h:-1/", "https://h:8443x/", "https://h:1:2/",
                            "https://[::1]:/", "https://[::1]:65536/", "https://h:99999999999999999999/"}) {
        auto parsed = parse_https_url(url);
        ASSERT_FALSE(parsed) << url << " gave " << parsed->connect;
        EXPECT_THAT(parsed.error(), HasSubstr(" nennt keinen gültigen Port: ")) << url;
    }
    EXPECT_EQ(
        parse_https_url("https://h:83979/", Texts::English).error(),
        "the address \"https://h:83979/\" names no valid port: \"83979\" is not a number from 1 to 65535");
}

TEST(Requests, SendTheHostWithoutItsPort) {
    HttpsUrl url = *parse_https_url("https://news.example:8443/feed?lang=de");
    // The built requests are HTTP/1.0 with "Connection: close", so the end of the connection can
    // mark the end of the answer. The requests https_get sends are HTTP/1.1 without that header,
    // which lets the connection be kept.
    EXPECT_EQ(get_request(url),
              "GET /feed?lang=de HTTP/1.0\r\nHost: news.example\r\nConnection: close\r\n"
              "Accept: */*\r\n\r\n");
    // Content-Length counts bytes, not characters.
    EXPECT_EQ(get_request(*parse_https_url("https://[::1]:8443/x")),
              "GET /x HTTP/1.0\r\nHost: [::1]\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    // The body has 9 characters, but "ä" takes two bytes in UTF-8, hence the length of 10.
    EXPECT_EQ(post_json_request(url, "{\"m\":\"ä\"}"),
              "POST /feed?lang=de HTTP/1.0\r\nHost: news.example\r\nConnection: close\r\n"
              "Content-Type: application/json\r\nContent-Length: 10\r\nAccept: */*\r\n\r\n{\"m\":\"ä\"}");
}

TEST(PercentEncodePath, KeepsUnreservedBytesAndSlashesAndEscapesTheRest) {
    EXPECT_EQ(percent_encode_path("data/Units-1_a.b~c.ron"), "data/Units-1_a.b~c.ron");
    // The input is taken as a raw path: a "%" already in it is escaped as well, so "%20" turns
    // into "%2520". Encoding a path twice would therefore change it.
    EXPECT_EQ(percent_encode_path("a b/q?x#y%20+&.txt"), "a%20b/q%3Fx%23y%2520%2B%26.txt");
    // Escaping works on bytes, so "ß" with its two UTF-8 bytes C3 9F yields two escapes.
    EXPECT_EQ(percent_encode_path("maße"), "ma%C3%9Fe");
}

TEST(SplitResponse, ReadsStatusAndHoldsToTheAnnouncedLength) {
    struct Case {
        const char* raw;
        std::uint16_t status;
        const char* body;
    };
    // The parser is lenient about form. Tabs, runs of blanks, a leading "+" and even a lone line
    // feed around the status are accepted, header names match in either case and the length value
    // is trimmed. A length of 2 cuts "hello" to "he"; without a length the body runs to the end of
    // the input.
    const Case cases[] = {
        {"HTTP/1.0 204 No Content\r\n\r\n", 204, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        // Bytes beyond the announced length are not part of the body.
        {"HTTP/1.1 200 OK\r\ncontent-length:  2 \r\n\r\nhello", 200, "he"},
        {"HTTP/1.0 200 OK\r\n\r\nno length", 200, "no length"},
        {"HTTP/1.0\t+201   Created\r\n\r\n", 201, ""},
        {"HTTP/1.0 200\n\r\n\r\nx", 200, "x"},
    };
    for (const Case& c : cases) {
        auto r = split_response(bytes_of(c.raw));
        ASSERT_TRUE(r) << c.raw << ": " << r.error();
        EXPECT_EQ(r->status, c.status) << c.raw;
        EXPECT_EQ(text_of(r->body), c.body) << c.raw;
    }
}

TEST(SplitResponse, RefusesBrokenAndTruncatedAnswers) {
    struct Case {
        const char* raw;
        const char* error;
    };
    // A head counts as complete only with its empty line, so one ending after the status line is
    // refused. The status must fit 16 bits, which 65536 just misses. Two different lengths are
    // refused instead of one being picked. Chunked coding is refused here, although read_answer
    // decodes it, because this function handles an answer already collected as a whole.
    const Case cases[] = {
        {"", "keine vollständige HTTP-Kopfzeile in der Antwort"},
        {"HTTP/1.0 200 OK\r\n", "keine vollständige HTTP-Kopfzeile in der Antwort"},
        {"HTTP/1.0\r\n\r\n", "unlesbare Statuszeile: \"HTTP/1.0\""},
        {"HTTP/1.0 abc\r\n\r\n", "unlesbarer Statuscode: \"abc\""},
        {"HTTP/1.0 65536\r\n\r\n", "unlesbarer Statuscode: \"65536\""},
        {"HTTP/1.0 +\r\n\r\n", "unlesbarer Statuscode: \"+\""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
         "die Antwort bricht nach 5 von 10 angekündigten Bytes ab"},
        {"HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n", "unlesbare Content-Length: \"ten\""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         "widersprüchliche Content-Length-Angaben in der Antwort"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "die Antwort nutzt die Transfer-Kodierung \"chunked\", die nicht unterstützt wird"},
    };
    for (const Case& c : cases) EXPECT_EQ(split_response(bytes_of(c.raw)).error(), c.error) << c.raw;
}

// Gives each test its own server, whose next answer the test sets by assigning to `reply` before
// it sends a request.
class HttpsServerTest : public ::testing::Test {
protected:
    // Options that accept the certificate of `server`. The two-second timeouts keep a failing test
    // short; tests that need other bounds, roots or texts change the returned copy.
    HttpsOptions trusting() const {
        HttpsOptions o;
        o.ca_file = server.ca_file();
        o.connect_timeout = std::chrono::milliseconds(2000);
        o.read_timeout = std::chrono::milliseconds(2000);
        return o;
    }

    // Declared before the server because the server's handler reads it: members are destroyed in
    // reverse order, so the server is gone before the reply it refers to.
    TestReply reply = TestReply::http(200, "hello");
    // The handler returns a copy made at the time of each request, so a change to `reply` takes
    // effect from the next request on and leaves earlier answers alone.
    TlsTestServer server{[this](const TestRequest&) { return reply; }};
};

TEST_F(HttpsServerTest, GetsTheBodyWithTheExactRequest) {
    auto body = https_get(server.url(), trusting());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    // Compares the raw bytes, so an added, missing or reordered header shows up. The Host header
    // leaves out the port although the server listens on a port of its own.
    EXPECT_EQ(server.requests()[0].raw, "GET / HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\n\r\n");
}

TEST_F(HttpsServerTest, AcceptsEmptySuccessAndRefusesRedirects) {
    reply = TestReply::http(204, "");
    auto empty = https_get(server.url("/x"), trusting());
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());

    // A redirect is not followed. It is an error like other refused statuses, and the message
    // repeats the path together with its query.
    reply = TestReply::http(301, "");
    EXPECT_EQ(https_get(server.url("/moved?a=b"), trusting()).error(),
              "localhost:" + std::to_string(server.port()) + " antwortete mit Status 301 auf /moved?a=b");
}

TEST_F(HttpsServerTest, TakesAnAnnouncedAnswerEvenWithoutCloseNotify) {
    // The length of 5 already tells the client that "hello" is whole, so the missing TLS close
    // message makes no difference.
    reply.close_notify = false;
    auto body = https_get(server.url(), trusting());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "hello");
}

TEST_F(HttpsServerTest, RefusesAnUnannouncedAnswerCutWithoutCloseNotify) {
    // The last argument leaves out the Content-Length. The end of the connection is then the only
    // sign that the body is complete, and without a close-notify a finished answer looks the same
    // as one that was cut.
    reply = TestReply::http(200, "maybe all of it", false);
    reply.close_notify = false;
    EXPECT_THAT(https_get(server.url(), trusting()).error(),
                HasSubstr("endet ohne TLS-Abschluss und ohne angekündigte Länge"));

    // With close-notify the server vouches for the end.
    reply.close_notify = true;
    auto body = https_get(server.url(), trusting());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "maybe all of it");
}

TEST_F(HttpsServerTest, RefusesATruncatedBody) {
    reply = TestReply::http(200, "0123456789");
    // Drops the last four bytes of the body while the head still announces 10, so 6 arrive.
    reply.bytes.resize(reply.bytes.size() - 4);
    // An announced length settles the matter by itself: a proper TLS close does not make a short
    // body complete, and the error text is the same in both rounds.
    for (bool notify : {true, false}) {
        reply.close_notify = notify;
        EXPECT_EQ(https_get(server.url(), trusting()).error(),
                  "die Antwort bricht nach 6 von 10 angekündigten Bytes ab");
    }
}

TEST_F(HttpsServerTest, GivesUpOnAStalledAnswer) {
    reply = TestReply::http(200, std::string(1000, 'x'));
    // The first 300 bytes go out at once, so the head has arrived and the client is waiting for
    // the rest of the body when the pause begins.
    reply.stall_after = 300;
    reply.stall = std::chrono::seconds(30);
    HttpsOptions options = trusting();
    options.read_timeout = std::chrono::milliseconds(200);
    auto started = std::chrono::steady_clock::now();
    auto r = https_get(server.url(), options);
    EXPECT_EQ(r.error(), "die Antwort von localhost:" + std::to_string(server.port()) +
                             " lässt sich nicht lesen: Zeitüberschreitung nach 200 ms");
    // The bound lies well under the 30 seconds of the pause, so passing it shows that the client
    // left on its own timeout and did not wait for the server to go on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A byte now and then keeps the idle timeout from running out; the pace ends such an answer at
// the end of the first window that brought too few bytes, and names the address and the bound.
TEST_F(HttpsServerTest, GivesUpOnAnAnswerSlowerThanThePace) {
    reply = TestReply::http(200, std::string(1000, 'x'));
    // The head and ten bytes of the body come at once, the other 990 one after another every 50
    // ms. That is about 12 bytes in a window of 600 ms, far below 1024, while each gap stays far
    // below the read timeout of 2000 ms.
    reply.drip_after = reply.bytes.size() - 990;
    reply.drip = std::chrono::milliseconds(50);
    HttpsOptions options = trusting();
    options.speed_window = std::chrono::milliseconds(600);
    const auto started = std::chrono::steady_clock::now();
    auto r = https_get(server.url(), options);
    EXPECT_EQ(r.error(), "die Antwort von localhost:" + std::to_string(server.port()) +
                             " lässt sich nicht lesen: der Server sendet weniger als 1024 Bytes in 600 ms");
    // The pace may only be judged once a window is over; an earlier end would mean the exchange
    // failed for another reason.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(600));

    options.texts = Texts::English;
    // Whole seconds are written as seconds, so 1000 ms reads "1 s", while the 600 ms above stayed
    // in milliseconds.
    options.speed_window = std::chrono::milliseconds(1000);
    EXPECT_EQ(https_get(server.url(), options).error(),
              "cannot read the response from localhost:" + std::to_string(server.port()) +
                  ": the server sends fewer than 1024 bytes in 1 s");
}

// The pace is counted window by window: a slow answer that keeps up with it is taken whole.
TEST_F(HttpsServerTest, TakesASlowAnswerThatKeepsThePace) {
    reply = TestReply::http(200, std::string(40, 'y'));
    // The whole body drips: 40 bytes at 50 ms take about two seconds, so the answer spans more
    // than one window, each with some 20 bytes against a minimum of 1.
    reply.drip_after = reply.bytes.size() - 40;
    reply.drip = std::chrono::milliseconds(50);
    HttpsOptions options = trusting();
    options.speed_window = std::chrono::milliseconds(1000);
    options.min_window_bytes = 1;
    auto body = https_get(server.url(), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), std::string(40, 'y'));
}

// A signal that reaches the waiting thread cuts its socket wait short (a socket with a timeout
// is never restarted): that is no timeout, and the answer that follows is taken.
TEST_F(HttpsServerTest, ASignalDuringAWaitIsNoTimeout) {
    struct sigaction action {};
    // An empty handler is enough, since its only task is to interrupt the system call. It has to
    // be in place before the first signal, because the default action of SIGUSR1 would end the
    // test process.
    action.sa_handler = [](int) {};
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    reply = TestReply::http(200, "after a pause");
    reply.stall_after = 10;
    // The pause is long against the 50 ms between signals, so some thirty of them hit the same
    // wait. The read timeout of 20 seconds below is far longer, which leaves a signal as the only
    // thing that could be mistaken for a timeout.
    reply.stall = std::chrono::milliseconds(1500);
    HttpsOptions options = trusting();
    options.read_timeout = std::chrono::milliseconds(20000);
    std::atomic<bool> done{false};
    // Starts out as an error, so a client thread that never stored a result could not pass for a
    // success. The main thread reads it only after the join.
    NetResult<Bytes> body = std::unexpected(std::string("not run"));
    std::thread client([&] {
        body = https_get(server.url(), options);
        done = true;
    });
    // The thread is not joined until the loop is over, so its handle stays valid even if it
    // finishes between the check of `done` and the signal.
    while (!done) {
        pthread_kill(client.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    client.join();
    // Restored after the join, when there is no longer a thread waiting for which a signal could
    // still be on its way.
    sigaction(SIGUSR1, &old, nullptr);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "after a pause");
}

TEST_F(HttpsServerTest, RefusesBodiesOverTheLimit) {
    HttpsOptions options = trusting();
    // The limit is enforced in two places. An announced length of 5 is refused from the head
    // alone, while the second answer, which names no length, is refused once its data goes over 4
    // bytes. The two error texts tell the cases apart.
    options.max_body_bytes = 4;
    EXPECT_THAT(https_get(server.url(), options).error(),
                HasSubstr("kündigt 5 Bytes an, mehr als die erlaubten 4"));
    reply = TestReply::http(200, std::string(100, 'y'), false);
    EXPECT_THAT(https_get(server.url(), options).error(), HasSubstr("ist größer als die erlaubten 4 Bytes"));
}

// However much a server sends, the client takes no more than the limit and one byte.
TEST_F(HttpsServerTest, StopsAnEndlessAnswerOneBytePastTheLimit) {
    reply = TestReply::http(200, "", false);
    reply.endless = true;
    HttpsOptions options = trusting();
    options.max_body_bytes = 1000;
    std::uint64_t taken = 0;
    auto r = https_get_streamed(
        server.url(),
        [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
            taken += piece.size();
            return {};
        },
        options);
    EXPECT_THAT(r.error(), HasSubstr("ist größer als die erlaubten 1000 Bytes"));
    // The one byte past the limit is how the client learns that the body is too long: a body of
    // exactly 1000 bytes has to pass, so it must look for byte 1001. A receiver can therefore be
    // handed one byte more than the limit before the error comes.
    EXPECT_EQ(taken, 1001u);
    // The server's writes fail once the client has gone: far short of the gigabyte it would have
    // taken before.
    for (int i = 0; i < 1000 && server.endless_reply_bytes() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits up to ten seconds for the server to report its count, which stays 0
    // until then. Without this check a server that never reported would satisfy the upper bound
    // below.
    EXPECT_GT(server.endless_reply_bytes(), 0u);
    // 64 MiB leaves ample room for data that was already in the socket buffers of both sides when
    // the client closed.
    EXPECT_LT(server.endless_reply_bytes(), std::uint64_t{64} << 20);
}

TEST_F(HttpsServerTest, AReceiverErrorEndsTheDownloadAndAnErrorStatusSendsNoBody) {
    reply = TestReply::http(200, std::string(100000, 'x'));
    std::uint64_t taken = 0;
    auto r = https_get_streamed(
        server.url(),
        [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
            taken += piece.size();
            // Fails on the first piece that takes the total past 10 bytes, long before the 100000
            // bytes are through.
            if (taken > 10) return std::unexpected(std::string("genug"));
            return {};
        },
        trusting());
    // The receiver's text comes back unchanged, with no address or prefix added, so a caller can
    // recognise its own error.
    EXPECT_EQ(r.error(), "genug");
    // A TLS record carries at most 16384 bytes of data, so the bound says that the client stopped
    // at the piece that was refused and passed on nothing after it.
    EXPECT_LE(taken, 16u * 1024);

    reply = TestReply::http(404, "not found");
    bool called = false;
    r = https_get_streamed(
        server.url("/x"),
        [&](std::span<const std::uint8_t>) -> NetResult<void> {
            called = true;
            return {};
        },
        trusting());
    EXPECT_THAT(r.error(), HasSubstr("antwortete mit Status 404 auf /x"));
    // The status is judged before the body is handed out, so a receiver that writes to a file
    // never gets the text of an error page.
    EXPECT_FALSE(called);
}

// Answers framed by their length or by chunks leave the connection to the next request; each
// answer is exactly its own, whatever form came before it.
TEST_F(HttpsServerTest, KeepsOneConnectionForAnswersOfEitherFraming) {
    const std::string big(40000, 'b');
    // The forms alternate so that leftovers of one would spoil the next. The big body of 40000
    // bytes is split at 7000, giving five full chunks and one of 5000. The empty chunked answer
    // consists of its final chunk alone, and the 204 has no body to skip.
    const TestReply replies[] = {TestReply::chunked("chunked one", 4),
                                 TestReply::http(200, "by length"),
                                 TestReply::chunked(big, 7000),
                                 TestReply::http(204, ""),
                                 TestReply::chunked("", 1),
                                 TestReply::http(200, "last")};
    const std::string bodies[] = {"chunked one", "by length", big, "", "", "last"};
    std::size_t next = 0;
    // The answers are handed out by arrival, not by path, so a request sent twice would shift the
    // bodies that follow and run the index past the table.
    TlsTestServer kept([&](const TestRequest&) {
        TestReply r = replies[next++];
        r.keep_open = true;
        return r;
    });
    HttpsOptions options = trusting();
    // Each test server has a root of its own, so the fixture's CA file would not do for this one.
    options.ca_file = kept.ca_file();
    for (const std::string& want : bodies) {
        auto body = https_get(kept.url("/f"), options);
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(text_of(*body), want);
    }
    // One connection for six answers means that each was read exactly to its end, including the
    // final chunk and the line after it.
    EXPECT_EQ(kept.connections(), 1u);
    EXPECT_EQ(kept.requests().size(), 6u);
}

// Requests written ahead go out once each, in their order, over the one kept connection, at most
// `AHEAD_LIMIT` on their way at a time, and each exchange after them takes its own answer.
// Without a kept connection nothing is written.
TEST_F(HttpsServerTest, AnswersRequestsWrittenAheadInTheirOrderOverTheKeptConnection) {
    TlsTestServer kept([](const TestRequest& r) {
        TestReply answer = TestReply::http(200, "body of " + r.path);
        answer.keep_open = true;
        return answer;
    });
    HttpsOptions options = trusting();
    options.ca_file = kept.ca_file();
    const auto url = [&](const std::string& path) { return *parse_https_url(kept.url(path)); };
    const HttpsUrl alone[] = {url("/alone")};
    // No exchange with this server has taken place yet, so there is no connection to write to, and
    // the call must not open one.
    send_ahead(alone, options);
    EXPECT_EQ(kept.connections(), 0u);
    // Opens the connection that the requests below are written to. It is also the first entry in
    // the server's list, which is why the counts below start at 1.
    ASSERT_TRUE(https_get(kept.url("/first"), options));
    std::vector<HttpsUrl> order;
    for (int i = 0; i < 12; ++i) order.push_back(url("/f" + std::to_string(i)));
    send_ahead(order, options);
    // The server answers what reached it; no more than the limit did.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kept.requests().size() < 1 + AHEAD_LIMIT && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reaching the limit does not show that it holds, so this pause gives a surplus request time
    // to arrive before the count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(kept.requests().size(), 1 + AHEAD_LIMIT);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Offers all requests still to be answered, beginning with the one fetched next. Those
        // already on their way must not be written again; the call only fills the places that
        // answers have freed.
        send_ahead(std::span(order).subspan(i), options);
        auto body = https_get(kept.url(order[i].path), options);
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(text_of(*body), "body of " + order[i].path);
    }
    EXPECT_EQ(kept.connections(), 1u);
    const std::vector<TestRequest> requests = kept.requests();
    // The first request and the twelve after it make 13. One written twice would raise the count,
    // and the loop below checks that the order was kept as well.
    ASSERT_EQ(requests.size(), 1 + order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(requests[1 + i].path, order[i].path);
}

// An exchange that asks for another URL than the next one on its way gets a new connection and
// its own answer; a server whose answer to a request written ahead brings bytes of the next one
// is not written ahead to again, and each request still gets its own answer.
TEST_F(HttpsServerTest, AnExchangeOutOfStepWithTheRequestsAheadGetsItsOwnAnswer) {
    TlsTestServer kept([](const TestRequest& r) {
        TestReply answer = TestReply::http(200, "body of " + r.path);
        // The announced length of 1 covers only the "a". What follows looks like a complete second
        // answer, which a client reading on would take for the answer to the next request.
        if (r.path == "/runs-on")
            answer.bytes =
                "HTTP/1.1 200 X\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 X\r\nContent-Length: 4\r\n\r\nevil";
        answer.keep_open = true;
        return answer;
    });
    HttpsOptions options = trusting();
    options.ca_file = kept.ca_file();
    const auto url = [&](const std::string& path) { return *parse_https_url(kept.url(path)); };
    ASSERT_TRUE(https_get(kept.url("/first"), options));
    // The answer to "/x" is the next one due on the connection, but "/y" is asked for. Taking what
    // comes next would give "body of /x", so the old connection is given up, and the count of 2
    // below confirms it.
    const HttpsUrl skipped[] = {url("/x"), url("/y")};
    send_ahead(skipped, options);
    auto body = https_get(kept.url("/y"), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "body of /y");
    EXPECT_EQ(kept.connections(), 2u);

    const HttpsUrl running_on[] = {url("/runs-on"), url("/next")};
    send_ahead(running_on, options);
    body = https_get(kept.url("/runs-on"), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "a");
    body = https_get(kept.url("/next"), options);
    ASSERT_TRUE(body) << body.error();
    // The request for "/next" had already been written to the old connection, where "evil" stood
    // next in line. Getting the right body shows that the request was sent anew elsewhere.
    EXPECT_EQ(text_of(*body), "body of /next");
    // Counted before the next attempt, so that the unchanged number after the pause shows that
    // nothing was written ahead, although the last exchange ended well and left its connection
    // open.
    const std::size_t asked = kept.requests().size();
    const HttpsUrl refused[] = {url("/later")};
    send_ahead(refused, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(kept.requests().size(), asked);
    body = https_get(kept.url("/later"), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "body of /later");
}

// A connection is handed on only in step: after an answer that brought more than its length said,
// or one the server ends with the connection, the next request goes over a new connection.
TEST_F(HttpsServerTest, OpensANewConnectionWhenTheOldOneIsOutOfStepOrClosed) {
    struct Case {
        const char* name;
        std::string first;
        bool keep_open;
    };
    // In the first three cases the server itself keeps the connection open, so the client has to
    // conclude from the answer that it cannot be used again: from surplus bytes, from the
    // Connection header or from version 1.0. In the last the head gives no hint and the connection
    // is simply closed.
    const Case cases[] = {
        {"bytes past the length",
         "HTTP/1.1 200 X\r\nContent-Length: 3\r\n\r\noneHTTP/1.1 200 X\r\nContent-Length: 4\r\n\r\nevil",
         true},
        {"a close named", "HTTP/1.1 200 X\r\nConnection: close\r\nContent-Length: 3\r\n\r\none", true},
        {"an HTTP/1.0 answer", "HTTP/1.0 200 X\r\nContent-Length: 3\r\n\r\none", true},
        {"the server closes", "HTTP/1.1 200 X\r\nContent-Length: 3\r\n\r\none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool first = true;
        TlsTestServer kept([&](const TestRequest&) {
            TestReply r = TestReply::http(200, "two");
            // The exchange returns true once and sets the flag to false, so just the first request
            // gets the prepared bytes and later ones get "two".
            if (std::exchange(first, false)) r.bytes = c.first;
            r.keep_open = c.keep_open;
            return r;
        });
        HttpsOptions options = trusting();
        options.ca_file = kept.ca_file();
        for (const char* want : {"one", "two"}) {
            auto body = https_get(kept.url("/f"), options);
            ASSERT_TRUE(body) << body.error();
            EXPECT_EQ(text_of(*body), want);
        }
        // A count of 1 would mean that the old connection was used again; the body check alone
        // might not show that in the cases where it happens to stay in step.
        EXPECT_EQ(kept.connections(), 2u);
    }
}

// Interim answers before the final one are passed over: over a kept connection each request gets
// its own final answer, whatever came before it, and the caller sees that answer's head alone.
TEST_F(HttpsServerTest, PassesOverInterimAnswersOnAKeptConnection) {
    struct Case {
        const char* name;
        std::string first;
    };
    const std::string final_first = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nFIRST";
    const Case cases[] = {
        {"early hints", "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" + final_first},
        {"continue", "HTTP/1.1 100 Continue\r\n\r\n" + final_first},
        {"two of them", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n" + final_first},
        {"before chunks",
         "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5\r\nFIRST\r\n0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer kept([&](const TestRequest& r) {
            TestReply answer = TestReply::http(200, "SECOND");
            // Chosen by path, not by arrival, so that the https_get at the end of the loop meets
            // the same interim answers again.
            if (r.path == "/first") answer.bytes = c.first;
            answer.keep_open = true;
            return answer;
        });
        HttpsOptions options = trusting();
        options.ca_file = kept.ca_file();
        for (const char* path : {"/first", "/second"}) {
            // Collects the heads in a list instead of keeping the last one, so an interim head
            // passed to the caller shows up as a second entry.
            std::vector<std::string> heads;
            std::string body;
            AnswerReceiver receiver;
            receiver.on_head = [&](std::string_view head) -> NetResult<void> {
                heads.emplace_back(head);
                return {};
            };
            receiver.on_body = [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
                body.append(piece.begin(), piece.end());
                return {};
            };
            auto r = get_over_kept_connection(*parse_https_url(kept.url(path)), receiver, options);
            ASSERT_TRUE(r) << r.error();
            ASSERT_EQ(heads.size(), 1u);
            EXPECT_THAT(heads[0], StartsWith("HTTP/1.1 200 ")) << path;
            // If an interim answer were taken for the final one, the real answer to "/first" would
            // still be waiting and the second request would receive "FIRST".
            EXPECT_EQ(body, std::string(path) == "/first" ? "FIRST" : "SECOND");
        }
        EXPECT_EQ(kept.connections(), 1u);
        // The client's own call, as the launcher makes it.
        auto body = https_get(kept.url("/first"), options);
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(text_of(*body), "FIRST");
    }
}

// A switch of protocols was never asked for: it is no answer to take, nor a connection to keep.
TEST_F(HttpsServerTest, TakesNoSwitchOfProtocolsForAnAnswer) {
    bool switched = true;
    TlsTestServer kept([&](const TestRequest&) {
        TestReply answer = TestReply::http(200, "plain");
        // The first answer has status 101 and is followed by a complete 200 answer with the body
        // "false". Treating 101 like the other statuses that start with 1 would return that body.
        if (std::exchange(switched, false))
            answer.bytes =
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nHTTP/1.1 200 OK\r\n"
                "Content-Length: 5\r\n\r\nfalse";
        answer.keep_open = true;
        return answer;
    });
    HttpsOptions options = trusting();
    options.ca_file = kept.ca_file();
    EXPECT_EQ(https_get(kept.url("/a"), options).error(),
              "localhost:" + std::to_string(kept.port()) + " antwortete mit Status 101 auf /a");
    auto body = https_get(kept.url("/b"), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "plain");
    // The refused answer left unread bytes behind, so the second request has to go over a
    // connection of its own.
    EXPECT_EQ(kept.connections(), 2u);
}

// The update plug-in reads the client's texts in English: a refused status and an unreadable
// status line too.
TEST_F(HttpsServerTest, SpeaksEnglishWhereEnglishIsAsked) {
    HttpsOptions options = trusting();
    options.texts = Texts::English;
    const std::string connect = "localhost:" + std::to_string(server.port());
    reply = TestReply::http(404, "");
    EXPECT_EQ(https_get(server.url("/x?y"), options).error(), connect + " answered with status 404 for /x?y");
    // Replaces the whole answer, head included, to get a status line that TestReply::http would
    // not build.
    reply.bytes = "HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(https_get(server.url("/x"), options).error(), "unreadable status code: \"abc\"");
    // Fails while the URL is parsed, which shows that the language is passed on to the parser as
    // well.
    EXPECT_EQ(https_get("http://h/", options).error(), "only https is supported, not \"http://h/\"");
    EXPECT_EQ(status_of("HTTP/1.1\r\n", Texts::English).error(), "unreadable status line: \"HTTP/1.1\"");
    // Without a language argument the text is German.
    EXPECT_EQ(status_of("HTTP/1.1\r\n").error(), "unlesbare Statuszeile: \"HTTP/1.1\"");
}

// A chunked answer is its data without the framing; a broken or cut framing is an error.
TEST(ReadAnswer, TakesChunksApartAndRefusesBrokenOnes) {
    struct Case {
        std::string raw;
        bool close_notify;
        std::string body_or_error;
        bool ok;
    };
    const std::string head = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string prefix = "die Antwort von h:1 lässt sich nicht lesen: ";
    // Sizes are hexadecimal, so "A" announces ten bytes; an extension after ";" and trailer lines
    // are skipped. The final chunk marks the end by itself, so a missing TLS close does no harm
    // there, while a proper close without that chunk is still an error. The "d" after "abc" stands
    // where the line end is due. The size with 16 zeros is 2 to the power of 64, one more than 64
    // bits can hold.
    const Case cases[] = {
        {head + "3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n", false, "abc0123456789", true},
        {head + "0\r\n\r\n", false, "", true},
        {head + "3\r\nabc\r\n", true, prefix + "sie bricht vor ihrem letzten Teilstück ab", false},
        {head + "3\r\nabcd\r\n0\r\n\r\n", true, prefix + "ein Teilstück ist länger als angegeben", false},
        {head + "x3\r\nabc\r\n0\r\n\r\n", true, prefix + "unlesbare Größe eines Teilstücks \"x3\"", false},
        {head + "\r\n", true, prefix + "unlesbare Größe eines Teilstücks \"\"", false},
        {head + "10000000000000000\r\n", true,
         prefix + "unlesbare Größe eines Teilstücks \"10000000000000000\"", false},
        {"HTTP/1.1 200 X\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         true, "die Antwort nennt eine Länge und Teilstücke zugleich", false},
        {"HTTP/1.1 200 X\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", true,
         "die Antwort nutzt die Transfer-Kodierung \"gzip, chunked\", die nicht unterstützt wird", false},
        // The codings as the editor's server reads them: empty list items skipped, "identity" no
        // coding this client knows, "chunked" twice no framing.
        {"HTTP/1.1 200 X\r\nTransfer-Encoding: chunked,\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false, "abc", true},
        {"HTTP/1.1 200 X\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabc", true,
         "die Antwort nutzt die Transfer-Kodierung \"identity\", die nicht unterstützt wird", false},
        {"HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true,
         "die Antwort nutzt die Transfer-Kodierung \"chunked\", die nicht unterstützt wird", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::size_t at = 0;
        // Three bytes a read, so that every line and size is cut somewhere.
        const StreamReader read = [&](std::span<std::uint8_t> into) -> StreamRead {
            // Once the input is used up, the case decides whether the stream ended with a TLS
            // close or was cut off. With "Transfer-Encoding: chunked" this must not change the
            // outcome of a complete answer.
            if (at == c.raw.size())
                return {c.close_notify ? StreamRead::Kind::Closed : StreamRead::Kind::CutOff, 0, "cut"};
            const std::size_t n = std::min({into.size(), c.raw.size() - at, std::size_t{3}});
            std::copy_n(c.raw.data() + at, n, into.data());
            at += n;
            return {StreamRead::Kind::Data, n, {}};
        };
        std::string body;
        AnswerReceiver receiver;
        // Gathers the data without its framing. Pieces may be split anywhere, so just their sum is
        // compared, and only for the answers that should succeed.
        receiver.on_body = [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
            body.append(piece.begin(), piece.end());
            return {};
        };
        auto r = read_answer(read, "h:1", "/x", receiver);
        if (c.ok) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(body, c.body_or_error);
        } else {
            EXPECT_EQ(r.error(), c.body_or_error);
        }
    }
}

// Only a status of three digits that starts with 1 is an interim answer to pass over: a head whose
// status merely starts with "1" is the final answer, and the caller sees it.
TEST(ReadAnswer, TakesOnlyAThreeDigitStatusOfClass1AsInterim) {
    const std::string final_answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // The second string is how the one reported head must begin. For "100" and "199" it is the 200
    // that follows; for the others the first head counts as final, so the 200 behind it is never
    // reported.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.1 100 Continue", "HTTP/1.1 200 OK"},
        {"HTTP/1.1 199", "HTTP/1.1 200 OK"},
        {"HTTP/1.1 1xx Continue", "HTTP/1.1 1xx Continue"},
        {"HTTP/1.1 1.0 Continue", "HTTP/1.1 1.0 Continue"},
        {"HTTP/1.1 10 Continue", "HTTP/1.1 10 Continue"},
        {"HTTP/1.1 1000 Continue", "HTTP/1.1 1000 Continue"},
    };
    for (const auto& [first, seen] : cases) {
        SCOPED_TRACE(first);
        const std::string raw = first + "\r\n\r\n" + final_answer;
        std::size_t at = 0;
        const StreamReader read = [&](std::span<std::uint8_t> into) -> StreamRead {
            if (at == raw.size()) return {StreamRead::Kind::Closed, 0, {}};
            const std::size_t n = std::min(into.size(), raw.size() - at);
            std::copy_n(raw.data() + at, n, into.data());
            at += n;
            return {StreamRead::Kind::Data, n, {}};
        };
        std::vector<std::string> heads;
        AnswerReceiver receiver;
        receiver.on_head = [&](std::string_view head) -> NetResult<void> {
            heads.emplace_back(head);
            return {};
        };
        (void)read_answer(read, "h:1", "/x", receiver);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_THAT(heads[0], StartsWith(seen));
    }
}

// The head limit holds however the answer's bytes arrive: at the limit it is read, one byte over
// it is refused, in reads of three bytes as in reads of a whole buffer. Interim answers share it,
// so a server that sends them without end is refused too.
TEST(ReadAnswer, HoldsTheHeadToOneLimitHoweverItArrives) {
    const std::string start = "HTTP/1.1 200 X\r\nContent-Length: 2\r\nX: ";
    // Pads the value of the X header until the head has exactly `size` bytes. The empty line that
    // ends it is added in the table and not counted.
    const auto head_of = [&](std::size_t size) { return start + std::string(size - start.size(), 'a'); };
    // Each interim answer has 25 bytes, so the loop stops after 2622 of them at 65550 bytes, just
    // past the limit, before the final head has even begun.
    std::string interim_without_end;
    while (interim_without_end.size() <= 65536) interim_without_end += "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string too_long = "cannot read the response from h:1: its header is longer than 65536 bytes";
    // The interim answer in the third case takes 28 bytes with its empty line, so the final head
    // may have 65536 - 28 = 65508. Together they come to exactly the limit and are accepted.
    const std::pair<std::string, const char*> cases[] = {
        {head_of(65536) + "\r\n\r\nok", nullptr},
        {head_of(65537) + "\r\n\r\nok", too_long.c_str()},
        {"HTTP/1.1 103 Early Hints\r\n\r\n" + head_of(65536 - 28) + "\r\n\r\nok", nullptr},
        {interim_without_end + head_of(100) + "\r\n\r\nok", too_long.c_str()},
    };
    for (const auto& [raw, error] : cases) {
        // Three bytes spread the head and its end over many reads; 16384 can bring the end of the
        // head and the body in one. A limit checked only between reads would judge the two
        // differently.
        for (const std::size_t piece : {std::size_t{3}, std::size_t{16384}}) {
            // Names the size instead of the text, which would fill the log with more than 64 KiB.
            SCOPED_TRACE(::testing::Message() << raw.size() << " bytes in reads of " << piece);
            std::size_t at = 0;
            const StreamReader read = [&](std::span<std::uint8_t> into) -> StreamRead {
                if (at == raw.size()) return {StreamRead::Kind::Closed, 0, {}};
                const std::size_t n = std::min({into.size(), raw.size() - at, piece});
                std::copy_n(raw.data() + at, n, into.data());
                at += n;
                return {StreamRead::Kind::Data, n, {}};
            };
            HttpsOptions options;
            options.texts = Texts::English;
            // The receiver has no callbacks here, so head and body are read and checked but handed
            // to nobody.
            auto r = read_answer(read, "h:1", "/x", {}, options);
            if (error == nullptr) {
                EXPECT_TRUE(r) << r.error();
            } else {
                EXPECT_EQ(r.error(), error);
            }
        }
    }
}

// A server just above the pace would take its time on every byte; the deadline from the body's
// size ends the exchange at a time known before it starts, naming the address and the bound.
TEST_F(HttpsServerTest, EndsAnAnswerAboveThePaceAtItsDeadline) {
    reply = TestReply::http(200, std::string(1000, 'x'));
    // The body drips from its first byte: 1000 bytes at 10 ms take about ten seconds. A window of
    // 200 ms brings about 20 bytes, four times the minimum of 5, so the pace never ends this
    // exchange.
    reply.drip_after = reply.bytes.size() - 1000;
    reply.drip = std::chrono::milliseconds(10);
    HttpsOptions options = trusting();
    options.speed_window = std::chrono::milliseconds(200);
    options.min_window_bytes = 5;
    options.max_body_bytes = 1000;
    options.min_average_rate = 1000;
    options.deadline_allowance = std::chrono::milliseconds(300);
    // 1000 bytes at 1000 bytes a second give one second, and the allowance adds 300 ms. Checked
    // first, because the texts and times below rest on it.
    ASSERT_EQ(exchange_deadline(options), std::chrono::milliseconds(1300));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(https_get(server.url(), options).error(),
              "die Antwort von localhost:" + std::to_string(server.port()) +
                  " lässt sich nicht lesen: der Server sendet 1000 Bytes nicht innerhalb von 1300 ms");
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound rules out an end by the pace, which could come after 200 ms; the upper one
    // lies at half the time the whole body would need.
    EXPECT_GE(took, std::chrono::milliseconds(1300));
    EXPECT_LT(took, std::chrono::milliseconds(5000));

    options.texts = Texts::English;
    // Without the allowance the bound is exactly 1000 ms, which the text gives as "1 s".
    options.deadline_allowance = std::chrono::milliseconds(0);
    EXPECT_EQ(https_get(server.url(), options).error(),
              "cannot read the response from localhost:" + std::to_string(server.port()) +
                  ": the server does not send 1000 bytes within 1 s");
}

TEST(ExchangeDeadline, IsTheAllowancePlusTheLimitAtTheLeastRateInWholeSeconds) {
    struct Case {
        std::uint64_t limit, rate;
        std::int64_t allowance_ms, deadline_ms;
    };
    // The limit divided by the rate is rounded up to whole seconds before the allowance is added.
    // One byte already costs a full second, and 1000000 / 8192 = 122.07 becomes 123, so 60000 +
    // 123000 = 183000 ms. A limit of 0 leaves the allowance alone.
    const Case cases[] = {
        {0, 8192, 60000, 60000},
        {1, 8192, 60000, 61000},
        {8192, 8192, 60000, 61000},
        {1000000, 8192, 60000, 183000},
        {std::uint64_t{4} << 20, 8192, 60000, 572000},
        {100, 0, 0, 100000},  // a rate of 0 counts as 1 byte a second
    };
    for (const Case& c : cases) {
        HttpsOptions o;
        o.max_body_bytes = c.limit;
        o.min_average_rate = c.rate;
        o.deadline_allowance = std::chrono::milliseconds(c.allowance_ms);
        EXPECT_EQ(exchange_deadline(o).count(), c.deadline_ms) << c.limit;
    }
    HttpsOptions unbounded;
    unbounded.max_body_bytes = UINT64_MAX;
    // The largest limit must not wrap round to a short or negative deadline. The check asks for
    // more than a thousand years instead of an exact value, which would depend on the default
    // rate.
    EXPECT_GT(exchange_deadline(unbounded), std::chrono::hours(24 * 365 * 1000));
}

TEST_F(HttpsServerTest, PostsJson) {
    // A status of 201 counts as success just as 200 does, and the text of the answer is not
    // needed.
    reply = TestReply::http(201, "ignored");
    ASSERT_TRUE(https_post_json(server.url("/feedback"), "{\"a\":1}", trusting()));
    TestRequest got = server.requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/feedback");
    EXPECT_EQ(got.body, "{\"a\":1}");
    // The body {"a":1} has seven bytes.
    EXPECT_THAT(got.raw, HasSubstr("Content-Length: 7\r\n"));
}

TEST_F(HttpsServerTest, RefusesAServerTheSystemStoreDoesNotTrust) {
    // OpenSSL's default store can be redirected by these two variables, so the environment of the
    // test run must not decide the outcome. Their former state returns at the end of the scope.
    engine_test_support::ScopedEnv no_file("SSL_CERT_FILE", nullptr);
    engine_test_support::ScopedEnv no_dir("SSL_CERT_DIR", nullptr);
    HttpsOptions options = trusting();
    // Without a CA file the client falls back on the default store, which does not contain the
    // root of the test server.
    options.ca_file.reset();
    auto r = https_get(server.url(), options);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("die Anfrage an localhost:" + std::to_string(server.port()) +
                                      " lässt sich nicht senden: Zertifikat abgelehnt"));
    // The certificate is checked before the request is written, so the server never sees one.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsServerTest, HonoursSslCertFile) {
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    HttpsOptions options = trusting();
    // An explicit file would take the place of the default store, so it has to go for the variable
    // to matter.
    options.ca_file.reset();
    auto body = https_get(server.url(), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "hello");
}

// A bundle of many roots is read as OpenSSL reads it, whether it is given or the default store:
// the root among the others (the system's store, where there is one) is trusted, with text between
// the certificates; a bundle without it trusts nothing of this server, not even another test CA of
// the same name; a bundle with another kind of block than a certificate is loaded by OpenSSL
// itself, and one that holds no certificate at all is refused as a configuration.
TEST_F(HttpsServerTest, ReadsABundleOfManyRootsAsOpensslReadsIt) {
    // Needed for its root alone: a second test CA with the same name but another key. No request
    // is sent to it.
    TlsTestServer foreign([](const TestRequest&) { return TestReply::http(200, ""); });
    const std::string own = engine_test_support::read_whole(server.ca_file());
    const std::string others = engine_test_support::read_whole("/etc/ssl/certs/ca-certificates.crt");
    engine_test_support::TempDir dir("roots");
    HttpsOptions options = trusting();
    // The server's root stands between two copies of the others, so it is neither first nor last,
    // and the others come up twice. The notes between the blocks must be skipped.
    options.ca_file = dir.write("among.pem", others + "# a note\n" + own + "# another note\n" + others);
    auto body = https_get(server.url(), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "hello");
    // A root found by name alone would match the foreign CA here, so the refusal shows that the
    // signature counts.
    options.ca_file = dir.write("without.pem", others + engine_test_support::read_whole(foreign.ca_file()));
    EXPECT_THAT(https_get(server.url(), options).error(), HasSubstr("Zertifikat abgelehnt"));
    {
        // Sends the same kind of bundle through the default store, with the variable set just for
        // this block.
        engine_test_support::ScopedEnv trust("SSL_CERT_FILE", dir.write("default.pem", others + own).c_str());
        HttpsOptions by_default = trusting();
        by_default.ca_file.reset();
        body = https_get(server.url(), by_default);
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(text_of(*body), "hello");
    }
    // A block of another kind: the whole file goes to OpenSSL's loader, which refuses it as it did.
    options.ca_file =
        dir.write("other-block.pem", own + "-----BEGIN X509 CRL-----\nnot one\n-----END X509 CRL-----\n");
    EXPECT_THAT(https_get(server.url(), options).error(), HasSubstr("TLS lässt sich nicht einrichten"));
    options.ca_file = dir.write("nothing.pem", "no certificate here\n");
    EXPECT_THAT(https_get(server.url(), options).error(), HasSubstr("TLS lässt sich nicht einrichten"));
}

TEST_F(HttpsServerTest, ChecksTheHostName) {
    // The certificate names "localhost" only.
    auto r = https_get("https://127.0.0.1:" + std::to_string(server.port()) + "/", trusting());
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("lässt sich nicht senden: Zertifikat abgelehnt"));
}

// A kept connection serves only the name and the roots it was checked for: the same server under
// another name, or with roots that do not trust it, gets a new connection and its own check.
TEST_F(HttpsServerTest, AKeptConnectionServesOnlyTheNameAndRootsItWasCheckedFor) {
    // Without this the server would close after each answer, no connection would be kept, and the
    // refusals below would prove nothing about reuse.
    reply.keep_open = true;
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(https_get("https://localhost:" + port + "/", trusting()));
    EXPECT_THAT(https_get("https://127.0.0.1:" + port + "/", trusting()).error(),
                HasSubstr("lässt sich nicht senden: Zertifikat abgelehnt"));
    // The right name still works after the refusal, and the exchange leaves a connection for
    // localhost at hand, so the next check cannot pass merely because there was none to reuse.
    ASSERT_TRUE(https_get("https://localhost:" + port + "/", trusting()));
    TlsTestServer other([](const TestRequest&) { return TestReply::http(200, ""); });
    HttpsOptions foreign = trusting();
    foreign.ca_file = other.ca_file();
    // Same name and same port as the kept connection; only the roots differ. Success here would
    // mean that an earlier check had been reused for roots that do not trust the server.
    EXPECT_THAT(https_get("https://localhost:" + port + "/", foreign).error(),
                HasSubstr("lässt sich nicht senden: Zertifikat abgelehnt"));
}

TEST(Https, FetchesFromABracketedIpv6Address) {
    TlsTestServer server([](const TestRequest&) { return TestReply::http(200, "over v6"); },
                         TlsTestServer::Listen::Ipv6Loopback);
    // The address needs the brackets, otherwise the colons of the literal would run into the one
    // before the port.
    ASSERT_EQ(server.url("/a"), "https://[::1]:" + std::to_string(server.port()) + "/a");
    HttpsOptions options;
    options.ca_file = server.ca_file();
    auto body = https_get(server.url("/a"), options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(text_of(*body), "over v6");
    // The Host header keeps the brackets and drops the port.
    EXPECT_EQ(server.requests().at(0).raw, "GET /a HTTP/1.1\r\nHost: [::1]\r\nAccept: */*\r\n\r\n");
}

TEST(Https, GivesUpOnAServerThatNeverAnswers) {
    // A listener that never accepts: the first connections fill its queue, later ones hang in
    // the handshake of TCP or of TLS.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port is left at zero, so the system picks a free one; getsockname below reads back
    // which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect to a queue that is already full would otherwise hold up
        // the test itself.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    HttpsOptions options;
    // Both timeouts have the same length because it is not fixed whether the TCP or the TLS
    // handshake will hang; the text names 300 ms either way.
    options.connect_timeout = std::chrono::milliseconds(300);
    options.read_timeout = std::chrono::milliseconds(300);
    auto started = std::chrono::steady_clock::now();
    auto r = https_get("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", options);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("Zeitüberschreitung nach 300 ms"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The fillers stay open until the request is over, since closing them earlier could free
    // places in the queue.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(Https, ReportsRefusedConnectionsAndBadServerNames) {
    // A port that was just free: nothing listens there.
    std::uint16_t port = 0;
    {
        TlsTestServer probe([](const TestRequest&) { return TestReply::http(200, ""); });
        // The probe is destroyed at the end of this block and stops listening, while its port
        // number is kept for the request that is to be refused.
        port = probe.port();
    }
    const std::string connect = "localhost:" + std::to_string(port);
    EXPECT_THAT(https_get("https://" + connect + "/").error(),
                StartsWith("Verbindung zu " + connect + " schlägt fehl: "));
    // The name for the certificate check and the address to connect to are separate arguments.
    // Only the name is malformed here, and the error speaks of it and not of a failed connection.
    EXPECT_THAT(send_over_tls("user@host", "host:443", "GET / HTTP/1.0\r\n\r\n").error(),
                StartsWith("ungültiger Servername \"user@host\": "));
}

}  // namespace
}  // namespace platform_https
