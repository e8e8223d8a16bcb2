/*
 * Answers every update attempt with a deferral and turns deferral reasons into the words that a
 * caller can print.
 */
#include "launcher/inprocess_update.hpp"

namespace launcher::updater {

std::string defer_text(const DeferReason& reason) {
    // One overload per alternative of the reason: std::visit does not compile when an alternative
    // has none, so a new reason needs its text here.
    struct Text {
        std::string operator()(const DeferReason::PackEntries&) const {
            return "the manifest carries pack entries";
        }
        std::string operator()(const DeferReason::FetchFailed& f) const {
            return "the remote manifest could not be fetched (" + f.text + ")";
        }
        std::string operator()(const DeferReason::PlanFailed& f) const {
            return "planning failed (" + f.text + ")";
        }
        std::string operator()(const DeferReason::ApplyFailed& f) const {
            return "the in-process apply failed (" + f.text + ")";
        }
        std::string operator()(const DeferReason::Unavailable&) const {
            return "the in-process updater is not available in this build";
        }
    };
    return std::visit(Text{}, reason.value);
}

// The parameters have no names because none is read; the folder is not touched.
InProcessOutcome try_in_process_update(const std::filesystem::path&, std::string_view,
                                       const std::vector<config::ComponentSpec>&, const SummaryCallback&,
                                       const ProgressCallback&) {
    // The braces nest the reason inside Deferred, which becomes the outcome's active alternative.
    return {InProcessOutcome::Deferred{{DeferReason::Unavailable{}}}};
}

}  // namespace launcher::updater
