#include "plugins/update/source.hpp"

#include <fstream>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_api/plugin.hpp"
#include "platform/https/https.hpp"
#include "update_core/cache.hpp"

namespace update_plugin {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view HTTPS = "https://";
constexpr std::string_view HTTP = "http://";
constexpr std::string_view FILE_SCHEME = "file://";

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Valid UTF-8 without white space at either end.
std::string trim_unicode(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto c = engine_core::decode_utf8(text, pos);
        if (c && is_unicode_space(*c)) continue;
        if (begin == text.size()) begin = start;
        end = pos;
    }
    return begin >= end ? std::string() : std::string(text.substr(begin, end - begin));
}

std::optional<std::string> read_text(const fs::path& path) {
    auto text = engine_core::read_file(path);
    if (!text || !engine_core::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

}  // namespace

std::optional<std::string> resolve_source(const fs::path& package_dir,
                                          const std::optional<std::string>& from) {
    if (from) return *from;
    auto text = read_text(package_dir / SOURCE_FILE_NAME);
    if (!text) return std::nullopt;
    std::string trimmed = trim_unicode(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> resolve_bootstrap_source(const fs::path& package_dir,
                                                    const std::optional<std::string>& from) {
    if (from) return *from;
    if (auto bytes = engine_core::read_file(package_dir / BOOTSTRAP_FILE_NAME))
        if (auto boot = engine_pack::skm::read_skm(engine_pack::as_bytes(*bytes))) {
            std::string trimmed = trim_unicode(boot->manifest.source);
            if (!trimmed.empty()) return trimmed;
        }
    return resolve_source(package_dir, std::nullopt);
}

namespace {

std::string_view plugin_words(const update_core::PathProblem& problem) {
    // The rule is the update core's; the plug-in words its first checks its own way.
    switch (problem.fault) {
        case update_core::PathFault::Empty:
            return "it is empty";
        case update_core::PathFault::Backslash:
            return "it contains a backslash";
        case update_core::PathFault::Absolute:
            return "it is an absolute path";
        case update_core::PathFault::DriveLetter:
            return "it names a drive letter";
        case update_core::PathFault::DotPart:
            return "it has a '.' or '..' component";
        case update_core::PathFault::EmptyPart:
            return "it has an empty component";
        default:
            return problem.reason;
    }
}

}  // namespace

UpdateResult<void> validate_manifest_path(std::string_view path) {
    if (auto problem = update_core::path_rule(path))
        return update_fail(ErrorCode::UPDATE_PATH_ESCAPE,
                           "manifest path " + engine_core::quoted(path) +
                               " is rejected: " + std::string(plugin_words(*problem)));
    return {};
}

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

fs::path join_relative(const fs::path& base, std::string_view path) {
    fs::path joined = base;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) joined /= std::string(path.substr(start, slash - start));
        start = slash + 1;
    }
    return joined;
}

UpdateResult<void> read_local(const fs::path& base, std::string_view path, std::uint64_t limit,
                              const update_core::ByteSink& sink) {
    const fs::path file = join_relative(base, path);
    const auto unreadable = [&](const std::error_code& ec) {
        return update_fail(ErrorCode::IO_READ_FAILED, "cannot read " + file.string() + ": " + ec.message());
    };
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return unreadable(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    std::ifstream in(file, std::ios::binary);
    if (!in) return unreadable(std::make_error_code(std::errc::io_error));
    const std::uint64_t cap = limit == UINT64_MAX ? UINT64_MAX : limit + 1;
    std::uint64_t taken = 0;
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (taken < cap) {
        in.read(reinterpret_cast<char*>(buffer.data()),
                static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), cap - taken)));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        taken += n;
        ENGINE_TRY(sink(std::span<const std::uint8_t>(buffer.data(), n)));
    }
    if (in.bad()) return unreadable(std::make_error_code(std::errc::io_error));
    if (taken > limit)
        return update_fail(ErrorCode::IO_READ_FAILED, "cannot read " + file.string() +
                                                          ": it is larger than the " + std::to_string(limit) +
                                                          "-byte limit");
    return {};
}

UpdateResult<RequestTarget> request_target(std::string_view source, std::string_view path) {
    // The client's own reading of the authority (IPv6 literals, no user part); its path is the base.
    auto url = platform_https::parse_https_url(source, platform_https::Texts::English);
    if (!url)
        return update_fail(ErrorCode::INVALID_ARGUMENT, "the update source " + engine_core::quoted(source) +
                                                            " cannot be fetched from: " + url.error());
    std::string_view base = url->path;
    while (base.ends_with('/')) base.remove_suffix(1);
    while (path.starts_with('/')) path.remove_prefix(1);
    return RequestTarget{url->host, url->connect,
                         std::string(base) + "/" + platform_https::percent_encode_path(path)};
}

UpdateResult<void> fetch_to(std::string_view source, std::string_view path, bool local_only,
                            std::uint64_t limit, const update_core::ByteSink& sink,
                            const platform_https::HttpsOptions& client) {
    ENGINE_TRY(validate_manifest_path(path));
    if (local_only) {
        if (source.starts_with(FILE_SCHEME)) {
            source.remove_prefix(FILE_SCHEME.size());
        } else if (source.starts_with(HTTPS) || source.starts_with(HTTP)) {
            return update_fail(
                ErrorCode::INVALID_ARGUMENT,
                "the local-only policy takes a file:// or plain path source, not a network URL");
        }
        return read_local(fs::path(std::string(source)), path, limit, sink);
    }
    if (!source.starts_with(HTTPS))
        return update_fail(ErrorCode::INVALID_ARGUMENT,
                           "a production update source must be https:// (plaintext and local sources are "
                           "refused to prevent tampering in transit), not " +
                               engine_core::quoted(source));
    const RequestTarget target = ENGINE_TRY(request_target(source, path));
    platform_https::HttpsOptions options = client;
    options.max_body_bytes = limit;
    options.texts = platform_https::Texts::English;
    // Our own refusals (the status, the sink's) go up as they are, not as a failed fetch.
    std::optional<UpdateError> refused;
    platform_https::AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> platform_https::NetResult<void> {
        auto status = check_status(header, target.address, target.path);
        if (status) return {};
        refused = std::move(status.error());
        return std::unexpected(refused->message);
    };
    receiver.on_body = [&](std::span<const std::uint8_t> piece) -> platform_https::NetResult<void> {
        auto taken = sink(piece);
        if (taken) return {};
        refused = UpdateError(taken.error());
        return std::unexpected(refused->message);
    };
    const platform_https::HttpsUrl url{target.host, target.address, target.path};
    auto answer = platform_https::get_over_kept_connection(url, receiver, options);
    if (refused) return std::unexpected(std::move(*refused));
    // The client's texts are this plug-in's own: "cannot connect to ...", "... exceeds the ...".
    if (!answer) return update_fail(ErrorCode::IO_READ_FAILED, answer.error());
    return {};
}

UpdateResult<Bytes> fetch_bytes(std::string_view source, std::string_view path, bool local_only) {
    Bytes bytes;
    // Room for the whole cap at once: only what arrives takes memory, and growing would hold the
    // old and the new buffer together.
    bytes.reserve(RESPONSE_LIMIT + 1);
    // The fetch itself refuses the byte past the limit, with the address in its text.
    auto fetched = fetch_to(source, path, local_only, RESPONSE_LIMIT,
                            [&](std::span<const std::uint8_t> piece) -> engine_core::Result<void> {
                                bytes.insert(bytes.end(), piece.begin(), piece.end());
                                return {};
                            });
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    return bytes;
}

engine_core::Result<void> SourceFetcher::fetch(std::string_view path, std::uint64_t declared,
                                               const update_core::ByteSink& sink) {
    auto fetched = fetch_to(source_, path, local_only_, declared, sink);
    if (!fetched) return engine_core::fail(std::move(fetched.error()));
    return {};
}

void SourceFetcher::fetch_ahead(std::span<const update_core::DeltaFile> upcoming) {
    if (local_only_ || !std::string_view(source_).starts_with(HTTPS)) return;
    std::vector<platform_https::HttpsUrl> urls;
    urls.reserve(upcoming.size());
    for (const update_core::DeltaFile& file : upcoming) {
        if (!validate_manifest_path(file.path)) break;
        auto target = request_target(source_, file.path);
        if (!target) break;
        urls.push_back(platform_https::HttpsUrl{target->host, target->address, target->path});
    }
    platform_https::send_ahead(urls);
}

UpdateResult<void> check_status(std::string_view header_bytes, std::string_view address,
                                std::string_view path) {
    const std::string header = engine_plugin_api::lossy_text(
        reinterpret_cast<const std::uint8_t*>(header_bytes.data()), header_bytes.size());
    std::string_view status_line = std::string_view(header).substr(0, header.find('\n'));
    if (status_line.ends_with('\r')) status_line.remove_suffix(1);
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    std::string_view rest = status_line;
    std::string_view pieces[2];
    for (std::string_view& piece : pieces) {
        while (!rest.empty() && space(rest.front())) rest.remove_prefix(1);
        std::size_t len = 0;
        while (len < rest.size() && !space(rest[len])) ++len;
        piece = rest.substr(0, len);
        rest.remove_prefix(len);
    }
    if (pieces[1] != "200")
        return update_fail(
            ErrorCode::IO_READ_FAILED,
            std::string(address) + " answered '" + std::string(status_line) + "' for " + std::string(path));
    return {};
}

UpdateResult<Bytes> parse_http_body(const Bytes& response, std::string_view address, std::string_view path) {
    const std::string_view raw(reinterpret_cast<const char*>(response.data()), response.size());
    const std::size_t end = raw.size() <= 3 ? std::string_view::npos : raw.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return update_fail(ErrorCode::IO_READ_FAILED,
                           std::string(address) + " sent no complete HTTP header for " + std::string(path));
    ENGINE_TRY(check_status(raw.substr(0, end), address, path));
    // A length the server announced is held to, so a cut answer is never taken for the file.
    auto split = platform_https::split_response(response);
    if (!split)
        return update_fail(ErrorCode::IO_READ_FAILED, std::string(address) + " sent an unusable answer for " +
                                                          std::string(path) + ": " + split.error());
    return std::move(split->body);
}

}  // namespace update_plugin
