#pragma once
// The client's messages, one table per language: a pattern per message whose "{0}", "{1}", …
// name the pieces `fill` puts in (an address, a size), so the two languages may order them
// differently or leave one out. Shared by the files of this library, not by its callers.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/https/https.hpp"

namespace platform_https {

struct Messages {
    std::string_view unknown_tls_error;
    std::string_view timed_out;        // {0} milliseconds
    std::string_view tls_setup;        // followed by the library's reason
    std::string_view bad_server_name;  // {0} the quoted name; followed by the reason
    std::string_view name_empty;
    std::string_view name_user_part;
    std::string_view name_characters;
    std::string_view tls_start;       // {0} address; followed by the reason
    std::string_view cannot_connect;  // {0} address; followed by the reason
    std::string_view no_address;
    std::string_view certificate_refused;  // followed by the verdict
    std::string_view ended_unexpectedly;
    std::string_view cannot_send;        // {0} address; followed by the reason
    std::string_view too_late;           // {0} bytes, {1} time span
    std::string_view too_slow;           // {0} bytes, {1} time span
    std::string_view only_https;         // {0} the quoted address
    std::string_view address_blanks;     // {0} the quoted address
    std::string_view no_host;            // {0} the quoted address
    std::string_view credentials;        // {0} the quoted address
    std::string_view bad_ipv6;           // {0} the quoted address
    std::string_view bad_port;           // {0} the quoted address, {1} the quoted port
    std::string_view cannot_read;        // {0} address; followed by the reason
    std::string_view unreadable_length;  // {0} the quoted value
    std::string_view conflicting_lengths;
    std::string_view unsupported_coding;  // {0} the quoted value
    std::string_view length_and_chunks;
    // {0} address, {1} the path asked for, {2} the limit, {3} the announced length
    std::string_view larger_than_limit;
    std::string_view announces_over_limit;
    std::string_view head_too_long;       // {0} address, {1} the limit
    std::string_view no_header;           // {0} address, {1} the path asked for
    std::string_view cut_without_length;  // {0} address
    std::string_view breaks_off;          // {0} address, {1} bytes read, {2} bytes announced
    // After `cannot_read`:
    std::string_view before_last_chunk;
    std::string_view chunk_line_too_long;
    std::string_view unreadable_chunk_size;  // {0} the quoted line
    std::string_view chunk_past_size;
    std::string_view trailer_too_long;
    std::string_view chunk_bare_line_feed;
    std::string_view trailer_not_a_field;
    std::string_view unreadable_status_line;  // {0} the quoted line
    std::string_view unreadable_status_code;  // {0} the quoted piece
    std::string_view refused_status;          // {0} address, {1} status, {2} path
};

const Messages& messages(Texts texts);

// `pattern` with each "{N}" replaced by the Nth of `pieces`.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> pieces);

}  // namespace platform_https
