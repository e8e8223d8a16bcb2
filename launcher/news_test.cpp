/*
 * Checks the reading of patch-note JSON, the writing of feedback JSON and both HTTPS clients, from
 * the bare functions up to the launcher's thread bodies. The parser and body tests need no
 * connection. The server tests share a fixture with a local TLS server and one canned reply: a
 * test sets the reply, calls a client and then compares its result or the request the server
 * recorded.
 */
#include "launcher/news.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/background.hpp"
#include "platform/https/test_tls_server.hpp"

namespace launcher::news {
namespace {

using net::test::TestReply;
using net::test::TestRequest;
using net::test::TlsTestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(NewsJson, ReadsObjectsAndTriplesInOrder) {
    // Blanks around and inside an empty array are accepted, and no notes at all is a success
    // rather than an error.
    EXPECT_EQ(parse_news_json(" [ ] \n"), std::vector<PatchNote>());
    // One array mixes both record forms. In the object the keys may come in another order and an
    // unknown one is skipped; in the triple the position decides, and the blanks around the text
    // must survive.
    auto notes = parse_news_json(R"([
        {"title": "ignored", "text": "Neue Karte", "date": "gestern", "version": "1.2"},
        ["1.1", "2024-05-01", "  Fehler behoben  "]
    ])");
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_THAT(*notes, ElementsAre(PatchNote{"1.2", "gestern", "Neue Karte"},
                                    PatchNote{"1.1", "2024-05-01", "  Fehler behoben  "}));
}

TEST(NewsJson, RefusesTheWholeDocumentForOneBadRecord) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each error is a fragment, since the full text adds a prefix and mostly a position. In the
    // first case column 30 is the closing brace, the point at which the object ends without its
    // date.
    const Case cases[] = {
        {R"([{"version": "1", "text": "t"}])", "missing field `date` at line 1 column 30"},
        {R"([{"version": "1", "version": "2", "date": "d", "text": "t"}])", "duplicate field `version`"},
        {R"([{"version": 1, "date": "d", "text": "t"}])", "invalid type: integer `1`, expected a string"},
        {R"([["1", "d"]])", "invalid length 2, expected struct PatchNoteDto with 3 elements"},
        {R"([] [])", "trailing characters"},
        {R"({"version": "1"})", "expected a sequence"},
        {R"([{"version": "1", )", "line 1 column"},
    };
    for (const Case& c : cases) {
        auto r = parse_news_json(c.json);
        ASSERT_FALSE(r) << c.json;
        EXPECT_THAT(r.error(), ::testing::StartsWith("die News-JSON ist ungültig: ")) << c.json;
        EXPECT_THAT(r.error(), HasSubstr(c.error)) << c.json;
    }
}

TEST(FeedbackBody, EscapesByTheJsonRules) {
    // The quote, the backslash and the line feed are escaped, while the umlaut stays as it is. The
    // expected value is a raw string, so its backslashes are part of the body.
    EXPECT_EQ(feedback_body("Kalmor \"3D\"", "a\\b\nc ä"),
              R"({"game":"Kalmor \"3D\"","message":"a\\b\nc ä"})");
}

TEST(FeedbackBody, NamesTheGameByTitleOrExecutable) {
    config::LauncherConfig config;
    config.game_exe = "kalmor";
    EXPECT_EQ(feedback_game_name(config), "kalmor");
    config.title = "Operation Kalmor 3D";
    EXPECT_EQ(feedback_game_name(config), "Operation Kalmor 3D");
}

class NewsServerTest : public ::testing::Test {
protected:
    net::HttpsOptions trusting() const {
        net::HttpsOptions o;
        o.ca_file = server.ca_file();
        return o;
    }

    // Declared before the server, so it exists before the handler can run and outlives it. The
    // handler reads this member at each request, which lets a test swap the reply between two
    // calls of the same client.
    TestReply reply = TestReply::http(200, R"([{"version":"2.0","date":"heute","text":"Hallo"}])");
    TlsTestServer server{[this](const TestRequest&) { return reply; }};
};

TEST_F(NewsServerTest, FetchesAndShowsTheNotes) {
    HttpNewsClient client{server.url("/news.json"), trusting()};
    auto notes = client.fetch();
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_THAT(*notes, ElementsAre(PatchNote{"2.0", "heute", "Hallo"}));
    EXPECT_EQ(server.requests().at(0).path, "/news.json");

    // An empty body would also fail as JSON, so the expected text proves that the status is judged
    // before the body is parsed.
    reply = TestReply::http(404, "");
    EXPECT_THAT(client.fetch().error(), HasSubstr("antwortete mit Status 404 auf /news.json"));
    // With status 200 the body does reach the parser, and its error comes through unchanged.
    reply = TestReply::http(200, "<html>");
    EXPECT_THAT(client.fetch().error(), ::testing::StartsWith("die News-JSON ist ungültig: "));
}

TEST_F(NewsServerTest, SendsFeedbackWithItsLengthInBytes) {
    reply = TestReply::http(204, "");
    HttpFeedbackClient client{server.url("/feedback"), "kalmor", trusting()};
    ASSERT_TRUE(client.send("Er sagte \"nein\" \\ dann\nnichts mehr – ö"));
    TestRequest got = server.requests().at(0);
    const std::string body = R"({"game":"kalmor","message":"Er sagte \"nein\" \\ dann\nnichts mehr – ö"})";
    EXPECT_EQ(got.body, body);
    EXPECT_THAT(got.raw, HasSubstr("POST /feedback HTTP/1.0\r\n"));
    // The dash takes three bytes and the umlaut two in UTF-8, so a length counted in characters
    // would be too small and cut the body short.
    EXPECT_THAT(got.raw, HasSubstr("Content-Length: " + std::to_string(body.size()) + "\r\n"));

    reply = TestReply::http(500, "");
    EXPECT_THAT(client.send("x").error(), HasSubstr("antwortete mit Status 500 auf /feedback"));
}

TEST_F(NewsServerTest, TheLauncherThreadsShowTheNotesAndSendTheFeedback) {
    auto shared = std::make_shared<SharedState>();
    auto slot = std::make_shared<WakerSlot>();
    // The thread body is called directly on the test's own thread, so the shared state can be read
    // as soon as it returns.
    news_thread_body(NetNewsClient{{server.url("/news.json"), trusting()}}, shared, slot);
    EXPECT_THAT(shared->state.patch_notes, ElementsAre(clients::PatchNote{"2.0", "heute", "Hallo"}));

    reply = TestReply::http(204, "");
    const NetFeedbackClient feedback{{server.url("/feedback"), "Kalmor", trusting()}};
    feedback_thread_body(feedback, "Karte fehlt", shared, slot);
    EXPECT_EQ(shared->state.feedback, state::FeedbackStatus{state::FeedbackStatus::Sent{}});
    EXPECT_EQ(server.requests().back().body, R"({"game":"Kalmor","message":"Karte fehlt"})");

    reply = TestReply::http(503, "");
    feedback_thread_body(feedback, "nochmal", shared, slot);
    const auto* failed = std::get_if<state::FeedbackStatus::Failed>(&shared->state.feedback->value);
    ASSERT_NE(failed, nullptr);
    EXPECT_THAT(failed->message, HasSubstr("antwortete mit Status 503 auf /feedback"));
}

TEST(NewsClients, RefuseAddressesThatAreNotHttps) {
    // No server runs here: the scheme alone decides, and the error quotes the whole address.
    const HttpNewsClient news{"http://news.example/feed", {}};
    EXPECT_EQ(news.fetch().error(), "nur https wird unterstützt, nicht \"http://news.example/feed\"");
    const HttpFeedbackClient feedback{"ftp://x", "g", {}};
    EXPECT_EQ(feedback.send("m").error(), "nur https wird unterstützt, nicht \"ftp://x\"");
}

}  // namespace
}  // namespace launcher::news
