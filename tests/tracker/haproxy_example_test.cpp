// tracker/haproxy.cfg.example starts as written under the usual open-file limit (1024):
// only its addresses are moved to 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

// Runs the real HAProxy on the example configuration, with the addresses rewritten to free
// loopback ports and the open-file limit lowered. The rewritten file goes to a temporary
// directory, the child starts under the lowered limit, and the test polls the front port until it
// accepts. HAProxy's log then explains a failure and must show no complaint about the limit.
constexpr const char* kHaproxy = "/usr/sbin/haproxy";
constexpr rlim_t kUsualOpenFiles = 1024;

TEST(HaproxyExample, StartsAsWrittenUnderTheUsualOpenFileLimit) {
    if (!std::filesystem::exists(kHaproxy)) {
        if (std::getenv("CI") != nullptr) FAIL() << "HAProxy is required in CI";
        GTEST_SKIP() << "no " << kHaproxy;
    }
    const std::string example =
        testsupport::readFile(std::filesystem::path(SKYDIVE_SOURCE_DIR) / "tracker" / "haproxy.cfg.example");
    ASSERT_NE(example.find("maxconn"), std::string::npos);
    const int front = testsupport::freeLoopbackPort();
    const int back = testsupport::freeLoopbackPort();
    ASSERT_GT(front, 0);
    std::string config = std::regex_replace(example, std::regex(R"(\d+\.\d+\.\d+\.\d+:\d+)"),
                                            "127.0.0.1:" + std::to_string(back));
    config =
        std::regex_replace(config, std::regex(R"(bind :\d+)"), "bind 127.0.0.1:" + std::to_string(front));
    // A server written without a port escapes the pattern above, so look for leftover 10.x
    // addresses.
    ASSERT_FALSE(std::regex_search(config, std::regex(R"(\n\s*server \S+ 10\.)"))) << "a server off loopback";
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "haproxy.cfg") << config;

    // The child inherits the limit: lower ours to the usual one for it, then restore.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit usual = before;
    // A soft limit may not exceed the hard one, so a lower hard limit wins over 1024.
    usual.rlim_cur = std::min<rlim_t>(kUsualOpenFiles, before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    // The -db option keeps HAProxy in the foreground, so running() follows the process that
    // listens.
    testsupport::ChildProcess haproxy({kHaproxy, "-db", "-f", (dir.path() / "haproxy.cfg").string()},
                                      dir.path() / "haproxy.log");
    ::setrlimit(RLIMIT_NOFILE, &before);

    bool listening = false;
    // Stops early when HAProxy exits, so a rejected configuration fails without using up the 5 s.
    for (int i = 0; i < 250 && !listening && haproxy.running(); ++i) {  // 5 s at most
        listening = testsupport::acceptsConnections(front);
        if (!listening) std::this_thread::sleep_for(20ms);
    }
    const std::string log = testsupport::readFile(dir.path() / "haproxy.log");
    EXPECT_TRUE(listening) << log;
    EXPECT_EQ(log.find("Cannot raise FD limit"), std::string::npos) << log;
}

}  // namespace
