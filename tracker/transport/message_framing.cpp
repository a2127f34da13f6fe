/*
 * Judges from a request's headers alone whether its body's end is clear, counting the
 * Content-Length and Transfer-Encoding headers first and then checking the value of the one that
 * is left.
 */
#include "tracker/transport/message_framing.hpp"

#include "tracker/transport/header_whitespace.hpp"

#include <string_view>

namespace tracker {

namespace {

bool isDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isChunked(std::string_view coding) {
    static constexpr std::string_view kChunked = "chunked";
    if (coding.size() != kChunked.size()) {
        return false;
    }
    for (std::size_t i = 0; i < coding.size(); ++i) {
        // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63) and leaves 'c' as it is, so the name
        // matches in either case.
        if ((coding[i] | 0x20) != kChunked[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int framingRefusal(const httplib::Headers& headers) {
    // httplib's header map compares names without case, so each range holds every spelling.
    const auto lengths = headers.equal_range("Content-Length");
    const auto codings = headers.equal_range("Transfer-Encoding");
    const auto lengthCount = std::distance(lengths.first, lengths.second);
    const auto codingCount = std::distance(codings.first, codings.second);
    // Two Content-Length headers are refused even when they agree.
    if (lengthCount > 1 || (lengthCount == 1 && codingCount > 0)) {
        return 400;
    }
    // After trimming, "+5", "5, 5" and an empty value are refused alike.
    if (lengthCount == 1 && !isDigits(trimmed(lengths.first->second))) {
        return 400;
    }
    if (codingCount > 1 || (codingCount == 1 && !isChunked(trimmed(codings.first->second)))) {
        return 501;
    }
    return 0;
}

}  // namespace tracker
