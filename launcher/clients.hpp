#pragma once
// What the launcher's background threads talk to: the update run through the game program, the
// news feed and the feedback address. Each answer is a value or one message text.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::clients {

// The launcher's one-text error, shown to the player as it stands.
struct LauncherError {
    std::string message;
    bool operator==(const LauncherError&) const = default;
};

struct PatchNote {
    std::string version;
    std::string date;  // free text
    std::string text;
    bool operator==(const PatchNote&) const = default;
};

// Success tells whether files were updated.
using UpdateResult = std::expected<bool, LauncherError>;

// Steps done of steps in total.
using StepProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;

class UpdateClient {
public:
    virtual ~UpdateClient() = default;
    virtual UpdateResult run_update(const StepProgress& progress) const = 0;
};

class NewsClient {
public:
    virtual ~NewsClient() = default;
    virtual std::expected<std::vector<PatchNote>, LauncherError> fetch() const = 0;
};

class FeedbackClient {
public:
    virtual ~FeedbackClient() = default;
    virtual std::expected<void, LauncherError> send(std::string_view text) const = 0;
};

}  // namespace launcher::clients
