/*
 * Carries one form request from setup through a single send to its end. The state moves from
 * NotSent to Sending to Done: headers and timeout can change only before the send, and fail() is
 * the common exit for a refused URL and an abort. The client is passed to send() or taken from the
 * current engine.
 */
#include "platform/net/http_request.hpp"

#include <utility>

#include "platform/core/ascii.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/net/http_client.hpp"

namespace platform {
namespace {

// Accepts ASCII letters, digits and the listed punctuation only, so spaces, colons and non-ASCII
// bytes in a header name are refused.
bool isToken(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool alnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool hasControlCharacter(std::string_view value) {
    for (const char c : value) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters. Tab is let through.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
    }
    return false;
}

bool isHttpsUrl(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() > kScheme.size() && equalsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme);
}

}  // namespace

HttpRequest::HttpRequest(std::string url, const WWWForm& form) : _url(std::move(url)), _body(form.encode()) {}

HttpRequest::~HttpRequest() {
    // The client holds raw pointers to its requests in flight, so it must be told before this
    // object goes.
    if (_client != nullptr) _client->detach(*this);
    release();
}

bool HttpRequest::refuseAfterSend(const char* what) const {
    if (_state == State::NotSent) return false;
    Console::warning(std::string("HttpRequest: ") + what + " ignored, the request was already sent");
    return true;
}

void HttpRequest::setTimeout(int seconds) {
    if (refuseAfterSend("setTimeout")) return;
    _timeoutSeconds = seconds > 0 ? seconds : 0;
}

void HttpRequest::setChunkedTransfer(bool enabled) {
    if (enabled) {
        Console::warning(
            "HttpRequest: chunked transfer is not supported; the body is sent "
            "with Content-Length");
    }
}

void HttpRequest::setUseHttpContinue(bool enabled) {
    if (enabled) {
        Console::warning(
            "HttpRequest: Expect: 100-continue is not supported; the body is "
            "sent at once");
    }
}

bool HttpRequest::setRequestHeader(std::string_view name, std::string_view value) {
    if (refuseAfterSend("setRequestHeader")) return false;
    // These the request sets itself; a second copy would contradict the body or the wire.
    for (const char* own : {"Content-Type", "Content-Length", "Host", "Expect", "Transfer-Encoding"}) {
        if (equalsIgnoringAsciiCase(name, own)) {
            Console::warning("HttpRequest: the header " + std::string(own) + " is set by the request itself");
            return false;
        }
    }
    // A CR or LF would end the header and let the value write more of the request.
    if (!isToken(name) || value.empty() || hasControlCharacter(value)) {
        Console::warning("HttpRequest: refused a malformed header");
        return false;
    }
    // Headers are appended without a search, so setting the same name twice keeps both entries.
    _extraHeaders.emplace_back(std::string(name), std::string(value));
    return true;
}

HttpRequest& HttpRequest::send(HttpClient& client) {
    if (_state != State::NotSent) {
        Console::warning("HttpRequest: send ignored, the request was already sent");
        return *this;
    }
    // Set before the URL check, so a refused request also counts as sent: it ends in Done and
    // cannot be sent again.
    _state = State::Sending;
    _maxBytes = client.settings().maxResponseBytes;
    // The form carries the game's secret key: it never leaves in clear.
    if (!isHttpsUrl(_url)) {
        fail(HttpResult::ConnectionError, "Only https URLs are allowed");
        return *this;
    }

    startTransfer(client);
    return *this;
}

HttpRequest& HttpRequest::send() { return send(Engine::current().http()); }

void HttpRequest::abort() {
    // A finished request keeps its result. One that was never sent is ended too, and a later
    // send() is then ignored.
    if (_state == State::Done) return;
    if (_client != nullptr) _client->detach(*this);
    fail(HttpResult::ConnectionError, "Request aborted");
}

void HttpRequest::fail(HttpResult result, std::string error) {
    release();
    _state = State::Done;
    _result = result;
    _error = std::move(error);
    // A detail recorded earlier is kept; otherwise the short error stands in for it.
    if (_errorDetail.empty()) _errorDetail = _error;
    // A cut-off body is not an answer anyone should parse.
    _text.clear();
}

}  // namespace platform
