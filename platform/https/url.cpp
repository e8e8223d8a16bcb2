// Addresses and the request texts made of them.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/core/text.hpp"
#include "platform/https/https.hpp"
#include "platform/https/texts.hpp"

namespace platform_https {
namespace {

constexpr std::string_view SCHEME = "https://";

// A port of 1 to 65535 in digits only; 0 for anything else.
unsigned port_number(std::string_view digits) {
    unsigned port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + static_cast<unsigned>(c - '0');
        if (port > 65535) return 0;
    }
    return port;
}

// An IPv6 address is written in brackets there, as in the URL.
std::string host_header(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

}  // namespace

NetResult<HttpsUrl> parse_https_url(std::string_view url, Texts texts) {
    const Messages& m = messages(texts);
    const std::string shown = engine_core::quoted(url);
    const auto refused = [&](std::string_view pattern) { return std::unexpected(fill(pattern, {shown})); };
    if (url.size() < SCHEME.size() || !url.starts_with(SCHEME)) return refused(m.only_https);
    // The address goes into the request line as written: a blank or line break there would end
    // the line and let the rest pose as headers.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F) return refused(m.address_blanks);
    std::string_view rest = url.substr(SCHEME.size());
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    HttpsUrl parsed;
    parsed.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.empty()) return refused(m.no_host);
    // A user part would be taken for the host name, and this client sends no credentials.
    if (authority.find('@') != std::string_view::npos) return refused(m.credentials);
    std::size_t host_end = authority.find(':');
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        const std::string literal(authority.substr(1, close == std::string_view::npos ? 0 : close - 1));
        in6_addr addr{};
        if (close == std::string_view::npos || inet_pton(AF_INET6, literal.c_str(), &addr) != 1 ||
            (close + 1 < authority.size() && authority[close + 1] != ':'))
            return refused(m.bad_ipv6);
        parsed.host = literal;
        host_end = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    } else {
        parsed.host = std::string(authority.substr(0, host_end));
        if (parsed.host.empty()) return refused(m.no_host);
    }
    if (host_end != std::string_view::npos) {
        // The resolver would take a sign, a blank port or one past 65535 (wrapped) as some other
        // port: only the number as written reaches it.
        const std::string_view port = authority.substr(host_end + 1);
        if (port_number(port) == 0)
            return std::unexpected(fill(m.bad_port, {shown, engine_core::quoted(port)}));
    }
    parsed.connect =
        host_end == std::string_view::npos ? std::string(authority) + ":443" : std::string(authority);
    return parsed;
}

std::string percent_encode_path(std::string_view path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string get_request(const HttpsUrl& url) {
    return "GET " + url.path + " HTTP/1.0\r\nHost: " + host_header(url.host) +
           "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
}

std::string kept_get_request(const HttpsUrl& url) {
    return "GET " + url.path + " HTTP/1.1\r\nHost: " + host_header(url.host) + "\r\nAccept: */*\r\n\r\n";
}

std::string post_json_request(const HttpsUrl& url, std::string_view body) {
    return "POST " + url.path + " HTTP/1.0\r\nHost: " + host_header(url.host) +
           "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nAccept: */*\r\n\r\n" + std::string(body);
}

}  // namespace platform_https
