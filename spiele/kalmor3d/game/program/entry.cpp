/*
 * Decides from the arguments whether the catalog code answers directly or the engine runs.
 * kalmor_main finds the command with form_word, and read_catalog fetches the text that the check
 * and shot forms need. Only shot carries a parsed catalog on into the engine; other engine runs
 * pass a null one. Answers go to the streams handed in, which are flushed before the engine takes
 * over.
 */
#include "spiele/kalmor3d/game/program/entry.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>

#include "engine/cli/game_start.hpp"
#include "engine/core/error.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/catalog_tools.hpp"

namespace kalmor3d::game {

namespace {

constexpr std::string_view FLAG = "--catalog";
constexpr std::string_view FLAG_EQ = "--catalog=";
constexpr std::string_view NOT_UTF8 = "stream did not contain valid UTF-8";
// The engine's global switches, which may stand before any subcommand.
constexpr std::string_view GLOBAL_SWITCHES[] = {"--json", "--no-plugins"};

// The catalog text, or the status the program ends with after reporting why there is none.
struct Catalog {
    // Empty means the caller has to stop with status, because the reason has already been written
    // out.
    std::optional<std::string> text;
    int status = 0;
};

Catalog read_catalog(std::string_view form, const std::vector<std::string>& args, std::istream& in,
                     std::ostream& out, std::ostream& err) {
    const auto value = catalog_flag_value(args);
    if (!value) {
        err << form << " --catalog needs a path (or - to read the catalog from stdin)\n";
        return {std::nullopt, 2};
    }
    // A lone dash takes the whole input up to its end, so the bytes are checked as UTF-8 just like
    // a file's.
    if (*value == "-") {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad() || !engine_core::is_valid_utf8(text)) {
            err << "could not read the catalog from stdin\n";
            return {std::nullopt, 1};
        }
        return {std::move(text), 0};
    }
    std::string reason;
    auto text = engine_core::read_file(*value);
    if (!text)
        reason = text.error().message();
    else if (!engine_core::is_valid_utf8(*text))
        reason = NOT_UTF8;
    // A file that can't be read is answered with error JSON on out and status 0, whereas a missing
    // path gives 2 and bad stdin gives 1, both with prose on err.
    if (!reason.empty()) {
        const engine_core::EngineError error(
            engine_core::ErrorCode::IO_READ_FAILED,
            "could not read catalog file " + engine_core::quoted(*value) + ": " + reason);
        out << catalog::catalog_error_json(error) << "\n";
        return {std::nullopt, 0};
    }
    return {std::move(*text), 0};
}

// The engine run with a game whose matches are built with `catalog`.
int engine_run(std::vector<std::string> args, std::shared_ptr<const catalog::Catalog> catalog) {
    // The lambda shares ownership of the catalog, so it stays alive for as long as the engine can
    // still build a match.
    const auto build = [catalog = std::move(catalog)](engine_input::ActionMap bindings) {
        return build_game(std::move(bindings), catalog);
    };
    engine_cli::GameSetup<Kalmor> setup{kalmor_default_controls(), build, &apply_settings, &gather_settings};
    return engine_cli::run_game(std::move(setup), std::move(args));
}

}  // namespace

std::optional<std::string> catalog_flag_value(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--catalog=" with nothing behind it yields an empty string, which counts as a value and
        // not as a missing one.
        if (a.starts_with(FLAG_EQ)) return a.substr(FLAG_EQ.size());
        if (a == FLAG) {
            if (i + 1 == args.size()) return std::nullopt;
            return args[i + 1];
        }
    }
    return std::nullopt;
}

std::vector<std::string> strip_catalog_flag(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    // Set after a bare flag so that the next argument, its value, is dropped too: shot --catalog
    // a.json --out b.png keeps shot --out b.png.
    bool skip = false;
    for (const std::string& a : args) {
        if (skip) {
            skip = false;
            continue;
        }
        if (a == FLAG) {
            skip = true;
            continue;
        }
        if (a.starts_with(FLAG_EQ)) continue;
        kept.push_back(a);
    }
    return kept;
}

std::string_view form_word(const std::vector<std::string>& args) {
    // Starts at 1 to pass over the program path; kalmor --json check gives "check". The result
    // points into args.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::find(std::begin(GLOBAL_SWITCHES), std::end(GLOBAL_SWITCHES), args[i]) ==
            std::end(GLOBAL_SWITCHES))
            return args[i];
    }
    return {};
}

int kalmor_main(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
    // This view refers to a string in args, so it is read before args is moved into the engine
    // run.
    const std::string_view first = form_word(args);
    const bool flagged = std::any_of(
        args.begin(), args.end(), [](const std::string& a) { return a == FLAG || a.starts_with(FLAG_EQ); });
    if (first == "catalog-schema") {
        out << catalog::catalog_schema_json() << "\n";
        return 0;
    }
    if (first == "check" && flagged) {
        Catalog c = read_catalog("check", args, in, out, err);
        if (!c.text) return c.status;
        out << catalog::catalog_check_json(*c.text) << "\n";
        return 0;
    }
    if (first == "shot" && flagged) {
        Catalog c = read_catalog("shot", args, in, out, err);
        // No picture is made without a catalog, so an unreadable one is no success either.
        if (!c.text) return c.status == 0 ? 1 : c.status;
        // Parsed before the engine starts, so a faulty catalog ends with its error JSON and status
        // 1.
        auto preview = catalog::Catalog::from_text(*c.text);
        if (!preview) {
            out << catalog::catalog_error_json(preview.error()) << "\n";
            return 1;
        }
        out.flush();
        // The catalog travels as an object from here on, so its flags are taken out of the
        // engine's arguments.
        return engine_run(strip_catalog_flag(args),
                          std::make_shared<const catalog::Catalog>(std::move(*preview)));
    }
    out.flush();
    err.flush();
    // The shipped catalog, read by the game when a match is built.
    return engine_run(std::move(args), nullptr);
}

}  // namespace kalmor3d::game
