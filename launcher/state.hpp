#pragma once
// The launcher's shared state: what the news, feedback and update threads found and what the
// window shows of it. One value behind one mutex (`background.hpp`); every method below expects
// its caller to hold that lock, so a frame always reads one consistent picture.
//
//     state.begin_check();                           // Idle, Ready or Error -> Checking
//     state.set_progress(0, 1);                      // Checking -> Loading 0 of 1
//     state.finish_update(true);  state.mark_ready(); // Loading -> Updated -> Ready
//
// The status cycle: Idle; Checking while a run begins; Loading (the game program's steps) or
// Downloading (bytes of the in-process update); Current, Updated or Error at the end of the run,
// the first two at once Ready; Starting or Error when the player starts the game.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "launcher/clients.hpp"
#include "launcher/talvex.hpp"
#include "launcher/updater.hpp"

namespace launcher::state {

using clients::LauncherError;
using clients::PatchNote;
using clients::UpdateResult;
using updater::ComponentByteProgress;
using updater::UpdateProgressData;
using updater::UpdateSummaryData;

namespace status {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
// Steps of the game program's update run.
struct Loading {
    std::uint32_t done = 0, total = 0;
    bool operator==(const Loading&) const = default;
};
// Bytes of the in-process update.
struct Downloading {
    std::uint64_t done_bytes = 0, total_bytes = 0;
    bool operator==(const Downloading&) const = default;
};
struct Current {
    bool operator==(const Current&) const = default;
};
struct Updated {
    bool operator==(const Updated&) const = default;
};
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Starting {
    bool operator==(const Starting&) const = default;
};
struct Error {
    std::string message;
    // The table text and arguments that word it in the interface's language, when it has them
    // (as `LauncherError` carries them); ui::status_text takes them over the message.
    std::string key = {};
    std::vector<std::pair<std::string, std::string>> args = {};
    bool operator==(const Error&) const = default;
};
}  // namespace status

using UpdateStatus =
    std::variant<status::Idle, status::Checking, status::Loading, status::Downloading, status::Current,
                 status::Updated, status::Ready, status::Starting, status::Error>;

// The last finished feedback send.
struct FeedbackStatus {
    struct Sent {
        bool operator==(const Sent&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Sent, Failed> value;
    bool operator==(const FeedbackStatus&) const = default;
};

enum class Page : std::uint8_t { News = 0, Options = 1, Feedback = 2, Guide = 3 };

struct LauncherState {
    std::vector<PatchNote> patch_notes;
    std::string version;  // the installed game version: the start-up's, then an applied release's
    // The installed engine version once an update applied a release; empty: the start-up's.
    std::string engine_version;
    std::optional<UpdateSummaryData> update_summary;
    std::optional<UpdateProgressData> update_progress;
    std::optional<FeedbackStatus> feedback;
    // Why the last update run failed; nothing while a run is under way or after one succeeded.
    // Unlike the status, a later failed game start does not touch it.
    std::optional<LauncherError> check_failure;
    UpdateStatus status = status::Idle{};
    std::uint64_t selected_note = 0;
    bool restart_needed = false;
    Page page = Page::News;

    // Whether the player may start the game (and a new update may begin).
    bool play_allowed() const;
    bool may_begin_check() const;

    // Current or Updated -> Ready.
    void mark_ready();
    // Idle, Ready or Error -> Checking; the last check's failure is forgotten.
    void begin_check();
    // Checking or Loading -> Loading.
    void set_progress(std::uint32_t done, std::uint32_t total);
    // Checking or Downloading -> Downloading.
    void set_byte_progress(std::uint64_t done_bytes, std::uint64_t total_bytes);
    // Only while a run is under way (Checking, Loading, Downloading): Current, Updated or Error
    // (noted as the check's failure too), and the byte progress is dropped. A late result of
    // another run changes nothing. A release applied is the installed one now: its versions are
    // taken from the summary, and no update waits.
    void finish_update(const UpdateResult& result);
    // Checking or Downloading -> Checking; the byte progress is dropped in any status.
    void reset_for_fallback();
    void set_patch_notes(std::vector<PatchNote> notes);
    void set_update_summary(UpdateSummaryData summary);
    void set_update_progress(UpdateProgressData progress);
    void set_feedback_status(const std::expected<void, LauncherError>& result);

    bool operator==(const LauncherState&) const = default;
};

// The newest version a row may get and whether an update waits for it.
std::pair<std::string, bool> component_update_view(talvex::ComponentKind kind, std::string_view current,
                                                   const std::optional<UpdateSummaryData>& summary);

// The first entry for the id, byte for byte.
const ComponentByteProgress* component_byte_progress(const UpdateProgressData& progress, std::string_view id);

}  // namespace launcher::state

namespace launcher::clients {

// One update run straight on a state value: no lock, wake, fallback or restart.
void run_update_into(state::LauncherState& state, const UpdateClient& client);

}  // namespace launcher::clients
