/*
 * Answers page requests from the built web folder, or from a page compiled into the program.
 * static_page first looks for a token in the query and, on finding one, redirects without touching
 * any file. Otherwise it splits the path into plain parts, resolves links, checks that the result
 * still lies in the web folder and reads it. When no file can be served, embedded_or_missing
 * decides between the built-in page and a 404.
 */
#include "engine/editor/static_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/core/file_read.hpp"

namespace engine_editor {

namespace fs = std::filesystem;

namespace {

// The script fetches "api/health" by a relative address and sends a token from the page address as
// a header; without one, the same-origin credentials carry the cookie. A reply that is not JSON
// counts as an empty object, so the status line still changes. The tests search this text for the
// German greeting, the source folder and the build command.
constexpr std::string_view BUILTIN_PAGE = R"html(<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Engine Editor</title>
<style>
  body { font: 14px system-ui, sans-serif; background: #15181d; color: #e7ebf0; margin: 0; }
  main { max-width: 40rem; margin: 3rem auto; padding: 0 1rem; }
  code { background: #22272e; padding: .1rem .3rem; border-radius: 3px; }
  .ok { color: #7bd88f; }
  .warn { color: #e0b050; }
  .dim { opacity: .6; }
  .hint { opacity: .7; }
</style>
</head>
<body>
<main>
  <h1>Engine Editor <span class="dim">Welle E1</span></h1>
  <p>Der Dienst läuft. Die gebaute Weboberfläche wurde nicht gefunden, dies ist
     die eingebaute Ersatzseite.</p>
  <p>Status: <span id="s" class="warn">wird geprüft …</span></p>
  <p class="hint">Baue die Oberfläche mit <code>cmake --build build --target engine_editor_web</code><br>
     (Quellen im Ordner <code>engine/editor/web</code>), dann liefert der Dienst sie aus.</p>
</main>
<script>
  (function () {
    var token = new URLSearchParams(location.search).get("token") || "";
    var status = document.getElementById("s");
    var headers = {};
    if (token) headers["X-Editor-Token"] = token;
    fetch("api/health", { credentials: "same-origin", headers: headers })
      .then(function (r) {
        return r.json().catch(function () { return {}; }).then(function (body) {
          if (r.ok) {
            status.textContent = "ok (" + body.name + " " + body.version + ")";
            status.className = "ok";
          } else {
            status.textContent = "ohne gültiges Token: " + (body.error || "abgelehnt");
            status.className = "warn";
          }
        });
      })
      .catch(function () {
        status.textContent = "nicht erreichbar";
        status.className = "warn";
      });
  })();
</script>
</body>
</html>
)html";

// The plain name parts of a requested name, or nothing when it holds a root, a leading "." part
// or a ".." part.
std::optional<std::vector<std::string_view>> plain_parts(std::string_view name) {
    // The parts are views into `name`, so they live only as long as its characters. "a//b" and
    // "a/./b" both give a, b, while "./a" and "a/../b" give nothing. Nothing is percent-decoded
    // here, and an empty name gives an empty list, not a refusal.
    std::vector<std::string_view> parts;
    bool first = true;
    while (!name.empty()) {
        std::size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        // The last part has no slash after it; emptying `name` then ends the loop, where npos + 1
        // would wrap to 0 and repeat the same part.
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        if (part.empty()) continue;
        if (part == "..") return std::nullopt;
        if (part == ".") {
            if (first) return std::nullopt;
            continue;
        }
        first = false;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

// Whole parts are compared, so "/web-old" is not inside "/web", and a folder counts as inside
// itself. Links and ".." are not interpreted, so both paths must be resolved beforehand.
bool lies_inside(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string_view builtin_page() {
    return BUILTIN_PAGE;
}

std::string_view content_type_for(std::string_view name) {
    // Cutting to the last part first keeps a dot in a folder name from counting: "v1.2/app" has no
    // extension, and "app.min.js" has "js".
    std::string_view last = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    std::size_t dot = last.rfind('.');
    // A dot at position 0 begins a hidden name, not an extension: ".hidden" gets the general type.
    if (dot == std::string_view::npos || dot == 0 || last == "..") return "application/octet-stream";
    std::string_view ext = last.substr(dot + 1);
    static constexpr std::pair<std::string_view, std::string_view> TYPES[] = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [e, type] : TYPES)
        if (e == ext) return type;
    return "application/octet-stream";
}

Reply embedded_or_missing(std::string_view name) {
    // The whole name is compared, so "sub/index.html" is a 404 even though its last part matches.
    if (name != "index.html") return not_found();
    Reply r;
    r.status = 200;
    r.content_type = "text/html; charset=utf-8";
    r.body = std::string(BUILTIN_PAGE);
    return r;
}

Reply static_page(std::string_view path, std::string_view query, const Served& served) {
    // Runs only when the service has a token. The first "token=" piece decides and later ones are
    // not looked at. A wrong token is redirected too, just without the cookie, so either way the
    // address loses its query.
    if (served.token) {
        std::string_view rest = query;
        while (true) {
            std::size_t amp = rest.find('&');
            std::string_view piece = rest.substr(0, amp);
            if (piece.substr(0, 6) == "token=") {
                Reply r;
                r.status = 302;
                r.content_type = "text/plain; charset=utf-8";
                r.headers.emplace_back("Location", "./");
                if (tokens_match(piece.substr(6), *served.token))
                    r.headers.emplace_back("Set-Cookie", "editor_token=" + *served.token +
                                                             "; HttpOnly; SameSite=Strict; Path=/");
                return r;
            }
            // Must come before the cut below: amp + 1 would wrap to 0 at npos and the same piece
            // would come round for ever.
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }

    std::string_view name = path == "/" ? std::string_view("index.html") : path;
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // Checked before the web folder is considered, so a ".." part is a 404 with or without one.
    auto parts = plain_parts(name);
    if (!parts) return not_found();
    if (!served.static_dir) return embedded_or_missing(name);

    fs::path joined = *served.static_dir;
    // No part holds a slash, so none can be an absolute path, which would replace the folder
    // instead of extending it.
    for (std::string_view part : *parts) joined /= std::string(part);
    std::error_code ec;
    fs::path resolved = fs::canonical(joined, ec);
    // Resolving first exposes a link that leads out of the folder. `static_dir` must itself be in
    // resolved form, or no file would match it.
    if (ec || !lies_inside(resolved, *served.static_dir)) return embedded_or_missing(name);
    // The resolved path holds no link; one swapped in since is not followed.
    int fd = ::open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return embedded_or_missing(name);
    struct stat st {};
    std::optional<std::string> bytes;
    // A folder opens read-only without an error, so the type is tested on the open descriptor. A
    // path of "//" ends here as well: it has no parts and names the web folder itself.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        auto read = engine_core::read_to_end(fd, static_cast<std::size_t>(st.st_size));
        if (read) bytes = std::move(*read);
    }
    ::close(fd);
    if (!bytes) return embedded_or_missing(name);
    Reply r;
    r.status = 200;
    // The type follows the requested name, not the file a link resolved to.
    r.content_type = content_type_for(name);
    r.body = std::move(*bytes);
    return r;
}

}  // namespace engine_editor
