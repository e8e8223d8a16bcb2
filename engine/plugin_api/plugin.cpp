/*
 * Wraps the host's C function table in C++ calls that tolerate a null host or an empty slot. Text
 * from the host passes through lossy_text, which copies it and replaces invalid UTF-8, so callers
 * get strings of their own and keep no pointer into host memory. Snapshot bytes are copied
 * unchanged. A missing slot yields an empty string, nullopt, false or no action, depending on the
 * call.
 */
#include "engine/plugin_api/plugin.hpp"

namespace engine_plugin_api {
namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `pos`, or 0 with `bad` set to the length of its
// maximal invalid part (at least 1), the unit that one U+FFFD replaces.
std::size_t valid_sequence(const std::uint8_t* p, std::size_t size, std::size_t& bad) {
    const std::uint8_t lead = p[0];
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so
    // they end in the last branch as single bad bytes.
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    // Stops at the first byte that doesn't fit and leaves it for the next call. For E2 82 41, 82
    // fits but 41 doesn't, so bad is 2: one replacement is written and the 'A' survives. The size
    // test comes first so that a cut-off sequence is not read past its end.
    for (std::size_t i = 1; i <= need; ++i) {
        const std::uint8_t first = i == 1 ? lo : 0x80, last = i == 1 ? hi : 0xBF;
        if (i >= size || p[i] < first || p[i] > last) {
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

using TextSlot = RawSlice (*)(const EngineAbiHost*);

std::string text_slot(const EngineAbiHost* host, TextSlot EngineAbiHost::*slot) {
    if (host == nullptr || host->*slot == nullptr) return {};
    return lossy_text((host->*slot)(host));
}

std::optional<std::string> reply_text(RawSlice reply) {
    // An empty reply counts as no reply, so callers can't tell it from a missing slot.
    if (reply.data == nullptr || reply.len == 0) return std::nullopt;
    return lossy_text(reply);
}

}  // namespace

std::string lossy_text(const std::uint8_t* data, std::uint64_t len) {
    std::string out;
    if (data == nullptr) return out;
    // Only a first estimate: one bad byte becomes three bytes of U+FFFD, so the string may still
    // grow.
    out.reserve(len);
    std::size_t pos = 0;
    // Ends for any input, because both branches move pos forward by at least 1.
    while (pos < len) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(data + pos, len - pos, bad);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(data + pos), n);
            pos += n;
        } else {
            out += REPLACEMENT;
            pos += bad;
        }
    }
    return out;
}

void HostHandle::log(std::uint32_t level, std::string_view text) const {
    if (host_ == nullptr || host_->log == nullptr) return;
    host_->log(host_, level, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string HostHandle::engine_version() const {
    return text_slot(host_, &EngineAbiHost::engine_version);
}

std::string HostHandle::exe_dir() const {
    return text_slot(host_, &EngineAbiHost::exe_dir);
}

std::optional<std::string> HostHandle::tooling(std::string_view op, std::string_view args) const {
    if (host_ == nullptr || host_->tooling == nullptr) return std::nullopt;
    return reply_text(host_->tooling(host_, slice_of(op), slice_of(args)));
}

std::optional<std::string> HostHandle::profile_json(std::uint32_t width, std::uint32_t height,
                                                    bool timestamps) const {
    if (host_ == nullptr || host_->profile == nullptr) return std::nullopt;
    return reply_text(host_->profile(host_, width, height, timestamps ? 1 : 0));
}

std::string GameHostHandle::game_name() const {
    return text_slot(host_, &EngineAbiHost::game_name);
}

std::string GameHostHandle::game_version() const {
    return text_slot(host_, &EngineAbiHost::game_version);
}

std::string GameHostHandle::package_dir() const {
    return text_slot(host_, &EngineAbiHost::package_dir);
}

std::string GameHostHandle::settings_path() const {
    return text_slot(host_, &EngineAbiHost::settings_path);
}

std::optional<std::vector<std::uint8_t>> GameHostHandle::snapshot_world() const {
    if (host_ == nullptr || host_->snapshot_world == nullptr) return std::nullopt;
    const RawSlice bytes = host_->snapshot_world(host_);
    // As with text replies, empty means none, so a returned snapshot has at least one byte.
    if (bytes.data == nullptr || bytes.len == 0) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.data, bytes.data + bytes.len);
}

bool GameHostHandle::restore_world(std::span<const std::uint8_t> snapshot) const {
    // False can mean either a missing slot or a host that returned 0.
    if (host_ == nullptr || host_->restore_world == nullptr) return false;
    return host_->restore_world(host_, RawSlice{snapshot.data(), snapshot.size()}) != 0;
}

bool GameHostHandle::enqueue_command(std::string_view command_json) const {
    if (host_ == nullptr || host_->enqueue_command == nullptr) return false;
    return host_->enqueue_command(host_, slice_of(command_json)) != 0;
}

}  // namespace engine_plugin_api
