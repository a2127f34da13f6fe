/*
 * Follows single HttpRequest objects from form to answer, checking both what the caller sees and
 * what the loopback server recorded. A request gets its URL and form, then options and headers,
 * and is handed to a client by send; from there client.poll() carries it to an end that isDone
 * reports. Settings made after send are refused. Results fall into success, a protocol error for a
 * status of 400 or more, and a connection error when no complete answer came, be it from a refused
 * URL, a timeout, an abort or a failed connection.
 */
#include "platform/net/http_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/console.hpp"
#include "platform/net/http_client.hpp"
#include "tests/platform/net/https_fixture.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_net::HttpsFixture;

// Plain alias of the fixture, which gives these tests a suite name of their own.
class HttpRequestTest : public HttpsFixture {};

// A form with an integer, an empty value, and one value holding spaces, brackets and non-ASCII
// letters, so that the encoder meets each of them. Every call builds the same fields, which lets a
// test encode a fresh copy to learn the expected length.
WWWForm trackerForm() {
    WWWForm form;
    form.addField("clientApiVersion", "1");
    form.addField("gameId", 42);
    form.addField("lang", "English");
    form.addField("deviceModel", "Pixel 7 (Ünï)");
    form.addField("advertiserId", "");
    return form;
}

struct WireCase {
    const char* label;
    std::size_t paddingBytes;  // libcurl would ask for 100-continue past 1 MiB
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.label; }

class HttpRequestWireTest : public HttpsFixture, public testing::WithParamInterface<WireCase> {};

// Sends a form and compares the recorded request with the encoded form byte for byte. The body
// must go out in one piece with its length declared, without a Transfer-Encoding or Expect header,
// whatever its size.
TEST_P(HttpRequestWireTest, PostArrivesWithExactBodyAndContentLength) {
    WWWForm form = trackerForm();
    form.addField("padding", std::string(GetParam().paddingBytes, 'p'));
    // Encoded separately from the request, so the comparison does not rely on what the request
    // itself reports.
    const std::string expectedBody = form.encode();

    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/echo"), form);
    request.setChunkedTransfer(false);
    request.setUseHttpContinue(false);
    request.setTimeout(20);
    // send returns the request it was called on, so calls can be chained.
    EXPECT_EQ(&request.send(client), &request);
    EXPECT_EQ(client.inFlight(), 1u);
    // send only starts the request. Nothing has been polled yet, so it must be in flight and
    // unfinished.
    EXPECT_EQ(request.result(), HttpResult::InProgress);
    EXPECT_FALSE(request.isDone());
    ASSERT_TRUE(pollUntilDone(client, request));

    EXPECT_EQ(request.result(), HttpResult::Success) << request.errorDetail();
    EXPECT_EQ(request.responseCode(), 200);
    EXPECT_EQ(request.error(), "");
    // The echo handler answers with the number of bytes it read, which checks the way back as well
    // as the way out.
    EXPECT_EQ(request.text(), "received " + std::to_string(expectedBody.size()));
    EXPECT_EQ(client.inFlight(), 0u);

    const auto arrived = received();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].method, "POST");
    EXPECT_EQ(arrived[0].path, "/echo");
    EXPECT_EQ(arrived[0].body, expectedBody);
    EXPECT_EQ(arrived[0].contentLength, std::to_string(expectedBody.size()));
    EXPECT_EQ(arrived[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(arrived[0].hasTransferEncoding);
    EXPECT_FALSE(arrived[0].hasExpect);
}

// 1536 * 1024 is 1572864 bytes, above the 1048576 of 1 MiB, so the second row lands where libcurl
// would add Expect on its own.
INSTANTIATE_TEST_SUITE_P(Bodies, HttpRequestWireTest,
                         testing::Values(WireCase{"small", 10}, WireCase{"over_1MiB", 1536 * 1024}),
                         [](const auto& info) { return std::string(info.param.label); });

// Asking for either feature gives a warning and changes nothing. The body is over 1 MiB so that a
// setting that did get through would show on the wire.
TEST_F(HttpRequestTest, SwitchingChunkedOrContinueOnIsRefusedAndTheWireStaysPlain) {
    ConsoleCapture console;
    WWWForm form = trackerForm();
    form.addField("padding", std::string(1536 * 1024, 'p'));
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/echo"), form);
    request.setChunkedTransfer(true);
    request.setUseHttpContinue(true);
    request.send(client);
    ASSERT_TRUE(pollUntilDone(client, request));

    EXPECT_EQ(request.result(), HttpResult::Success) << request.errorDetail();
    EXPECT_TRUE(console.contains(LogChannel::Warning, "chunked transfer is not supported"));
    EXPECT_TRUE(console.contains(LogChannel::Warning, "100-continue is not supported"));
    const auto arrived = received();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].contentLength, std::to_string(form.encode().size()));
    EXPECT_FALSE(arrived[0].hasTransferEncoding);
    EXPECT_FALSE(arrived[0].hasExpect);
}

// The error is the whole status line of the answer for failures, and empty for success.
struct StatusCase {
    int status;
    HttpResult result;
    const char* error;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status; }

class HttpRequestStatusTest : public HttpsFixture, public testing::WithParamInterface<StatusCase> {};

// Asks the server for a given status and checks how it is sorted. The body is kept for error
// statuses too, so a caller can read what the server said about the failure.
TEST_P(HttpRequestStatusTest, StatusDecidesTheResultAndTheBodyIsKept) {
    const StatusCase& c = GetParam();
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/status/" + std::to_string(c.status)), trackerForm());
    request.send(client);
    ASSERT_TRUE(pollUntilDone(client, request));
    EXPECT_EQ(request.responseCode(), c.status);
    EXPECT_EQ(request.result(), c.result);
    EXPECT_EQ(request.error(), c.error);
    EXPECT_EQ(request.text(), "status body");
}

// 399 and 400 sit on either side of the border: the first still counts as success, the second is a
// protocol error.
INSTANTIATE_TEST_SUITE_P(
    Codes, HttpRequestStatusTest,
    testing::Values(StatusCase{200, HttpResult::Success, ""}, StatusCase{201, HttpResult::Success, ""},
                    StatusCase{399, HttpResult::Success, ""},
                    StatusCase{400, HttpResult::ProtocolError, "HTTP/1.1 400 Bad Request"},
                    StatusCase{404, HttpResult::ProtocolError, "HTTP/1.1 404 Not Found"},
                    StatusCase{503, HttpResult::ProtocolError, "HTTP/1.1 503 Service Unavailable"}),
    [](const auto& info) { return std::to_string(info.param.status); });

// The 302 is handed to the caller as it is. It counts as success because it is below 400, so a
// caller that cares about redirects has to look at the response code.
TEST_F(HttpRequestTest, RedirectIsNotFollowed) {
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/redirect"), trackerForm());
    request.send(client);
    ASSERT_TRUE(pollUntilDone(client, request));
    EXPECT_EQ(request.responseCode(), 302);
    EXPECT_EQ(request.result(), HttpResult::Success);
    const auto arrived = received();
    // The redirect points to /echo, which records too, so a followed redirect would show up as a
    // second arrival.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].path, "/redirect");
}

// The handler holds its answer far longer than the timeout of 1 s, so the client's own timeout has
// to end the request while poll() keeps returning quickly.
TEST_F(HttpRequestTest, TimeoutEndsTheRequestWithoutBlockingPoll) {
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/slow"), trackerForm());
    request.setTimeout(1);
    EXPECT_EQ(request.timeout(), 1);
    const auto start = std::chrono::steady_clock::now();
    request.send(client);
    ASSERT_TRUE(pollUntilDone(client, request, 10s));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.error(), "Request timeout");
    EXPECT_EQ(request.responseCode(), 0);
    EXPECT_EQ(request.text(), "");
    // The request did reach the handler, so the time ran out waiting for the answer and not while
    // connecting.
    EXPECT_EQ(slowArrived(), 1);
    // The lower bound is a little under 1 s to leave room for timer rounding; it still catches a
    // request that gave up early.
    EXPECT_GE(elapsed, 900ms);
    // A blocking poll() would have sat out the whole second in one call.
    EXPECT_LT(longestPoll, 500ms);
}

// Nothing listens on the chosen port, so the connection fails before there is any status to
// report.
TEST_F(HttpRequestTest, ConnectionRefusedIsAConnectionError) {
    const int port = testsupport::unusedLoopbackPort();
    ASSERT_GT(port, 0);
    HttpClient client(trustingTestCa());
    HttpRequest request("https://127.0.0.1:" + std::to_string(port) + "/initialize", trackerForm());
    request.send(client);
    ASSERT_TRUE(pollUntilDone(client, request));
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.error(), "Couldn't connect to server");
    EXPECT_EQ(request.responseCode(), 0);
}

TEST_F(HttpRequestTest, OnlyHttpsIsAllowed) {
    // Plain http would put the form, the game's secret key with it, on the wire in clear.
    const int port = testsupport::unusedLoopbackPort();
    ASSERT_GT(port, 0);
    HttpClient client(trustingTestCa());
    const std::string plain = "http://127.0.0.1:" + std::to_string(port) + "/tracker/initialize";
    // Besides other schemes, the list has an upper case HTTP and an address with no scheme at all,
    // which must not fall back to plain http.
    for (const std::string& url : {plain, std::string("HTTP://127.0.0.1:1/x"),
                                   std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1:1/x"),
                                   std::string("gopher://127.0.0.1:1/"), std::string("127.0.0.1/tracker")}) {
        HttpRequest request(url, trackerForm());
        request.send(client);
        // No poll() has run, so the refusal must come from send itself, before the request is
        // counted as in flight.
        EXPECT_TRUE(request.isDone()) << url;
        EXPECT_EQ(request.result(), HttpResult::ConnectionError) << url;
        EXPECT_EQ(request.error(), "Only https URLs are allowed") << url;
        EXPECT_EQ(request.text(), "") << url;
        EXPECT_EQ(client.inFlight(), 0u) << url;
    }
    // Swaps the first five characters, "https", for "HTTPS": schemes are compared without regard
    // to case, so this URL must be accepted.
    HttpRequest upper(server->url("/echo").replace(0, 5, "HTTPS"), trackerForm());
    upper.send(client);
    ASSERT_TRUE(pollUntilDone(client, upper));
    EXPECT_EQ(upper.result(), HttpResult::Success) << upper.errorDetail();
}

// setRequestHeader checks name and value and returns false for those it will not take. The
// recorded headers then show that accepted ones arrive unchanged and refused ones left no trace.
TEST_F(HttpRequestTest, CustomHeadersArriveAndUnsafeOnesAreRefused) {
    ConsoleCapture console;
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/echo"), trackerForm());
    EXPECT_TRUE(request.setRequestHeader("Idempotency-Key", "0123456789abcdef0123456789abcdef"));
    // A space and a tab inside a value are allowed; the line breaks tried below are not.
    EXPECT_TRUE(request.setRequestHeader("X-Trace", "a b\tc"));
    struct Refused {
        const char* name;
        const char* value;
    };
    // A line break in a value would begin a header of its own. Spaces, colons and empty strings do
    // not make a usable field, and the last five rows name headers that the request or libcurl
    // sets itself. The lower case content-type shows that names are matched without regard to
    // case.
    for (const Refused& bad : {Refused{"X-Evil", "v\r\nX-Injected: 1"}, Refused{"X-Evil", "v\nX-Injected: 1"},
                               Refused{"Bad Name", "v"}, Refused{"Bad:Name", "v"}, Refused{"", "v"},
                               Refused{"X-Empty", ""}, Refused{"content-type", "text/plain"},
                               Refused{"Content-Length", "1"}, Refused{"Host", "example.com"},
                               Refused{"Transfer-Encoding", "chunked"}, Refused{"Expect", "100-continue"}}) {
        EXPECT_FALSE(request.setRequestHeader(bad.name, bad.value)) << bad.name;
    }
    // Only the two accepted headers are stored.
    EXPECT_EQ(request.requestHeaders().size(), 2u);
    request.send(client);
    // After send the headers are fixed, so even a well-formed one is refused.
    EXPECT_FALSE(request.setRequestHeader("X-Late", "1"));
    ASSERT_TRUE(pollUntilDone(client, request));
    ASSERT_EQ(request.result(), HttpResult::Success) << request.errorDetail();

    const auto arrived = received();
    ASSERT_EQ(arrived.size(), 1u);
    const httplib::Headers& headers = arrived[0].headers;
    EXPECT_EQ(headers.count("Idempotency-Key"), 1u);
    EXPECT_EQ(arrived[0].headers.find("Idempotency-Key")->second, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(arrived[0].headers.find("X-Trace")->second, "a b\tc");
    EXPECT_EQ(headers.count("X-Injected"), 0u);
    EXPECT_EQ(headers.count("X-Evil"), 0u);
    EXPECT_EQ(headers.count("X-Late"), 0u);
    EXPECT_EQ(arrived[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(arrived[0].contentLength, std::to_string(trackerForm().encode().size()));
}

// The destructor of a request must take it out of its client, or the client would go on writing to
// freed memory.
TEST_F(HttpRequestTest, DestroyingAnInFlightRequestCancelsIt) {
    HttpClient client(trustingTestCa());
    auto request = std::make_unique<HttpRequest>(server->url("/slow"), trackerForm());
    request->send(client);
    const auto start = std::chrono::steady_clock::now();
    // Polls until the handler has the request, so that the cancel hits a transfer waiting for its
    // answer and not one still connecting. The 10 s limit keeps a broken connection from hanging
    // the test.
    while (slowArrived() == 0 && std::chrono::steady_clock::now() - start < 10s) {
        client.poll();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(slowArrived(), 1);
    ASSERT_EQ(client.inFlight(), 1u);

    request.reset();
    EXPECT_EQ(client.inFlight(), 0u);
    // More polls give any leftover of the cancelled transfer the chance to surface while the
    // request is gone.
    for (int i = 0; i < 20; ++i) client.poll();

    // The client carries on with the next request.
    HttpRequest next(server->url("/echo"), trackerForm());
    next.send(client);
    ASSERT_TRUE(pollUntilDone(client, next));
    EXPECT_EQ(next.result(), HttpResult::Success) << next.errorDetail();
}

// abort finishes the request within the call: result and error are set and the client's count
// drops to 0 with no further poll.
TEST_F(HttpRequestTest, AbortEndsTheRequestAtOnce) {
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/slow"), trackerForm());
    request.send(client);
    client.poll();
    request.abort();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.error(), "Request aborted");
    EXPECT_EQ(client.inFlight(), 0u);
}

// A second send is ignored with a warning, both while the first is running and after it has
// finished, so one object means at most one post.
TEST_F(HttpRequestTest, ARequestIsSentOnce) {
    ConsoleCapture console;
    HttpClient client(trustingTestCa());
    HttpRequest request(server->url("/echo"), trackerForm());
    request.send(client);
    request.send(client);
    request.setTimeout(3);
    EXPECT_EQ(client.inFlight(), 1u);
    // The timeout keeps the default of 0, because the late call with 3 was ignored.
    EXPECT_EQ(request.timeout(), 0);
    EXPECT_TRUE(console.contains(LogChannel::Warning, "send ignored, the request was already sent"));
    EXPECT_TRUE(console.contains(LogChannel::Warning, "setTimeout ignored"));
    ASSERT_TRUE(pollUntilDone(client, request));
    // A finished request does not go back in flight; a new attempt needs a new object.
    request.send(client);
    EXPECT_EQ(client.inFlight(), 0u);
    EXPECT_EQ(received().size(), 1u);
}

}  // namespace
}  // namespace platform
