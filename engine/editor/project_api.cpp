/*
 * Answers the editor's project requests: the file tree, the list of games, a game's project.ron as
 * JSON, and reading, checking and writing single text files. Requests that name a file pass
 * through the same stages: the query or body is decoded, the path is resolved below the root, and
 * then the file is handled. The first stage that fails supplies the finished error Reply, which is
 * passed up unchanged. The SHA-256 that read sends can come back as "base" in a later write, and
 * write_checked answers 409 if the file has changed since. No project data is kept between
 * requests, so answers come from the disk as it is.
 */
#include "engine/editor/project_api.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/json_reply.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/project/path_text.hpp"
#include "engine/project/project_file.hpp"
#include "engine/project/validation.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using platform_json::json_object;
using platform_json::text_or_null;
using platform_json::TextValue;

namespace {

// Calls itself for the children, so the recursion goes as deep as the folders are nested. A folder
// carries "children", even when it is empty, and a file carries "category" instead, so the two
// kinds have different keys.
TextValue tree_node_from(const engine_project::FileNode& node) {
    TextValue out = json_object({{"name", text_value(node.name)},
                                 {"path", text_value(node.path)},
                                 {"kind", text_value(node.is_dir ? "dir" : "file")}});
    if (node.is_dir) {
        TextValue children = TextValue::of_seq();
        for (const auto& child : node.children) children.push(tree_node_from(child));
        out.add_entry(text_value("children"), std::move(children));
    } else {
        out.add_entry(text_value("category"),
                      text_value(std::string(engine_project::category_of(node.path))));
        if (is_locked(node.path)) out.add_entry(text_value("locked"), TextValue::of_bool(true));
    }
    return out;
}

// The body as sent: a "base" given as null is kept apart from one left out.
struct WirePayload {
    std::string path;
    std::string content;
    std::optional<std::optional<std::string>> base;  // engaged and empty: null
};

// Describes how the body is read. "path" and "content" must be present, unknown fields are
// skipped, and "base" has three states: left out leaves the outer optional empty, null engages it
// around an empty inner one, and a text fills both. parse_payload depends on telling these apart.
const platform_json::Record<WirePayload>& file_payload_record() {
    using Base = std::optional<std::optional<std::string>>;
    const auto read_base = [](platform_json::JsonReader& r,
                              Base& out) -> engine_core::Result<void, platform_json::JsonError> {
        // In JSON only null begins with an "n", so one character picks the branch. The literal
        // still has to be consumed before the outer optional is engaged; anything else must be a
        // string or the read fails.
        if (r.peek() == 'n') {
            ENGINE_TRY(r.read_scalar());
            out.emplace();
            return {};
        }
        std::string sha256;
        ENGINE_TRY(platform_json::ScalarCodec<std::string>{}.read(r, sha256));
        out.emplace(std::move(sha256));
        return {};
    };
    const auto write_base = [](platform_json::JsonWriter& w, const Base& base) {
        if (base && *base)
            w.string(**base);
        else
            w.null();
    };
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid.
    static const platform_json::Record<WirePayload> record{
        "FilePayload",
        {
            platform_json::required("path", &WirePayload::path),
            platform_json::required("content", &WirePayload::content),
            platform_json::field("base", &WirePayload::base,
                                 platform_json::codec<Base>(read_base, write_base)),
        },
        {.skip_unknown_fields = true}};
    return record;
}

// A game scope must be one plain folder name: repeated and trailing "/" and "." parts after it
// are let pass, a root "/" or a leading "." part is not.
std::optional<std::string> single_folder(std::string_view scope) {
    // "hud", "hud/" and "hud//." all give "hud". "./hud", "../hud", "/hud" and "a/b" give nothing,
    // and so does an empty scope, because no part was ever taken as the name.
    std::optional<std::string> name;
    if (scope.starts_with('/')) return std::nullopt;
    while (!scope.empty()) {
        std::size_t slash = scope.find('/');
        std::string_view part = scope.substr(0, slash);
        scope = slash == std::string_view::npos ? std::string_view() : scope.substr(slash + 1);
        // The order of these two tests matters: a "." after the name is skipped here, while one
        // before it falls through to the refusal below, as does a second name.
        if (part.empty() || (part == "." && name)) continue;
        if (part == "." || part == ".." || name) return std::nullopt;
        name = std::string(part);
    }
    return name;
}

// What the system cannot take in a plain request path, said as it is: a name or a whole path
// longer than it allows, or a file standing where a folder must be. The walk stops at a link or a
// missing part: what lies behind those is the path check's to answer.
std::optional<Reply> unusable_path(const fs::path& root, std::string_view relative) {
    // An empty result means there is nothing to object to here, not that the path exists. Empty
    // and "." parts are left out because they name no folder.
    std::vector<std::string_view> parts;
    for (std::string_view rest = relative; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Where ".." leads cannot be told from the text alone, so the whole path is left to the
        // answer of the path check.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.push_back(part);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // NAME_MAX counts bytes, not characters: in UTF-8 an "ä" uses up two of them.
    for (std::string_view part : parts)
        if (part.size() > NAME_MAX)
            return plain_error(400, "BAD_REQUEST",
                               "a name in the path is " + std::to_string(part.size()) +
                                   " bytes long; the system allows at most " + std::to_string(NAME_MAX));
    // The 1 is for the "/" between the root and the path. PATH_MAX includes the closing zero byte,
    // so the longest usable path is PATH_MAX - 1: where it is 4096, a root of 7 bytes and a path
    // of 4088 make 4096 and are refused, one byte less passes.
    const std::size_t full = root.native().size() + 1 + relative.size();
    if (full >= PATH_MAX)
        return plain_error(400, "BAD_REQUEST",
                           "the path is " + std::to_string(full) +
                               " bytes long with the project folder; the system allows at most " +
                               std::to_string(PATH_MAX - 1));
    fs::path reached = root;
    std::string shown;
    // Looks at the folders on the way and leaves out the last part, which may be a file. Written
    // as i + 1 < size because size() - 1 would wrap around to a huge number for an empty list.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        reached /= std::string(parts[i]);
        shown += (shown.empty() ? "" : "/") + std::string(parts[i]);
        struct stat st {};
        // lstat reports a link as a link, where stat would report what it points to and the walk
        // would go on behind it.
        if (::lstat(reached.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
        if (!S_ISDIR(st.st_mode))
            return plain_error(400, "BAD_REQUEST",
                               engine_project::lossy_utf8(shown) + " is a file, not a folder: " +
                                   engine_project::lossy_utf8(relative) + " cannot lie inside it");
    }
    return std::nullopt;
}

// Stands for "no project to show", which is no error. project() answers it for a missing ?game=,
// for the scope "engine" and for a game without a regular project.ron.
Reply null_project() {
    return json_text_reply(200, R"({"status":"ok","project":null})");
}

// Keys without a value are written as null and not left out, so the page finds the same keys in
// all plugins and assets. Lists without items become [].
TextValue project_json(const engine_project::Project& p) {
    TextValue plugins = TextValue::of_seq();
    for (const auto& r : p.plugins) {
        TextValue features = TextValue::of_seq();
        for (const auto& f : r.features) features.push(text_value(f));
        plugins.push(json_object({{"config", text_or_null(r.config)},
                                  {"crate", text_or_null(r.crate)},
                                  {"features", std::move(features)},
                                  {"kind", TextValue::of_unsigned(r.kind)},
                                  {"use", text_or_null(r.use)}}));
    }
    TextValue assets = TextValue::of_seq();
    for (const auto& a : p.assets)
        assets.push(json_object(
            {{"from", text_value(a.from)},
             {"min_entries", a.min_entries ? TextValue::of_unsigned(*a.min_entries) : TextValue::of_unit()},
             {"mode", text_value(std::string(engine_project::asset_mode_name(a.mode)))},
             {"pack", text_value(a.pack)}}));
    TextValue env = TextValue::of_map();
    for (const auto& [k, v] : p.build_env) env.add_entry(text_value(k), text_value(v));
    return json_object({{"assets", std::move(assets)},
                        {"build_env", std::move(env)},
                        {"launcher", engine_project::launcher_json(p.launcher)},
                        {"plugins", std::move(plugins)}});
}

}  // namespace

// Carries just a code and a message. Errors that may point to a line or a file go through
// error_reply, which has more keys.
Reply plain_error(std::uint16_t status, std::string_view code, std::string_view message) {
    return json_reply(status, json_object({{"error", text_value(std::string(code))},
                                           {"message", text_value(std::string(message))}}));
}

// The keys are the same for all errors: "file", "hint" and "line" are null when the error has
// none, and "column" is null in all cases because nothing here supplies one.
Reply error_reply(std::uint16_t status, const engine_core::EngineError& e) {
    return json_reply(status,
                      json_object({{"column", TextValue::of_unit()},
                                   {"error", text_value(std::string(engine_core::as_str(e.code)))},
                                   {"file", text_or_null(e.file)},
                                   {"hint", text_or_null(e.hint)},
                                   {"line", e.line ? TextValue::of_unsigned(*e.line) : TextValue::of_unit()},
                                   {"message", text_value(e.message)}}));
}

// Gives the first match, still percent-encoded, as a view into query, which therefore has to
// outlive the result. In "a=1&path=x%2Fy&path=z" the key "path" gives "x%2Fy". "path=" gives an
// empty value, while "path" without "=" counts as not given.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
    while (true) {
        std::size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        std::size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == key) return part.substr(eq + 1);
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// Reverses the encoding of a query value: "a%20b+c" becomes "a b c". Input that is not a proper
// escape is no error and stays as it is, such as "%zz" or a "%2" at the end.
std::string percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Collected as bytes first, because one character may be spread over several escapes: "%C3%A4"
    // is a single "ä". Only the finished text can be turned into valid UTF-8, which the last line
    // does.
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The bound makes sure both digits exist before they are read. In "a%2" the "%" is at 1
        // and 1 + 2 < 3 is false, so the three characters are copied.
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the code of "/". The loop's own step passes the
            // "%", so two more skip the digits.
            bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (c == '+') {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    return engine_project::lossy_utf8(bytes);
}

// Turns the outcome of the project's path check into a Reply: 400 for an empty path, a path that
// leads out or one the system cannot take, 404 for a folder on the way that is missing, and 400
// with the full error for the rest.
engine_core::Result<engine_project::ProjectPath, Reply> resolve_in_project(const fs::path& root,
                                                                           std::string_view path) {
    if (path.empty()) return std::unexpected(plain_error(400, "BAD_REQUEST", "the path is empty"));
    auto resolved = engine_project::resolve_in_project(root, path);
    const bool escape = !resolved && resolved.error().code == engine_core::ErrorCode::PROJECT_PATH_ESCAPE;
    // An over-long name or a file used as a folder can show up as a resolved path or as an escape,
    // so both are examined here and the more exact message goes first.
    if (resolved || escape) {
        // The check's lexical refusals (a parent part, a backslash, a leading "/") stand as they are.
        const bool plain = path.find('\\') == std::string_view::npos && path.front() != '/';
        if (auto unusable = plain ? unusable_path(root, path) : std::nullopt)
            return std::unexpected(std::move(*unusable));
    }
    if (resolved) return std::move(*resolved);
    if (escape) return std::unexpected(plain_error(400, "PATH_ESCAPE", resolved.error().message));
    // A folder on the way that is not there.
    if (resolved.error().code == engine_core::ErrorCode::IO_READ_FAILED)
        return std::unexpected(plain_error(404, "NOT_FOUND", resolved.error().message));
    return std::unexpected(error_reply(400, resolved.error()));
}

std::string relative_of(const fs::path& root, const fs::path& path) {
    return engine_project::relative_text(root, path);
}

// Reads the body and checks the form of "base", but neither the path nor the content. Both write
// and validate start here, so they refuse the same bodies.
engine_core::Result<FilePayload, Reply> parse_payload(std::string_view body) {
    auto fail = [](const platform_json::JsonError& e) {
        return std::unexpected(
            plain_error(400, "BAD_REQUEST", "the body is not {path, content}: " + e.to_text()));
    };
    platform_json::JsonReader reader(body);
    auto wire = file_payload_record().read(reader);
    if (!wire) return fail(wire.error());
    // The record ends at its closing brace; this step is what refuses further text after it.
    if (auto end = reader.finish(); !end) return fail(end.error());
    // Starts out as "no base given". A hash then sets base and leaves base_none false, and null
    // leaves base empty and sets base_none, so the two are not set together.
    FilePayload payload{std::move(wire->path), std::move(wire->content), std::nullopt, false};
    if (wire->base) {
        payload.base = std::move(*wire->base);
        payload.base_none = !payload.base;
    }
    if (auto refused = base_refusal(payload.base)) return std::unexpected(std::move(*refused));
    return payload;
}

// An empty result means the base is acceptable, and having none is acceptable too. Capital digits
// are refused here, so a hash in another spelling is reported as a bad request and not as a
// conflict with the disk.
std::optional<Reply> base_refusal(const std::optional<std::string>& base) {
    const auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (!base || (base->size() == 64 && std::all_of(base->begin(), base->end(), digit))) return std::nullopt;
    return plain_error(400, "BAD_REQUEST",
                       "base is not a SHA-256 as the file read answers it: 64 lower-case hexadecimal digits");
}

// Answers errors where project() answers a null project, for callers that cannot go on without the
// file. All reasons for which the path does not resolve are folded into the same 404.
engine_core::Result<fs::path, Reply> resolve_project_ron(const std::optional<std::string>& scope,
                                                         const fs::path& root) {
    if (!scope)
        return std::unexpected(plain_error(400, "BAD_REQUEST", "the launcher config needs a ?game= scope"));
    if (*scope == "engine")
        return std::unexpected(plain_error(400, "BAD_REQUEST", "the engine scope has no project.ron"));
    // Reduces the scope to one name before it is put into the path below, so a scope such as "a/b"
    // cannot choose a deeper folder.
    auto name = single_folder(*scope);
    if (!name)
        return std::unexpected(
            plain_error(400, "BAD_REQUEST", "the game scope must be a single folder name"));
    auto file = engine_project::resolve_in_project(root, "spiele/" + *name + "/project.ron");
    std::error_code ec;
    if (!file || !fs::is_regular_file(file->full, ec))
        return std::unexpected(plain_error(404, "NOT_FOUND", "this game ships no project.ron"));
    return file->full;
}

engine_core::Result<void, Reply> write_checked(const fs::path& root,
                                               const engine_project::ProjectPath& target,
                                               std::string_view bytes, const std::optional<std::string>& base,
                                               bool base_none) {
    // Looks for a folder first so that it gets its own message. A failing lstat is no obstacle,
    // since the file may be about to be made. A link is not taken for a folder here, even if it
    // points to one.
    struct stat st {};
    if (::lstat(target.full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::unexpected(plain_error(
            400, "IS_DIRECTORY", target.relative + " is a folder, not a file; nothing was written"));
    // base_none says the page saw no file there, so the file has to be created and must not
    // replace one that has appeared since. Otherwise the write goes over the existing file, with
    // the base passed along for comparison.
    auto written = base_none ? engine_project::atomic_create(root, target.relative, bytes)
                             : engine_project::atomic_write_over(root, target.relative, bytes, base);
    if (!written) {
        // Said with the project's own path: the service's folder is no business of the page.
        engine_core::EngineError error = std::move(written.error());
        // With the root "/srv/p", "cannot write /srv/p/ui/a.ron: reason" becomes "cannot write
        // ui/a.ron: reason". A message that begins differently is passed on as it is.
        const std::string full = "cannot write " + (root / target.relative).string();
        if (error.message.starts_with(full))
            error.message = "cannot write " + target.relative + error.message.substr(full.size());
        return std::unexpected(error_reply(500, error));
    }
    // Changed is a regular outcome and not an error of the call, so it has to be asked for
    // separately after the failures are dealt with.
    if (*written == engine_project::WriteOutcome::Changed)
        return std::unexpected(plain_error(
            409, "CONFLICT",
            base_none ? target.relative + " was made on disk since it was seen gone; nothing was written"
                      : target.relative + " changed on disk since it was read; nothing was written"));
    return {};
}

// Gives nothing for a file that is missing, cannot be opened or is not a regular file; validate
// then sends null.
std::optional<std::string> disk_sha256(const fs::path& root, std::string_view relative) {
    const int fd = engine_project::open_in_project(root, relative);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> hash;
    // The type is asked of the open descriptor, so it belongs to the very file that is hashed,
    // even if the path is replaced in the meantime.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) hash = engine_project::sha256_hex_of_fd(fd);
    ::close(fd);
    return hash;
}

// One of the two places for main.cpp is enough. With the error code passed in, a folder that
// cannot be looked into counts as no game instead of throwing.
bool is_game_folder(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "src" / "main.cpp", ec) ||
           fs::is_regular_file(dir / "game" / "main.cpp", ec);
}

bool is_locked(std::string_view) {
    return false;
}

Reply tree(const fs::path& root) {
    std::uint32_t budget = engine_project::WALK_BUDGET;
    auto nodes = engine_project::walk(root, root, budget);
    if (!nodes)
        return plain_error(500, "IO_READ_FAILED", "cannot read the project tree: " + nodes.error().message());
    // walk gives the nodes directly below the root, so the node for the root itself is made here
    // and the page gets a tree with a single top.
    engine_project::FileNode top;
    top.name = engine_project::root_name(root);
    top.is_dir = true;
    top.children = std::move(*nodes);
    return json_reply(200, json_object({{"root", tree_node_from(top)}, {"status", text_value("ok")}}));
}

// Opens the file first and then asks the descriptor for type and size, so these facts belong to
// the file that is read. Each return after a successful open must close fd, and the tests run from
// cheap to costly: type, size, content, encoding.
Reply read(std::string_view query, const fs::path& root) {
    auto raw = query_value(query, "path");
    if (!raw) return plain_error(400, "BAD_REQUEST", "the read needs a ?path= parameter");
    auto target = resolve_in_project(root, percent_decode(*raw));
    if (!target) return std::move(target.error());
    int fd = engine_project::open_in_project(root, target->relative);
    if (fd < 0) {
        // Only a file that is not there is "no such file"; one the system will not open (no access,
        // a socket) is there and cannot be read.
        const int error = errno;
        // The error number was copied first because building the reply may change errno. ELOOP,
        // which open gives for a link it will not follow or a ring of links, is answered like a
        // missing file.
        if (error == ENOENT || error == ELOOP)
            return plain_error(404, "NOT_FOUND", "no such file in the project");
        return plain_error(
            500, "IO_READ_FAILED",
            "cannot read the file: " + std::error_code(error, std::generic_category()).message());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return plain_error(404, "NOT_FOUND", "no such file in the project");
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return plain_error(400, "IS_DIRECTORY", "that path is a directory, not a file");
    }
    // Reading a FIFO or a device could block or have no end, so everything but a regular file
    // stops here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return plain_error(500, "IO_READ_FAILED", "cannot read the file: not a regular file");
    }
    // Tested before reading so that a huge file is not loaded just to be refused. A file of
    // exactly MAX_TEXT_FILE bytes still passes.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_TEXT_FILE) {
        ::close(fd);
        return plain_error(
            413, "TOO_LARGE",
            "this file is too large for the text editor; edit it by hand or on the command line");
    }
    auto bytes = engine_core::read_to_end(fd, static_cast<std::size_t>(st.st_size));
    ::close(fd);
    if (!bytes) return plain_error(500, "IO_READ_FAILED", "cannot read the file: " + bytes.error().message());
    if (bytes->size() > MAX_TEXT_FILE)  // grew while it was read
        return plain_error(
            413, "TOO_LARGE",
            "this file is too large for the text editor; edit it by hand or on the command line");
    // The content travels inside a JSON text, which has to be valid UTF-8, so other bytes cannot
    // be sent as they are.
    if (!engine_core::is_valid_utf8(*bytes))
        return plain_error(415, "NOT_TEXT",
                           "this file is not UTF-8 text; the text editor opens text and source files only");
    // Has to be computed before the content is moved into the reply below; afterwards the hash
    // would no longer be that of the file.
    std::string sha256 = engine_project::sha256_hex(*bytes);
    return json_reply(
        200,
        json_object({{"category", text_value(std::string(engine_project::category_of(target->relative)))},
                     {"content", text_value(std::move(*bytes))},
                     {"language", text_value(std::string(engine_project::language_of(target->relative)))},
                     {"locked", TextValue::of_bool(is_locked(target->relative))},
                     {"path", text_value(target->relative)},
                     {"sha256", text_value(std::move(sha256))},
                     {"status", text_value("ok")}}));
}

// Parsing, resolving and validation all come before the write, so a body that fails one of them
// leaves the disk as it was.
Reply write(std::string_view body, const fs::path& root) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    auto target = resolve_in_project(root, payload->path);
    if (!target) return std::move(target.error());
    (void)is_locked(target->relative);
    // Checks the content that was sent, not what lies on disk. The error keeps its line and hint,
    // so the page can show the place.
    auto kind = engine_project::validate_content(target->full, target->relative, payload->content);
    if (!kind) return error_reply(422, kind.error());
    if (auto written = write_checked(root, *target, payload->content, payload->base, payload->base_none);
        !written)
        return std::move(written.error());
    // The hash is that of the text just saved, so the page can send it as the base of its next
    // write without reading the file again. "bytes" counts bytes, not characters.
    return json_reply(200, json_object({{"bytes", TextValue::of_unsigned(payload->content.size())},
                                        {"kind", text_value(std::string(engine_project::kind_name(*kind)))},
                                        {"path", text_value(target->relative)},
                                        {"sha256", text_value(engine_project::sha256_hex(payload->content))},
                                        {"status", text_value("saved")}}));
}

// Takes the same body and makes the same content check as write, but changes nothing on disk. A
// base is checked for its form and is not compared with the file.
Reply validate(std::string_view body, const fs::path& root) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    auto target = resolve_in_project(root, payload->path);
    if (!target) return std::move(target.error());
    auto kind = engine_project::validate_content(target->full, target->relative, payload->content);
    if (!kind) return error_reply(422, kind.error());
    // The file as it stands, so that the page can tell whether it changed under the open text.
    return json_reply(200, json_object({{"kind", text_value(std::string(engine_project::kind_name(*kind)))},
                                        {"sha256", text_or_null(disk_sha256(root, target->relative))},
                                        {"status", text_value("ok")}}));
}

// Gives the page something to show for most scopes: the lack of a project file is an ordinary
// answer, while a malformed scope is a 400 and a project.ron that does not load is a 422 with the
// loader's text.
Reply project(std::string_view query, const fs::path& root) {
    auto raw = query_value(query, "game");
    if (!raw) return null_project();
    std::string scope = percent_decode(*raw);
    if (scope == "engine") return null_project();
    auto name = single_folder(scope);
    if (!name) return plain_error(400, "BAD_REQUEST", "the game scope must be a single folder name");
    auto file = engine_project::resolve_in_project(root, "spiele/" + *name + "/project.ron");
    std::error_code ec;
    // A path that does not resolve and one that is no regular file are treated alike, so a game
    // folder that does not exist also gives the null project.
    if (!file || !fs::is_regular_file(file->full, ec)) return null_project();
    auto loaded = engine_project::Project::load(file->full);
    if (!loaded) return plain_error(422, "PROJECT_INVALID", loaded.error().to_text());
    return json_reply(200, json_object({{"project", project_json(*loaded)}, {"status", text_value("ok")}}));
}

Reply games(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(root / "spiele", ec);
    // If "spiele" is missing, the constructor sets ec and the loop does not start, which leaves
    // the engine entry alone in the list. An error while moving on ends the loop and keeps the
    // names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        // is_directory follows links, so a linked folder has to be ruled out by the second test.
        // entry_ec is kept apart from ec so that trouble with one entry does not end the whole
        // loop.
        if (!it->is_directory(entry_ec) || it->is_symlink(entry_ec)) continue;
        if (!is_game_folder(it->path())) continue;
        names.push_back(engine_project::lossy_utf8(it->path().filename().string()));
    }
    // The order in which a directory is read is not defined, so sorting gives the page a steady
    // list. The comparison is by bytes: "Zeug" comes before "abc".
    std::sort(names.begin(), names.end());
    // The engine entry is put in first and not sorted with the games. Its id "engine" is the scope
    // that project() and resolve_project_ron treat specially.
    TextValue list = TextValue::of_seq({json_object(
        {{"dir", text_value(".")}, {"id", text_value("engine")}, {"label", text_value("Engine (alles)")}})});
    for (const auto& n : names)
        list.push(json_object(
            {{"dir", text_value("spiele/" + n)}, {"id", text_value(n)}, {"label", text_value(n)}}));
    return json_reply(200, json_object({{"games", std::move(list)}, {"status", text_value("ok")}}));
}

}  // namespace engine_editor::project
