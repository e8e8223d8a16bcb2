// Requests as a browser or anything else on the machine sends them. The first byte chooses what
// the rest is: a request head for the head parser, a chunked body for the chunk decoder, or the
// bytes of a whole connection, read by the server's framing rules in pieces and each request it
// hands on taken through the editor's own checks (the Host and origin rules, the token) and the
// decoding and resolving of the path it names.
//
// What must hold whatever the bytes: a kept header holds no line end; no body passes its cap or
// is longer than what was fed; a handed-on request has one Host (HTTP/1.1: exactly one); an API
// request passes with a token only when it presented that token; a request the editor refuses by
// its head hears no "100 Continue"; a path that resolves lies inside the project and is named
// there without "." or ".." parts.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/editor/http_server.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/service.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = engine_editor::http;

void require(bool holds) {
    if (!holds) std::abort();
}

void check_head(std::string_view bytes) {
    if (auto head = http::parse_request_head(bytes)) {
        for (const auto& [name, value] : head->headers)
            require(name.find_first_of("\r\n:") == std::string::npos &&
                    value.find_first_of("\r\n") == std::string::npos);
    }
}

void check_chunks(std::string_view bytes) {
    http::ChunkedDecoder decoder;
    std::string body;
    // Fed in two pieces, as a socket would deliver them.
    const std::size_t half = bytes.size() / 2;
    std::size_t used = decoder.feed(bytes.substr(0, half), body, 64);
    used += decoder.feed(bytes.substr(half), body, 64);
    require(used <= bytes.size() && body.size() <= 64 && body.size() <= bytes.size());
}

// A small project made once: a file, a folder and a link that leads out of it.
const fs::path& project_root() {
    static const fs::path root = [] {
        char pattern[] = "/tmp/fuzz-http-request-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        const fs::path dir = fs::canonical(made);
        fs::create_directories(dir / "scenes");
        std::error_code ec;
        fs::create_directory_symlink("/", dir / "out", ec);
        return dir;
    }();
    return root;
}

std::size_t count_headers(const http::Request& request, std::string_view name) {
    return static_cast<std::size_t>(
        std::count_if(request.headers.begin(), request.headers.end(),
                      [&](const auto& h) { return http::equals_ignoring_case(h.first, name); }));
}

// The path a request names the way its route reads it, resolved as every file route does.
void check_path(const fs::path& root, std::string_view raw) {
    const std::string decoded = engine_editor::project::percent_decode(raw);
    auto resolved = engine_editor::project::resolve_in_project(root, decoded);
    if (!resolved) return;
    const std::string full = resolved->full.string();
    require(full.size() > root.string().size() && full.starts_with(root.string() + "/"));
    const std::string& relative = resolved->relative;
    require(!relative.empty() && relative.front() != '/');
    for (std::string_view rest = relative; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        require(!part.empty() && part != "." && part != "..");
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
}

void check_connection(std::string_view bytes, std::size_t piece, bool with_token) {
    engine_editor::Served served;
    served.root = project_root();
    if (with_token) served.token = "t0k";
    served.port = 8310;
    bool refused_by_head = false;
    const http::HeadCheck check = [&](const http::Request& head) -> std::optional<http::Response> {
        auto refused = engine_editor::head_refusal(head, served);
        if (!refused) return std::nullopt;
        refused_by_head = true;
        return refused->into_response();
    };
    const http::Reading reading = http::read_connection(bytes, piece, check);
    // A refused head ends the connection before any interim answer is given for it.
    if (refused_by_head && reading.requests.empty())
        require(reading.answers.find("100 Continue") == std::string::npos);
    for (const http::Request& request : reading.requests) {
        require(request.body.size() <= http::MAX_BODY && request.body.size() <= bytes.size());
        const std::size_t hosts = count_headers(request, "Host");
        require(hosts <= 1 && (request.minor_version == 0 || hosts == 1));
        if (auto refused = engine_editor::head_refusal(request, served)) {
            require(refused->status >= 400);
            continue;
        }
        const std::string_view target = request.target;
        if (with_token && target.starts_with("/api/")) {
            auto presented = engine_editor::presented_token(request);
            require(presented && engine_editor::tokens_match(*presented, "t0k") && *presented == "t0k");
        }
        const std::size_t question = target.find('?');
        if (question == std::string_view::npos) continue;
        if (auto raw = engine_editor::project::query_value(target.substr(question + 1), "path"))
            check_path(served.root, *raw);
        if (auto payload = engine_editor::project::parse_payload(request.body))
            check_path(served.root, payload->path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (mode % 3) {
        case 0:
            check_head(bytes);
            break;
        case 1:
            check_chunks(bytes);
            break;
        default:
            // The rest of the first byte: the size of the pieces the bytes arrive in, and the token.
            check_connection(bytes, 1 + (mode >> 3) * 7, (mode & 4) != 0);
            break;
    }
    return 0;
}
