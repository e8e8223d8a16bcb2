/*
 * Carries out the life cycle of the shared state: ending a login child, counting assistant turns,
 * remembering the conversation, keeping recent pictures and closing the render gate.
 * AuthState::create loads a saved session id, and remember_session later writes to that same file.
 * Waiters pair a lock with a condition variable, so the state they test changes under that lock
 * and the wake follows.
 */
#include "engine/editor/shared_state.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/core/atomic_write.hpp"
#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/child_process.hpp"

namespace engine_editor {

namespace {

std::string_view trim_space(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void PendingLogin::end() {
    // Only a positive pid may be negated to name a group: kill with 0 would hit the service's own
    // group. The fields reset below make a second end() do nothing.
    if (pid > 0) {
        // Forgotten before the reaping, since the system may reuse the number once waitpid has
        // collected the child.
        child_groups().forget(pid);
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (terminal_fd >= 0) ::close(terminal_fd);
    pid = -1;
    terminal_fd = -1;
}

AuthState::~AuthState() {
    if (pending_login) pending_login->end();
}

void AuthState::remember_session(const std::string& id) {
    if (session_file) (void)engine_core::write_file_atomically(*session_file, id, 0600);
    std::lock_guard lock(session_id_lock);
    session_id = id;
}

std::optional<std::string> AuthState::remembered_session() {
    std::lock_guard lock(session_id_lock);
    return session_id;
}

void AuthState::turn_ended() {
    {
        // Without the lock the count could reach 0 between a waiter's test and its sleep, and the
        // wake would be lost.
        std::lock_guard lock(turns_lock);
        running_turns.fetch_sub(1);
    }
    turns_done.notify_all();
}

bool AuthState::wait_for_turns(std::chrono::milliseconds limit) {
    std::unique_lock lock(turns_lock);
    return turns_done.wait_for(lock, limit, [&] { return running_turns.load() == 0; });
}

std::shared_ptr<AuthState> AuthState::create(std::optional<std::filesystem::path> claude_binary) {
    auto state = std::make_shared<AuthState>();
    state->claude_binary = std::move(claude_binary);
    if (const char* file = std::getenv("ENGINE_EDITOR_SESSION_FILE")) {
        state->session_file = std::filesystem::path(file);
        auto text = engine_core::read_file(*state->session_file);
        // Invalid UTF-8 or blank text leaves the id unset, but the path stays for later writes. A
        // file holding "abc" and a newline yields "abc".
        if (text && engine_core::is_valid_utf8(*text)) {
            std::string_view id = trim_space(*text);
            if (!id.empty()) state->session_id = std::string(id);
        }
    }
    return state;
}

std::optional<CacheEntry> Cache::get(std::string_view key) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.key == key; });
    if (it == entries.end()) return std::nullopt;
    // A hit moves to the back: A, B, C becomes B, C, A after a get of A.
    CacheEntry entry = std::move(*it);
    entries.erase(it);
    entries.push_back(entry);
    return entry;
}

void Cache::put(CacheEntry entry) {
    std::erase_if(entries, [&](const CacheEntry& e) { return e.key == entry.key; });
    entries.push_back(std::move(entry));
    // With 16 entries a new key makes 17 and drops the front one; a replaced key stays at 16 and
    // drops none.
    if (entries.size() > CAPACITY)
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - CAPACITY));
}

std::shared_ptr<PreviewState> PreviewState::create(std::filesystem::path root,
                                                   std::optional<std::filesystem::path> game_binary) {
    auto state = std::make_shared<PreviewState>();
    state->root = std::move(root);
    state->game_binary = std::move(game_binary);
    return state;
}

void PreviewState::close() {
    {
        std::lock_guard lock(gate_lock);
        gate.closed = true;
    }
    gate_signal.notify_all();
}

}  // namespace engine_editor
