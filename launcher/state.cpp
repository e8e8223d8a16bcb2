/*
 * Moves the launcher's status through an update run and works out what a component row shows of a
 * check's result. Each transition first tests the status it starts from and leaves it alone when
 * that does not fit, so a finish_update that arrives after the run has ended is dropped.
 * run_update_into shows the order of a step-counted run: begin_check, set_progress, finish_update,
 * mark_ready.
 */
#include "launcher/state.hpp"

namespace launcher::state {

namespace {

template <class... T>
bool holds_any(const UpdateStatus& s) {
    return (std::holds_alternative<T>(s) || ...);
}

}  // namespace

// Idle is refused but Error is let through: a failed update does not keep the player from the
// installed game.
bool LauncherState::play_allowed() const {
    return holds_any<status::Ready, status::Error>(status);
}

bool LauncherState::may_begin_check() const {
    return holds_any<status::Idle, status::Ready, status::Error>(status);
}

void LauncherState::mark_ready() {
    if (holds_any<status::Current, status::Updated>(status)) status = status::Ready{};
}

void LauncherState::begin_check() {
    if (!may_begin_check()) return;
    status = status::Checking{};
    check_failure.reset();
}

// Downloading is refused here, as Loading is in set_byte_progress, so a run cannot turn from bytes
// to steps until reset_for_fallback has put it back to Checking.
void LauncherState::set_progress(std::uint32_t done, std::uint32_t total) {
    if (holds_any<status::Checking, status::Loading>(status)) status = status::Loading{done, total};
}

void LauncherState::set_byte_progress(std::uint64_t done_bytes, std::uint64_t total_bytes) {
    if (holds_any<status::Checking, status::Downloading>(status))
        status = status::Downloading{done_bytes, total_bytes};
}

void LauncherState::finish_update(const UpdateResult& result) {
    if (!holds_any<status::Checking, status::Loading, status::Downloading>(status)) return;
    check_failure.reset();
    if (!result) {
        status = status::Error{result.error().message, result.error().key, result.error().args};
        check_failure = result.error();
    } else if (*result) {
        status = status::Updated{};
        // An empty remote text keeps the installed one: with remote engine 2.0 and no remote game
        // version, engine_version becomes 2.0 and version stays. The texts are copied before the
        // reset destroys them. A failed run skips this, so its summary stays and rows can still
        // offer the update.
        if (update_summary) {
            if (!update_summary->remote_game_version.empty()) version = update_summary->remote_game_version;
            if (!update_summary->remote_engine_version.empty())
                engine_version = update_summary->remote_engine_version;
            update_summary.reset();
        }
    } else {
        status = status::Current{};
    }
    update_progress.reset();
}

void LauncherState::reset_for_fallback() {
    if (holds_any<status::Checking, status::Downloading>(status)) status = status::Checking{};
    update_progress.reset();
}

void LauncherState::set_patch_notes(std::vector<PatchNote> notes) {
    patch_notes = std::move(notes);
}

void LauncherState::set_update_summary(UpdateSummaryData summary) {
    update_summary = std::move(summary);
}

// Stored whatever the status is. build_talvex_config takes a present value for a running update,
// which is why finish_update and reset_for_fallback clear it.
void LauncherState::set_update_progress(UpdateProgressData progress) {
    update_progress = std::move(progress);
}

void LauncherState::set_feedback_status(const std::expected<void, LauncherError>& result) {
    feedback = result ? FeedbackStatus{FeedbackStatus::Sent{}}
                      : FeedbackStatus{FeedbackStatus::Failed{result.error().message}};
}

std::pair<std::string, bool> component_update_view(talvex::ComponentKind kind, std::string_view current,
                                                   const std::optional<UpdateSummaryData>& summary) {
    using talvex::ComponentKind;
    if (!summary) return {std::string(current), false};
    std::string newest(current);
    auto remote = [&](const std::string& text) {
        if (!text.empty()) newest = text;
    };
    switch (kind) {
        case ComponentKind::Engine:
            remote(summary->remote_engine_version);
            break;
        case ComponentKind::GameSource:
        case ComponentKind::Game:
            remote(summary->remote_game_version);
            break;
        // No remote version is read for these two kinds, so newest stays equal to current and no
        // update is offered.
        case ComponentKind::Toolchain:
        case ComponentKind::Launcher:
            break;
    }
    // Any difference in the text counts, not just a higher number. This has to be worked out
    // before the next line moves newest away.
    const bool available = summary->files_to_fetch && newest != current;
    return {std::move(newest), available};
}

const ComponentByteProgress* component_byte_progress(const UpdateProgressData& progress,
                                                     std::string_view id) {
    // The result points into progress.components, so it holds only while that vector is left
    // unchanged.
    for (const ComponentByteProgress& p : progress.components)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace launcher::state

namespace launcher::clients {

void run_update_into(state::LauncherState& state, const UpdateClient& client) {
    state.begin_check();
    const UpdateResult result =
        client.run_update([&](std::uint32_t done, std::uint32_t total) { state.set_progress(done, total); });
    state.finish_update(result);
    state.mark_ready();
}

}  // namespace launcher::clients
