// What the tracker promises about secrets, SQL and its listening socket, each checked on the
// real thing: the calls that reach OpenSSL and SQLite, the database files, the log, and the
// kernel's view of the socket.
#include "tracker/config/secret_key.hpp"
#include "tracker/protocol/request_handler.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <variant>
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"

namespace tracker::test {
namespace {

// What reached OpenSSL's hashing and comparison and SQLite's statement compiler on one
// thread while a SpyScope was open there.
struct Spy {
    // Holds a copy of the hashed bytes, because the caller's buffer may be gone by the time a test
    // looks at the record.
    struct Hash {
        std::string input;
    };
    // Keeps the length alone, which is enough to tell a comparison of digests from one of the raw
    // keys, whose length would vary with the candidate.
    struct Compare {
        std::size_t length;
    };
    // Hashes and comparisons share one list, so a test can check that both hashes came before the
    // comparison and that nothing else was called in between.
    std::vector<std::variant<Hash, Compare>> crypto;  // in call order
    std::vector<std::string> sql;
};

// Null means that calls on this thread are not recorded. Being per thread, it needs no lock, and
// work on other threads does not end up in a test's record.
thread_local Spy* tSpy = nullptr;

// Arms the spy for the lifetime of a block. The Spy must outlive the scope, since just its address
// is kept. Scopes do not nest: the destructor sets the pointer to null rather than to an earlier
// spy, so an inner scope would disarm the outer one. Copying is deleted because the end of a copy
// would disarm the spy too early.
class SpyScope {
public:
    explicit SpyScope(Spy& spy) { tSpy = &spy; }
    ~SpyScope() { tSpy = nullptr; }
    SpyScope(const SpyScope&) = delete;
    SpyScope& operator=(const SpyScope&) = delete;
};

// The library's own definition of a function this program defines again.
template <typename Function>
Function* next(const char* name) {
    // RTLD_NEXT starts the search after the object that makes the call. A plain lookup by name
    // could find this program's own definition again, and the wrapper would then call itself
    // without end.
    void* symbol = ::dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::abort();  // the program could not run on without the real library
    }
    Function* function = nullptr;
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// Follows SQLite's rule for the length argument: a negative count means the text runs to its NUL,
// otherwise reading stops at the count or at an earlier NUL. For "SELECT 1" with a count of 6 it
// returns "SELECT". strnlen keeps the read within the count when the text has no NUL there.
std::string sqlText(const char* sql, int bytes) {
    if (sql == nullptr) {
        return {};
    }
    return bytes < 0 ? std::string(sql) : std::string(sql, ::strnlen(sql, static_cast<std::size_t>(bytes)));
}

}  // namespace
}  // namespace tracker::test

// The definitions below take precedence over the shared libraries' for the whole test
// program; each records on an armed thread and hands the call on unchanged.
extern "C" {

// The real function is looked up once, on the first call, and kept in a static. The input is
// recorded with its explicit size, so a NUL byte within it does not cut the record short.
unsigned char* SHA256(const unsigned char* data, size_t size, unsigned char* digest) {
    static auto* const real =
        tracker::test::next<unsigned char*(const unsigned char*, size_t, unsigned char*)>("SHA256");
    if (auto* spy = tracker::test::tSpy) {
        spy->crypto.emplace_back(
            tracker::test::Spy::Hash{std::string(reinterpret_cast<const char*>(data), size)});
    }
    return real(data, size, digest);
}

// The result comes straight from the library, so the outcome a test sees is that of the real
// comparison.
int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
    static auto* const real = tracker::test::next<int(const void*, const void*, size_t)>("CRYPTO_memcmp");
    if (auto* spy = tracker::test::tSpy) {
        spy->crypto.emplace_back(tracker::test::Spy::Compare{length});
    }
    return real(a, b, length);
}

// The text is recorded before SQLite compiles it, so a statement that SQLite rejects is in the
// record as well. The whole text passed is kept, including anything after the first statement.
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
    static auto* const real =
        tracker::test::next<int(sqlite3*, const char*, int, unsigned int, sqlite3_stmt**, const char**)>(
            "sqlite3_prepare_v3");
    if (auto* spy = tracker::test::tSpy) {
        spy->sql.push_back(tracker::test::sqlText(sql, bytes));
    }
    return real(db, sql, bytes, flags, statement, tail);
}

// Wrapped beside the v3 form so that SQL is recorded whichever of the two a caller uses. The
// helper below that reads the database file also comes through here, but it runs with no spy armed
// and leaves no record.
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    static auto* const real =
        tracker::test::next<int(sqlite3*, const char*, int, sqlite3_stmt**, const char**)>(
            "sqlite3_prepare_v2");
    if (auto* spy = tracker::test::tSpy) {
        spy->sql.push_back(tracker::test::sqlText(sql, bytes));
    }
    return real(db, sql, bytes, statement, tail);
}

// This call has no length argument and its text ends at the NUL, hence the -1.
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error) {
    static auto* const real =
        tracker::test::next<int(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(
            "sqlite3_exec");
    if (auto* spy = tracker::test::tSpy) {
        spy->sql.push_back(tracker::test::sqlText(sql, -1));
    }
    return real(db, sql, callback, argument, error);
}

}  // extern "C"

namespace tracker::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFormType = "application/x-www-form-urlencoded";

using testsupport::readFile;

// Every TEXT or BLOB value of every table of the database file, read past the Store.
std::vector<std::string> allTextValues(const std::filesystem::path& file,
                                       std::set<std::string>* tables = nullptr) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        // SQLite usually hands out a handle even when opening fails, and that handle has to be
        // closed as well. Closing a null handle does nothing.
        sqlite3_close(db);
        return values;
    }
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW) {
        // The names are copied because SQLite's text pointer is valid just until the next step or
        // finalize, and the list is finished before any table is read.
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    }
    sqlite3_finalize(list);
    for (const std::string& table : names) {
        if (tables != nullptr) {
            tables->insert(table);
        }
        sqlite3_stmt* rows = nullptr;
        // Names come from sqlite_master, not from outside; quoted all the same.
        const std::string select = "SELECT * FROM \"" + table + "\"";
        if (sqlite3_prepare_v2(db, select.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot read " << table;
            continue;
        }
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const int type = sqlite3_column_type(rows, c);
                if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
                    // Reading text as a blob gives its stored bytes without conversion. The length
                    // is asked for separately, so a value with a NUL byte inside is searched in
                    // full and not just up to that byte.
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(rows, c));
                    values.emplace_back(data, static_cast<std::size_t>(sqlite3_column_bytes(rows, c)));
                }
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return values;
}

// The local addresses that listen on `port`, from the kernel's socket tables.
std::vector<std::string> listeners(int port) {
    // An address appears once for each listening socket, IPv4 table first. Tests compare the whole
    // vector, so an additional listener on the same port fails them just as a wrong address does.
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(readFile(table));
        std::string line;
        std::getline(lines, line);  // heading
        while (std::getline(lines, line)) {
            std::istringstream columns(line);
            std::string slot, local, remote, state;
            columns >> slot >> local >> remote >> state;
            const auto colon = local.find(':');
            // State 0A is a listening socket; connections that are already open on the same port
            // have other states and are passed over. The port is in hex, so a local column of
            // 0100007F:1F90 means port 8080.
            if (state != "0A" || colon == std::string::npos ||
                std::stoi(local.substr(colon + 1), nullptr, 16) != port) {
                continue;
            }
            // The address is hex in memory order, 32 bits at a time.
            const std::string hex = local.substr(0, colon);
            unsigned char bytes[16] = {};
            for (std::size_t word = 0; word < hex.size() / 8; ++word) {
                // On a little-endian machine 0100007F parses to 0x0100007F, whose bytes in memory
                // are 7F 00 00 01, which is 127.0.0.1. An IPv4 address is one such word of 8
                // digits and an IPv6 address is four of them, which is also how the family is
                // chosen below.
                const auto value =
                    static_cast<std::uint32_t>(std::stoul(hex.substr(word * 8, 8), nullptr, 16));
                std::memcpy(bytes + word * 4, &value, 4);
            }
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(hex.size() == 8 ? AF_INET : AF_INET6, bytes, text, sizeof text);
            found.emplace_back(text);
        }
    }
    return found;
}

// Whether this machine has `address` to bind to at all.
bool haveAddress(const std::string& address) {
    // A colon occurs in IPv6 addresses but not in dotted IPv4 ones, so it is enough to pick the
    // family.
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
        size = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        size = sizeof a;
    }
    // The port stays 0 from the zeroed storage, so the kernel picks a free one. A failure then
    // points to the address and not to a port that is already taken.
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

// A plain TCP connect to a loopback address of this machine: 0, or the errno it failed with.
int connectError(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A machine without support for the family fails here, and its errno is returned like that of
    // a failed connect.
    if (fd < 0) {
        return errno;
    }
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
        size = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        size = sizeof a;
    }
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), size);
    // errno is saved before the socket is closed, since close may overwrite it.
    const int error = rc == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// ---------------------------------------------------------------------------------------
// Secret keys

TEST(SecretKeySecurity, BothSidesAreHashedInFullAndOnlyFixedLengthDigestsAreCompared) {
    // Which candidates are refused is SecretKey.MatchesOnlyTheExactKey; this is how.
    const std::string key = "0123456789abcdef0123456789abcdef";
    // The list holds the key itself, then inputs that differ in length (empty, one byte, one
    // short, one over, 4096 bytes), then two of the right length that differ in the last or the
    // first byte. An early exit on length or on the first difference would show up as a missing
    // hash or comparison.
    const std::string candidates[] = {
        key,
        "",
        "0",
        key.substr(0, key.size() - 1),
        key + "0",
        std::string(4096, 'k'),
        key.substr(0, key.size() - 1) + "0",
        "1" + key.substr(1),
    };
    const SecretKey secret(key);
    for (const std::string& candidate : candidates) {
        const bool same = candidate == key;
        // A fresh spy for each candidate keeps the counts below from adding up over the loop.
        Spy spy;
        bool equal = false;
        {
            SpyScope scope(spy);
            equal = constantTimeEquals(key, candidate);
        }
        EXPECT_EQ(equal, same) << candidate.size();
        // Two hashes and one comparison are expected, for a match and a mismatch alike. The
        // assertion stops the test before the list is indexed beyond its end.
        ASSERT_EQ(spy.crypto.size(), 3u) << "length " << candidate.size();
        ASSERT_TRUE(std::holds_alternative<Spy::Hash>(spy.crypto[0]));
        ASSERT_TRUE(std::holds_alternative<Spy::Hash>(spy.crypto[1]));
        // A multiset leaves open which side is hashed first. It also keeps duplicates: when the
        // candidate is the key, both inputs are equal, and a plain set would hide a missing second
        // hash.
        const std::multiset<std::string> hashed = {std::get<Spy::Hash>(spy.crypto[0]).input,
                                                   std::get<Spy::Hash>(spy.crypto[1]).input};
        EXPECT_EQ(hashed, (std::multiset<std::string>{key, candidate}));
        ASSERT_TRUE(std::holds_alternative<Spy::Compare>(spy.crypto[2]));
        EXPECT_EQ(std::get<Spy::Compare>(spy.crypto[2]).length, std::size_t{SHA256_DIGEST_LENGTH});

        Spy keySpy;
        {
            SpyScope scope(keySpy);
            equal = secret.matches(candidate);
        }
        EXPECT_EQ(equal, same) << candidate.size();
        // Here two calls are expected instead of three: the SecretKey was built before the scope
        // opened, and a match hashes the candidate alone before comparing digests.
        ASSERT_EQ(keySpy.crypto.size(), 2u) << "length " << candidate.size();
        ASSERT_TRUE(std::holds_alternative<Spy::Hash>(keySpy.crypto[0]));
        EXPECT_EQ(std::get<Spy::Hash>(keySpy.crypto[0]).input, candidate);
        ASSERT_TRUE(std::holds_alternative<Spy::Compare>(keySpy.crypto[1]));
        EXPECT_EQ(std::get<Spy::Compare>(keySpy.crypto[1]).length, std::size_t{SHA256_DIGEST_LENGTH});
    }
}

TEST(SecretKeySecurity, TheHandlerChecksEveryCandidateThroughTheDigestComparison) {
    testsupport::TempDir dir;
    auto store = Store::open(dir.path());
    ASSERT_NE(store, nullptr);
    // Built outside the scope, so whatever hashing the setup of the configured key needs is not
    // counted among the calls for a request.
    const RequestHandler handler(testConfig(), *store);
    const std::string secret(kSecret);
    const std::string candidates[] = {"",
                                      "s",
                                      secret.substr(0, secret.size() - 1),
                                      secret + "!",
                                      "S" + secret.substr(1),
                                      std::string(2000, 'x')};
    for (const std::string& candidate : candidates) {
        Fields form = initializeFields("device");
        setField(form, "secretKey", candidate);
        Spy spy;
        Answer answer;
        {
            SpyScope scope(spy);
            // The whole request runs under the spy, so a second comparison of the key anywhere on
            // this thread's path would be recorded too.
            answer = handler.handle("/initialize", kFormType, encodeForm(form));
        }
        EXPECT_EQ(answer.code, ReturnCode::WrongSecretKey) << candidate.size();
        std::vector<std::string> hashed;
        std::vector<std::size_t> compared;
        for (const auto& call : spy.crypto) {
            if (const auto* hash = std::get_if<Spy::Hash>(&call)) {
                hashed.push_back(hash->input);
            } else {
                compared.push_back(std::get<Spy::Compare>(call).length);
            }
        }
        // Exactly one hash, of the candidate as decoded from the form, and one comparison of
        // digest length. This holds for the empty candidate as well, so an empty key is not turned
        // away by a shortcut.
        EXPECT_EQ(hashed, std::vector<std::string>{candidate});
        EXPECT_EQ(compared, std::vector<std::size_t>{SHA256_DIGEST_LENGTH});
    }
    // A request refused for its key must leave no row behind.
    EXPECT_TRUE(store->requests().empty());
}

// ---------------------------------------------------------------------------------------
// SQL

TEST(StoreSecurity, HostileTextInEveryFieldIsStoredVerbatimAndNeverBecomesSql) {
    testsupport::TempDir dir;
    Spy openSpy;
    std::unique_ptr<Store> store;
    {
        // Opening is recorded in a spy of its own, because the schema holds SQL text that is not
        // part of handling a request.
        SpyScope scope(openSpy);
        store = Store::open(dir.path());
    }
    ASSERT_NE(store, nullptr);
    // The spy does see the store's SQL: the schema and its statements.
    const auto mentions = [](const std::vector<std::string>& sql, std::string_view text) {
        return std::any_of(sql.begin(), sql.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(mentions(openSpy.sql, "CREATE TABLE IF NOT EXISTS requests"));
    EXPECT_TRUE(mentions(openSpy.sql, "INSERT INTO requests"));

    const RequestHandler handler(testConfig(), *store);
    // The text tries to close both a single-quoted and a double-quoted literal. It carries the
    // field's name, so a value that ended up in the wrong column would fail the comparisons
    // further down.
    const auto hostile = [](std::string_view field) {
        return "x'); DROP TABLE requests; -- " + std::string(field) + " \"); DROP TABLE players;";
    };
    const std::string strangerName = "y'); DROP TABLE sessions; --";

    Spy spy;
    const auto post = [&](std::string_view endpoint, Fields form) {
        // The form is taken by value, so the undefined field goes out with the request but does
        // not get into the forms remembered for comparison.
        form.emplace_back(strangerName, hostile("stranger"));
        SpyScope scope(spy);
        const Answer answer = handler.handle(endpoint, kFormType, encodeForm(form));
        EXPECT_EQ(answer.code, ReturnCode::Ok) << endpoint << ": " << answer.reason;
        return answer;
    };

    Fields init = initializeFields("unused");
    for (const char* field :
         {"deviceId", "lang", "deviceModel", "deviceOs", "advertiserId", "refSource", "adjustId"}) {
        setField(init, field, hostile(field));
    }
    // A missing player id becomes 0, which the assertion below rejects before the id is used in
    // other requests.
    const std::int64_t player = post("/initialize", init).playerId.value_or(0);
    ASSERT_GT(player, 0);

    // Maps each endpoint to the form sent to it. One request is made per endpoint, so the size of
    // this map is also the number of stored requests expected.
    std::map<std::string, Fields> sent = {{"/initialize", init}};
    // Starts from the endpoint's ordinary form, replaces the named fields, sends it and remembers
    // it. The return code is checked inside post.
    const auto own = [&](std::string_view endpoint,
                         std::initializer_list<std::pair<const char*, std::string>> changes) {
        Fields form = endpointFields(endpoint, player);
        for (const auto& [name, value] : changes) {
            setField(form, name, value);
        }
        post(endpoint, form);
        sent[std::string(endpoint)] = form;
    };
    const nlohmann::ordered_json step = {
        {"stepName", hostile("stepName")}, {"stepCount", 1}, {"stepDuration", 5}, {"status", 1}};
    own("/updatePlayerProgress", {{"progress", nlohmann::ordered_json::array({step}).dump()}});
    const nlohmann::ordered_json ledger = {{"impressionDataList",
                                            {{{"n", hostile("n")},
                                              {"g", hostile("g")},
                                              {"f", hostile("f")},
                                              {"c", 1},
                                              {"r", 0.5},
                                              {"v", hostile("v")}}}}};
    // Built by hand because the watch counters have to be removed in favour of the impression
    // data, and the helper above can set fields but not remove them.
    Fields session = endpointFields("/updateSession", player);
    for (const char* counter : {"rewardedWatched", "interstitialWatched", "bannerWatched"}) {
        removeField(session, counter);
    }
    session.emplace_back("impressionData", ledger.dump());
    post("/updateSession", session);
    sent["/updateSession"] = session;
    own("/payment", {{"receipt", hostile("receipt")}, {"currency", hostile("currency")}});
    own("/updatePlayerPushAttributes", {{"pushToken", hostile("pushToken")}});
    own("/updatePlayerAbTestAttributes", {});
    own("/updatePlayerAdvertiserId", {{"advertiserId", hostile("advertiserId2")}});
    own("/performance", {{"deviceModel", hostile("perfModel")}, {"deviceOs", hostile("perfOs")}});

    // Not one text that reached SQLite while requests were handled carries input.
    for (const std::string& sql : spy.sql) {
        EXPECT_EQ(sql.find("DROP TABLE"), std::string::npos) << sql;
    }

    // Every value comes back as it was sent.
    const auto p = store->player(player);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->fields.deviceId, hostile("deviceId"));
    EXPECT_EQ(p->fields.lang, hostile("lang"));
    EXPECT_EQ(p->fields.deviceModel, hostile("deviceModel"));
    EXPECT_EQ(p->fields.deviceOs, hostile("deviceOs"));
    EXPECT_EQ(p->fields.refSource, hostile("refSource"));
    EXPECT_EQ(p->fields.adjustId, hostile("adjustId"));
    EXPECT_EQ(p->fields.advertiserId, hostile("advertiserId2"));  // the later one wins
    EXPECT_EQ(p->pushToken, hostile("pushToken"));
    const auto steps = store->progressSteps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].step.stepName, hostile("stepName"));
    const auto sessions = store->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    // The ledger is compared as text, so the store must keep the JSON exactly as it was sent and
    // not write it out anew.
    EXPECT_EQ(sessions[0].session.impressionData, ledger.dump());
    const auto requests = store->requests();
    ASSERT_EQ(requests.size(), sent.size());
    for (const RequestRow& row : requests) {
        const auto stored = nlohmann::ordered_json::parse(row.fieldsJson);
        for (const auto& [name, value] : sent.at(row.endpoint)) {
            // The key is left out of this comparison; whether it is stored at all is the subject
            // of the SecretKeyAtRest test.
            if (name != "secretKey") {
                // The fallback makes an absent field fail with a readable value, which sets it
                // apart from a field stored as an empty string.
                EXPECT_EQ(stored.value(name, std::string("<missing>")), value) << row.endpoint << " " << name;
            }
        }
        // A field the protocol does not define is ignored: not stored at all.
        EXPECT_FALSE(stored.contains(strangerName)) << row.endpoint;
    }

    // The tables are all still there, and so is what they hold.
    std::set<std::string> tables;
    // Just the table names are wanted here, so the returned values are dropped. The file is read
    // over a second connection while the store is still open.
    allTextValues(dir.path() / Store::kFileName, &tables);
    for (const char* table : {"players", "requests", "progress", "sessions"}) {
        EXPECT_EQ(tables.count(table), 1u) << table;
    }
    EXPECT_EQ(store->players().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// The listening socket

class ListeningTest : public ::testing::Test {
protected:
    // Overrides the certificate directory and the log but leaves the host as the caller set it.
    // Returns null when the server does not start, with the reason in error if one was passed. The
    // server works on the fixture's store, so it must be gone before the fixture is.
    std::unique_ptr<Server> start(ServerOptions options, std::string* error = nullptr) {
        options.certDir = _dir.path() / "certs";
        options.log = [](std::string_view) {};
        auto server = std::make_unique<Server>(testConfig(), *_store, options);
        std::string why;
        if (!server->start(&why)) {
            if (error != nullptr) {
                *error = why;
            }
            return nullptr;
        }
        return server;
    }

    // Declared before the store because its path is needed to open it. Members are destroyed in
    // reverse order, so the store is closed before the directory object goes.
    testsupport::TempDir _dir;
    std::unique_ptr<Store> _store = Store::open(_dir.path() / "data");
};

TEST_F(ListeningTest, ByDefaultOnlyTheIpv4LoopbackAddressIsListenedOn) {
    ASSERT_EQ(ServerOptions{}.host, "127.0.0.1");
    const auto server = start({});
    ASSERT_NE(server, nullptr);
    // Comparing the whole list shows that this is the single listener on the port, in the IPv4 and
    // the IPv6 table together.
    EXPECT_EQ(listeners(server->port()), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(connectError("127.0.0.1", server->port()), 0);
    // Every 127.x address is this machine's own, so a wildcard listener would answer here.
    if (!haveAddress("127.0.0.2")) {
        GTEST_SKIP() << "no second loopback address to try";
    }
    // The connect must be refused and not merely fail: ECONNREFUSED means the address was reached
    // and nothing listened there.
    EXPECT_EQ(connectError("127.0.0.2", server->port()), ECONNREFUSED);
    if (haveAddress("::1")) {
        EXPECT_EQ(connectError("::1", server->port()), ECONNREFUSED);
    }
}

TEST_F(ListeningTest, AnotherHostIsListenedOnOnlyWhenAskedFor) {
    if (!haveAddress("::1")) {
        GTEST_SKIP() << "no IPv6 loopback address";
    }
    ServerOptions options;
    options.host = "::1";
    const auto server = start(options);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(listeners(server->port()), std::vector<std::string>{"::1"});
    // An IPv6 host needs brackets in a URL, or its colons could not be told from the one before
    // the port.
    EXPECT_EQ(server->baseUrl(), "https://[::1]:" + std::to_string(server->port()) + "/tracker");
    EXPECT_EQ(connectError("127.0.0.1", server->port()), ECONNREFUSED);

    EXPECT_EQ(connectError("::1", server->port()), 0);

    // cpp-httplib 0.11's host check reads 16 bytes of a 4-byte IPv4 entry of the certificate
    // for an IPv6 host, so the chain is not verified here; ServerTest covers that on IPv4.
    httplib::SSLClient client("::1", server->port());
    client.enable_server_certificate_verification(false);
    client.set_connection_timeout(5s);
    client.set_read_timeout(5s);
    const auto res = client.Post("/tracker/initialize", encodeForm(initializeFields("v6")), kFormType);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(nlohmann::json::parse(res->body).at("ServerReturnCode"), 0);
}

// ---------------------------------------------------------------------------------------
// The secret key at rest

TEST(SecretKeyAtRest, NeverInAnyTableNorTheDatabaseFilesNorTheLog) {
    testsupport::TempDir dir;
    auto store = Store::open(dir.path() / "data");
    ASSERT_NE(store, nullptr);
    LogSink log;
    ServerOptions options;
    options.certDir = dir.path() / "certs";
    options.log = log.writer();
    Server server(testConfig(), *store, options);
    ASSERT_TRUE(server.start());
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(server.caFile().string());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5s);
    client.set_read_timeout(10s);
    const auto post = [&](std::string_view endpoint, const std::string& body) {
        const auto res = client.Post(("/tracker" + std::string(endpoint)).c_str(), body, kFormType);
        EXPECT_TRUE(res) << endpoint;
        // -99 is none of the codes expected below, so a lost connection or an answer without a
        // code fails the check that made the call.
        return res ? nlohmann::json::parse(res->body, nullptr, false).value("ServerReturnCode", -99) : -99;
    };

    // Accepted requests of every endpoint...
    ASSERT_EQ(post("/initialize", encodeForm(initializeFields("device"))), 0);
    for (std::string_view endpoint : RequestHandler::endpoints()) {
        if (endpoint != "/initialize") {
            EXPECT_EQ(post(endpoint, encodeForm(endpointFields(endpoint, 1))), 0) << endpoint;
        }
    }
    // ...and refusals on every path a request with the key in it can take.
    const std::string secret(kSecret);
    // Each is one character away from the key: one added, one dropped, one replaced. Finding such
    // a guess in the log would give away nearly all of the real key, so these are searched for as
    // well.
    const std::vector<std::string> nearMisses = {secret + "x", secret.substr(1), "S" + secret.substr(1)};
    for (const std::string& wrong : nearMisses) {
        Fields form = endpointFields("/updatePlayerProgress", 1);
        setField(form, "secretKey", wrong);
        EXPECT_EQ(post("/updatePlayerProgress", encodeForm(form)), 4);
    }
    const std::string keyField = encodeForm({{"secretKey", secret}});
    const std::string withKey = encodeForm(endpointFields("/updateSession", 1));
    // The form already has the key, so appending the field again makes a body that carries it
    // twice. The code is 1, as for the body below that cannot be decoded.
    EXPECT_EQ(post("/updateSession", withKey + "&" + keyField), 1);  // given twice
    EXPECT_EQ(post("/updateSession", withKey + "&bad=%zz"), 1);      // not a form
    Fields unknownPlayer = endpointFields("/updateSession", 999);
    EXPECT_EQ(post("/updateSession", encodeForm(unknownPlayer)), 6);
    Fields badField = endpointFields("/updateSession", 1);
    setField(badField, "duration", "-1");
    EXPECT_EQ(post("/updateSession", encodeForm(badField)), 5);
    // The misspelled path is deliberate: the body still holds the correct key although no endpoint
    // takes it.
    EXPECT_EQ(post("/updateSesion", withKey), 7);  // no such endpoint
    Fields otherGame = endpointFields("/updateSession", 1);
    setField(otherGame, "gameId", "99");
    EXPECT_EQ(post("/updateSession", encodeForm(otherGame)), 3);
    // Stopped before the log and the files are read, so the searches run on content that requests
    // no longer change.
    server.stop();

    const std::string encoded = keyField.substr(std::strlen("secretKey="));
    ASSERT_NE(encoded, secret);  // the key has characters a form encodes
    // The form-encoded spelling is searched for too, because a raw body copied into the log or a
    // table would contain that and not the plain key.
    std::vector<std::string> forbidden = {secret, encoded};
    forbidden.insert(forbidden.end(), nearMisses.begin(), nearMisses.end());

    // Something was stored and logged, so the searches below look at real content.
    const std::filesystem::path db = dir.path() / "data" / Store::kFileName;
    const auto values = allTextValues(db);
    ASSERT_GE(store->requests().size(), RequestHandler::endpoints().size());
    ASSERT_FALSE(values.empty());
    const std::string lines = log.all();
    ASSERT_NE(lines.find("wrong secretKey"), std::string::npos) << lines;
    ASSERT_NE(lines.find("given twice"), std::string::npos) << lines;

    // The store is still open at this point. SQLite removes the write-ahead log when the last
    // connection closes, so closing the store first could take away content this test wants to
    // search.
    const std::string files[] = {readFile(db), readFile(db.string() + "-wal")};
    ASSERT_FALSE(files[0].empty());
    for (const std::string& key : forbidden) {
        for (const std::string& value : values) {
            EXPECT_EQ(value.find(key), std::string::npos) << "stored: " << value;
        }
        // Freed pages and the write-ahead log keep what no table shows any more.
        for (const std::string& bytes : files) {
            EXPECT_EQ(bytes.find(key), std::string::npos) << "in the database files";
        }
        EXPECT_EQ(lines.find(key), std::string::npos) << "logged: " << key;
    }
}

}  // namespace
}  // namespace tracker::test
