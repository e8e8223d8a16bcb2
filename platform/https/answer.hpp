#pragma once
// The reading half of an exchange, shared by the files of this library: the head (interim answers
// passed over), the framing (`Content-Length`, chunked, or the end of the stream), the limit,
// truncation and an end without close-notify.

#include <string>
#include <string_view>

#include "platform/https/https.hpp"

namespace platform_https {

// How an answer ended, as `read_message` saw it.
struct MessageEnd {
    bool framed = false;        // it ended where its length or its last chunk said
    bool surplus = false;       // bytes came after that end: the connection is no longer in step
    bool persistent = false;    // the server keeps the connection open after it
    bool any_byte = false;      // anything of it arrived
    bool closed_first = false;  // the stream ended, or was reset, before its first byte
};

NetResult<void> read_message(const StreamReader& read, const std::string& connect, std::string_view asked,
                             const AnswerReceiver& receiver, const HttpsOptions& options, MessageEnd& end);

}  // namespace platform_https
