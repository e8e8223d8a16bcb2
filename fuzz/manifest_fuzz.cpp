// Release manifests arrive from update sources: whatever the text, the reader gives a manifest
// or its one parse error; a manifest read writes a canonical text that reads back to the same
// manifest and the same text, and verification never passes without a valid signature.
//
// Then past the signature gate: the target signs the manifest with its own test key and hands it
// to both updaters over a throwaway installation and a local source, as `manifest.ron` (the
// plug-in's file set), as `start.skm` (the plug-in's files and pack entries) and to the launcher's
// update core, so that the release check (every path, the working names, the launcher block), the
// plans and the checks of downloaded files all see fuzzed input. An update that fails leaves the
// installation the same tree; one that succeeds leaves no working file behind.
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
#include "plugins/update/file_set.hpp"
#include "plugins/update/pack_update.hpp"
#include "plugins/update/source.hpp"
#include "update_core/apply.hpp"
#include "update_core/plan.hpp"
#include "update_core/update.hpp"

using engine_core::ErrorCode;
using namespace engine_pack::manifest;

namespace {

namespace fs = std::filesystem;

// RFC 8032's first test pair: never a release key.
constexpr const char* TEST_SEED = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* TEST_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    if (!engine_core::write_file_atomically(path, bytes)) std::abort();
}

using Tree = std::map<std::string, std::string>;

// Every entry below the folder, links not followed.
Tree tree_of(const fs::path& root) {
    Tree out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_symlink(status))
            out[name] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_directory(status))
            out[name] = "folder";
        else
            out[name] = "file " + engine_core::read_file(it->path()).value_or("?");
    }
    return out;
}

// The installation every update starts from, its source, and a folder outside that a link in
// the installation points at; made once, removed when the process ends.
struct Fixture {
    fs::path base, install, source, outside;
    Tree installed;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "fuzz-manifest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base = pattern;
        install = base / "install";
        source = base / "source";
        outside = base / "outside";
        fs::create_directories(outside);
        // The source serves these few files; seeds list them under their hashes.
        write(source / "kalmor", "game 2");
        write(source / "data/units.ron", "(units: 2)");
        write(source / "data/new/map.ron", "(map)");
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
        write(install / "kalmor", "game 1");
        write(install / "data/units.ron", "(units: 1)");
        const std::vector<engine_pack::pack::PlainEntry> entries = {{"ui/menu.ron", {'m'}}};
        const auto pack = engine_pack::pack::write_pack("kalmor3d", entries);
        write(install / "data/ui.sk2",
              std::string_view(reinterpret_cast<const char*>(pack.data()), pack.size()));
        fs::create_directory_symlink(outside, install / "data/lnk");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

bool working_name(const std::string& name) {
    return name.starts_with(".update-temp") || name.ends_with(".update-download") ||
           name.ends_with(".old-update") || name.ends_with(".rebuild-temp");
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

void through_the_updaters(const Manifest& release) {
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
    auto file_set = update_plugin::perform_update_keyed(f.install, source, false, true, TEST_KEY, true);
    check_after(file_set.has_value());

    auto skm = engine_pack::skm::write_skm(release);
    if (!skm) std::abort();
    write(f.source / "start.skm", std::string_view(reinterpret_cast<const char*>(skm->data()), skm->size()));
    auto packs = update_plugin::perform_skm_update_keyed(f.install, source, false, true, TEST_KEY, true);
    check_after(packs.has_value());

    const update_core::TrustConfig trust{std::string(TEST_KEY), true};
    update_core::Updater updater(f.install);
    bool applied = false;
    if (auto plan = updater.plan(release, trust); plan && *plan) {
        update_plugin::SourceFetcher fetcher(source, true);
        applied = updater.apply(release, trust, **plan, fetcher, {}).has_value();
    }
    check_after(applied);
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
    through_the_updaters(*signed_release);
    return 0;
}
