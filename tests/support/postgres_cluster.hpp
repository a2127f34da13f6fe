#pragma once
// A throwaway PostgreSQL 15 cluster for tests: initdb into a temporary directory, the server
// on a free 127.0.0.1 port with its socket in that directory, run as an unprivileged user
// (nobody) when the tests run as root, since postgres refuses root. Stopped and removed on
// destruction.

#include <memory>
#include <string>
#include <sys/types.h>

namespace testsupport {

class PostgresCluster {
public:
    static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kUser = "skydive";

    // Nullptr with a reason when the binaries are missing or the server does not come up.
    static std::unique_ptr<PostgresCluster> start(std::string* error);
    // CI=true: PostgreSQL tests must run, so a cluster that cannot start is a failure.
    static bool required();

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    int port() const { return _port; }
    // postgresql://skydive@127.0.0.1:PORT/DB
    std::string url(const std::string& database = "postgres") const;
    // Makes an empty database; its name is a plain identifier.
    bool createDatabase(const std::string& name, std::string* error = nullptr) const;
    // Runs one statement and gives the first column of the first row ("" without one).
    std::string query(const std::string& database, const std::string& sql,
                      std::string* error = nullptr) const;

    // Stops the server (fast shutdown) and starts it again on the same port and data.
    bool restart(std::string* error = nullptr);

private:
    PostgresCluster() = default;
    bool launch(std::string* error);
    void shutdown();

    std::string _dir;
    int _port = 0;
    pid_t _pid = -1;
};

}  // namespace testsupport
