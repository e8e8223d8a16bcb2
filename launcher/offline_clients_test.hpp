#pragma once
// News and feedback clients for tests that must not reach the network: every call fails with
// "offline".

#include "launcher/clients.hpp"

namespace launcher::clients {

class OfflineNewsClient final : public NewsClient {
public:
    std::expected<std::vector<PatchNote>, LauncherError> fetch() const override {
        return std::unexpected(LauncherError{"offline"});
    }
};

class OfflineFeedbackClient final : public FeedbackClient {
public:
    std::expected<void, LauncherError> send(std::string_view) const override {
        return std::unexpected(LauncherError{"offline"});
    }
};

}  // namespace launcher::clients
