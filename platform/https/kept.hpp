#pragma once
// The exchanges over connections, shared by the files of this library: a new connection each
// time, or the one kept for the same server.

#include <string>
#include <string_view>

#include "platform/https/https.hpp"

namespace platform_https {

// One exchange over a new connection, or over the one kept for the same server when `keep`; a
// kept connection the server had already closed is replaced by a new one, once.
NetResult<void> run_exchange(const std::string& host, const std::string& connect, std::string_view request,
                             const AnswerReceiver& receiver, const HttpsOptions& options, bool keep);

}  // namespace platform_https
