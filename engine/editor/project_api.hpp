#pragma once
// The editor's endpoints for the project as a set of files: the tree, reading one text file,
// writing one after checking it, checking a text without writing it, one game's project record and
// the list of games; and the small operations every endpoint shares (the two error bodies, query
// decoding, the request form of the path check, the {path, content} body).
//
// Every endpoint answers with a `Reply`; bad input is a reply, never a fault. JSON bodies are
// compact with the members of every object in byte order of their keys.
//
// A read answers the file's "sha256"; a save given it back as "base" is made only over that file,
// so that nothing the sender has not seen is written over (409 CONFLICT otherwise).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"
#include "engine/project/file_tree.hpp"
#include "engine/project/safe_write.hpp"
#include "engine/project/validation.hpp"

namespace engine_editor::project {

using engine_project::MAX_TEXT_FILE;

// {"error": code, "message": text}.
Reply plain_error(std::uint16_t status, std::string_view code, std::string_view message);
// {"column": null, "error", "file", "hint", "line", "message"}.
Reply error_reply(std::uint16_t status, const engine_core::EngineError& error);

// The raw value of the first `key=` parameter, still encoded.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key);
// "%41" and "+" decoded; a "%" without two hex digits stays; the result is UTF-8 (lossy).
std::string percent_decode(std::string_view text);

// The request form: 400 BAD_REQUEST for an empty path, 400 PATH_ESCAPE for one that leaves the
// tree (or names a tool folder).
engine_core::Result<engine_project::ProjectPath, Reply> resolve_in_project(const std::filesystem::path& root,
                                                                           std::string_view path);
std::string relative_of(const std::filesystem::path& root, const std::filesystem::path& path);

// `base`, when given, is the SHA-256 of the file as the sender last read or wrote it: the write is
// then made only over that file (409 CONFLICT naming it otherwise, nothing written). Given as null
// it says that the sender saw no file there: the write then only creates one (409 CONFLICT naming
// the file when one has appeared meanwhile).
struct FilePayload {
    std::string path;
    std::string content;
    std::optional<std::string> base;
    bool base_none = false;  // "base": null
};
engine_core::Result<FilePayload, Reply> parse_payload(std::string_view body);
// 400 BAD_REQUEST naming `base` when it is given and not a SHA-256 in the form the read answers:
// it could be no file's hash, and a save over it would only ever be "changed on disk".
std::optional<Reply> base_refusal(const std::optional<std::string>& base);

// The write of a checked text: with a base only over the file that hashes to it, with `base_none`
// only where no file stands, else 409 CONFLICT naming the file; 400 IS_DIRECTORY for a folder's
// path; an error reply naming the relative path when the write fails.
engine_core::Result<void, Reply> write_checked(const std::filesystem::path& root,
                                               const engine_project::ProjectPath& target,
                                               std::string_view bytes, const std::optional<std::string>& base,
                                               bool base_none = false);

// The SHA-256 of the file at `relative` as it stands, or nothing when there is none to read.
std::optional<std::string> disk_sha256(const std::filesystem::path& root, std::string_view relative);

// "spiele/<scope>/project.ron" of a single-folder game scope, or the launcher endpoints' refusal.
engine_core::Result<std::filesystem::path, Reply> resolve_project_ron(const std::optional<std::string>& scope,
                                                                      const std::filesystem::path& root);

// Whether a folder under spiele/ is a game: it holds its program's entry, "src/main.cpp" as
// `engine new` lays a game out or "game/main.cpp" as the shipped game does.
bool is_game_folder(const std::filesystem::path& dir);

// No path is protected; the test stays for the endpoints that consult it.
bool is_locked(std::string_view relative);

Reply tree(const std::filesystem::path& root);
Reply read(std::string_view query, const std::filesystem::path& root);
Reply write(std::string_view body, const std::filesystem::path& root);
Reply validate(std::string_view body, const std::filesystem::path& root);
Reply project(std::string_view query, const std::filesystem::path& root);
Reply games(const std::filesystem::path& root);

}  // namespace engine_editor::project
