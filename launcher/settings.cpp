#include "launcher/settings.hpp"

#include "engine/core/atomic_write.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"

namespace launcher::settings {
namespace {

using platform_ron::field;
using platform_ron::Reader;
using platform_ron::required;

const platform_ron::Record<Settings>& settings_record() {
    static const platform_ron::Record<Settings> record{
        "Settings",
        {
            required("auto_update", &Settings::auto_update),
            required("nach_start_offen", &Settings::nach_start_offen),
            field("language", &Settings::language),
        }};
    return record;
}

}  // namespace

std::string default_language() {
    return "en";
}

Settings Settings::load(const std::filesystem::path& path) {
    auto text = engine_core::read_file(path);
    if (!text || !engine_core::is_valid_utf8(*text)) return Settings{};
    return from_ron(*text);
}

Settings Settings::from_ron(std::string_view text) {
    auto s = platform_ron::read_document<Settings>(text, [](Reader& r) { return settings_record().read(r); });
    if (!s) return Settings{};
    return std::move(*s);
}

std::string Settings::to_ron() const {
    platform_ron::WriterSettings ws = platform_ron::compact();
    ws.separator = "";
    ws.item_separator = ",";
    platform_ron::Writer w(ws);
    settings_record().write(w, *this);
    auto text = w.finish();
    // Three scalar fields with fixed names leave the writer nothing to refuse.
    if (!text) engine_core::fault("the launcher settings could not be written: " + text.error().message());
    return std::move(*text);
}

std::expected<void, std::error_code> Settings::save(const std::filesystem::path& path) const {
    // Through a new file renamed over the old one: a write that breaks off must not leave a cut
    // file that the next start would read as the defaults.
    return engine_core::write_file_atomically(path, to_ron());
}

}  // namespace launcher::settings
