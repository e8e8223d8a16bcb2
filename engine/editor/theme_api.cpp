/*
 * Answers the theme form's two calls. Each body is parsed and its members checked by type, the
 * path is resolved inside the project, and the file found there must already be a theme before a
 * conversion runs. Reading turns the file's RON into the form's JSON; saving turns the JSON into
 * RON, validates it and writes it as the last step. The first check that fails decides the reply,
 * and nothing is remembered between calls.
 */
#include "engine/editor/theme_api.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/theme_form.hpp"
#include "engine/project/safe_write.hpp"
#include "engine/project/validation.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using platform_json::TextValue;

namespace {

// The regular file at `relative` as text, read without following links; none when it cannot be.
std::optional<std::string> read_text(const fs::path& root, std::string_view relative) {
    int fd = engine_project::open_in_project(root, relative);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Opening a directory read-only can succeed, so the type is asked of the open descriptor.
    // Anything but a regular file ends as no text, which both callers answer with 404.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        if (auto bytes = engine_core::read_to_end(fd, static_cast<std::size_t>(st.st_size)))
            text = std::move(*bytes);
    ::close(fd);
    return text;
}

}  // namespace

Reply theme_read(std::string_view body, const fs::path& root) {
    const auto request = platform_json::parse_tree(body);
    if (!request) return plain_error(400, "BAD_REQUEST", "the theme read body must be {path}");
    const TextValue* path = platform_json::member(*request, "path");
    if (!path || !platform_json::is_string(*path))
        return plain_error(400, "BAD_REQUEST", "the theme read needs a path");
    auto target = resolve_in_project(root, path->text());
    if (!target) return std::move(target.error());
    auto text = read_text(root, target->relative);
    if (!text) return plain_error(404, "NOT_FOUND", "no such file in the project");
    if (!engine_project::first_struct_is(*text, "Theme"))
        return plain_error(400, "NOT_A_THEME", "this file is not a theme RON (Theme(...))");
    auto form = preview::theme_ron_to_input(*text);
    if (!form) return plain_error(422, "THEME_PARSE_FAILED", form.error());
    // The form is JSON text already and goes in as it is; quoting it would make the theme a string
    // instead of an object.
    return json_text_reply(200, R"({"status":"ok","theme":)" + *form + "}");
}

Reply theme_save(std::string_view body, const fs::path& root) {
    const auto request = platform_json::parse_tree(body);
    if (!request) return plain_error(400, "BAD_REQUEST", "the theme save body must be {path, theme}");
    const TextValue* path = platform_json::member(*request, "path");
    if (!path || !platform_json::is_string(*path))
        return plain_error(400, "BAD_REQUEST", "the theme save needs a path");
    const TextValue* theme = platform_json::member(*request, "theme");
    if (!theme || !platform_json::is_object(*theme))
        return plain_error(400, "BAD_REQUEST", "the theme save needs a theme object");
    // theme_input_to_ron takes JSON text, not a tree, so the checked member is written out again.
    // Its key order does not matter there, as fields are found by name.
    const std::string form =
        platform_json::json_text(*theme, platform_json::JsonStyle::Compact, platform_json::KeyOrder::Sorted);
    // The hash of the file as the sender last saw it; the save is then made only over that file.
    // Null: the sender saw none there, and the save may only create one.
    std::optional<std::string> base;
    // Two variables hold three cases: an absent base leaves both as they are, null sets only this
    // flag, and a text sets only `base`.
    bool base_none = false;
    if (const TextValue* given = platform_json::member(*request, "base"); given) {
        if (platform_json::is_null(*given))
            base_none = true;
        else if (!platform_json::is_string(*given))
            return plain_error(400, "BAD_REQUEST", "the theme save's base must be a text");
        else
            base = given->text();
    }
    if (auto refused = base_refusal(base)) return std::move(*refused);

    auto target = resolve_in_project(root, path->text());
    if (!target) return std::move(target.error());
    (void)is_locked(target->relative);
    // The old text only proves that a theme is there to be replaced; none of it goes into the new
    // text.
    auto existing = read_text(root, target->relative);
    if (!existing) return plain_error(404, "NOT_FOUND", "no such theme file in the project");
    if (!engine_project::first_struct_is(*existing, "Theme"))
        return plain_error(400, "NOT_A_THEME", "the target is not a theme RON");
    auto ron = preview::theme_input_to_ron(form);
    if (!ron) return plain_error(422, "THEME_PARSE_FAILED", ron.error());
    if (auto kind = engine_project::validate_content(target->full, target->relative, *ron); !kind)
        return error_reply(422, kind.error());
    // The base is handed on to the writing step, since the text read above is not compared with it
    // here.
    if (auto written = write_checked(root, *target, *ron, base, base_none); !written)
        return std::move(written.error());
    return json_text_reply(200, R"({"status":"ok","path":)" + engine_core::json_string(target->relative) +
                                    R"(,"kind":"theme"})");
}

}  // namespace engine_editor::project
