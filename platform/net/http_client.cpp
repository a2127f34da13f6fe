/*
 * Counts callers waiting to resend a request, using move-only holds that share one counter with
 * their client.
 */
#include "platform/net/http_client.hpp"

#include <utility>

namespace platform {

HttpClient::ResendHold::ResendHold(std::shared_ptr<std::size_t> count) : _count(std::move(count)) {
    if (_count) ++*_count;
}

HttpClient::ResendHold::~ResendHold() { release(); }

HttpClient::ResendHold& HttpClient::ResendHold::operator=(ResendHold&& other) noexcept {
    if (this != &other) {
        // The old count is given back before the new one is taken over; otherwise awaitingPeer()
        // would stay true for good.
        release();
        _count = std::move(other._count);
    }
    return *this;
}

void HttpClient::ResendHold::release() {
    if (_count) --*_count;
    _count.reset();
}

HttpClient::ResendHold HttpClient::holdForResend() { return ResendHold(_resendHolds); }

}  // namespace platform
