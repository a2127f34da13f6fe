// One form POST through the browser's fetch (emscripten_fetch, an XMLHttpRequest):
// the same headers, timeout, body cap and outcomes as the desktop's transfer. The
// browser adds what it always adds (Origin, its own Accept and User-Agent) and sends
// nothing but https, which send() checks before this.
#include "platform/net/http_request.hpp"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/backend/web/fetch_transfer.hpp"
#include "platform/net/http_client.hpp"

namespace platform {
namespace {

using backend::web::FetchTransfer;

void onFinished(emscripten_fetch_t* fetch) {
    auto* transfer = static_cast<FetchTransfer*>(fetch->userData);
    if (transfer == nullptr) return;  // released meanwhile
    transfer->finished = true;
    transfer->succeeded = fetch->status != 0;  // 0: no answer (refused, timeout, TLS, CORS)
}

}  // namespace

void HttpRequest::startTransfer(HttpClient& client) {
    auto transfer = std::make_unique<FetchTransfer>();
    transfer->headers = {"Content-Type", "application/x-www-form-urlencoded"};
    for (const auto& [name, value] : _extraHeaders) {
        transfer->headers.push_back(name);
        transfer->headers.push_back(value);
    }
    for (const std::string& text : transfer->headers) transfer->headerPointers.push_back(text.c_str());
    transfer->headerPointers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = transfer->headerPointers.data();
    attr.requestData = _body.data();
    attr.requestDataSize = _body.size();
    attr.timeoutMSecs = static_cast<unsigned long>(_timeoutSeconds) * 1000UL;
    attr.userData = transfer.get();
    attr.onsuccess = &onFinished;
    attr.onerror = &onFinished;
    transfer->startedAt = emscripten_get_now();
    FetchTransfer* raw = transfer.release();
    _easy = raw;
    raw->fetch = emscripten_fetch(&attr, _url.c_str());
    if (raw->fetch == nullptr) {
        fail(HttpResult::ConnectionError, "Cannot create the HTTP transfer");
        return;
    }
    if (!client.start(*this)) fail(HttpResult::ConnectionError, "Cannot start the HTTP transfer");
}

void HttpRequest::complete(int transportCode) {
    const auto* transfer = static_cast<const FetchTransfer*>(_easy);
    const emscripten_fetch_t* fetch = transfer->fetch;
    _responseCode = fetch->status;
    if (transportCode == 0) {
        if (fetch->numBytes > _maxBytes) {
            fail(HttpResult::DataProcessingError,
                 "Response body exceeds " + std::to_string(_maxBytes) + " bytes");
            return;
        }
        _text.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        const std::string statusText = fetch->statusText;
        release();
        _state = State::Done;
        if (_responseCode >= 400) {
            _result = HttpResult::ProtocolError;
            _error = "HTTP " + std::to_string(_responseCode) + (statusText.empty() ? "" : " " + statusText);
        } else {
            _result = HttpResult::Success;
        }
        return;
    }
    // The browser tells a script nothing about why a request got no answer; only
    // the time it took tells a timeout apart.
    const double elapsedMs = emscripten_get_now() - transfer->startedAt;
    const bool timedOut = _timeoutSeconds > 0 && elapsedMs >= _timeoutSeconds * 1000.0 * 0.95;
    _errorDetail = fetch->statusText;
    fail(HttpResult::ConnectionError, timedOut ? "Request timeout" : "Couldn't connect to server");
}

void HttpRequest::release() {
    auto* transfer = static_cast<FetchTransfer*>(_easy);
    if (transfer == nullptr) return;
    if (transfer->fetch != nullptr) {
        transfer->fetch->userData = nullptr;
        emscripten_fetch_close(transfer->fetch);  // aborts one still on the wire
    }
    delete transfer;
    _easy = nullptr;
}

}  // namespace platform
