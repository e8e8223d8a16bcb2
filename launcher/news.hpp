#pragma once
// The launcher's two small web clients: the patch notes of the news page, read from a JSON
// array, and the player's feedback, posted as a two-member JSON object. Both go through the
// HTTPS client and answer a value or a German error text for the status lines.
//
//     launcher::news::HttpNewsClient news{config.news_url};
//     auto notes = news.fetch();  // "die News-JSON ist ungültig: missing field `date` at ..."
//     launcher::news::HttpFeedbackClient feedback{config.feedback_url, feedback_game_name(config)};
//     auto sent = feedback.send("Die Karte lädt nicht");

#include <string>
#include <string_view>
#include <vector>

#include "launcher/clients.hpp"
#include "launcher/config.hpp"
#include "platform/https/https.hpp"

namespace launcher {
// The HTTPS client shared with the update plug-in.
namespace net = ::platform_https;
}  // namespace launcher

namespace launcher::news {

struct PatchNote {
    std::string version;
    std::string date;  // free text
    std::string text;
    bool operator==(const PatchNote&) const = default;
};

// A JSON array of objects with the texts "version", "date" and "text" (other keys skipped), or of
// arrays of exactly those three strings; nothing but blanks after it.
net::NetResult<std::vector<PatchNote>> parse_news_json(std::string_view text);

// {"game":..,"message":..} without blanks.
std::string feedback_body(std::string_view game, std::string_view message);

// The configured title, or the game executable's name when the title is empty.
std::string feedback_game_name(const config::LauncherConfig& config);

struct HttpNewsClient {
    std::string url;
    net::HttpsOptions options;

    // The notes in the document's order; the client's error text unchanged.
    net::NetResult<std::vector<PatchNote>> fetch() const;
};

struct HttpFeedbackClient {
    std::string url;
    std::string game;
    net::HttpsOptions options;

    net::NetResult<void> send(std::string_view message) const;
};

// The two clients behind the launcher threads' interfaces; their error texts are shown as they stand.
class NetNewsClient final : public clients::NewsClient {
public:
    explicit NetNewsClient(HttpNewsClient client) : client_(std::move(client)) {}
    std::expected<std::vector<clients::PatchNote>, clients::LauncherError> fetch() const override;

private:
    HttpNewsClient client_;
};

class NetFeedbackClient final : public clients::FeedbackClient {
public:
    explicit NetFeedbackClient(HttpFeedbackClient client) : client_(std::move(client)) {}
    std::expected<void, clients::LauncherError> send(std::string_view text) const override;

private:
    HttpFeedbackClient client_;
};

}  // namespace launcher::news
