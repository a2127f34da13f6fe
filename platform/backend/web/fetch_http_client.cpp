// HTTPS through the browser's fetch. The browser holds the connections and their trust
// (its own certificate store): the client keeps the list of requests on the wire and
// completes the finished ones in poll(), as the desktop's does.
#include "platform/net/http_client.hpp"

#include <emscripten/fetch.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/backend/web/fetch_transfer.hpp"
#include "platform/core/console.hpp"
#include "platform/net/http_request.hpp"

namespace platform {

int HttpClient::certificatesInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = 0;
    for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
        ++count;
    }
    return count;
}

HttpClient::HttpClient(HttpSettings settings) : _settings(std::move(settings)) {
    if (!_settings.extraCaFile.empty()) {
        Console::warning("HttpClient: the browser trusts its own certificate store; " +
                         _settings.extraCaFile + " is not used");
    }
}

HttpClient::~HttpClient() {
    while (!_inFlight.empty()) _inFlight.back()->abort();
}

bool HttpClient::start(HttpRequest& request) {
    _inFlight.push_back(&request);
    request._client = this;
    return true;
}

void HttpClient::detach(HttpRequest& request) {
    std::erase(_inFlight, &request);
    request._client = nullptr;
}

void HttpClient::poll() {
    // Completing a request may start or end others: walk a copy.
    for (std::size_t i = 0; i < _inFlight.size();) {
        HttpRequest* request = _inFlight[i];
        const auto* transfer = static_cast<const backend::web::FetchTransfer*>(request->_easy);
        if (transfer == nullptr || !transfer->finished) {
            ++i;
            continue;
        }
        detach(*request);
        request->complete(transfer->succeeded ? 0 : 1);
    }
}

}  // namespace platform
