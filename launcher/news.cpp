/*
 * Fetches patch notes and sends feedback over HTTPS. The Http clients do the transfer and the
 * JSON, while the Net clients wrap them and convert notes and errors into the types of `clients`.
 */
#include "launcher/news.hpp"

#include "platform/json/fields.hpp"

namespace launcher::news {
namespace {

using platform_json::JsonReader;
using platform_json::required;

// Fields the launcher does not know are skipped, so the news source can add some without breaking
// the reader.
platform_json::RecordOptions open_record() {
    platform_json::RecordOptions options;
    options.skip_unknown_fields = true;
    return options;
}

// Built on the first call and shared afterwards. All three fields are required, so one note
// lacking a date makes the whole list fail.
const platform_json::Record<PatchNote>& patch_note_record() {
    static const platform_json::Record<PatchNote> record{"PatchNoteDto",
                                                         {
                                                             required("version", &PatchNote::version),
                                                             required("date", &PatchNote::date),
                                                             required("text", &PatchNote::text),
                                                         },
                                                         open_record()};
    return record;
}

}  // namespace

net::NetResult<std::vector<PatchNote>> parse_news_json(std::string_view text) {
    JsonReader reader(text);
    std::vector<PatchNote> notes;
    auto read = platform_json::list_of(patch_note_record()).read(reader, notes);
    // Runs only after a good list and rejects anything that follows it in the text.
    if (read) read = reader.finish();
    if (!read) return std::unexpected("die News-JSON ist ungültig: " + read.error().to_text());
    return notes;
}

// The writer puts in the quotes and escapes, so the message may hold quotes or line breaks.
std::string feedback_body(std::string_view game, std::string_view message) {
    platform_json::JsonWriter w(platform_json::JsonStyle::Compact);
    w.begin_object();
    w.key("game");
    w.string(game);
    w.key("message");
    w.string(message);
    w.end_object();
    return w.take();
}

std::string feedback_game_name(const config::LauncherConfig& config) {
    return config.title.empty() ? config.game_exe : config.title;
}

// ENGINE_TRY returns a failed download at once. The view does not copy the bytes, so `body` must
// live until parsing is done.
net::NetResult<std::vector<PatchNote>> HttpNewsClient::fetch() const {
    net::Bytes body = ENGINE_TRY(net::https_get(url, options));
    return parse_news_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

net::NetResult<void> HttpFeedbackClient::send(std::string_view message) const {
    return net::https_post_json(url, feedback_body(game, message), options);
}

std::expected<std::vector<clients::PatchNote>, clients::LauncherError> NetNewsClient::fetch() const {
    auto notes = client_.fetch();
    // Only the message is set; with no key, error_text shows it unchanged.
    if (!notes) return std::unexpected(clients::LauncherError{std::move(notes.error())});
    std::vector<clients::PatchNote> out;
    out.reserve(notes->size());
    // The strings are moved, since `notes` is not used again.
    for (auto& n : *notes) out.push_back({std::move(n.version), std::move(n.date), std::move(n.text)});
    return out;
}

std::expected<void, clients::LauncherError> NetFeedbackClient::send(std::string_view text) const {
    auto sent = client_.send(text);
    if (!sent) return std::unexpected(clients::LauncherError{std::move(sent.error())});
    return {};
}

}  // namespace launcher::news
