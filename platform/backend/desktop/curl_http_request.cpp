/*
 * Runs one HTTPS form POST on a libcurl easy handle. startTransfer builds the header list and the
 * options, then queues the handle with the client, whose poll drives it. Meanwhile libcurl calls
 * onHeader and onBody, which find their request through the user pointer. When the transfer ends,
 * the client detaches the request and calls complete, which turns curl's code and the HTTP status
 * into a result.
 */
#include "platform/net/http_request.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <utility>

#include "platform/core/console.hpp"
#include "platform/net/http_client.hpp"

namespace platform {
namespace {

static_assert(CURL_ERROR_SIZE == 256, "HttpRequest::_errorBuffer must hold CURL_ERROR_SIZE bytes");

// Header lines arrive with their line ending, which this strips; text of nothing but whitespace
// gives an empty string.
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

}  // namespace

// libcurl keeps bare pointers to _body, _headers, _errorBuffer and the request itself, so none of
// them may move or change until the transfer is over. The URL is copied.
void HttpRequest::startTransfer(HttpClient& client) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        fail(HttpResult::ConnectionError, "Cannot create the HTTP transfer");
        return;
    }
    _easy = easy;
    for (const char* header : {"Content-Type: application/x-www-form-urlencoded",
                               // Empty values stop libcurl from adding these on its own.
                               "Expect:", "Transfer-Encoding:"}) {
        // On failure curl_slist_append returns null and leaves the old list intact, so _headers is
        // replaced only after the check and can still be freed.
        curl_slist* next = curl_slist_append(static_cast<curl_slist*>(_headers), header);
        if (next == nullptr) {
            fail(HttpResult::ConnectionError, "Out of memory");
            return;
        }
        _headers = next;
    }
    for (const auto& [name, value] : _extraHeaders) {
        curl_slist* next =
            curl_slist_append(static_cast<curl_slist*>(_headers), (name + ": " + value).c_str());
        if (next == nullptr) {
            fail(HttpResult::ConnectionError, "Out of memory");
            return;
        }
        _headers = next;
    }

    // The first option that fails stops the request: none of them is optional, least of
    // all the certificate checks.
    CURLcode rc = CURLE_OK;
    // curl_easy_setopt is variadic and reads each value by the option's expected type, so callers
    // pass exact types (1L, curl_off_t) and auto keeps them. Once rc holds an error, later calls
    // do nothing.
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
    // Trust is chosen in order: the parsed store, else the PEM text, else libcurl's defaults.
    if (void* store = client.trustStore()) {
        // The client's parsed trust replaces what libcurl would read for each connection.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &useTrustStore);
        set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(store));
    } else if (const std::string& bundle = client.caBundle(); !bundle.empty()) {
        // CURL_BLOB_COPY makes libcurl take its own copy, so this local struct and the client's
        // string need not outlive the call.
        curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDS, _body.c_str());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_body.size()));
    set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(_headers));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(_timeoutSeconds) * 1000L);
    // This can refuse a response by its declared length before the body arrives; onBody counts the
    // bytes that really come.
    if (_maxBytes > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_maxBytes));
    set(CURLOPT_WRITEFUNCTION, &HttpRequest::onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &HttpRequest::onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    if (rc != CURLE_OK) {
        fail(HttpResult::ConnectionError, curl_easy_strerror(rc));
        return;
    }
    if (!client.start(*this)) fail(HttpResult::ConnectionError, "Cannot start the HTTP transfer");
}

std::size_t HttpRequest::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    // Each chunk is checked before it is appended, so the stored size stays within the cap and the
    // subtraction cannot wrap. With a cap of 1000 and 900 bytes stored, a chunk of 100 fits and
    // one of 101 stops the transfer.
    if (bytes > request._maxBytes - request._text.size()) {
        // libcurl reports the refusal as a plain write error; the flag lets complete tell it from
        // other failures.
        request._overCap = true;
        return CURL_WRITEFUNC_ERROR;
    }
    request._text.append(data, bytes);
    return bytes;
}

std::size_t HttpRequest::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& request = *static_cast<HttpRequest*>(self);
    const std::size_t bytes = size * count;
    // The data is not null-terminated, so the view must carry the length.
    const std::string_view line(data, bytes);
    // The last status line wins: a "100 Continue" may come before the real one.
    if (line.starts_with("HTTP/")) request._statusLine = trimmed(line);
    // Returning any other count would make libcurl abort the transfer.
    return bytes;
}

// The client must detach the handle before calling this, because release destroys it.
void HttpRequest::complete(int transportCode) {
    const auto code = static_cast<CURLcode>(transportCode);
    long status = 0;
    // The status has to be read while the handle still exists, so this comes before release.
    if (curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        _responseCode = status;
    }
    if (code == CURLE_OK) {
        release();
        _state = State::Done;
        // CURLE_OK only means that a response arrived in full. A 404 becomes ProtocolError with
        // its body still in _text, while a 302 counts as Success, since redirects are not
        // followed.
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
        // After a stop by onBody, libcurl's text would describe a failed write rather than the
        // size limit.
        _errorDetail.clear();
        fail(HttpResult::DataProcessingError,
             "Response body exceeds " + std::to_string(_maxBytes) + " bytes");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        fail(HttpResult::ConnectionError, "Request timeout");
    } else {
        fail(HttpResult::ConnectionError, curl_easy_strerror(code));
    }
}

// Nulling both pointers makes a repeated call do nothing. The handle goes first because it still
// refers to the header list.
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
