#pragma once
// Where an installation's updates come from and how one released file is fetched: the update
// source (the "--from" value, `update-quelle.txt`, or the source named in `start.skm`), the
// check every manifest path passes before it is used, and the fetch of one manifest path over
// HTTPS (or, for callers that ask for it, from a local folder).
//
//     auto source = resolve_source(package_dir, from);          // none: no source configured
//     auto bytes = fetch_bytes(*source, "manifest.ron", false);  // UpdateError on any failure

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/https/https.hpp"
#include "plugins/update/error.hpp"
#include "update_core/paths.hpp"
#include "update_core/update.hpp"

namespace update_plugin {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view SOURCE_FILE_NAME = "update-quelle.txt";
inline constexpr std::string_view BOOTSTRAP_FILE_NAME = "start.skm";
inline constexpr std::string_view MANIFEST_FILE_NAME = "manifest.ron";
// A release document (`manifest.ron`, `start.skm`) is never buffered beyond this.
inline constexpr std::uint64_t RESPONSE_LIMIT = update_core::RELEASE_DOCUMENT_LIMIT;

// The "--from" value unchanged, else the trimmed text of `update-quelle.txt`; none when neither
// gives a non-empty text.
std::optional<std::string> resolve_source(const std::filesystem::path& package_dir,
                                          const std::optional<std::string>& from);
// The "--from" value unchanged, else the trimmed `source` of the manifest in `start.skm`, else
// `resolve_source` without a "--from" value.
std::optional<std::string> resolve_bootstrap_source(const std::filesystem::path& package_dir,
                                                    const std::optional<std::string>& from);

// UPDATE_PATH_ESCAPE for a path the one path rule refuses (`update_core::path_rule`: an empty
// path, a backslash, a leading "/", a drive letter, a "." or ".." part, an empty part, a colon, a
// control character, a working name of the updaters), worded "manifest path \"..\" is rejected: ..".
UpdateResult<void> validate_manifest_path(std::string_view path);

// Whether anything (a file, folder or link) can be queried at the path.
bool entry_exists(const std::filesystem::path& path);

// The base with each non-empty "/"-separated part appended; checks nothing.
std::filesystem::path join_relative(const std::filesystem::path& base, std::string_view path);

// The bytes of a manifest path handed to `sink` as they arrive: over HTTPS from an "https://"
// source (over the connection kept for its server), or with `local_only` from a folder (a plain
// path or "file://" + path). At most `limit` and one byte are read whatever the source holds; the
// sink sees the byte past the limit (a sink bounded by a declared size refuses it), else the fetch
// fails with the limit error. A sink error ends the fetch unchanged. `client` gives the timeouts,
// the pace and the deadline's rate and allowance (the deadline is reckoned from `limit`); its
// body limit and language are this function's.
UpdateResult<void> fetch_to(std::string_view source, std::string_view path, bool local_only,
                            std::uint64_t limit, const update_core::ByteSink& sink,
                            const platform_https::HttpsOptions& client = {});
// Whole, for the release's own documents; refused past `RESPONSE_LIMIT`, naming the address.
UpdateResult<Bytes> fetch_bytes(std::string_view source, std::string_view path, bool local_only);
// The file below a local source, in pieces as `fetch_to` hands them on.
UpdateResult<void> read_local(const std::filesystem::path& base, std::string_view path, std::uint64_t limit,
                              const update_core::ByteSink& sink);

// A fetcher of the update core over one source, for downloads streamed into staging files.
class SourceFetcher final : public update_core::FileFetcher {
public:
    SourceFetcher(std::string_view source, bool local_only) : source_(source), local_only_(local_only) {}
    engine_core::Result<void> fetch(std::string_view path, std::uint64_t declared,
                                    const update_core::ByteSink& sink) override;
    // From an "https://" source, their requests written ahead on the connection kept for its
    // server (`platform_https::send_ahead`); nothing from a local one.
    void fetch_ahead(std::span<const update_core::DeltaFile> upcoming) override;

private:
    std::string source_;
    bool local_only_;
};

// Where one request goes: the TLS server name and Host header, the socket address and the path.
struct RequestTarget {
    std::string host;
    std::string address;
    std::string path;
    bool operator==(const RequestTarget&) const = default;
};
// The target of `path` below an "https://" source (the scheme already checked), the path's bytes
// percent-encoded and the source's base path as written; INVALID_ARGUMENT
// for a source the HTTPS client cannot address (a user part, a broken IPv6 literal, blanks).
UpdateResult<RequestTarget> request_target(std::string_view source, std::string_view path);

// The body of a whole answer whose status is 200.
UpdateResult<Bytes> parse_http_body(const Bytes& response, std::string_view address, std::string_view path);
// Refuses an answer whose header does not carry the status 200, naming its status line.
UpdateResult<void> check_status(std::string_view header, std::string_view address, std::string_view path);

}  // namespace update_plugin
