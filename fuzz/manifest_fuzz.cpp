// Release manifests arrive from update sources: whatever the text, the reader gives a manifest
// or its one parse error; a manifest read writes a canonical text that reads back to the same
// manifest and the same text, and verification never passes without a valid signature.
//
// Then past the signature gate: the target signs the manifest with its own test key and hands it
// to both updaters over a throwaway installation of an earlier release (its `manifest.ron`,
// `start.skm`, cache and pack) and a local source, as `manifest.ron` (the plug-in's file set), as
// `start.skm` (the plug-in's files and pack entries) and to the launcher's update core: once as
// it is, and once made servable (every file and entry blob the source can hold, served with the
// size and hash it declares), so that fuzzed releases reach the swap, the pack rebuild, the take
// back and the rollback rule. Each run carries one fault the input picks (a fetch cut off, a full
// disk, a swap or rename that fails, or the process killed between two renames or before the side
// files go, finished by the next start, all in this process). An update that fails leaves the
// installation the same tree; one that succeeds, and one killed and finished, leave no working
// file behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/pack/pack.hpp"
#include "engine/pack/skm.hpp"
#include "engine/test_support/launcher_updater.hpp"
#include "fuzz/file_tree.hpp"
#include "plugins/update/file_set.hpp"
#include "plugins/update/pack_update.hpp"
#include "plugins/update/source.hpp"
#include "update_core/apply.hpp"
#include "update_core/cache.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/journal.hpp"
#include "update_core/paths.hpp"
#include "update_core/plan.hpp"
#include "update_core/road.hpp"
#include "update_core/update.hpp"

using engine_core::ErrorCode;
using namespace engine_pack::manifest;

namespace {

namespace fs = std::filesystem;

// RFC 8032's first test pair: never a release key.
constexpr const char* TEST_SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* TEST_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

using fuzz_support::Tree;
using fuzz_support::tree_of;
using fuzz_support::write;

// What the source always serves; seeds list these under their hashes.
const std::pair<const char*, const char*> SERVED[] = {
    {"kalmor", "game 2"}, {"data/units.ron", "(units: 2)"}, {"data/new/map.ron", "(map)"}};
constexpr const char* PACK = "data/ui.sk2";
constexpr std::uint64_t INSTALLED_STAMP = 1;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The installation every update starts from (an earlier signed release with its manifest, its
// bootstrap, its cache and one pack), its source, and a folder outside that a link in the
// installation points at; made once, removed when the process ends.
struct Fixture {
    fs::path base, install, source, outside;
    Tree installed;
    std::map<std::string, std::string> files;  // of the installation, as written

    Fixture() {
        // In memory where the system offers it: every swap flushes the disk.
        std::error_code ec;
        const fs::path parent =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (parent / "fuzz-manifest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base = pattern;
        install = base / "install";
        source = base / "source";
        outside = base / "outside";
        fs::create_directories(outside);

        files["kalmor"] = "game 1";
        files["data/units.ron"] = "(units: 1)";
        const std::vector<engine_pack::pack::PlainEntry> entries = {{"ui/menu.ron", {'m'}}};
        files[PACK] = text_of(engine_pack::pack::write_pack("kalmor3d", entries));
        Manifest release;
        release.engine_version = "0.1.0";
        release.game_version = "1.0.0";
        release.built_at = INSTALLED_STAMP;
        for (const char* path : {"kalmor", "data/units.ron"})
            release.files.push_back(
                {path, files[path].size(), hash_bytes(engine_pack::as_bytes(files[path]))});
        auto raw = engine_pack::pack::read_raw(engine_pack::as_bytes(files[PACK]));
        if (!raw) std::abort();
        for (const auto& entry : raw->entries)
            release.pack_entries.push_back({PACK, engine_pack::pack::name_hash_hex(entry.name_hash),
                                            entry.payload.size(),
                                            engine_pack::pack::name_hash_hex(entry.payload_hash)});
        auto signed_release = sign_manifest(release, TEST_SEED);
        if (!signed_release) std::abort();
        files["manifest.ron"] = *signed_release->to_ron();
        auto skm = engine_pack::skm::write_skm(*signed_release);
        if (!skm) std::abort();
        files["start.skm"] = text_of(*skm);
        auto cache = update_core::AppliedCache::from_manifest(*signed_release);
        if (!cache) std::abort();
        files[std::string(update_core::CACHE_FILE_NAME)] = cache->to_ron();
        reset();
        installed = tree_of(install);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    void reset() const {
        std::error_code ignored;
        fs::remove_all(install, ignored);
        for (const auto& [path, bytes] : files) write(install / path, bytes);
        fs::create_directory_symlink(outside, install / "data/lnk");
    }

    // The source as it starts every input: the served files and nothing else.
    void reset_source() const {
        std::error_code ignored;
        fs::remove_all(source, ignored);
        for (const auto& [path, bytes] : SERVED) write(source / path, bytes);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

bool working_name(const std::string& name) {
    return name.starts_with(".update-temp") || name.ends_with(".update-download") ||
           name.ends_with(".old-update") || name.ends_with(".rebuild-temp") ||
           name == update_core::JOURNAL_FILE_NAME;
}

// The one fault of a run, picked by the input. A kill is taken in this process, where the fuzzer
// sees it: the installation as it stands at the killed step is copied aside, the road runs on, and
// the copy is what the next start finds.
enum class Fault { None, FetchCut, DiskFull, SwapFails, RenameFails, KillAtRename, KillAtCleanup, COUNT };
struct FaultAt {
    Fault fault = Fault::None;
    int step = 1;
};

bool is_kill(Fault fault) {
    return fault == Fault::KillAtRename || fault == Fault::KillAtCleanup;
}

// Where the installation is copied at the killed step.
fs::path killed_copy() {
    return fixture().base / "killed";
}

update_core::fault_hook::Hook hook_for(FaultAt at, bool& killed) {
    using update_core::fault_hook::Point;
    const Point point = at.fault == Fault::FetchCut        ? Point::Fetch
                        : at.fault == Fault::DiskFull      ? Point::Write
                        : at.fault == Fault::SwapFails     ? Point::Swap
                        : at.fault == Fault::KillAtCleanup ? Point::Cleanup
                                                           : Point::Rename;
    return
        [point, at, &killed, seen = 0](Point p, const fs::path&) mutable -> std::optional<std::error_code> {
            if (p != point || ++seen != at.step) return std::nullopt;
            if (is_kill(at.fault)) {
                std::error_code ec;
                fs::remove_all(killed_copy(), ec);
                fs::copy(fixture().install, killed_copy(),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
                if (ec) std::abort();
                killed = true;
                return std::nullopt;
            }
            return std::make_error_code(at.fault == Fault::DiskFull ? std::errc::no_space_on_device
                                                                    : std::errc::io_error);
        };
}

// After one road: a failure changed nothing, a success left no working file and nothing outside.
void check_after(bool succeeded) {
    Fixture& f = fixture();
    const Tree now = tree_of(f.install);
    if (!succeeded && now != f.installed) std::abort();
    if (succeeded)
        for (const auto& [name, what] : now)
            if (working_name(name)) std::abort();
    if (!fs::is_empty(f.outside)) std::abort();
    f.reset();
}

// One road under the run's fault. A killed road is finished as the next start finishes it: then
// the installation is the old release, or a successful update's.
template <class Road>
void under_fault(FaultAt at, const Road& road) {
    bool killed = false;
    if (at.fault != Fault::None) update_core::fault_hook::set(hook_for(at, killed));
    const bool succeeded = road();
    update_core::fault_hook::set({});
    if (!killed) {
        check_after(succeeded);
        return;
    }
    Fixture& f = fixture();
    fs::remove_all(f.install);
    fs::rename(killed_copy(), f.install);
    if (!update_core::hold_installation(f.install)) std::abort();
    check_after(tree_of(f.install) != f.installed);
}

// The release with every file and entry blob the source can hold served as declared: each file
// gets bytes of its own with their size and hash, each pack entry goes to the installed pack with
// a blob of its nonce and payload.
Manifest servable(Manifest release) {
    Fixture& f = fixture();
    for (FileEntry& file : release.files) {
        const std::string bytes = "served " + file.path;
        file.size = bytes.size();
        file.blake3 = hash_bytes(engine_pack::as_bytes(bytes));
        if (update_core::manifest_path_problem(file.path)) continue;
        std::error_code ec;
        fs::create_directories((f.source / file.path).parent_path(), ec);
        if (!ec) (void)engine_core::write_file_atomically(f.source / file.path, bytes);
    }
    for (PackEntry& entry : release.pack_entries) {
        entry.pack = PACK;
        const std::string payload = "payload " + entry.name_hash;
        entry.size = payload.size();
        entry.blake3 = hash_bytes(engine_pack::as_bytes(payload));
        write(f.source / update_plugin::entry_blob_name(PACK, entry.blake3), std::string(12, '\0') + payload);
    }
    auto signed_release = sign_manifest(release, TEST_SEED);
    if (!signed_release) std::abort();
    return *signed_release;
}

void through_the_updaters(const Manifest& release, FaultAt at) {
    Fixture& f = fixture();
    const std::string source = f.source.string();

    // Whatever the plan takes stays inside the installation.
    if (update_core::plan_release(f.install, {}, {}, release, {})) {
        for (const FileEntry& file : release.files) {
            auto joined = update_core::safe_join(f.install, file.path);
            if (!joined) std::abort();
            const fs::path inside = joined->lexically_relative(f.install);
            if (inside.empty() || *inside.begin() == "..") std::abort();
        }
    }

    auto text = release.to_ron();
    if (!text) std::abort();
    write(f.source / "manifest.ron", *text);
    under_fault(at, [&] {
        return update_plugin::perform_update_keyed(f.install,
                                                   {.source = source, .local_only = true, .key = TEST_KEY})
            .has_value();
    });

    auto skm = engine_pack::skm::write_skm(release);
    if (!skm) std::abort();
    write(f.source / "start.skm", text_of(*skm));
    under_fault(at, [&] {
        return update_plugin::perform_skm_update_keyed(
                   f.install, {.source = source, .local_only = true, .key = TEST_KEY})
            .has_value();
    });

    under_fault(at, [&] {
        const update_core::TrustConfig trust{std::string(TEST_KEY), true};
        update_core::test::LauncherUpdater updater(f.install);
        auto plan = updater.plan(release, trust);
        if (!plan || !*plan) return false;
        update_plugin::SourceFetcher fetcher(source, true);
        return updater.apply(release, trust, **plan, fetcher, {}).has_value();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto m = Manifest::from_ron(text);
    if (!m) {
        if (m.error().code != ErrorCode::RECORD_PARSE_FAILED ||
            !m.error().message.starts_with("manifest.ron is not valid: "))
            std::abort();
        return 0;
    }
    auto canonical = m->to_ron();
    if (!canonical) std::abort();
    auto back = Manifest::from_ron(*canonical);
    if (!back || !(*back == *m) || back->to_ron() != canonical) std::abort();
    // No fuzzed text carries the test key's signature.
    if (verify_manifest_keyed(*m, TEST_KEY, SignatureRule::Required)) std::abort();
    if (m->background_png) (void)base64_decode(*m->background_png);

    auto signed_release = sign_manifest(*m, TEST_SEED);
    if (!signed_release || !verify_manifest_keyed(*signed_release, TEST_KEY, SignatureRule::Required))
        std::abort();
    // The fault and its step from the input's own bytes, so that a finding replays.
    const std::string digest = hash_bytes(engine_pack::as_bytes(text));
    const unsigned pick = static_cast<unsigned>(std::stoul(digest.substr(0, 4), nullptr, 16));
    const unsigned faults = static_cast<unsigned>(Fault::COUNT);
    const FaultAt at{static_cast<Fault>(pick % faults), 1 + static_cast<int>(pick / faults % 4)};
    fixture().reset_source();
    through_the_updaters(*signed_release, at);
    through_the_updaters(servable(*signed_release), at);
    return 0;
}
