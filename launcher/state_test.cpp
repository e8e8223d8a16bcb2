/*
 * Checks the status transitions, the stored values, the per-row update view and a whole run
 * against a scripted client. Most transitions are rows of a table that puts a status in place
 * directly, takes one step and compares the outcome, so no case depends on an earlier one. The
 * tests work on plain LauncherState values in a single thread and take no lock.
 */
#include "launcher/state.hpp"

#include <gtest/gtest.h>

namespace launcher::state {
namespace {

namespace st = status;
using clients::UpdateClient;
using talvex::ComponentKind;

// One component entry followed by the overall figures. The tests ask only whether the value is
// kept or dropped, so the numbers merely have to differ from a default.
const UpdateProgressData SOME_BYTES{{{"game", 1, 2, 3, 4}}, 1, 2, 3};

TEST(LauncherStateCycle, EachTransitionMovesOnlyFromItsStatuses) {
    struct Case {
        const char* what;
        UpdateStatus from;
        std::function<void(LauncherState&)> step;
        UpdateStatus to;
    };
    // Holds moves that must happen and moves that must be refused. A refused one expects the
    // starting value back with its numbers: Downloading 5 of 9 is still 5 of 9 after
    // set_progress(1, 2).
    const std::vector<Case> cases = {
        {"ready from current", st::Current{}, [](auto& s) { s.mark_ready(); }, st::Ready{}},
        {"ready from updated", st::Updated{}, [](auto& s) { s.mark_ready(); }, st::Ready{}},
        {"ready keeps an error", st::Error{"x"}, [](auto& s) { s.mark_ready(); }, st::Error{"x"}},
        {"check from idle", st::Idle{}, [](auto& s) { s.begin_check(); }, st::Checking{}},
        {"check drops the error", st::Error{"x"}, [](auto& s) { s.begin_check(); }, st::Checking{}},
        {"no check while starting", st::Starting{}, [](auto& s) { s.begin_check(); }, st::Starting{}},
        {"no check while loading", st::Loading{0, 1}, [](auto& s) { s.begin_check(); }, st::Loading{0, 1}},
        {"steps while checking", st::Checking{}, [](auto& s) { s.set_progress(1, 2); }, st::Loading{1, 2}},
        {"no steps while downloading", st::Downloading{5, 9}, [](auto& s) { s.set_progress(1, 2); },
         st::Downloading{5, 9}},
        {"bytes while checking", st::Checking{}, [](auto& s) { s.set_byte_progress(5, 9); },
         st::Downloading{5, 9}},
        {"no bytes while loading", st::Loading{0, 1}, [](auto& s) { s.set_byte_progress(5, 9); },
         st::Loading{0, 1}},
        {"fallback from downloading", st::Downloading{5, 9}, [](auto& s) { s.reset_for_fallback(); },
         st::Checking{}},
        {"fallback keeps loading", st::Loading{0, 1}, [](auto& s) { s.reset_for_fallback(); },
         st::Loading{0, 1}},
        {"finish current", st::Loading{1, 1}, [](auto& s) { s.finish_update(false); }, st::Current{}},
        {"finish updated", st::Downloading{1, 1}, [](auto& s) { s.finish_update(true); }, st::Updated{}},
        {"finish error", st::Checking{},
         [](auto& s) { s.finish_update(std::unexpected(LauncherError{"kaputt"})); }, st::Error{"kaputt"}},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps fields such as check_failure from leaking into the
        // next one.
        LauncherState s;
        s.status = c.from;
        c.step(s);
        // The variants compare by alternative and content, so Loading 1 of 2 would not pass for
        // Loading 0 of 1. The text names the failing row.
        EXPECT_EQ(s.status, c.to) << c.what;
    }
}

TEST(LauncherStateCycle, ALateResultOfASecondRunKeepsReadyAndItsProgress) {
    LauncherState s;
    s.status = st::Ready{};
    s.update_progress = SOME_BYTES;
    s.finish_update(true);
    // The expected value is wrapped in UpdateStatus because a variant compares with another
    // variant, not with a bare alternative.
    EXPECT_EQ(s.status, UpdateStatus{st::Ready{}});
    EXPECT_EQ(s.update_progress, SOME_BYTES);
}

TEST(LauncherStateCycle, FinishingAndFallingBackDropTheByteProgress) {
    LauncherState s;
    s.status = st::Downloading{1, 2};
    s.update_progress = SOME_BYTES;
    s.finish_update(false);
    EXPECT_FALSE(s.update_progress);

    // Loading is a status the fallback does not change, which shows that the byte progress goes
    // even when the status stays.
    s.status = st::Loading{0, 1};
    s.update_progress = SOME_BYTES;
    s.reset_for_fallback();
    EXPECT_FALSE(s.update_progress);
}

TEST(LauncherStateCycle, FeedbackAndNotesAreStoredAsGiven) {
    LauncherState s;
    s.selected_note = 4;
    s.set_patch_notes({{"1.0", "heute", "neu"}});
    // The selection stays at 4 although only one note is left: set_patch_notes does not adjust it,
    // so whoever reads it must allow for a shorter list.
    EXPECT_EQ(s.selected_note, 4u);
    // The empty braces make an expected without an error, which stands for a successful send.
    s.set_feedback_status({});
    EXPECT_EQ(s.feedback, FeedbackStatus{FeedbackStatus::Sent{}});
    s.set_feedback_status(std::unexpected(LauncherError{"weg"}));
    EXPECT_EQ(s.feedback, FeedbackStatus{FeedbackStatus::Failed{"weg"}});
}

TEST(ComponentUpdateView, NewestComesFromTheRemoteTextOfTheRowsKind) {
    // The first text is the engine's remote version and the second the game's, here empty. Each
    // row below has 1.0 installed, so the Engine row gets 2.0 and the Game row keeps 1.0.
    const UpdateSummaryData summary{"2.0", "", 5, true};
    struct Case {
        ComponentKind kind;
        std::optional<UpdateSummaryData> summary;
        std::pair<std::string, bool> want;
    };
    const std::vector<Case> cases = {
        {ComponentKind::Engine, std::nullopt, {"1.0", false}},
        {ComponentKind::Engine, summary, {"2.0", true}},
        {ComponentKind::Game, summary, {"1.0", false}},  // an empty remote game version
        {ComponentKind::Launcher, summary, {"1.0", false}},
        {ComponentKind::Toolchain, summary, {"1.0", false}},
        {ComponentKind::Engine, UpdateSummaryData{"2.0", "", 0, false}, {"2.0", false}},  // nothing to fetch
        {ComponentKind::GameSource, UpdateSummaryData{"", "1.5", 1, true}, {"1.5", true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(component_update_view(c.kind, "1.0", c.summary), c.want) << static_cast<int>(c.kind);
}

// Reports steps 0 of 1 and 1 of 1, then returns the result it was given, so a run passes through
// Loading without any real update.
class ScriptedClient final : public UpdateClient {
public:
    explicit ScriptedClient(UpdateResult r) : result(std::move(r)) {}
    UpdateResult run_update(const clients::StepProgress& progress) const override {
        progress(0, 1);
        progress(1, 1);
        return result;
    }
    UpdateResult result;
};

TEST(RunUpdateInto, ARunEndsReadyOrWithTheErrorText) {
    LauncherState s;
    clients::run_update_into(s, ScriptedClient(true));
    EXPECT_EQ(s.status, UpdateStatus{st::Ready{}});
    // Runs on the state the first run left at Ready, so it also shows that a new check may start
    // from there.
    clients::run_update_into(s, ScriptedClient(std::unexpected(LauncherError{"nein"})));
    EXPECT_EQ(s.status, UpdateStatus{st::Error{"nein"}});
}

}  // namespace
}  // namespace launcher::state
