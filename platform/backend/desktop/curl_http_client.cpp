#include "platform/net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/core/console.hpp"
#include "platform/net/http_request.hpp"

namespace platform {
namespace {

bool curlReady() {
    // Once per process; a function-local static is initialised thread-safely.
    static const bool ready = [] {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) {
            Console::error(std::string("HttpClient: libcurl failed to initialise: ") +
                           curl_easy_strerror(rc));
        }
        return rc == CURLE_OK;
    }();
    return ready;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The system bundle followed by the extra PEM, or empty (libcurl's default trust) when
// there is no usable extra file.
std::string buildCaBundle(const std::string& extraCaFile) {
    if (extraCaFile.empty()) return {};
    std::string extra;
    if (!readFile(extraCaFile, extra)) {
        Console::error("HttpClient: cannot read CA file " + extraCaFile +
                       "; only the system CA bundle is trusted");
        return {};
    }
    if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        Console::error("HttpClient: no PEM certificate in CA file " + extraCaFile +
                       "; only the system CA bundle is trusted");
        return {};
    }
    std::string bundle;
    if (!readFile(HttpClient::kSystemCaBundle, bundle)) {
        Console::warning(std::string("HttpClient: cannot read the system CA bundle ") +
                         HttpClient::kSystemCaBundle + "; trusting " + extraCaFile + " alone");
        bundle.clear();
    }
    if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
    bundle += extra;
    return bundle;
}

// Every certificate of a PEM text in one store, or null when it holds none.
X509_STORE* buildTrustStore(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509_STORE* store = bio ? X509_STORE_new() : nullptr;
    int added = 0;
    if (store) {
        // As libcurl sets up a store it reads itself: trusted certificates first, and an
        // intermediate in the bundle may anchor a chain.
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        while (X509* cert = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr)) {
            if (X509_STORE_add_cert(store, cert) == 1) ++added;
            X509_free(cert);
        }
    }
    ERR_clear_error();  // the end of the text reads as an error
    BIO_free(bio);
    if (added == 0) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

int countCertificates(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return 0;
    int count = 0;
    while (X509* cert = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr)) {
        ++count;
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the text reads as an error
    BIO_free(bio);
    return count;
}

}  // namespace

int HttpClient::certificatesInFile(const std::string& path) {
    std::string pem;
    if (!readFile(path, pem)) return -1;
    return countCertificates(pem);
}

HttpClient::HttpClient(HttpSettings settings)
    : _settings(std::move(settings)), _caBundle(buildCaBundle(_settings.extraCaFile)) {
    if (curlReady()) _multi = curl_multi_init();
    if (_multi == nullptr) Console::error("HttpClient: cannot create the transfer queue");
    std::string systemBundle;
    const std::string& trusted =
        !_caBundle.empty() || !readFile(kSystemCaBundle, systemBundle) ? _caBundle : systemBundle;
    if (!trusted.empty()) _trustStore = buildTrustStore(trusted);
}

HttpClient::~HttpClient() {
    while (!_inFlight.empty()) _inFlight.back()->abort();
    if (_multi != nullptr) curl_multi_cleanup(_multi);
    X509_STORE_free(static_cast<X509_STORE*>(_trustStore));
}

bool HttpClient::start(HttpRequest& request) {
    if (_multi == nullptr) return false;
    if (curl_multi_add_handle(_multi, request._easy) != CURLM_OK) return false;
    _inFlight.push_back(&request);
    request._client = this;
    return true;
}

void HttpClient::detach(HttpRequest& request) {
    curl_multi_remove_handle(_multi, request._easy);
    std::erase(_inFlight, &request);
    request._client = nullptr;
}

void HttpClient::poll() {
    if (_inFlight.empty()) return;
    int running = 0;
    const CURLMcode mc = curl_multi_perform(_multi, &running);
    if (mc != CURLM_OK) {
        Console::error(std::string("HttpClient: ") + curl_multi_strerror(mc));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle's removal: copy what is needed first.
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        auto* request = reinterpret_cast<HttpRequest*>(owner);
        detach(*request);
        request->complete(code);
    }
}

}  // namespace platform
