/*
 * Checks the way from a configured update source to the bytes of a file: the path rule, the
 * request target built from source and path, the fetch over TLS or from a folder, and the order in
 * which "--from", `start.skm` and `update-quelle.txt` are asked. Network fetches go to a TLS
 * server the test starts itself, whose handler makes up the answer. Such a fetch gets through only
 * while SSL_CERT_FILE names that server's CA, so the variable is set before the fetch and lives as
 * long as the test needs it. Failures are compared by error code and usually by message, so a
 * changed wording breaks these tests too.
 */
#include "plugins/update/source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/text.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "platform/https/test_tls_server.hpp"
#include "plugins/update/fixtures_test.hpp"

namespace update_plugin {
namespace {

using engine_test_support::TempDir;
using platform_https::test::TestReply;
using platform_https::test::TestRequest;
using platform_https::test::TlsTestServer;
using test::failed_with;
using ::testing::HasSubstr;

// Copies exactly the view's length, so no terminating NUL gets into the expected bytes.
Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(ValidateManifestPath, RefusesEachUnsafeFormWithItsReason) {
    struct Case {
        const char* path;
        const char* reason;
    };
    // The first rule that matches gives the reason, so the order of the checks is fixed here as
    // well: "c:" is met as a drive letter, while "1:x", whose first character is no letter, gets
    // as far as the later colon rule. The literal with \x01 is split in two because the hex escape
    // would otherwise take the "b" as a further digit.
    const Case refused[] = {
        {"", "it is empty"},
        {"data\\x.ron", "it contains a backslash"},
        {"/etc/passwd", "it is an absolute path"},
        {"C:/game.exe", "it names a drive letter"},
        {"c:", "it names a drive letter"},
        {"a/../b", "it has a '.' or '..' component"},
        {"./a", "it has a '.' or '..' component"},
        {"a//b", "it has an empty component"},
        {"a/", "it has an empty component"},
        // The empty second part is met before the "..".
        {"a//../b", "it has an empty component"},
        // Then the installation's own rule, which the launcher's updater and the packer share.
        {"data/a:b", "it contains a drive or scheme prefix"},
        {"1:x", "it contains a drive or scheme prefix"},
        {"data/a\x01"
         "b",
         "it contains a NUL or control character"},
        {"data/a\x7f", "it contains a NUL or control character"},
        {".update-cache.ron", "it names the updater's own cache"},
    };
    for (const Case& c : refused)
        EXPECT_TRUE(failed_with(validate_manifest_path(c.path), ErrorCode::UPDATE_PATH_ESCAPE,
                                std::string(" is rejected: ") + c.reason))
            << c.path;
    // The message shows the path quoted and escaped: the one backslash in the path appears as two.
    EXPECT_TRUE(failed_with(validate_manifest_path("a\\b"), ErrorCode::UPDATE_PATH_ESCAPE,
                            "manifest path \"a\\\\b\" is rejected"));
    // Near misses that must pass: two dots inside a name are not a ".." component, and the cache's
    // name is refused only at the top of the installation, not below "data/".
    for (const char* fine : {"a", "data/units..ron", "eintraege/p.sk2/00ff", "data/.update-cache.ron"})
        EXPECT_TRUE(validate_manifest_path(fine)) << fine;
}

TEST(RequestTarget, PutsOneSlashBetweenBaseAndPathAndKeepsThePortOutOfTheHostName) {
    struct Case {
        const char* source;
        const char* path;
        RequestTarget target;
    };
    // Without a port the address gets 443. An IPv6 literal keeps its brackets in the address,
    // where they set the port apart, but loses them in the host name. A query in the source is not
    // interpreted: "/q?x=1" and "x" simply give "/q?x=1/x".
    const Case cases[] = {
        {"https://updates.example",
         "manifest.ron",
         {"updates.example", "updates.example:443", "/manifest.ron"}},
        {"https://updates.example:8443/k/", "a/b", {"updates.example", "updates.example:8443", "/k/a/b"}},
        {"https://h/base///", "x", {"h", "h:443", "/base/x"}},
        {"https://h/q?x=1", "x", {"h", "h:443", "/q?x=1/x"}},
        {"https://[::1]:8443/k", "x", {"::1", "[::1]:8443", "/k/x"}},
        // Only the manifest path is escaped: a blank, "?", "#" and "%" belong to the file's name.
        {"https://h/k%20l", "a b/c?#%.txt", {"h", "h:443", "/k%20l/a%20b/c%3F%23%25.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(*request_target(c.source, c.path), c.target) << c.source;
    // A user part is refused outright rather than dropped or sent along.
    EXPECT_TRUE(failed_with(request_target("https://user:pw@h/k", "x"), ErrorCode::INVALID_ARGUMENT,
                            "holds credentials before the host"));
}

TEST(FetchBytes, RefusesSourcesOutsideItsPolicy) {
    EXPECT_TRUE(
        failed_with(fetch_bytes("HTTPS://h/", "a", false), ErrorCode::INVALID_ARGUMENT,
                    "must be https:// (plaintext and local sources are refused to prevent tampering in "
                    "transit), not \"HTTPS://h/\""));
    EXPECT_TRUE(
        failed_with(fetch_bytes("http://h/", "a", false), ErrorCode::INVALID_ARGUMENT, "not \"http://h/\""));
    EXPECT_TRUE(failed_with(fetch_bytes("/srv/release", "a", false), ErrorCode::INVALID_ARGUMENT));
    EXPECT_TRUE(failed_with(fetch_bytes("", "a", false), ErrorCode::INVALID_ARGUMENT));
    // The policy holds in both directions: with `local_only` set, a network source is refused
    // instead of being fetched.
    EXPECT_TRUE(failed_with(fetch_bytes("https://h/", "a", true), ErrorCode::INVALID_ARGUMENT,
                            "the local-only policy takes a file:// or plain path source, not a network URL"));
    // The path is checked before anything else.
    EXPECT_TRUE(failed_with(fetch_bytes("https://h/", "../a", false), ErrorCode::UPDATE_PATH_ESCAPE));
    // A line break in the source would end the request line.
    EXPECT_TRUE(failed_with(fetch_bytes("https://h/a\r\nX: y", "a", false), ErrorCode::INVALID_ARGUMENT));
}

TEST(FetchBytes, ReadsALocalSourceWithOrWithoutItsScheme) {
    TempDir dir("update-source");
    dir.write("data/a.txt", "alpha");
    EXPECT_EQ(*fetch_bytes(dir.path().string(), "data/a.txt", true), bytes_of("alpha"));
    EXPECT_EQ(*fetch_bytes("file://" + dir.path().string(), "data/a.txt", true), bytes_of("alpha"));
    // Only the text up to the colon is fixed, since the reason after it comes from the system and
    // differs between platforms.
    EXPECT_TRUE(failed_with(fetch_bytes(dir.path().string(), "data/b.txt", true), ErrorCode::IO_READ_FAILED,
                            "cannot read " + (dir.path() / "data/b.txt").string() + ": "));
}

TEST(ParseHttpBody, TakesTheBodyOfA200AnswerOnly) {
    // The address and path given here serve only the wording of errors; the cases below find them
    // again in the messages.
    auto parse = [](std::string_view raw) { return parse_http_body(bytes_of(raw), "h:443", "/m"); };
    EXPECT_EQ(*parse("HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody"), bytes_of("body"));
    // The reason phrase plays no part, and an empty body is a valid result, not a failure.
    EXPECT_EQ(*parse("HTTP/1.1 200 Whatever You Like\r\n\r\n"), Bytes{});
    // Content-Length bounds the body: of "abcd" only the two announced bytes are kept.
    EXPECT_EQ(*parse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd"), bytes_of("ab"));
    EXPECT_TRUE(failed_with(parse("HTTP/1.1 301 Moved\r\nLocation: x\r\n\r\n"), ErrorCode::IO_READ_FAILED,
                            "h:443 answered 'HTTP/1.1 301 Moved' for /m"));
    // Other success codes are refused as well, because a 204 carries no file.
    EXPECT_TRUE(failed_with(parse("HTTP/1.1 204 No Content\r\n\r\n"), ErrorCode::IO_READ_FAILED));
    EXPECT_TRUE(failed_with(parse("HTTP/1.1 200 OK\r\nno end"), ErrorCode::IO_READ_FAILED,
                            "h:443 sent no complete HTTP header for /m"));
    // One byte short of the blank line that ends a header, and shorter than any status line.
    EXPECT_TRUE(failed_with(parse("\r\n\r"), ErrorCode::IO_READ_FAILED, "sent no complete HTTP header"));
    // A cut answer is not taken for the file.
    EXPECT_TRUE(
        failed_with(parse("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"), ErrorCode::IO_READ_FAILED));
}

TEST(FetchBytes, AsksTheServerForTheFileOverTls) {
    // Anything but the correctly joined path gets a 404, so a doubled or missing slash between
    // "/rel/" and "data/a.txt" would show up as a failed fetch.
    TlsTestServer server([](const TestRequest& r) {
        return r.path == "/rel/data/a.txt" ? TestReply::http(200, "alpha") : TestReply::http(404, "");
    });
    // The server's certificate comes from its own CA, which the client accepts only through this
    // variable.
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    const std::string source = server.url("/rel/");
    EXPECT_EQ(*fetch_bytes(source, "data/a.txt", false), bytes_of("alpha"));
    // Stops the test here if the count is wrong, since the next line reads the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    // The request is compared byte for byte, so any header added, dropped or reordered by the
    // client shows up here.
    EXPECT_EQ(server.requests()[0].raw,
              "GET /rel/data/a.txt HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\n\r\n");
    EXPECT_TRUE(failed_with(fetch_bytes(source, "missing", false), ErrorCode::IO_READ_FAILED,
                            "answered 'HTTP/1.1 404 X' for /rel/missing"));
}

// The network's failures in this plug-in's own words, each naming the address.
TEST(FetchBytes, NamesTheAddressInEachNetworkFailure) {
    // The handler captures this reply by reference, so a case can change the next answer without
    // starting another server.
    TestReply reply = TestReply::http(200, "x");
    TlsTestServer server([&](const TestRequest&) { return reply; });
    const std::string address = "localhost:" + std::to_string(server.port());
    {
        // Without the CA the handshake fails before any reply is read. The inner scope ends this
        // setting before the CA is put in place for the remaining cases.
        engine_test_support::ScopedEnv trust("SSL_CERT_FILE", nullptr);
        EXPECT_TRUE(failed_with(fetch_bytes(server.url("/"), "a", false), ErrorCode::IO_READ_FAILED,
                                "cannot send the request to " + address + ": certificate refused: "));
    }
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    struct Case {
        std::string bytes;
        std::string message;
    };
    // Each answer breaks at a different stage: a body with 3 of its 9 bytes, a header without its
    // closing blank line, a chunk announced with 4 bytes that brings 3, and a transfer coding the
    // client does not know.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc",
         "cannot read the response from " + address + ": it breaks off after 3 of 9 announced bytes"},
        {"HTTP/1.0 200 OK\r\n", address + " sent no complete HTTP header for /rel/a"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabc",
         "cannot read the response from " + address + ": it breaks off before its last chunk"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
         "the answer uses the transfer coding \"gzip\", which is not supported"},
    };
    for (const Case& c : cases) {
        reply.bytes = c.bytes;
        auto fetched = fetch_bytes(server.url("/rel"), "a", false);
        // The error may only be read from a failed result, so a fetch that succeeds has to end the
        // test here.
        ASSERT_FALSE(fetched) << c.bytes;
        EXPECT_EQ(fetched.error().code, ErrorCode::IO_READ_FAILED);
        EXPECT_EQ(fetched.error().message, c.message);
    }

    std::uint16_t closed = 0;
    {
        // Started only to learn a port that was free a moment ago. The server is gone at the end
        // of the block, so the connection attempt below finds nobody listening.
        TlsTestServer probe([](const TestRequest&) { return TestReply::http(200, ""); });
        closed = probe.port();
    }
    EXPECT_TRUE(failed_with(fetch_bytes("https://localhost:" + std::to_string(closed), "a", false),
                            ErrorCode::IO_READ_FAILED,
                            "cannot connect to localhost:" + std::to_string(closed) + ": "));
}

// A port the resolver would wrap or read past its sign never gets a connection.
TEST(FetchBytes, RefusesASourceWhosePortIsNoNumberFromOneTo65535) {
    // 83979 is 65536 + 18443, so cut to 16 bits it would quietly become port 18443. The others are
    // a sign before the digits, an empty port, and zero behind an IPv6 literal.
    for (const char* source : {"https://localhost:83979/", "https://localhost:+18443/rel",
                               "https://localhost:/", "https://[::1]:0/"}) {
        auto fetched = fetch_bytes(source, "a", false);
        ASSERT_FALSE(fetched) << source;
        EXPECT_EQ(fetched.error().code, ErrorCode::INVALID_ARGUMENT) << source;
        EXPECT_THAT(fetched.error().message, HasSubstr("the update source " + engine_core::quoted(source) +
                                                       " cannot be fetched from: "));
        EXPECT_THAT(fetched.error().message, HasSubstr("is not a number from 1 to 65535"));
    }
}

// A server that never stops sending the release's own document: refused at its cap, long before
// memory fills.
TEST(FetchBytes, StopsAnEndlessDocumentAtItsCap) {
    // The body has no end, so only the client's own limit can finish the fetch.
    TlsTestServer server([](const TestRequest&) {
        TestReply reply = TestReply::http(200, "", false);
        reply.endless = true;
        return reply;
    });
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    for (const char* document : {"start.skm", "manifest.ron"}) {
        // Created anew for each document and before its fetch, so the growth measured belongs to
        // that fetch alone.
        const platform_https::test::PeakMemory memory;
        auto fetched = fetch_bytes(server.url("/rel"), document, false);
        EXPECT_TRUE(failed_with(fetched, ErrorCode::IO_READ_FAILED,
                                "the response from localhost:" + std::to_string(server.port()) +
                                    " for /rel/" + document +
                                    " exceeds the 4194304-byte limit; refusing to buffer an "
                                    "unbounded download"));
        // 12 << 20 is 12 MiB, three times the 4194304-byte cap. That leaves room for a buffer that
        // is copied while it grows, but not for one that keeps filling.
        EXPECT_LT(memory.growth_bytes(), std::uint64_t{12} << 20) << document;
    }
}

// A file served just above the pace would take as long as the server likes; its declared size at
// the least average rate, and the allowance, end the fetch at a time known before it starts.
TEST(FetchTo, EndsAFileServedJustAboveThePaceAtItsDeadline) {
    TlsTestServer server([](const TestRequest&) {
        TestReply reply = TestReply::http(200, std::string(1000, 'x'));
        // All bytes before the 1000-byte body, that is the header, go out at once; only the body
        // drips.
        reply.drip_after = reply.bytes.size() - 1000;
        reply.drip = std::chrono::milliseconds(10);
        return reply;
    });
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    platform_https::HttpsOptions client;
    // The pace check asks for 5 bytes per 200 ms. With a step every 10 ms, even one byte per step
    // makes 20 in a window, so this check stays quiet and the deadline has to end the fetch.
    client.speed_window = std::chrono::milliseconds(200);
    client.min_window_bytes = 5;
    // The deadline follows from the limit of 1000 bytes passed below: 1000 bytes at 1000 bytes per
    // second is 1000 ms, plus the allowance of 250 ms gives the 1250 ms in the message.
    client.min_average_rate = 1000;
    client.deadline_allowance = std::chrono::milliseconds(250);
    std::uint64_t taken = 0;
    const auto started = std::chrono::steady_clock::now();
    auto fetched = fetch_to(
        server.url("/rel"), "data/a.bin", false, 1000,
        [&](std::span<const std::uint8_t> piece) -> engine_core::Result<void> {
            taken += piece.size();
            return {};
        },
        client);
    EXPECT_TRUE(failed_with(fetched, ErrorCode::IO_READ_FAILED,
                            "cannot read the response from localhost:" + std::to_string(server.port()) +
                                ": the server does not send 1000 bytes within 1250 ms"));
    // Some bytes must have reached the sink before the end, which shows they are handed on as they
    // arrive, but not the whole body.
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, 1000u);
    // A wide margin over the 1250 ms, so that a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The update core gets the sink's refusal back unchanged, over either kind of source.
TEST(SourceFetcher, PassesTheSinksRefusalOnWithEveryField) {
    TempDir dir("update-source");
    dir.write("rel/data/a.txt", "alpha");
    TlsTestServer server([](const TestRequest&) { return TestReply::http(200, "alpha"); });
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().c_str());
    // Hint, file and asset are all filled in, so a layer that rebuilds the error from code and
    // message alone would fail the comparison.
    const engine_core::EngineError refusal =
        engine_core::EngineError(ErrorCode::IO_WRITE_FAILED, "cannot stage data/a.txt")
            .with_hint("free some space on the disk")
            .with_file("staging/data/a.txt", 1)
            .with_asset("data/a.txt");
    const update_core::ByteSink sink = [&](std::span<const std::uint8_t>) -> engine_core::Result<void> {
        return std::unexpected(refusal);
    };
    const struct {
        std::string source;
        bool local_only;
    } cases[] = {
        {(dir.path() / "rel").string(), true},
        {server.url("/rel/"), false},
    };
    for (const auto& c : cases) {
        SourceFetcher fetcher(c.source, c.local_only);
        // The declared size is the exact length of "alpha", so the refusal can only come from the
        // sink and not from the size limit.
        const auto fetched = fetcher.fetch("data/a.txt", 5, sink);
        ASSERT_FALSE(fetched) << c.source;
        EXPECT_EQ(fetched.error(), refusal) << c.source;
    }
}

TEST(ResolveSource, TakesFromUnchangedElseTheTrimmedSourceFile) {
    TempDir dir("update-source");
    EXPECT_EQ(resolve_source(dir.path(), std::nullopt), std::nullopt);
    // An empty "--from" still counts as given: the result holds an empty string rather than none.
    EXPECT_EQ(resolve_source(dir.path(), std::string()), std::string());
    // The last two bytes are a no-break space in UTF-8. Trimming covers Unicode blanks, and a file
    // of blanks alone names no source.
    dir.write("update-quelle.txt", " \t\n\xC2\xA0");
    EXPECT_EQ(resolve_source(dir.path(), std::nullopt), std::nullopt);
    dir.write("update-quelle.txt", "\xE3\x80\x80 https://a/b \r\nsecond\n");
    // Only the ends are trimmed, here an ideographic space in front and the last line break. A
    // second line is not cut off but stays part of the source.
    EXPECT_EQ(resolve_source(dir.path(), std::nullopt), "https://a/b \r\nsecond");
    EXPECT_EQ(resolve_source(dir.path(), std::string(" x ")), " x ");
    // 0xFF cannot occur in UTF-8, so the whole file is ignored even though an address follows.
    dir.write("update-quelle.txt", "\xFF https://a");
    EXPECT_EQ(resolve_source(dir.path(), std::nullopt), std::nullopt);
}

TEST(ResolveBootstrapSource, PrefersTheBootstrapsSourceAndFallsBackToTheSourceFile) {
    TempDir dir("update-source");
    dir.write("update-quelle.txt", "https://file/");
    // No `start.skm` exists yet, which is no error but leads on to the source file.
    EXPECT_EQ(resolve_bootstrap_source(dir.path(), std::nullopt), "https://file/");
    test::Manifest boot;
    boot.source = "  https://boot/  ";
    test::write_bootstrap(dir / "start.skm", boot);
    EXPECT_EQ(resolve_bootstrap_source(dir.path(), std::nullopt), "https://boot/");
    EXPECT_EQ(resolve_bootstrap_source(dir.path(), std::string("https://from/")), "https://from/");
    // A blank source in the manifest counts as none, so the search goes on as if the bootstrap
    // named nothing.
    boot.source = " ";
    test::write_bootstrap(dir / "start.skm", boot);
    EXPECT_EQ(resolve_bootstrap_source(dir.path(), std::nullopt), "https://file/");
    // An unreadable bootstrap does not fail the call either; the source file still decides.
    dir.write("start.skm", "not a container");
    EXPECT_EQ(resolve_bootstrap_source(dir.path(), std::nullopt), "https://file/");
}

}  // namespace
}  // namespace update_plugin
