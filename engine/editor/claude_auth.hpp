#pragma once
// The assistant's sign-in and conversation endpoints: whether `claude` is installed and signed
// in, a subscription login run on a pseudo-terminal with the code handed over from the page,
// signing out, and forgetting the remembered conversation.
//
//     auth_start(served.auth);              // `claude auth login --claudeai` on a new terminal
//     auth_code(R"({"code":"..."})", served.auth);  // typed into it; then `auth status --json`
//
// At most one login is pending. Its child leads its own session and process group, which is
// killed when the login is consumed, replaced, signed out of, left alone too long, or when the
// service ends. Login output is redacted before it is logged or sent: vendor keys, the code
// itself (the terminal echoes it) and secret values in URLs never leave this module.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/shared_state.hpp"

namespace engine_editor {

// The vendor's API keys (and its sign-in tokens) all begin with this.
inline constexpr std::string_view VENDOR_KEY_PREFIX = "sk-ant-";

// The program's standard output as text, whatever its exit status; "cannot run {}: {}" when it
// cannot be started. Standard input is empty and standard error is dropped.
engine_core::Result<std::string, std::string> run_capture(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args);

// Ends the pending login, if there is one.
void kill_pending(AuthState& state);

// `text` with vendor keys, each occurrence of `code` (when not empty) and the values of secret
// URL parameters replaced by "<redigiert>" marks.
std::string redact_login_output(std::string_view text, std::string_view code = {});

Reply auth_status(AuthState& state);
Reply auth_start(const std::shared_ptr<AuthState>& state);
Reply auth_code(std::string_view body, AuthState& state);
Reply auth_logout(AuthState& state);
Reply auth_new(AuthState& state);

}  // namespace engine_editor
