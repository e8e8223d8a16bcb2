/*
 * Declares the command line of the six pack subcommands as one constant table, in which each
 * argument is tied to the member of the request struct it fills. The two define methods hand that
 * table to the parser's description of the word, and the two matches methods use the same table to
 * turn parsed arguments into a PackCommands value or a UsageError. Definition and reading
 * therefore cannot drift apart as long as both go through pack_tree(). No pack is opened here; the
 * code only describes and collects arguments.
 */
#include "engine/cli/record_fields.hpp"

namespace engine_cli {
namespace {

using namespace fields;

// Both help texts are built during static initialisation and read when pack_tree() is first
// called. A static initialiser in another source file must not call into the tree, since it could
// run before these strings exist.
const std::string READ_ARCHIVE = "The `.sk2` to read";
const std::string EDIT_ARCHIVE = "The `.sk2` to edit in place";

// R is deduced from the member pointer, so one helper serves the five requests that work on an
// existing pack. Create does not use it, because its pack is an output and is named with the out
// option.
template <class R>
Field<R> archive(Path R::*member, const std::string& help) {
    // A positional is given by place and not by a flag, as in `extract ui.sk2`. Being required, it
    // makes the parser report a missing path before any tool touches a file.
    return field(positional("archive", ValueType::Path, help).set_required(), member);
}

// Names the game whose content key enciphers the archive; the same in every subcommand.
template <class R>
Field<R> game(std::string R::*member) {
    // Only the absence of a name is caught here. A wrong name passes the parser and shows up when
    // the pack is opened with it, as ASSET_DECRYPT_FAILED.
    return field(option("game", "game", ValueType::Text).set_required(), member);
}

using PackTree =
    Tree<PackCommands, pack::Create, pack::List, pack::Extract, pack::Add, pack::Replace, pack::Remove>;

// The rows stand in the order of PackTree's type list, and each is typed with the request it
// fills, so a new subcommand needs an entry in both places. The entry option is required for add,
// replace and remove but not for extract, where leaving it out means the whole pack.
const PackTree& pack_tree() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for every caller.
    static const PackTree t{{
        Sub<pack::Create>{
            "create",
            "Pack a directory tree into a `.sk2`, writing a non-shipped name table beside it so "
            "`list`/`extract` can "
            "show the logical names",
            "",
            {
                game(&pack::Create::game),
                field(
                    option(
                        "from", "from", ValueType::Path,
                        "The directory to pack; logical paths are taken relative to it with forward slashes")
                        .set_required(),
                    &pack::Create::from),
                field(option("out", "out", ValueType::Path,
                             "Where to write the `.sk2`. A `<out>.names` table is written beside it")
                          .set_required(),
                      &pack::Create::out),
            },
        },
        Sub<pack::List>{
            "list",
            "List a pack's entries: the name from the sidecar table where known, else the hex hash, with "
            "each "
            "payload's size",
            "",
            {archive(&pack::List::archive, READ_ARCHIVE), game(&pack::List::game)},
        },
        Sub<pack::Extract>{
            "extract",
            "Extract a pack's entries as files, byte for byte with the originals",
            "",
            {
                archive(&pack::Extract::archive, READ_ARCHIVE),
                game(&pack::Extract::game),
                field(option("out", "out", ValueType::Path, "The directory to write the files into")
                          .set_required(),
                      &pack::Extract::out),
                field(option("entry", "entry", ValueType::Text,
                             "A single logical path to extract instead of every entry"),
                      &pack::Extract::entry),
            },
        },
        Sub<pack::Add>{
            "add",
            "Add a new entry from a file; refuses a logical path already in the pack",
            "",
            {
                archive(&pack::Add::archive, EDIT_ARCHIVE),
                game(&pack::Add::game),
                field(
                    option("entry", "entry", ValueType::Text, "The logical path the entry takes in the pack")
                        .set_required(),
                    &pack::Add::entry),
                field(option("file", "file", ValueType::Path,
                             "The file whose bytes become the entry, copied 1:1")
                          .set_required(),
                      &pack::Add::file),
            },
        },
        Sub<pack::Replace>{
            "replace",
            "Replace an existing entry's bytes from a file",
            "",
            {
                archive(&pack::Replace::archive, EDIT_ARCHIVE),
                game(&pack::Replace::game),
                field(option("entry", "entry", ValueType::Text, "The logical path of the entry to replace")
                          .set_required(),
                      &pack::Replace::entry),
                field(option("file", "file", ValueType::Path,
                             "The file whose bytes become the new entry, copied 1:1")
                          .set_required(),
                      &pack::Replace::file),
            },
        },
        Sub<pack::Remove>{
            "remove",
            "Remove an entry by its logical path",
            "",
            {
                archive(&pack::Remove::archive, EDIT_ARCHIVE),
                game(&pack::Remove::game),
                field(option("entry", "entry", ValueType::Text, "The logical path of the entry to remove")
                          .set_required(),
                      &pack::Remove::entry),
            },
        },
    }};
    return t;
}

}  // namespace

platform_cli::Command& PackCommands::define(platform_cli::Command& word) {
    // The flag is all that separates this from define_for_update, which passes true. The about
    // text is set in both and has to be changed in both.
    pack_tree().define(word, false);
    word.about = "The pack archive tools";
    return word;
}

platform_cli::Command& PackCommands::define_for_update(platform_cli::Command& word) {
    pack_tree().define(word, true);
    word.about = "The pack archive tools";
    return word;
}

// The matches come in as a mutable reference, so a caller should not count on finding them
// unchanged afterwards.
Result<PackCommands, UsageError> PackCommands::from_matches(platform_cli::Matches& word_matches) {
    return pack_tree().read_word(word_matches);
}

// Works on this object in place, where from_matches makes a new one; it is the counterpart of
// define_for_update.
Result<void, UsageError> PackCommands::update_from_matches(platform_cli::Matches& word_matches) {
    return pack_tree().update_word(*this, word_matches);
}

}  // namespace engine_cli
