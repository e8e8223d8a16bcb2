/*
 * Turns the built-in subcommands into a parser command tree and turns parse results back into
 * typed records. Both directions run over a table with one entry for each alternative of
 * Commands::Variant before External, so an entry's index doubles as the variant index. parse_cli
 * builds the tree, parses the arguments and hands the matches to Cli::from_matches, which reads
 * the two global flags and then lets Commands::from_matches pick the entry by its word. The update
 * path parses with a tree built for_update and changes an existing record instead of making a new
 * one.
 */
#include "engine/cli/definition.hpp"

#include "engine/cli/record_fields.hpp"

namespace engine_cli {
namespace {

using namespace fields;
using platform_cli::Group;

// One built-in subcommand: how its command is made, read and updated in place.
struct Entry {
    std::string word;
    std::function<Command()> make;
    std::function<Result<Commands::Variant, UsageError>(Matches&)> read;
    std::function<Result<void, UsageError>(Commands::Variant&, Matches&)>
        update;  // the variant holds this word
};

// The parameter dies with this call while the three closures live on in the table, so they share
// one const copy. for_update reaches build alone; read and update are the same in both tables. The
// update closure uses std::get, which throws if the variant holds another record, so the caller
// must compare the words first.
template <class R>
Entry definition_entry(Sub<R> sub, bool for_update) {
    auto shared = std::make_shared<const Sub<R>>(std::move(sub));
    std::string word = shared->word;
    return {std::move(word), [shared, for_update] { return build(*shared, for_update); },
            [shared](Matches& m) -> Result<Commands::Variant, UsageError> {
                auto r = ENGINE_TRY(read(*shared, m));
                return Commands::Variant(std::move(r));
            },
            [shared](Commands::Variant& v, Matches& m) { return update(*shared, std::get<R>(v), m); }};
}

// `loc`, `pack` and `project`: the word with its empty group, the sub-tree's subcommands, the
// requirement of a subcommand and the help on a bare call, then the word's own about text.
template <class Word>
Entry definition_entry(Branch<Word> branch, bool for_update) {
    auto shared = std::make_shared<const Branch<Word>>(std::move(branch));
    auto make = [shared, for_update] {
        Command c(shared->word);
        c.add_group(Group{shared->group, {}, true, false});
        shared->define(c);
        // With for_update a bare loc parses without error, which lets an update leave the inner
        // command as it is.
        if (!for_update) {
            c.subcommand_required = true;
            c.help_on_empty = true;
        }
        // Set after define(c), so that whatever define left in the about texts gives way to the
        // branch's own text.
        c.about = shared->about;
        c.long_about.clear();
        return c;
    };
    auto read = [shared](Matches& m) -> Result<Commands::Variant, UsageError> {
        auto r = ENGINE_TRY(shared->read(m));
        return Commands::Variant(Word{std::move(r)});
    };
    auto update = [shared](Commands::Variant& v, Matches& m) {
        return shared->update(std::get<Word>(v).command, m);
    };
    return {shared->word, make, read, update};
}

// Every alternative of `Commands::Variant` before the catch-all, in its order: the order of
// `--help`, and the index of an entry is the index of its record.
constexpr std::size_t BUILTIN_COUNT = std::variant_size_v<Commands::Variant> - 1;
static_assert(std::is_same_v<std::variant_alternative_t<BUILTIN_COUNT, Commands::Variant>, External>,
              "the plug-in catch-all stays the last alternative");

// The fold over the comma operator runs left to right, which puts the entries in variant order.
// Each Of tag selects the definition overload of one record type.
template <std::size_t... I>
std::vector<Entry> entries_of(bool for_update, std::index_sequence<I...>) {
    std::vector<Entry> e;
    (e.push_back(
         definition_entry(definition(Of<std::variant_alternative_t<I, Commands::Variant>>{}), for_update)),
     ...);
    return e;
}

std::vector<Entry> make_entries(bool for_update) {
    return entries_of(for_update, std::make_index_sequence<BUILTIN_COUNT>{});
}

// Each table is made on its first use only: a run parses with one of them, never both.
const std::vector<Entry>& entries(bool for_update) {
    // Function-local statics are built once and stay until the program ends, so the Entry pointers
    // and string views taken from these tables stay valid.
    if (for_update) {
        static const std::vector<Entry> update = make_entries(true);
        return update;
    }
    static const std::vector<Entry> normal = make_entries(false);
    return normal;
}

Command& define_commands(Command& cmd, bool for_update) {
    for (const Entry& e : entries(for_update)) {
        cmd.add_subcommand(e.make());
    }
    // Any other first word goes to the plug-ins with its arguments untouched.
    cmd.catch_all = true;
    return cmd;
}

Command& define_cli(Command& cmd, bool for_update) {
    // These ids are the ones read_flags looks up, so both places must change together.
    cmd.add_group(Group{"Cli", {"json", "no_plugins"}, true, false});
    cmd.add_arg(flag("json", "json", "Print machine readable output instead of prose").set_global());
    cmd.add_arg(
        flag("no_plugins", "no-plugins",
             "Load no plugins, whatever sits in the `plugins/` directory beside the executable. A golden run "
             "asks the plugins nothing but their match hooks, and the host keeps the floating-point mode "
             "across their loading and those hooks; this switch makes a run plugin free for one that wants "
             "to be sure")
            .set_global());
    define_commands(cmd, for_update);
    cmd.about = "Headless engine tooling";
    cmd.after_help =
        "With no subcommand: opens a window and plays, in a binary that carries a game. The engine's own "
        "binary carries none and says so.";
    return cmd;
}

// Searches the normal table even during an update, since the two tables differ just in make. The
// comparison is exact: Shot finds nothing and ends up as External.
const Entry* entry_for(std::string_view word) {
    for (const Entry& e : entries(false))
        if (e.word == word) return &e;
    return nullptr;
}

Result<void, UsageError> read_flags(Cli& cli, const Matches& m, bool only_present) {
    for (auto [id, member] : {std::pair{"json", &Cli::json}, std::pair{"no_plugins", &Cli::no_plugins}}) {
        // A default filled in by the parser counts as present too, so an update without --json
        // sets json back to false.
        if (only_present && !m.contains(id)) continue;
        std::optional<bool> v = m.get_one<bool>(id);
        if (!v) return std::unexpected(missing_argument(id));
        cli.*member = *v;
    }
    return {};
}

}  // namespace

std::string_view Commands::word() const {
    if (const auto* ext = std::get_if<External>(&value))
        return ext->args.empty() ? "" : std::string_view(ext->args[0]);
    // External has returned above, so the index is below BUILTIN_COUNT and fits the table.
    return entries(false)[value.index()].word;
}

Command& Commands::define(Command& cmd) {
    return define_commands(cmd, false);
}
Command& Commands::define_for_update(Command& cmd) {
    return define_commands(cmd, true);
}

Result<Commands, UsageError> Commands::from_matches(Matches& matches) {
    auto chosen = matches.take_subcommand();
    if (!chosen) return std::unexpected(missing_subcommand());
    auto& [word, sub] = *chosen;
    const Entry* e = sub.is_external() ? nullptr : entry_for(word);
    if (e == nullptr) {
        External ext;
        // The word goes first, then the raw rest: plug --json x becomes the three args plug,
        // --json and x.
        ext.args.push_back(word);
        ext.args.insert(ext.args.end(), sub.raw().begin(), sub.raw().end());
        return Commands{std::move(ext)};
    }
    auto v = ENGINE_TRY(e->read(sub));
    return Commands{std::move(v)};
}

Result<void, UsageError> Commands::update_from_matches(Matches& matches) {
    auto name = matches.subcommand_name();
    if (!name) return {};
    const Matches* sub = matches.subcommand_matches();
    // With the same built-in word the record is changed in place, and fields absent from the
    // result survive.
    if (!sub->is_external() && !std::holds_alternative<External>(value) && *name == word()) {
        const Entry* e = entry_for(*name);
        return e->update(value, *matches.subcommand_matches());
    }
    // A different word, or a plug-in on either side, is read as a whole new record. The assignment
    // follows a successful read, so a failure leaves the old command.
    auto fresh = ENGINE_TRY(from_matches(matches));
    *this = std::move(fresh);
    return {};
}

// The command is returned as the local it is built in, not copied from the reference `define` gives.
Command Cli::definition() {
    Command cmd("engine");
    define(cmd);
    return cmd;
}

Command Cli::definition_for_update() {
    Command cmd("engine");
    define_for_update(cmd);
    return cmd;
}

Command& Cli::define(Command& cmd) {
    return define_cli(cmd, false);
}
Command& Cli::define_for_update(Command& cmd) {
    return define_cli(cmd, true);
}

Result<Cli, UsageError> Cli::from_matches(const Matches& matches) {
    // Reading takes the subcommand out of the matches, so a const result is copied first.
    Matches copy = matches;
    return from_matches(std::move(copy));
}

Result<Cli, UsageError> Cli::from_matches(Matches&& matches) {
    Cli cli;
    ENGINE_TRY(read_flags(cli, matches, false));
    // Without a subcommand the command stays empty and the result still counts as success.
    if (matches.subcommand_name()) {
        auto c = ENGINE_TRY(Commands::from_matches(matches));
        cli.command = std::move(c);
    }
    return cli;
}

Result<void, UsageError> Cli::update_from_matches(const Matches& matches) {
    // The flags are written before the subcommand is read, so a failing subcommand leaves them
    // changed.
    ENGINE_TRY(read_flags(*this, matches, true));
    if (!matches.subcommand_name()) return {};
    Matches copy = matches;
    if (command) return command->update_from_matches(copy);
    auto c = ENGINE_TRY(Commands::from_matches(copy));
    command = std::move(c);
    return {};
}

Result<Cli, UsageError> parse_cli(std::span<const std::string> args) {
    Command def = Cli::definition();
    auto m = ENGINE_TRY(platform_cli::parse(def, args));
    return Cli::from_matches(std::move(m));
}

}  // namespace engine_cli
