#include "platform/net/http_request.hpp"

#include "platform/engine/engine.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <utility>

#include "platform/core/ascii.hpp"
#include "platform/core/console.hpp"
#include "platform/net/http_client.hpp"

namespace platform {
namespace {

static_assert(CURL_ERROR_SIZE == 256, "HttpRequest::_errorBuffer must hold CURL_ERROR_SIZE bytes");

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// CURLOPT_SSL_CTX_FUNCTION: hands a new connection the client's trust store. set1 takes a
// reference, so the store outlives every connection that holds it.
CURLcode useTrustStore(CURL*, void* sslContext, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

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
    _extraHeaders.emplace_back(std::string(name), std::string(value));
    return true;
}

HttpRequest& HttpRequest::send(HttpClient& client) {
    if (_state != State::NotSent) {
        Console::warning("HttpRequest: send ignored, the request was already sent");
        return *this;
    }
    _state = State::Sending;
    _maxBytes = client.settings().maxResponseBytes;
    // The form carries the game's secret key: it never leaves in clear.
    if (!isHttpsUrl(_url)) {
        fail(HttpResult::ConnectionError, "Only https URLs are allowed");
        return *this;
    }

    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        fail(HttpResult::ConnectionError, "Cannot create the HTTP transfer");
        return *this;
    }
    _easy = easy;
    for (const char* header : {"Content-Type: application/x-www-form-urlencoded",
                               // Empty values stop libcurl from adding these on its own.
                               "Expect:", "Transfer-Encoding:"}) {
        curl_slist* next = curl_slist_append(static_cast<curl_slist*>(_headers), header);
        if (next == nullptr) {
            fail(HttpResult::ConnectionError, "Out of memory");
            return *this;
        }
        _headers = next;
    }
    for (const auto& [name, value] : _extraHeaders) {
        curl_slist* next =
            curl_slist_append(static_cast<curl_slist*>(_headers), (name + ": " + value).c_str());
        if (next == nullptr) {
            fail(HttpResult::ConnectionError, "Out of memory");
            return *this;
        }
        _headers = next;
    }

    // The first option that fails stops the request: none of them is optional, least of
    // all the certificate checks.
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_ERRORBUFFER, _errorBuffer.data());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, _url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // Only an explicitly configured proxy may be used, and there is none.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (void* store = client.trustStore()) {
        // The client's parsed trust replaces what libcurl would read for each connection.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &useTrustStore);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(store));
    } else if (const std::string& bundle = client.caBundle(); !bundle.empty()) {
        curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, _body.c_str());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_body.size()));
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(_headers));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(_timeoutSeconds) * 1000L);
    if (_maxBytes > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_maxBytes));
    set(CURLOPT_WRITEFUNCTION, &HttpRequest::onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &HttpRequest::onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    if (rc != CURLE_OK) {
        fail(HttpResult::ConnectionError, curl_easy_strerror(rc));
        return *this;
    }
    if (!client.start(*this)) fail(HttpResult::ConnectionError, "Cannot start the HTTP transfer");
    return *this;
}

void HttpRequest::abort() {
    if (_state == State::Done) return;
    if (_client != nullptr) _client->detach(*this);
    fail(HttpResult::ConnectionError, "Request aborted");
}

std::size_t HttpRequest::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    if (bytes > request._maxBytes - request._text.size()) {
        request._overCap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    request._text.append(data, bytes);
    return bytes;
}

std::size_t HttpRequest::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // The last status line wins: a "100 Continue" may come before the real one.
    if (line.starts_with("HTTP/")) request._statusLine = trimmed(line);
    return bytes;
}

void HttpRequest::complete(int transportCode) {
    const auto code = static_cast<CURLcode>(transportCode);
    long status = 0;
    if (curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        _responseCode = status;
    }
    if (code == CURLE_OK) {
        release();
        _state = State::Done;
        if (_responseCode >= 400) {
            _result = HttpResult::ProtocolError;
            _error = _statusLine.empty() ? "HTTP " + std::to_string(_responseCode) : _statusLine;
        } else {
            _result = HttpResult::Success;
        }
        return;
    }
    _errorDetail = trimmed(_errorBuffer.data());
    if (_overCap || code == CURLE_FILESIZE_EXCEEDED) {
        _errorDetail.clear();
        fail(HttpResult::DataProcessingError,
             "Response body exceeds " + std::to_string(_maxBytes) + " bytes");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        fail(HttpResult::ConnectionError, "Request timeout");
    } else {
        fail(HttpResult::ConnectionError, curl_easy_strerror(code));
    }
}

void HttpRequest::fail(HttpResult result, std::string error) {
    release();
    _state = State::Done;
    _result = result;
    _error = std::move(error);
    if (_errorDetail.empty()) _errorDetail = _error;
    // A cut-off body is not an answer anyone should parse.
    _text.clear();
}

void HttpRequest::release() {
    if (_easy != nullptr) {
        curl_easy_cleanup(_easy);
        _easy = nullptr;
    }
    if (_headers != nullptr) {
        curl_slist_free_all(static_cast<curl_slist*>(_headers));
        _headers = nullptr;
    }
}

}  // namespace platform

namespace platform {

HttpRequest& HttpRequest::send() { return send(Engine::current().http()); }

}  // namespace platform
