// Discovery: the plug-in folder beside the executable, checked against the plug-in list and
// loaded all or nothing.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/pack/skm.hpp"
#include "engine/plugin_host/guard.hpp"
#include "engine/plugin_host/host.hpp"
#include "engine/plugin_host/plugin_list.hpp"

namespace engine_plugin_host {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// Shared error for a disagreement between the plug-in list, the folder and what a library says of
// itself. ABI, symbol and read failures carry other codes, so a caller can tell them apart without
// reading the text.
EngineError mismatch(std::string message) {
    return EngineError(ErrorCode::PLUGIN_MANIFEST_MISMATCH, std::move(message));
}

// Fixed width keeps two hashes easy to compare in one message: 12 becomes 0x000000000000000c. The
// buffer holds exactly "0x", 16 digits and the closing NUL, which makes 19.
std::string hex64(std::uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

// Turns the core reader's result into an optional plus an error code. The code is written on
// failure and left untouched on success, so look at it after an empty return.
std::optional<std::string> read_file(const fs::path& path, std::error_code& error) {
    auto bytes = engine_core::read_file(path);
    if (!bytes) {
        error = bytes.error();
        return std::nullopt;
    }
    return std::move(*bytes);
}

// Copies a string out of plug-in memory, so the host's records do not point into the library. The
// bytes are counted by length, not ended by a NUL, and checked as UTF-8 because they end up in
// names and messages. The label says which string was bad.
Result<std::string> read_identity_string(const std::uint8_t* data, std::uint64_t len, const fs::path& library,
                                         std::string_view label) {
    // An absent string reads as an empty one, not as an error. For the plug-in id this still ends
    // in a refusal: load() compares it with the listed id, which id_problem has already required
    // to be non-empty.
    if (data == nullptr || len == 0) return std::string();
    std::string text(reinterpret_cast<const char*>(data), len);
    if (!engine_core::is_valid_utf8(text))
        return std::unexpected(mismatch("plugin " + library.string() + " reports a " + std::string(label) +
                                        " that is not valid UTF-8"));
    return text;
}

// A null table or a count of 0 is empty whatever the other says.
template <class Entry>
std::span<const Entry> table_of(const Entry* data, std::uint64_t len) {
    // Testing both halves keeps a null pointer with a nonzero length from becoming a span that a
    // loop would walk.
    if (data == nullptr || len == 0) return {};
    return {data, len};
}

// The id becomes part of a file name inside plugins/: anything that could name another folder or
// cut the name short is refused before a library is looked at.
std::optional<std::string_view> id_problem(std::string_view id) {
    // This test has to stay first: the code below reads id[0] and id.front(), which need at least
    // one character.
    if (id.empty()) return "it is empty";
    // The bytes are read as unsigned so that the parts of a multi-byte UTF-8 character, 0x80 and
    // up, do not turn negative and pass for control characters.
    for (unsigned char c : id)
        if (c < 0x20 || c == 0x7F) return "it holds a NUL or control character";
    // A drive prefix such as "C:evil" counts as a root on this platform too, so one list is judged
    // alike everywhere.
    const bool letter = (id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z');
    const bool drive = id.size() >= 2 && letter && id[1] == ':';
    // Roots are tested before separators, so "/tmp/evil" is reported as naming a root and
    // "x/../evil" as holding a separator.
    if (id.front() == '/' || id.front() == '\\' || drive) return "it names a root";
    if (id.find_first_of("/\\") != std::string_view::npos) return "it holds a path separator";
    if (id == "..") return "it is a '..' part";
    return std::nullopt;
}

// Builds the path that load() opens. check_folder() takes the same prefix and suffix off again, so
// the two must keep agreeing on the file name pattern.
fs::path plugin_library(const fs::path& folder, std::string_view id) {
    return folder / (ENGINE_PLUGIN_LIBRARY_PREFIX + std::string(id) + ENGINE_PLUGIN_LIBRARY_SUFFIX);
}

// The first name is the plug-in that already holds the action, the second the one now being
// loaded. Since loading goes in id order, the message is the same on every run.
EngineError action_collision(std::string_view id, std::string_view first, std::string_view second) {
    return mismatch("two plugins free an action named '" + std::string(id) + "': '" + std::string(first) +
                    "' and '" + std::string(second) + "'. Action ids must be unique across plugins.");
}

// A plug-in leaves the floating-point mode as it found it: the simulation's floats are the
// engine's only in the engine's mode. A load step that changed it (the gate has put it back)
// refuses the plug-in, which the host then unloads with everything else (discovery is all or
// nothing), so the user learns of it instead of playing a match that parts from its recordings.
Result<void> refuse_float_change(const std::optional<FloatModeChange>& change, std::string_view id,
                                 const fs::path& library, std::string_view when) {
    // No recorded change means the step kept the mode, and loading goes on.
    if (!change) return {};
    return std::unexpected(
        EngineError(ErrorCode::PLUGIN_ABI_MISMATCH,
                    "plugin '" + std::string(id) + "' (" + library.string() +
                        ") changed the floating-point mode " + std::string(when) + ": " + change->text() +
                        "; the mode is put back and the plugin refused, since the simulation's floats would "
                        "no longer be the engine's")
            .with_hint(change->turned_on_flushing()
                           ? "a library linked with -ffast-math, -Ofast or -funsafe-math-optimizations "
                             "carries crtfastmath.o, which sets these as it is loaded: build the plugin "
                             "without them"
                           : "a plugin leaves the floating-point mode as it found it"));
}

std::string last_dl_error() {
    // dlerror() hands out its message once and then forgets it, and the text may be overwritten by
    // a later dl call. It is therefore read once and copied into a string.
    const char* text = dlerror();
    return text == nullptr ? "unknown error" : text;
}

}  // namespace

// Fills one host; discarded whole on the first failure.
class Discovery {
public:
    // Both kinds of host come through here. Without a value in `game` the result is an engine
    // host, for which run() skips the game plug-ins.
    static Result<PluginHost> run(const fs::path& dir, bool enabled, std::optional<GameHostInfo> game);

private:
    static Result<std::string> list_text(const fs::path& dir, const fs::path& folder, fs::path& source);
    static Result<void> check_folder(const fs::path& folder, const std::vector<ManifestEntry>& entries);
    static Result<void> load(PluginHost& host, const fs::path& folder, const ManifestEntry& entry,
                             std::vector<RegisteredHook>& load_hooks);
};

// Finds the text of the plug-in list: first the one embedded in start.skm, then
// plugins/plugins.ron. `source` is set to the file the text came from, so that a later parse error
// names the right one.
Result<std::string> Discovery::list_text(const fs::path& dir, const fs::path& folder, fs::path& source) {
    std::error_code ignored;
    source = dir / "start.skm";
    // A container that is absent, unreadable, not valid or without an embedded list drops through
    // to plugins.ron. An embedded list that is present is final: if its text does not parse, run()
    // fails instead of trying plugins.ron.
    if (auto skm = read_file(source, ignored)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(skm->data());
        if (auto boot = engine_pack::skm::read_skm({data, skm->size()}))
            if (boot->manifest.plugins_manifest) return *boot->manifest.plugins_manifest;
    }
    source = folder / "plugins.ron";
    std::error_code error;
    auto text = read_file(source, error);
    if (!text)
        return std::unexpected(
            mismatch("the plugins/ directory exists but its manifest " + source.string() +
                     " could not be read: " + error.message())
                .with_hint("a package that ships plugins must ship plugins.ron beside them"));
    return std::move(*text);
}

// The opposite check to the one in load(): there a listed plug-in must have its library, here a
// library must have its place in the list. It looks at names only and opens nothing.
Result<void> Discovery::check_folder(const fs::path& folder, const std::vector<ManifestEntry>& entries) {
    constexpr std::string_view PREFIX = ENGINE_PLUGIN_LIBRARY_PREFIX;
    constexpr std::string_view SUFFIX = ENGINE_PLUGIN_LIBRARY_SUFFIX;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return std::unexpected(EngineError(ErrorCode::IO_READ_FAILED,
                                           "cannot read " + folder.string() + ": " + error.message()));
    // The error-code form of increment does not throw. It moves the iterator to the end when it
    // fails, so the loop stops as if finished and the test after it tells a broken scan from a
    // complete one.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (!engine_core::is_valid_utf8(name)) continue;
        // The length test comes first because prefix and suffix must not overlap in a short name.
        // With "engine_plugin_" and ".so" they take 17 characters, so the 22 of
        // "engine_plugin_alpha.so" leave 5 for the id "alpha". A name of exactly 17 gives an empty
        // id, which no accepted list holds, and is refused as a stray.
        if (name.size() < PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) ||
            !name.ends_with(SUFFIX))
            continue;
        const std::string_view id =
            std::string_view(name).substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
        const bool listed =
            std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
        if (!listed)
            return std::unexpected(
                mismatch(it->path().string() + " is a plugin library the manifest does not name"));
    }
    if (error)
        return std::unexpected(
            EngineError(ErrorCode::IO_READ_FAILED,
                        "cannot read an entry of " + folder.string() + ": " + error.message()));
    return {};
}

// Takes one listed plug-in from file to registered entries: open the library, call its entry
// point, compare its record with the engine and the list, copy its tables, then hand them to the
// host. Its load hooks go to `load_hooks` and are not run here. A failure can leave some services
// already added to `host`, so the caller must drop the host and not go on with it.
Result<void> Discovery::load(PluginHost& host, const fs::path& folder, const ManifestEntry& entry,
                             std::vector<RegisteredHook>& load_hooks) {
    const fs::path library = plugin_library(folder, entry.id);
    const std::string shown = library.string();
    std::error_code error;
    // status() follows symbolic links, so a link to a regular file is accepted. A type of none
    // means the query itself failed, and that is reported as missing too.
    const fs::file_type type = fs::status(library, error).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none)
        return std::unexpected(
            mismatch("the manifest names plugin '" + entry.id + "' but " + shown + " is missing"));
    if (type != fs::file_type::regular)
        return std::unexpected(EngineError(ErrorCode::IO_READ_FAILED,
                                           "cannot open plugin library " + shown + ": not a regular file"));

    // RTLD_NODELETE: a plug-in may leave threads running (the gamepad plug-in does), so its code
    // stays mapped until the process ends even after the host lets go of it.
    dlerror();
    // Its constructors run inside dlopen, crtfastmath.o's among them.
    std::optional<FloatModeChange> change;
    // RTLD_NOW resolves the functions a library needs here, so an unresolved one fails discovery
    // and not a later call in the middle of a match. RTLD_LOCAL keeps its symbols out of the
    // lookup of other libraries, which matters because plug-ins all export the same entry symbol.
    void* raw = call_plugin<void*>(
        nullptr, change, [&] { return dlopen(shown.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); });
    if (raw == nullptr)
        return std::unexpected(EngineError(ErrorCode::IO_READ_FAILED,
                                           "cannot open plugin library " + shown + ": " + last_dl_error()));
    // The handle gets an owner before the first check that can return, so a refusal further down
    // does not leave it behind.
    auto handle = std::make_unique<LibraryHandle>(raw);
    ENGINE_TRY(refuse_float_change(change, entry.id, library, "when it was loaded"));

    void* symbol = dlsym(raw, ENGINE_PLUGIN_ENTRY_SYMBOL);
    if (symbol == nullptr)
        return std::unexpected(EngineError(ErrorCode::PLUGIN_SYMBOL_MISSING,
                                           "plugin " + shown + " exports no " ENGINE_PLUGIN_ENTRY_SYMBOL));
    const auto entry_fn = reinterpret_cast<EnginePluginEntry>(symbol);
    // The plug-in gets the host's function table and answers with a pointer to its record. The
    // record stays the plug-in's own; everything kept from it below is copied.
    const EnginePluginRegistration* reg = call_plugin<const EnginePluginRegistration*>(
        nullptr, change, [&] { return entry_fn(host.table_.table.get()); });
    ENGINE_TRY(refuse_float_change(change, entry.id, library, "in its entry point"));
    if (reg == nullptr)
        return std::unexpected(
            EngineError(ErrorCode::PLUGIN_ABI_MISMATCH,
                        "plugin " + shown + " returned a null registration from its entry point"));
    // These two fields are compared before any other is read. The rest of the record can only be
    // trusted to have the expected layout once version and hash both match.
    if (reg->abi_version != ENGINE_PLUGIN_ABI_VERSION || reg->build_compat_hash != ENGINE_BUILD_COMPAT_HASH)
        return std::unexpected(EngineError(
            ErrorCode::PLUGIN_ABI_MISMATCH,
            "plugin " + shown + " was built against a different engine: it reports abi_version " +
                std::to_string(reg->abi_version) + " build_compat_hash " + hex64(reg->build_compat_hash) +
                ", this host is abi_version " + std::to_string(ENGINE_PLUGIN_ABI_VERSION) +
                " build_compat_hash " + hex64(ENGINE_BUILD_COMPAT_HASH)));
    // The library itself has matched by now, so a difference here means the list was written for
    // another engine build. A list that pins 12 is shown as 0x000000000000000c beside the
    // library's own hash.
    if (entry.build_compat_hash != ENGINE_BUILD_COMPAT_HASH)
        return std::unexpected(EngineError(ErrorCode::PLUGIN_ABI_MISMATCH,
                                           "plugin " + shown + " reports build_compat_hash " +
                                               hex64(reg->build_compat_hash) + " but the manifest pins " +
                                               hex64(entry.build_compat_hash)));

    const std::string id = ENGINE_TRY(read_identity_string(reg->id.data, reg->id.len, library, "plugin_id"));
    const std::string version =
        ENGINE_TRY(read_identity_string(reg->version.data, reg->version.len, library, "plugin_version"));
    // Id, version and kind must all agree, so a library renamed to another plug-in's file name is
    // refused. From here on `id` and entry.id are the same text.
    if (id != entry.id || version != entry.version || reg->kind != entry.kind)
        return std::unexpected(mismatch("plugin " + shown + " identifies as id '" + id + "' version '" +
                                        version + "' kind " + std::to_string(reg->kind) +
                                        " but the manifest expects id '" + entry.id + "' version '" +
                                        entry.version + "' kind " + std::to_string(entry.kind)));

    auto text = [&](RawSlice s, std::string_view label) {
        return read_identity_string(s.data, s.len, library, label);
    };

    // The tables are first read into locals. A bad string in any of them returns before the host's
    // lists have been touched.
    std::vector<RegisteredSubcommand> cli;
    for (const CliSubcommandEntry& e : table_of(reg->cli, reg->cli_len))
        cli.push_back({id, ENGINE_TRY(text(e.name, "cli subcommand name")),
                       ENGINE_TRY(text(e.about, "cli subcommand about")), e.call});
    std::vector<RegisteredDiagnostic> diagnostics;
    for (const DiagnosticEntry& e : table_of(reg->diagnostics, reg->diagnostics_len))
        diagnostics.push_back({ENGINE_TRY(text(e.id, "diagnostic id")), e.call});
    std::vector<RegisteredInputProvider> inputs;
    for (const InputProviderEntry& e : table_of(reg->inputs, reg->inputs_len))
        inputs.push_back({id, ENGINE_TRY(text(e.id, "input provider id")), e.call});
    std::vector<RegisteredGameFrameHook> frames;
    for (const GameFrameHookEntry& e : table_of(reg->game_frames, reg->game_frames_len))
        frames.push_back({id, ENGINE_TRY(text(e.id, "game-frame hook id")), e.call});
    std::vector<RegisteredService> game_services;
    for (const GameServiceEntry& e : table_of(reg->game_services, reg->game_services_len))
        game_services.push_back({id, ENGINE_TRY(text(e.id, "game service id")), e.call});
    std::vector<RegisteredService> engine_services;
    for (const EngineServiceEntry& e : table_of(reg->engine_services, reg->engine_services_len))
        engine_services.push_back({id, ENGINE_TRY(text(e.id, "engine service id")), e.call});
    auto manifest = ENGINE_TRY(
        read_services_manifest(reg->services_manifest.data, reg->services_manifest.len, id, library));
    auto schema =
        ENGINE_TRY(read_config_schema(reg->config_schema.data, reg->config_schema.len, id, library));
    std::vector<RegisteredHook> on_load, on_start, on_end;
    // An entry with any other tag is passed over without an error. It still counts in
    // lifecycle_len, so the hook count shown for a plug-in can be higher than the number of hooks
    // that run.
    for (const LifecycleHookEntry& e : table_of(reg->lifecycle, reg->lifecycle_len)) {
        if (e.tag == ENGINE_PLUGIN_ON_LOAD) on_load.push_back({id, e.call});
        if (e.tag == ENGINE_PLUGIN_ON_MATCH_START) on_start.push_back({id, e.call});
        if (e.tag == ENGINE_PLUGIN_ON_MATCH_END) on_end.push_back({id, e.call});
    }

    // Action ids share one namespace across both service lists and every plug-in.
    auto claim = [&](const RegisteredService& service, std::vector<RegisteredService>& into) -> Result<void> {
        for (const auto* list : {&host.game_services_, &host.engine_services_})
            for (const RegisteredService& held : *list)
                if (held.id == service.id)
                    return std::unexpected(action_collision(service.id, held.plugin, id));
        into.push_back(service);
        return {};
    };
    // Services go first because claiming them is the last step that can refuse the plug-in; the
    // appends below report no error.
    for (const RegisteredService& s : game_services) ENGINE_TRY(claim(s, host.game_services_));
    for (const RegisteredService& s : engine_services) ENGINE_TRY(claim(s, host.engine_services_));

    // Appending keeps the order within a plug-in and, as plug-ins are loaded by id, the load order
    // across them. Name lists and hook runs follow that order.
    auto append = [](auto& to, auto& from) { std::move(from.begin(), from.end(), std::back_inserter(to)); };
    append(host.cli_subcommands_, cli);
    append(host.diagnostics_, diagnostics);
    append(host.input_providers_, inputs);
    append(host.game_frame_hooks_, frames);
    append(host.service_manifest_, manifest);
    append(host.config_schema_, schema);
    append(load_hooks, on_load);
    append(host.match_start_hooks_, on_start);
    append(host.match_end_hooks_, on_end);
    // The counts are the lengths the record states, not the sizes of the lists built above.
    host.plugins_.push_back(LoadedPlugin{id, version, reg->kind, reg->cli_len, reg->lifecycle_len,
                                         reg->diagnostics_len, reg->inputs_len, reg->game_frames_len,
                                         reg->game_services_len, reg->engine_services_len});
    // The entries now registered hold function pointers into the library, so the host must own its
    // handle for as long as it owns them.
    host.libraries_.push_back(std::move(handle));
    return {};
}

// The whole of discovery: find and parse the list, check the ids, check the folder, load in id
// order, then run the load hooks. Everything that can be refused by looking at names is refused
// before the first dlopen, since opening a library already runs its code.
Result<PluginHost> Discovery::run(const fs::path& dir, bool enabled, std::optional<GameHostInfo> game) {
    if (!enabled) return PluginHost::empty();
    const fs::path folder = dir / "plugins";
    std::error_code error;
    // No folder means no plug-ins, which is not an error. The empty host is returned before `game`
    // is used, so has_game() is false even for a caller that passed one.
    if (!fs::is_directory(folder, error)) return PluginHost::empty();

    fs::path source;
    const std::string text = ENGINE_TRY(list_text(dir, folder, source));
    PluginManifest list = ENGINE_TRY(parse_plugin_manifest(text, source));
    for (const ManifestEntry& entry : list.plugins)
        if (auto problem = id_problem(entry.id))
            return std::unexpected(mismatch("the manifest names plugin " + engine_core::quoted(entry.id) +
                                            ", which is not a plain library name: " + std::string(*problem)));
    // Sorting makes load order depend on the ids alone and not on how the list was written. It
    // also puts equal ids side by side, so the loop below finds repeats by comparing neighbours.
    std::stable_sort(list.plugins.begin(), list.plugins.end(),
                     [](const ManifestEntry& a, const ManifestEntry& b) { return a.id < b.id; });
    for (std::size_t i = 1; i < list.plugins.size(); ++i)
        if (list.plugins[i].id == list.plugins[i - 1].id)
            return std::unexpected(mismatch("the manifest names plugin '" + list.plugins[i].id + "' twice"));
    ENGINE_TRY(check_folder(folder, list.plugins));

    // The directory as text; a name that is not UTF-8 shows replacement characters.
    const std::string dir_text = dir.string();
    PluginHost host(
        build_host_table(lossy_text(reinterpret_cast<const std::uint8_t*>(dir_text.data()), dir_text.size()),
                         std::move(game)));
    // Hooks are gathered over all plug-ins and run after the last one is loaded, so a refused
    // plug-in stops discovery before any hook has had an effect.
    std::vector<RegisteredHook> load_hooks;
    for (const ManifestEntry& entry : list.plugins) {
        // An engine host leaves game plug-ins out before looking for their library, so a missing
        // one goes unnoticed here. Their ids and any library in the folder have been checked all
        // the same.
        if (!host.has_game() && entry.kind == ENGINE_PLUGIN_KIND_GAME) continue;
        // On failure `host` releases every library it took, earliest first.
        ENGINE_TRY(load(host, folder, entry, load_hooks));
    }
    for (const RegisteredHook& hook : load_hooks) {
        std::optional<FloatModeChange> change;
        const std::int32_t result =
            call_plugin(std::int32_t{-1}, change, [&] { return hook.call(host.table_.table.get()); });
        // The path can be rebuilt from the hook's plug-in name because load() made sure that name
        // equals the listed id. A changed mode fails discovery as a whole, even though earlier
        // hooks have already run.
        ENGINE_TRY(refuse_float_change(change, hook.plugin, plugin_library(folder, hook.plugin),
                                       "in its on_load hook"));
        // A nonzero answer is reported and the plug-in stays loaded.
        if (result != 0)
            write_plugin_line("warn", "on_load of '" + hook.plugin + "' returned " + std::to_string(result));
    }
    return host;
}

Result<PluginHost> PluginHost::discover_in(const fs::path& dir, bool enabled) {
    return Discovery::run(dir, enabled, std::nullopt);
}

Result<PluginHost> PluginHost::discover_in_with_game(const fs::path& dir, bool enabled, GameHostInfo game) {
    return Discovery::run(dir, enabled, std::move(game));
}

namespace {

Result<fs::path> executable_dir() {
    std::error_code error;
    // The kernel keeps this link pointing at the running program, so the result depends neither on
    // the working directory nor on how the program was called.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(
            EngineError(ErrorCode::IO_READ_FAILED, "cannot find the current executable: " + error.message()));
    if (!exe.has_parent_path())
        return std::unexpected(
            EngineError(ErrorCode::IO_READ_FAILED, "the current executable has no parent directory"));
    return exe.parent_path();
}

}  // namespace

Result<PluginHost> PluginHost::discover(bool enabled) {
    // Tested here as well as in run(), so that with loading off the executable's folder is not
    // looked up and cannot be a cause of failure.
    if (!enabled) return PluginHost::empty();
    return Discovery::run(ENGINE_TRY(executable_dir()), true, std::nullopt);
}

Result<PluginHost> PluginHost::discover_with_game(bool enabled, GameHostInfo game) {
    if (!enabled) return PluginHost::empty();
    return Discovery::run(ENGINE_TRY(executable_dir()), true, std::move(game));
}

}  // namespace engine_plugin_host
