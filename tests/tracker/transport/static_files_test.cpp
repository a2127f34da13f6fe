#include "tracker/transport/static_files.hpp"

#include "tracker/service/server.hpp"
#include "tests/support/raw_tls.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

namespace tracker {
namespace {

using namespace std::chrono_literals;

TEST(SitePathTest, MapsRequestPathsBelowTheRootAndRefusesEveryWayOut) {
    struct Case {
        std::string path;
        std::optional<std::string> relative;  // nullopt: refused
    };
    const Case cases[] = {
        {"/play/", "index.html"},
        {"/play/skydive.js", "skydive.js"},
        {"/play/icons/icon.png", "icons/icon.png"},
        {"/play/icons/", "icons/index.html"},
        // Decoded once by the HTTP layer already: what is left is a plain name.
        {"/play/%2e%2e/secret", "%2e%2e/secret"},
        {"/play/..", std::nullopt},
        {"/play/../secret", std::nullopt},
        {"/play/icons/../../secret", std::nullopt},
        {"/play/./skydive.js", std::nullopt},
        {"/play/icons/.", std::nullopt},
        {"/play//etc/passwd", std::nullopt},
        {"/play/icons//icon.png", std::nullopt},
        {"/play/..\\secret", std::nullopt},
        {"/play/icons\\icon.png", std::nullopt},
        {std::string("/play/skydive.js\0.png", 21), std::nullopt},
        {"/play", std::nullopt},
        {"/playground/x", std::nullopt},
        {"/tracker/initialize", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto relative = sitePathOf(c.path, "/play");
        ASSERT_EQ(relative.has_value(), c.relative.has_value()) << c.path;
        if (relative) {
            EXPECT_EQ(relative->string(), *c.relative) << c.path;
        }
    }
}

TEST(SitePathTest, ContentTypesByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"skydive.js", "text/javascript"},
        {"skydive.wasm", "application/wasm"},
        {"skydive.data", "application/octet-stream"},
        {"manifest.json", "application/manifest+json"},
        {"site.webmanifest", "application/manifest+json"},
        {"icon.png", "image/png"},
        {"icon.svg", "image/svg+xml"},
        {"page.css", "text/css"},
        {"favicon.ico", "image/x-icon"},
        {"notes", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(contentTypeOf(name), type) << name;
    }
}

TEST(SitePathTest, IfNoneMatchNamesTheTag) {
    const std::pair<const char*, bool> cases[] = {
        {R"("12-ab")", true},
        {R"(W/"12-ab")", true},
        {R"("1-x", "12-ab")", true},
        {R"( "1-x" ,"12-ab" )", true},
        {"*", true},
        {R"("12-ac")", false},
        {R"("12-ab)", false},
        {"", false},
        {R"("1-x", "2-y")", false},
    };
    for (const auto& [header, matches] : cases) {
        EXPECT_EQ(etagMatches(header, R"("12-ab")"), matches) << header;
    }
}

// A tracker serving a small site, with a secret file beside the site and symlinks out of it.
class StaticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        _dir.write("site/index.html", kPage);
        _dir.write("site/skydive.js", "console.log('skydive');\n");
        _dir.write("site/skydive.wasm", std::string("\0asm\1\0\0\0", 8));
        _dir.write("site/manifest.webmanifest", R"({"name":"Skydive"})");
        _dir.write("site/icons/icon.png", "\x89PNG");
        _dir.write("secret.txt", kSecret);
        std::filesystem::create_directories(_dir.path() / "site/empty");
        std::filesystem::create_symlink(_dir.path() / "secret.txt", _dir.path() / "site/leak.txt");
        std::filesystem::create_directory_symlink(_dir.path(), _dir.path() / "site/up");
        std::filesystem::create_symlink("icons/icon.png", _dir.path() / "site/logo.png");
        std::string big(3 * 1024 * 1024 + 17, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>(i * 131 % 251);
        }
        _big = big;
        _dir.write("site/skydive.data", big);

        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        ServerOptions options;
        options.certDir = _dir.path() / "certs";
        options.log = _log.writer();
        options.webRoot = _dir.path() / "site";
        _server = std::make_unique<Server>(test::testConfig(), *_store, options);
        ASSERT_TRUE(_server->start(&error)) << error;
    }

    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->port());
        c->set_ca_cert_path(_server->caFile().string());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(10s);
        return c;
    }

    // The status of a request sent exactly as written, path bytes and all.
    int rawStatus(const std::string& method, const std::string& target) const {
        testsupport::RawTls raw(_server->port());
        EXPECT_TRUE(raw.handshakeDone());
        raw.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return raw.readAnswer();
    }

    static constexpr const char* kPage =
        "<!doctype html><title>Skydive</title><script src=skydive.js></script>";
    static constexpr const char* kSecret = "not for the web";

    testsupport::TempDir _dir;
    test::LogSink _log;
    std::string _big;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

TEST_F(StaticFilesTest, ServesEachFileWithItsTypeAndTheSiteHeaders) {
    struct Case {
        const char* path;
        const char* file;
        const char* type;
        const char* cache;
    };
    const Case cases[] = {
        {"/play/", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/play/index.html", "index.html", "text/html; charset=utf-8", "no-cache"},
        {"/play/skydive.js", "skydive.js", "text/javascript", "public, max-age=3600"},
        {"/play/skydive.wasm", "skydive.wasm", "application/wasm", "public, max-age=3600"},
        {"/play/skydive.data", "skydive.data", "application/octet-stream", "public, max-age=3600"},
        {"/play/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json",
         "public, max-age=3600"},
        {"/play/icons/icon.png", "icons/icon.png", "image/png", "public, max-age=3600"},
        {"/play/logo.png", "icons/icon.png", "image/png", "public, max-age=3600"},  // a link inside
        {"/play/skydive.js?v=2", "skydive.js", "text/javascript", "public, max-age=3600"},
    };
    for (const Case& c : cases) {
        const auto res = client()->Get(c.path);
        ASSERT_TRUE(res) << c.path << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->body, testsupport::readFile(_dir.path() / "site" / c.file)) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->get_header_value("Cache-Control"), c.cache) << c.path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), siteContentSecurityPolicy()) << c.path;
        EXPECT_FALSE(res->get_header_value("ETag").empty()) << c.path;
    }
}

TEST_F(StaticFilesTest, TheSiteIsBelowPlayOnly) {
    const auto bare = client()->Get("/play");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 301);
    EXPECT_EQ(bare->get_header_value("Location"), "/play/");
    const auto elsewhere = client()->Get("/index.html");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);
}

TEST_F(StaticFilesTest, ALargeFileArrivesWhole) {
    const auto res = client()->Get("/play/skydive.data");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(_big.size()));
    EXPECT_TRUE(res->body == _big);
}

TEST_F(StaticFilesTest, HeadAnswersTheLengthWithoutTheBody) {
    const auto res = client()->Head("/play/skydive.data");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(_big.size()));
    EXPECT_TRUE(res->body.empty());
}

TEST_F(StaticFilesTest, AKnownTagIsAnsweredNotModified) {
    auto c = client();
    const auto first = c->Get("/play/skydive.wasm");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    const auto again = c->Get("/play/skydive.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->get_header_value("ETag"), etag);
    const auto other = c->Get("/play/skydive.wasm", {{"If-None-Match", R"("0-0")"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);

    // A new build of the file gets a new tag.
    _dir.write("site/skydive.wasm", std::string("\0asm\1\0\0\0\1", 9));
    const auto changed = c->Get("/play/skydive.wasm", {{"If-None-Match", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(StaticFilesTest, PathsOutOfTheSiteAreRefused) {
    const std::pair<const char*, int> cases[] = {
        {"/play/../secret.txt", 400},
        {"/play/%2e%2e/secret.txt", 400},
        {"/play/%2E%2E%2Fsecret.txt", 400},
        {"/play/..%2fsecret.txt", 400},
        {"/play/icons/%2e%2e/%2e%2e/secret.txt", 400},
        {"/play/%u002e%u002e/secret.txt", 400},
        {"/play/..%5csecret.txt", 400},
        {"/play/skydive.js%00.png", 400},
        {"/play/.%2fskydive.js", 400},
        {"/play//secret.txt", 400},
        {"/play/%252e%252e/secret.txt", 404},  // decoded once: a name that is not there
        {"/play/leak.txt", 404},               // a link to a file outside
        {"/play/up/secret.txt", 404},          // a link to a directory outside
        {"/play/missing.js", 404},
        {"/play/icons", 404},  // directories are never listed
        {"/play/empty/", 404},
        {"/play/up/", 404},
    };
    for (const auto& [target, status] : cases) {
        EXPECT_EQ(rawStatus("GET", target), status) << target;
    }
    EXPECT_EQ(_log.all().find(kSecret), std::string::npos);
}

TEST_F(StaticFilesTest, OnlyGetAndHeadAreServed) {
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
        httplib::Request req;
        req.method = method;
        req.path = "/play/index.html";
        req.body = "x=1";
        req.set_header("Content-Type", "application/x-www-form-urlencoded");
        const auto res = client()->send(req);
        ASSERT_TRUE(res) << method;
        EXPECT_EQ(res->status, 405) << method;
        EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD") << method;
    }
    // Not taken for a tracker request either.
    EXPECT_EQ(_server->hits(Server::kOtherEndpoint), 0u);
}

TEST_F(StaticFilesTest, EachAnswerIsLogged) {
    ASSERT_TRUE(client()->Get("/play/skydive.js"));
    EXPECT_TRUE(_log.waitFor("GET /play/skydive.js -> 200"));
    EXPECT_EQ(rawStatus("GET", "/play/%1b%5b2J"), 404);
    EXPECT_TRUE(_log.waitFor("GET /play/\\x1b[2J -> 404"));
}

TEST(StaticFilesRootTest, TheRootMustBeADirectory) {
    testsupport::TempDir dir;
    const auto file = dir.write("file.txt", "x");
    std::string error;
    EXPECT_EQ(StaticFiles::open(dir.path() / "missing", &error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(StaticFiles::open(file, &error), nullptr);
    EXPECT_NE(error.find("file.txt"), std::string::npos) << error;
    const auto site = StaticFiles::open(dir.path() / "." / "", &error);
    ASSERT_NE(site, nullptr) << error;
    EXPECT_EQ(site->root(), std::filesystem::canonical(dir.path()));

    auto store = Store::open(dir.path() / "data", Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    ServerOptions options;
    options.certDir = dir.path() / "certs";
    options.log = [](std::string_view) {};
    options.webRoot = dir.path() / "missing";
    Server server(test::testConfig(), *store, options);
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("web root"), std::string::npos) << error;
}

TEST(StaticFilesRootTest, WithoutAWebRootThereIsNoSite) {
    testsupport::TempDir dir;
    std::string error;
    auto store = Store::open(dir.path() / "data", Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    ServerOptions options;
    options.certDir = dir.path() / "certs";
    options.log = [](std::string_view) {};
    Server server(test::testConfig(), *store, options);
    ASSERT_TRUE(server.start(&error)) << error;
    httplib::SSLClient c("127.0.0.1", server.port());
    c.set_ca_cert_path(server.caFile().string());
    c.enable_server_certificate_verification(true);
    for (const char* path : {"/play/", "/play/index.html"}) {
        const auto res = c.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

}  // namespace
}  // namespace tracker
