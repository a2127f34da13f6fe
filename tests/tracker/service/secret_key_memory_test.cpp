// How many copies of the secret key the tracker keeps in memory after it has checked it.
// The whole process is searched, so this program must never hold the key in one piece
// itself: it keeps the key masked, writes the key file byte by byte, and sends each body
// chunked with the key split across two chunks. Only the tracker puts the key together
// (its body buffer, the decoded form), and those copies must be gone once it has answered.
#include "tracker/config/config.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kKeyLength = 40;
constexpr int kRequests = 30;

// The key as this program holds it: every byte XORed with a mask.
struct MaskedKey {
    std::array<unsigned char, kKeyLength> masked{};
    std::array<unsigned char, kKeyLength> mask{};

    static MaskedKey random() {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::mt19937 random(std::random_device{}());
        MaskedKey key;
        for (std::size_t i = 0; i < kKeyLength; ++i) {
            key.mask[i] = static_cast<unsigned char>(random() | 0x80);  // never 0, never alnum
            key.masked[i] = static_cast<unsigned char>(kAlphabet[random() % 62]) ^ key.mask[i];
        }
        return key;
    }
    char at(std::size_t i) const { return static_cast<char>(masked[i] ^ mask[i]); }
    // Bytes [from, to) of the key in clear: never the whole key.
    std::string part(std::size_t from, std::size_t to) const {
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            text.push_back(at(i));
        }
        return text;
    }
    bool matches(const unsigned char* p) const {
        for (std::size_t i = 0; i < kKeyLength; ++i) {
            if ((p[i] ^ mask[i]) != masked[i]) {
                return false;
            }
        }
        return true;
    }
};

// Copies of the key in every writable mapping of this process, read through /proc/self/mem
// into a buffer of its own that is cleared after each piece.
int copiesInMemory(const MaskedKey& key) {
    constexpr std::size_t kPiece = 1 << 20;
    // Terabytes of sanitizer shadow memory hold no program data.
    constexpr std::uintptr_t kLargestMapping = std::uintptr_t{16} << 30;
    auto* buffer = static_cast<unsigned char*>(
        ::mmap(nullptr, kPiece + kKeyLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (buffer == MAP_FAILED) {
        return -1;
    }
    const auto own = reinterpret_cast<std::uintptr_t>(buffer);
    const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::ifstream maps("/proc/self/maps");
    int copies = 0;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3 || perms[0] != 'r' ||
            perms[1] != 'w' || begin == own || line.find("[vvar") != std::string::npos ||
            end - begin > kLargestMapping) {
            continue;
        }
        // Pieces overlap by a key's length, so a copy across a boundary is found once.
        for (std::uintptr_t at = begin; at < end; at += kPiece) {
            const std::size_t want = std::min<std::uintptr_t>(kPiece + kKeyLength, end - at);
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            const std::size_t starts = got > static_cast<ssize_t>(kKeyLength)
                                           ? std::min(static_cast<std::size_t>(got) - kKeyLength + 1, kPiece)
                                           : 0;
            // Candidates by their first byte; one byte of the key is no copy of it.
            for (const unsigned char* p = buffer;
                 (p = static_cast<const unsigned char*>(std::memchr(p, key.at(0), starts - (p - buffer)))) !=
                 nullptr;
                 ++p) {
                copies += key.matches(p) ? 1 : 0;
                if (p + 1 >= buffer + starts) {
                    break;
                }
            }
            explicit_bzero(buffer, kPiece + kKeyLength);
        }
    }
    ::close(mem);
    ::munmap(buffer, kPiece + kKeyLength);
    return copies;
}

// One request with its body in two chunks that split the key.
int sendSplitRequest(int port, const MaskedKey& key, std::string_view endpoint, const std::string& rest) {
    static SSL_CTX* const context = SSL_CTX_new(TLS_client_method());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    SSL* ssl = SSL_new(context);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
        const auto chunk = [](const std::string& data) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            return size + data + "\r\n";
        };
        const std::vector<std::string> pieces = {
            "POST /tracker" + std::string(endpoint) +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
            chunk("clientApiVersion=1&gameId=7&secretKey=" + key.part(0, kKeyLength / 2)),
            chunk(key.part(kKeyLength / 2, kKeyLength) + rest),
            "0\r\n\r\n",
        };
        for (const std::string& piece : pieces) {
            SSL_write(ssl, piece.data(), static_cast<int>(piece.size()));
        }
        char answer[512] = {};
        if (SSL_read(ssl, answer, sizeof answer - 1) > 12) {
            status = std::atoi(answer + 9);
        }
    }
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
    return status;
}

TEST(SecretKeyInMemory, NoCopyOfTheKeyOutlivesTheRequestsThatCarriedIt) {
    const MaskedKey key = MaskedKey::random();
    testsupport::TempDir dir;
    {
        const int fd = ::open((dir.path() / "key").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (std::size_t i = 0; i < kKeyLength; ++i) {
            const char c = key.at(i);
            ASSERT_EQ(::write(fd, &c, 1), 1);
        }
        ::close(fd);
    }
    std::ofstream(dir.path() / "tracker.json") << R"({"games": [{"gameId": 7, "secretKeyFile": "key"}]})";
    std::string error;
    auto config = loadConfigFile(dir.path() / "tracker.json", &error);
    ASSERT_TRUE(config) << error;
    auto store = Store::open(dir.path() / "data", Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    test::LogSink log;
    ServerOptions options;
    options.certDir = dir.path() / "certs";
    options.log = log.writer();
    Server server(std::move(*config), *store, options);
    ASSERT_TRUE(server.start(&error)) << error;

    const std::string device =
        "&platform=0&environment=3&deviceId=memory-device&userAge=0&lang=English&deviceModel=Rig"
        "&deviceOs=Linux&clientVersion=1.0&refSource=x&adjustId=x";
    ASSERT_EQ(sendSplitRequest(server.port(), key, "/initialize", device), 200);
    for (int i = 1; i < kRequests; ++i) {
        const bool wrong = i % 3 == 0;  // refused ones carry the key as well
        EXPECT_EQ(sendSplitRequest(server.port(), key, "/updateSession",
                                   "&playerId=1&duration=" + std::to_string(i) +
                                       (wrong ? "&gameId=8"
                                              : "&rewardedWatched=0&interstitialWatched=0"
                                                "&bannerWatched=0")),
                  200);
    }
    ASSERT_TRUE(server.waitForHits("/updateSession", kRequests - 1, 10s));
    EXPECT_GE(store->requests().size(), 19u);  // the key was put together and accepted
    EXPECT_EQ(copiesInMemory(key), 0);
    server.stop();
    EXPECT_EQ(copiesInMemory(key), 0);
}

}  // namespace
}  // namespace tracker
