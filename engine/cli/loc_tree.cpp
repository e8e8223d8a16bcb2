/*
 * Binds each argument of the offline localisation subcommands to a member of its record in one
 * table, and uses that table in both directions. The define methods put it onto a command-line
 * word, and the matches methods turn what was parsed for that word back into a record. All four go
 * through the same tree, so an option and the field it fills are changed in one place.
 */
#include "engine/cli/record_fields.hpp"

namespace engine_cli {
namespace {

using namespace fields;

// Shared by all four subcommands, so that gather, generate, check and add-language meet in one
// directory when --out is left off. tree() reads it while building, so the first call must come
// after this file's namespace-scope objects are initialised.
const std::string OUT_DEFAULT = "lokalisierung";

// The static local is built on the first call, which C++ makes thread-safe, and later calls return
// the same object. A new subcommand needs its type in the template arguments as well as a row.
const Tree<LocCommands, loc::Gather, loc::Generate, loc::Check, loc::AddLanguage>& tree() {
    static const Tree<LocCommands, loc::Gather, loc::Generate, loc::Check, loc::AddLanguage> t{{
        Sub<loc::Gather>{
            "gather",
            "Scan the source directories and write a catalog's base manifest",
            "",
            {
                field(option("bereich", "bereich", ValueType::Text,
                             "The catalog name, such as `kalmor3d` or `editor`")
                          .set_required(),
                      &loc::Gather::bereich),
                field(option("src", "src", ValueType::Path,
                             "A source directory to scan for `ENGINE_T` calls, repeatable")
                          .set_repeatable(),
                      &loc::Gather::src),
                field(option("out", "out", ValueType::Path, "The directory the catalog files live in")
                          .set_default(OUT_DEFAULT),
                      &loc::Gather::out),
            },
        },
        Sub<loc::Generate>{
            "generate",
            "Write a catalog's runtime `key = value` tables from its CSVs",
            "",
            {
                field(option("bereich", "bereich", ValueType::Text).set_required(), &loc::Generate::bereich),
                field(option("out", "out", ValueType::Path).set_default(OUT_DEFAULT), &loc::Generate::out),
            },
        },
        Sub<loc::Check>{
            "check",
            "Check every wired-up area for a missing base language, code drift, or a stale runtime table. "
            "With no "
            "`--src`, this reads the area registry `bereiche.ron` and checks each area against its own "
            "sources, and "
            "makes a base.csv without a registry row, or a registry row without a base.csv, red too, so no "
            "area stays "
            "silently unchecked (L15). Exits non-zero with a clear, sorted message on any problem",
            "",
            {
                field(option("out", "out", ValueType::Path).set_default(OUT_DEFAULT), &loc::Check::out),
                field(option("src", "src", ValueType::Path,
                             "A source directory to check for drift against the manifests, repeatable. "
                             "Omitted means "
                             "the registry-driven gate over every area")
                          .set_repeatable(),
                      &loc::Check::src),
            },
        },
        Sub<loc::AddLanguage>{
            "add-language",
            "Create the translation CSV for a new target language",
            "",
            {
                field(positional("bereich", ValueType::Text).set_required(), &loc::AddLanguage::bereich),
                field(positional("lang", ValueType::Text).set_required(), &loc::AddLanguage::lang),
                field(option("out", "out", ValueType::Path).set_default(OUT_DEFAULT), &loc::AddLanguage::out),
            },
        },
    }};
    return t;
}

}  // namespace

// The help text is set after the tree has run, so it is what the word ends up with.
platform_cli::Command& LocCommands::define(platform_cli::Command& word) {
    tree().define(word, false);
    word.about = "The offline localisation tools";
    return word;
}

// Differs from define only in the true handed to the tree; the help text is repeated and has to be
// kept the same.
platform_cli::Command& LocCommands::define_for_update(platform_cli::Command& word) {
    tree().define(word, true);
    word.about = "The offline localisation tools";
    return word;
}

Result<LocCommands, UsageError> LocCommands::from_matches(platform_cli::Matches& word_matches) {
    return tree().read_word(word_matches);
}

// Fills this existing record, where from_matches returns a new one.
Result<void, UsageError> LocCommands::update_from_matches(platform_cli::Matches& word_matches) {
    return tree().update_word(*this, word_matches);
}

}  // namespace engine_cli
