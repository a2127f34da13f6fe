#pragma once
// One HTTP form POST. send() hands it to an HttpClient, which moves it along in
// poll(); a routine waits on it as an AsyncOperation and then reads the outcome.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/www_form.hpp"
#include "platform/routines/async_operation.hpp"

namespace platform {

class HttpClient;

enum class HttpResult {
    InProgress,           // not sent yet, or still on the wire
    Success,              // an HTTP answer below 400 arrived in full
    ConnectionError,      // no complete answer: refused, timeout, TLS failure, aborted
    ProtocolError,        // the server answered with a status of 400 or more
    DataProcessingError,  // the answer arrived but could not be taken (body over the cap)
};

class HttpRequest final : public AsyncOperation {
public:
    HttpRequest(std::string url, const WWWForm& form);
    // A request still on the wire is cancelled: its transfer is removed from the client.
    ~HttpRequest() override;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Limit for the whole request in seconds; 0 (the default) means none.
    void setTimeout(int seconds);
    // The body always leaves in one piece with Content-Length and without waiting for
    // a 100 Continue; these switches exist for callers that say so and accept only false.
    void setChunkedTransfer(bool enabled);
    void setUseHttpContinue(bool enabled);
    // Sent with the request. A name that is not an HTTP token, an empty value or one
    // with a control character, or one of the headers the request sets itself (Content-Type,
    // Content-Length, Host, Expect, Transfer-Encoding) is refused with a warning and false.
    bool setRequestHeader(std::string_view name, std::string_view value);

    // Starts the transfer and returns this request, the operation to wait on. A request
    // is sent once; a second send() is refused. Only https URLs are sent: anything else
    // (plain http included, which would carry the form in clear) ends at once as a
    // ConnectionError "Only https URLs are allowed".
    HttpRequest& send(HttpClient& client);
    // Sends through the current engine's client.
    HttpRequest& send();
    // Ends an unfinished request as a ConnectionError "Request aborted".
    void abort();

    bool isDone() const override { return _state == State::Done; }
    HttpResult result() const { return _result; }
    // HTTP status of the answer; 0 when no answer arrived.
    long responseCode() const { return _responseCode; }
    // Empty on success; the transport's text (e.g. "Request timeout"), or the status
    // line for a ProtocolError.
    const std::string& error() const { return _error; }
    // The transport's detailed message when it gave one (e.g. which certificate check failed).
    const std::string& errorDetail() const { return _errorDetail; }
    // The response body; empty unless an answer arrived in full.
    const std::string& text() const { return _text; }

    const std::string& url() const { return _url; }
    const std::string& body() const { return _body; }
    int timeout() const { return _timeoutSeconds; }
    const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return _extraHeaders; }

private:
    friend class HttpClient;
    enum class State { NotSent, Sending, Done };

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    bool refuseAfterSend(const char* what) const;
    // The back end's part of send(): sets up the transfer and hands it to the client.
    void startTransfer(HttpClient& client);
    // Called by the client once the transfer has left the client's set.
    void complete(int transportCode);
    void fail(HttpResult result, std::string error);
    void release();

    std::string _url;
    std::string _body;
    int _timeoutSeconds = 0;
    std::vector<std::pair<std::string, std::string>> _extraHeaders;
    State _state = State::NotSent;
    HttpResult _result = HttpResult::InProgress;
    long _responseCode = 0;
    std::string _error;
    std::string _errorDetail;
    std::string _text;
    std::string _statusLine;
    std::size_t _maxBytes = 0;
    bool _overCap = false;
    HttpClient* _client = nullptr;
    void* _easy = nullptr;                 // the back end's transfer
    void* _headers = nullptr;              // the back end's header list
    std::array<char, 256> _errorBuffer{};  // the transport's detailed message
};

}  // namespace platform
