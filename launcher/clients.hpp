#pragma once
// What the launcher's background threads talk to: the update run through the game program, the
// news feed and the feedback address. Each answer is a value or one message text.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher::clients {

// The launcher's one-text error, shown to the player as it stands, or, where `key` names a text
// of the built-in tables, in the interface's language with `args` filled in (`message` is then its
// German form).
struct LauncherError {
    LauncherError() = default;
    explicit LauncherError(std::string text, std::string table_key = {},
                           std::vector<std::pair<std::string, std::string>> table_args = {})
        : message(std::move(text)), key(std::move(table_key)), args(std::move(table_args)) {}

    std::string message;
    std::string key;
    std::vector<std::pair<std::string, std::string>> args;
    // Two errors that say the same are equal, whatever tables they came from.
    bool operator==(const LauncherError& other) const { return message == other.message; }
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
