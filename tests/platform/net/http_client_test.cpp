/*
 * Runs HttpClient against a loopback HTTPS server and checks which certificates it accepts, what
 * an unusable CA file does, where the response size cap cuts in, and how requests and resend holds
 * end. Three of these topics are tables of cases, each run by one parameterised test whose rows
 * carry the input and the expected outcome. The fixture supplies the server, the test CA and the
 * polling loop; a request makes progress while its client is polled, so a test sends, polls until
 * done and then looks at the result.
 */
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/core/console.hpp"
#include "platform/net/http_request.hpp"
#include "tests/platform/net/https_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace platform {
namespace {

using testing_net::HttpsFixture;

// Shared base of the parameterised suites below, which add their own case type through
// WithParamInterface.
class HttpClientTest : public HttpsFixture {
protected:
    // Posts a small form to url and waits for the answer.
    std::unique_ptr<HttpRequest> post(HttpClient& client, const std::string& url) {
        WWWForm form;
        form.addField("gameId", 42);
        auto request = std::make_unique<HttpRequest>(url, form);
        request->setTimeout(20);
        request->send(client);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so do not compile in a function that returns one. The caller gets the request even when
        // polling ran out of time.
        EXPECT_TRUE(pollUntilDone(client, *request));
        return request;
    }
};

TEST(HttpSettingsTest, DefaultsToSystemTrustAndA4MiBCap) {
    const HttpSettings settings;
    EXPECT_EQ(settings.extraCaFile, "");
    EXPECT_EQ(settings.maxResponseBytes, 4194304u);
    HttpClient client;
    EXPECT_EQ(client.inFlight(), 0u);
    // Polling with nothing in flight must be harmless, since a frame loop polls whether or not
    // there is work.
    client.poll();
    EXPECT_EQ(client.settings().maxResponseBytes, 4194304u);
}

// Which certificate the server presents: the fixture's own, one for the same names signed by a
// different CA, or one signed by the test CA for a name that nobody connects to.
enum class ServerCert { Loopback, OtherCa, OtherName };
enum class ClientTrust { TestCa, SystemOnly };

// One row pairs a server certificate with the client's trust and the host name used in the URL.
// The detail is left empty for accepted rows, where it is not looked at.
struct TrustCase {
    const char* label;
    ServerCert cert;
    ClientTrust trust;
    const char* host;
    bool accepted;
    const char* detail;  // part of libcurl's message for a refusal
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.label; }

class HttpClientTrustTest : public HttpClientTest, public testing::WithParamInterface<TrustCase> {};

// Takes the fixture's server, or starts a second one with the certificate under test, and posts to
// it under the host name of the row. A good chain with the wrong name must fail just as a good
// name with the wrong chain does.
TEST_P(HttpClientTrustTest, ServerCertificateChainAndNameAreChecked) {
    const TrustCase& c = GetParam();
    testsupport::TestCa otherCa("Somebody Else's CA");
    testsupport::TlsTestServer* peer = server;
    if (c.cert == ServerCert::OtherCa) {
        peer = startServer(otherCa.issueServer("127.0.0.1", testsupport::kLoopbackNames));
    } else if (c.cert == ServerCert::OtherName) {
        peer = startServer(ca.issueServer("tracker.invalid", {"DNS:tracker.invalid"}));
    }
    ASSERT_NE(peer, nullptr);

    HttpClient client(c.trust == ClientTrust::TestCa ? trustingTestCa() : HttpSettings{});
    const auto request = post(client, peer->url("/echo", c.host));
    if (c.accepted) {
        EXPECT_EQ(request->result(), HttpResult::Success) << request->errorDetail();
        EXPECT_EQ(request->responseCode(), 200);
        // Exactly one arrival shows that the post was neither lost nor sent twice.
        EXPECT_EQ(received().size(), 1u);
        return;
    }
    EXPECT_EQ(request->result(), HttpResult::ConnectionError);
    EXPECT_EQ(request->error(), "SSL peer certificate or SSH remote key was not OK");
    // The short error is the same for each refusal, so the libcurl detail is what tells a broken
    // chain from a name mismatch.
    EXPECT_NE(request->errorDetail().find(c.detail), std::string::npos) << request->errorDetail();
    EXPECT_EQ(request->responseCode(), 0);
    EXPECT_EQ(request->text(), "");
    // The servers of a test record into one shared list, so empty means that the form reached
    // neither of them: the refusal came during the handshake, before any HTTP was sent.
    EXPECT_TRUE(received().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientTrustTest,
    testing::Values(
        TrustCase{"trusted_by_ip", ServerCert::Loopback, ClientTrust::TestCa, "127.0.0.1", true, ""},
        TrustCase{"trusted_by_name", ServerCert::Loopback, ClientTrust::TestCa, "localhost", true, ""},
        TrustCase{"unknown_ca_system_trust_only", ServerCert::Loopback, ClientTrust::SystemOnly, "127.0.0.1",
                  false, "unable to get local issuer certificate"},
        TrustCase{"cert_from_another_ca", ServerCert::OtherCa, ClientTrust::TestCa, "127.0.0.1", false,
                  "unable to get local issuer certificate"},
        TrustCase{"cert_for_another_name", ServerCert::OtherName, ClientTrust::TestCa, "127.0.0.1", false,
                  "127.0.0.1"},
        TrustCase{"cert_for_another_name_by_name", ServerCert::OtherName, ClientTrust::TestCa, "localhost",
                  false, "localhost"}),
    [](const auto& info) { return std::string(info.param.label); });

struct BadCaFileCase {
    const char* label;
    std::optional<std::string> content;  // none: the file does not exist
    const char* message;
};

void PrintTo(const BadCaFileCase& c, std::ostream* os) { *os << c.label; }

class HttpClientCaFileTest : public HttpClientTest, public testing::WithParamInterface<BadCaFileCase> {};

// A bad CA file is reported when the client is built, not when a request is sent. The client stays
// usable but gains no trust from the file, so the server signed by the test CA is still refused.
TEST_P(HttpClientCaFileTest, UnusableExtraCaFileIsReportedAndAddsNoTrust) {
    const BadCaFileCase& c = GetParam();
    HttpSettings settings;
    settings.extraCaFile =
        c.content ? dir.write("extra.pem", *c.content).string() : (dir.path() / "missing.pem").string();
    // Has to exist before the client, whose constructor writes the message.
    ConsoleCapture console;
    HttpClient client(settings);
    EXPECT_TRUE(console.contains(LogChannel::Error, c.message)) << console.joined();

    const auto request = post(client, server->url("/echo"));
    EXPECT_EQ(request->result(), HttpResult::ConnectionError);
    EXPECT_EQ(request->error(), "SSL peer certificate or SSH remote key was not OK");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientCaFileTest,
    testing::Values(BadCaFileCase{"missing", std::nullopt, "HttpClient: cannot read CA file"},
                    BadCaFileCase{"not_pem", "just some text\n", "HttpClient: no PEM certificate"},
                    BadCaFileCase{"empty", "", "HttpClient: no PEM certificate"}),
    [](const auto& info) { return std::string(info.param.label); });

// An empty error marks a row that must succeed. Sizes sit at the cap and one byte over it, since
// the cap itself is still allowed.
struct CapCase {
    const char* label;
    std::size_t cap;
    std::size_t bytes;
    bool chunked;  // no Content-Length: the cap is enforced while the body streams in
    const char* error;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.label; }

class HttpClientCapTest : public HttpClientTest, public testing::WithParamInterface<CapCase> {};

TEST_P(HttpClientCapTest, BodyOverTheCapEndsTheRequest) {
    const CapCase& c = GetParam();
    HttpSettings settings = trustingTestCa();
    settings.maxResponseBytes = c.cap;
    HttpClient client(settings);
    // The server sends Content-Length unless chunked=1 is given, so the two forms cover a size
    // known up front and one found out while reading.
    const auto request =
        post(client, server->url("/big?bytes=" + std::to_string(c.bytes) + (c.chunked ? "&chunked=1" : "")));
    EXPECT_EQ(request->error(), c.error) << request->errorDetail();
    if (*c.error == '\0') {
        EXPECT_EQ(request->result(), HttpResult::Success);
        EXPECT_EQ(request->text(), std::string(c.bytes, 'x'));
    } else {
        EXPECT_EQ(request->result(), HttpResult::DataProcessingError);
        // A body that breaks the cap is dropped whole; the part that had already arrived is not
        // handed out.
        EXPECT_EQ(request->text(), "");
    }
}

// Taken from the settings so that the rows follow the default. The message in the last row spells
// the number out and has to be changed along with it.
constexpr std::size_t kDefaultCap = HttpSettings{}.maxResponseBytes;

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientCapTest,
    testing::Values(CapCase{"at_cap_with_length", 1000, 1000, false, ""},
                    CapCase{"at_cap_chunked", 1000, 1000, true, ""},
                    CapCase{"over_by_one_with_length", 1000, 1001, false, "Response body exceeds 1000 bytes"},
                    CapCase{"over_by_one_chunked", 1000, 1001, true, "Response body exceeds 1000 bytes"},
                    CapCase{"far_over_chunked", 1000, 300000, true, "Response body exceeds 1000 bytes"},
                    CapCase{"default_cap_at_cap", kDefaultCap, kDefaultCap, false, ""},
                    CapCase{"default_cap_over", kDefaultCap, kDefaultCap + 1, true,
                            "Response body exceeds 4194304 bytes"}),
    [](const auto& info) { return std::string(info.param.label); });

// Counts the holds through moves, assignment and scope end: 2 taken, still 2 after a move, 1 after
// one is overwritten, 0 once the block closes.
TEST(HttpClientResendTest, AHeldResendCountsAsAwaitingThePeerUntilItIsReleased) {
    HttpClient client;
    EXPECT_FALSE(client.awaitingPeer());
    {
        HttpClient::ResendHold first = client.holdForResend();
        EXPECT_TRUE(client.awaitingPeer());
        HttpClient::ResendHold second = client.holdForResend();
        EXPECT_EQ(client.resendsAwaited(), 2u);
        // A move hands the hold over, and the emptied source must not release it a second time.
        HttpClient::ResendHold moved = std::move(first);
        EXPECT_EQ(client.resendsAwaited(), 2u);
        second = std::move(moved);  // the hold it had is released
        EXPECT_EQ(client.resendsAwaited(), 1u);
    }
    EXPECT_EQ(client.resendsAwaited(), 0u);
    EXPECT_FALSE(client.awaitingPeer());
    // A hold that outlives its client ends safely.
    auto gone = std::make_unique<HttpClient>();
    // Outlives the client on purpose: reset destroys the client first, and the hold's destructor
    // runs at the end of the test.
    HttpClient::ResendHold late = gone->holdForResend();
    gone.reset();
}

TEST(HttpClientCertificatesTest, CountsThePemCertificatesOfAFile) {
    testsupport::TempDir dir;
    testsupport::TestCa ca{"Count CA"};
    testsupport::TestCa other{"Other CA"};
    EXPECT_EQ(HttpClient::certificatesInFile(dir.write("one.pem", ca.certPem()).string()), 1);
    EXPECT_EQ(HttpClient::certificatesInFile(dir.write("two.pem", ca.certPem() + other.certPem()).string()),
              2);
    EXPECT_EQ(HttpClient::certificatesInFile(dir.write("none.pem", "hello\n").string()), 0);
    // The markers alone do not count; there has to be a certificate between them.
    EXPECT_EQ(
        HttpClient::certificatesInFile(
            dir.write("hollow.pem", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n").string()),
        0);
    // An unreadable file gives -1, which keeps it apart from a readable file with no certificate,
    // which gives 0.
    EXPECT_EQ(HttpClient::certificatesInFile((dir.path() / "missing.pem").string()), -1);
}

TEST_F(HttpClientTest, RequestsStillInFlightEndWhenTheClientGoesAway) {
    WWWForm form;
    form.addField("gameId", 42);
    // Declared outside the inner block so that it outlives the client and can be asked for its
    // result afterwards.
    HttpRequest request(server->url("/slow"), form);
    {
        HttpClient client(trustingTestCa());
        request.send(client);
        client.poll();
        EXPECT_EQ(client.inFlight(), 1u);
    }
    // The client's destructor has to finish the request, as nobody is left to poll it.
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.error(), "Request aborted");
}

}  // namespace
}  // namespace platform
