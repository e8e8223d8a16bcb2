// Requests as a browser or anything else on the machine sends them. The first byte chooses what
// the rest is: a request head for the head parser, a chunked body for the chunk decoder, or the
// bytes of a whole connection, read by the server's framing rules in pieces and each request it
// hands on taken through the editor's own checks (the Host and origin rules, the token) and the
// decoding and resolving of the path it names. Then the same request, given this service's Host
// and the right token, is answered as the service answers it: through every route of the table,
// over a throwaway copy of the browser test's project made once per process and removed at exit.
// The game program and the assistant are configured as programs that are not there, so no route
// starts a child; the UI preview, which renders on a GPU context, is left out (its readers have
// targets of their own).
//
// What must hold whatever the bytes: the requests handed on are the same in pieces as whole; a
// kept header holds no line end; no body passes its cap or is longer than what was fed; a
// handed-on request has one Host (HTTP/1.1: exactly one); an API request passes with a token only
// when it presented that token; a request the editor refuses by its head hears no "100 Continue";
// a path that resolves lies inside the project and is named there without "." or ".." parts; no
// route faults, and none writes beside the project or leaves a temporary file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/editor/http_server.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/routes.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/shared_state.hpp"
#include "engine/project/safe_write.hpp"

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
    platform_http::ChunkedDecoder decoder(64);
    std::string body;
    const auto take = [&](std::string_view piece) {
        body += piece;
        return true;
    };
    // Fed in two pieces, as a socket would deliver them; the second only where the first ended.
    const std::size_t half = bytes.size() / 2;
    std::size_t used = decoder.feed(bytes.substr(0, half), take);
    if (used == half) used += decoder.feed(bytes.substr(half), take);
    require(used <= bytes.size() && body.size() <= 64 && body.size() <= bytes.size() &&
            body.size() == decoder.body_bytes());
}

constexpr std::string_view SENTINEL = "beside the project\n";

// The throwaway folder: the project (a copy of the browser test's, with a link that stays inside
// it), a file beside it that no request may change, and the names of the programs, in a folder
// that is not there and that no request can make. Removed when the process ends.
struct Throwaway {
    fs::path base;
    fs::path root;
    fs::path absent;

    Throwaway() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "fuzz-http-request-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (ec || !made) std::abort();
        base = fs::canonical(made);
        root = base / "project";
        absent = base / "absent";
        std::FILE* f = std::fopen((base / "sentinel.txt").c_str(), "wb");
        if (!f || std::fwrite(SENTINEL.data(), 1, SENTINEL.size(), f) != SENTINEL.size()) std::abort();
        std::fclose(f);
        restore();
    }
    ~Throwaway() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    Throwaway(const Throwaway&) = delete;
    Throwaway& operator=(const Throwaway&) = delete;

    // The project as it was made, after a request that may have written into it.
    void restore() const {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::copy(EDITOR_FIXTURE_DIR, root, fs::copy_options::recursive, ec);
        if (ec) std::abort();
        fs::create_directory_symlink("scenes", root / "scenes-link", ec);
        if (ec) std::abort();
    }

    // Nothing beside the project came or changed.
    bool untouched() const {
        std::size_t entries = 0;
        std::error_code ec;
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) ++entries;
        std::FILE* f = std::fopen((base / "sentinel.txt").c_str(), "rb");
        if (!f) return false;
        char buffer[64];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        return !ec && entries == 2 && std::string_view(buffer, n) == SENTINEL;
    }
};

const Throwaway& throwaway() {
    static const Throwaway made;
    return made;
}

const fs::path& project_root() {
    return throwaway().root;
}

// The service's context over the throwaway project, one for each token setting.
const engine_editor::Served& served_for(bool with_token) {
    static const auto make = [](bool token) {
        engine_editor::Served s;
        s.root = project_root();
        if (token) s.token = "t0k";
        s.port = 8310;
        s.game_binary = throwaway().absent / "kalmor";
        s.claude_binary = throwaway().absent / "claude";
        s.preview = engine_editor::PreviewState::create(s.root, s.game_binary);
        s.auth = engine_editor::AuthState::create(s.claude_binary);
        return s;
    };
    static const engine_editor::Served with = make(true);
    static const engine_editor::Served without = make(false);
    return with_token ? with : without;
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

// The request as this service's own page sends it: its Host, the token in its header, no Origin
// and no cookie; method, target and body as they came.
http::Request past_the_gates(const http::Request& request, bool with_token) {
    http::Request passing = request;
    std::erase_if(passing.headers, [](const auto& h) {
        for (std::string_view name : {"Host", "Origin", "Authorization", "X-Editor-Token", "Cookie"})
            if (http::equals_ignoring_case(h.first, name)) return true;
        return false;
    });
    passing.headers.emplace_back("Host", "127.0.0.1:8310");
    if (with_token) passing.headers.emplace_back("X-Editor-Token", "t0k");
    return passing;
}

void check_answer(const http::Request& request, const engine_editor::Served& served, bool with_token) {
    const http::Request passing = past_the_gates(request, with_token);
    const std::string_view path = std::string_view(passing.target).substr(0, passing.target.find('?'));
    if (path == "/api/ui-preview") return;
    const engine_editor::Answer answered = engine_editor::answer(passing, served);
    if (answered.stream_fd >= 0) ::close(answered.stream_fd);
    const engine_editor::Reply& reply = answered.reply;
    require(reply.status >= 200 && reply.status <= 599);
    // The route table's catch of a fault: some operation threw on this input.
    require(reply.body != engine_editor::caught_fault().body);
    if (passing.method != "POST") return;
    require(throwaway().untouched());
    require(engine_project::remove_stale_temporaries(served.root) == 0);
    // A save changed the project; the next input finds it as it was made.
    const bool saves = path == "/api/file" || path == "/api/theme-save" || path == "/api/launcher-save" ||
                       path == "/api/catalog-save";
    if (saves && reply.status == 200) throwaway().restore();
}

void check_connection(std::string_view bytes, std::size_t piece, bool with_token) {
    const engine_editor::Served& served = served_for(with_token);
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
    // The framing does not depend on how the bytes arrive: all at once, the same requests.
    const http::Reading whole = http::read_connection(bytes, bytes.size() + 1, check);
    require(whole.requests.size() == reading.requests.size());
    for (std::size_t i = 0; i < whole.requests.size(); ++i) {
        const http::Request &a = whole.requests[i], &b = reading.requests[i];
        require(a.method == b.method && a.target == b.target && a.minor_version == b.minor_version &&
                a.headers == b.headers && a.body == b.body);
    }
    for (const http::Request& request : reading.requests) {
        require(request.body.size() <= http::MAX_BODY && request.body.size() <= bytes.size());
        const std::size_t hosts = count_headers(request, "Host");
        require(hosts <= 1 && (request.minor_version == 0 || hosts == 1));
        check_answer(request, served, with_token);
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
