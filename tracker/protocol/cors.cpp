/*
 * Checks origins when they are configured and matches them when requests arrive. The match is byte
 * for byte, so originProblem() has to refuse any spelling a browser would not send: an entry with
 * a trailing slash or a default port would never match a header. CorsOrigins then only looks the
 * header up and sets the answer's headers.
 */
#include "tracker/protocol/cors.hpp"

#include <httplib.h>

#include <algorithm>

namespace tracker {

namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// A DNS name or IPv4 address as a browser writes it: dot-separated labels of lower-case
// letters, digits and inner hyphens.
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        // For the last label dot is npos, and substr takes all that is left. "a..b" and "a." both
        // yield an empty label and are refused.
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(),
                         [](char c) { return isLower(c) || isDigit(c) || c == '-'; })) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

bool isBracketedIpv6(std::string_view host) {
    // The size test comes first, so front() and back() have something to read and the brackets are
    // not empty.
    return host.size() > 2 && host.front() == '[' && host.back() == ']' &&
           std::all_of(host.begin() + 1, host.end() - 1,
                       [](char c) { return isHex(c) || c == ':' || c == '.'; }) &&
           host.find(':') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> originProblem(std::string_view origin) {
    // Tested before the scheme, so that these two get a message of their own.
    if (origin == "*" || origin == "null") {
        return "\"" + std::string(origin) + "\" would let in any page; name each origin";
    }
    if (std::any_of(origin.begin(), origin.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return "write it in lower case, as browsers send it";
    }
    std::string_view rest;
    std::string_view defaultPort;
    // substr stops at the end of the text, so an origin shorter than the prefix just fails to
    // match.
    if (origin.substr(0, 8) == "https://") {
        rest = origin.substr(8);
        defaultPort = "443";
    } else if (origin.substr(0, 7) == "http://") {
        rest = origin.substr(7);
        defaultPort = "80";
    } else {
        return "must start with https:// or http://";
    }
    if (rest.find_first_of("/?#@") != std::string_view::npos) {
        return "must be scheme://host[:port] alone: no path, query or user";
    }
    std::string_view host = rest;
    const std::size_t colon = rest.rfind(':');
    // A colon with a "]" after it belongs to an IPv6 address, not to a port: "[::1]" is all host,
    // while "[::1]:8080" splits at its last colon.
    if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
        host = rest.substr(0, colon);
        const std::string_view port = rest.substr(colon + 1);
        // Length and digits are checked before std::stoi runs, so it gets one to five digits and
        // cannot throw. 99999 gets that far and fails the range.
        if (port.empty() || port.size() > 5 || port.front() == '0' ||
            !std::all_of(port.begin(), port.end(), isDigit) || std::stoi(std::string(port)) > 65535) {
            return "the port must be a number from 1 to 65535";
        }
        if (port == defaultPort) {
            return "leave out the default port " + std::string(port) + ": browsers do";
        }
    }
    if (!isHostName(host) && !isBracketedIpv6(host)) {
        return "\"" + std::string(host) + "\" is no host name";
    }
    return std::nullopt;
}

bool CorsOrigins::allows(std::string_view origin) const {
    return std::find(_origins.begin(), _origins.end(), origin) != _origins.end();
}

void CorsOrigins::answerPreflight(const httplib::Request& req, httplib::Response& res) const {
    const std::string origin = req.get_header_value("Origin");
    if (!req.has_header("Origin") || !allows(origin)) {
        res.status = 403;
        return;
    }
    res.status = 204;
    // The header can name only one origin, so the caller's own is echoed rather than the list.
    // Vary tells caches that the answer depends on it.
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
    res.set_header("Access-Control-Allow-Methods", "POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type, Idempotency-Key");
    // The browser may reuse this answer for ten minutes before it asks again.
    res.set_header("Access-Control-Max-Age", "600");
}

void CorsOrigins::allowReading(const httplib::Request& req, httplib::Response& res) const {
    // Status and body stay as they are: for an unlisted origin it is the browser that withholds
    // the answer from the page.
    const std::string origin = req.get_header_value("Origin");
    if (req.has_header("Origin") && allows(origin)) {
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
    }
}

}  // namespace tracker
