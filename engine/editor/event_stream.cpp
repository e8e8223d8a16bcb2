/*
 * Writes JSON values as lines to a file descriptor and shortens long texts without splitting a
 * UTF-8 character. An event goes out in the compact form with a line feed behind it, and a closed
 * pipe comes back as an error value. Both shortenings keep the end of the text and find character
 * starts with the same byte test.
 */
#include "engine/editor/event_stream.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/json/tree.hpp"

namespace engine_editor::claude {

namespace {

bool continuation(char c) {
    // Bytes after a character's first one have the bits 10xxxxxx: of ö, C3 B6, only B6 passes.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string compact_json(const platform_json::TextValue& value) {
    return platform_json::json_text(value, platform_json::JsonStyle::Compact,
                                    platform_json::KeyOrder::Sorted);
}

std::string pretty_json(const platform_json::TextValue& value) {
    return platform_json::json_text(value, platform_json::JsonStyle::Pretty, platform_json::KeyOrder::Sorted);
}

engine_core::Result<void, std::error_code> emit(int out, const platform_json::TextValue& value) {
    std::string line = compact_json(value);
    line += '\n';
    // A page that went away closes the pipe's other end: the write fails with EPIPE, and the
    // signal that comes with it is held here and taken back instead of ending the service.
    sigset_t pipe_set, old_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    std::error_code failed;
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::write(out, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as EIO, since retrying it could loop forever.
        if (n <= 0) {
            failed = std::error_code(n < 0 ? errno : EIO, std::generic_category());
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // When the caller had SIGPIPE blocked already, a pending one is left to it. Otherwise it must
    // be taken before the old mask returns, or unblocking would deliver it.
    if (failed == std::errc::broken_pipe && !sigismember(&old_mask, SIGPIPE)) {
        timespec zero{};
        while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (failed) return std::unexpected(failed);
    return {};
}

std::string truncate(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t start = text.size() - limit;
    while (start < text.size() && continuation(text[start])) ++start;
    return "\u2026" + std::string(text.substr(start));
}

std::string tail(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t characters = 0;
    // Counts first bytes backwards: for "aöb" and 2, b is one, B6 is passed over, C3 makes two,
    // and "öb" is left.
    while (start > 0 && characters < count) {
        --start;
        if (!continuation(text[start])) ++characters;
    }
    return std::string(text.substr(start));
}

}  // namespace engine_editor::claude
