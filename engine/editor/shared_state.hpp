#pragma once
// What the editor service keeps for its whole life and shares with every request worker: the
// assistant's state (its program, the remembered conversation and a pending login) and the
// preview state (scene picture cache, the render gate and the slot of the in-process GPU context).
// Each lock guards only its own field, and no code path holds two of them at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine_gpu {
class GpuContext;
}

namespace engine_editor {

// A login child on its pseudo-terminal; filled and emptied by the login endpoints. The child
// leads a session and process group of its own, so ending it ends whatever it started.
struct PendingLogin {
    int pid = -1;
    int terminal_fd = -1;  // the terminal's controlling end
    std::uint64_t serial = 0;

    // Kills the child's group, reaps the child and closes the terminal.
    void end();
};

// How long the login steps wait on the login program.
struct LoginTimes {
    std::chrono::milliseconds first_output{8000};  // auth-start: at most this for the first words
    std::chrono::milliseconds quiet{750};          // ... which end once the output pauses this long
    std::chrono::milliseconds after_code{30'000};  // auth-code: for the program to finish
    std::chrono::milliseconds lifetime{std::chrono::minutes(15)};  // an abandoned login is killed then
};

struct AuthState {
    std::optional<std::filesystem::path> claude_binary;
    std::optional<std::filesystem::path> session_file;  // from ENGINE_EDITOR_SESSION_FILE, read once
    LoginTimes login_times;

    std::mutex pending_login_lock;
    std::optional<PendingLogin> pending_login;
    std::atomic<std::uint64_t> login_serial{0};

    std::mutex session_id_lock;
    std::optional<std::string> session_id;

    std::mutex turns_lock;  // with `turns_done`, for the waits on `running_turns`
    std::condition_variable turns_done;

    // Assistant turns running now, watched or not; bounded by the turn's start.
    std::atomic<std::size_t> running_turns{0};
    // Counts a turn down and wakes whoever waits for the turns to end.
    void turn_ended();
    // True once no turn runs, false when `limit` passed first.
    bool wait_for_turns(std::chrono::milliseconds limit);

    AuthState() = default;
    AuthState(const AuthState&) = delete;
    AuthState& operator=(const AuthState&) = delete;
    // A login still pending when the service ends goes with it.
    ~AuthState();

    // Seeds the session id from the session file, if the environment names one that holds
    // anything but white space. Never fails.
    static std::shared_ptr<AuthState> create(std::optional<std::filesystem::path> claude_binary);

    // Remembers the conversation `id`: first the session file, when one is set, replaced whole
    // and readable by its owner only (a failed write is ignored), then the id under its lock.
    void remember_session(const std::string& id);
    std::optional<std::string> remembered_session();
};

struct CacheEntry {
    std::string key;  // 16 lower-case hex digits
    std::string png;
    std::string checksum;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Least recently used first; never more than CAPACITY entries.
struct Cache {
    static constexpr std::size_t CAPACITY = 16;
    std::vector<CacheEntry> entries;

    // A copy of the entry with that key, which becomes the most recent; or nothing.
    std::optional<CacheEntry> get(std::string_view key);
    // Replaces any entry of the same key, newest; the oldest go beyond CAPACITY.
    void put(CacheEntry entry);
};

struct Gate {
    std::uint64_t generation = 0;  // tickets handed to requests that missed the cache
    bool busy = false;             // one request holds the render
    bool closed = false;           // the service is stopping: nobody takes the render any more
};

struct PreviewState {
    std::filesystem::path root;
    std::optional<std::filesystem::path> game_binary;

    std::mutex cache_lock;
    Cache cache;

    std::mutex gate_lock;
    Gate gate;
    std::condition_variable gate_signal;

    std::mutex gpu_lock;
    std::shared_ptr<engine_gpu::GpuContext> gpu;  // filled by the first UI preview, then kept

    static std::shared_ptr<PreviewState> create(std::filesystem::path root,
                                                std::optional<std::filesystem::path> game_binary);
    // Closes the gate and wakes its waiters, which then give up.
    void close();
};

}  // namespace engine_editor
