#pragma once
// A libpq connection made, checked and used the same way by the store and the dashboard.

#include <libpq-fe.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tracker/store/pg_values.hpp"

namespace tracker::pg {

// Connects `conn` to `url` (a URI or key=value string), or resets it when it was made
// before; true when connected. A connect_timeout in the URL overrides the 5 s default.
inline bool connectOrReset(PGconn*& conn, const std::string& url, const char* applicationName) {
    if (conn == nullptr) {
        const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"5", applicationName, url.c_str(), nullptr};
        conn = PQconnectdbParams(keys, values, 1);
    } else {
        PQreset(conn);
    }
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) return false;
    // Notices ("already exists, skipping") are not for the tracker's output.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return true;
}

struct Finish {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using OwnedConnection = std::unique_ptr<PGconn, Finish>;

// `what` followed by libpq's last message on `conn`, without its trailing line break.
inline std::string failure(const std::string& what, const PGconn* conn) {
    std::string text = what + (conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A new connection to `url`, or null with "cannot connect to WHAT: " and libpq's reason in
// `error` (when given).
inline OwnedConnection connect(const std::string& url, const char* applicationName, const std::string& what,
                               std::string* error) {
    PGconn* raw = nullptr;
    const bool ok = connectOrReset(raw, url, applicationName);
    OwnedConnection conn(raw);
    if (!ok) {
        if (error != nullptr) *error = failure("cannot connect to " + what + ": ", raw);
        return nullptr;
    }
    return conn;
}

// Runs the statement prepared as `name` with `params` bound in order.
inline Result execPrepared(PGconn* conn, const std::string& name, std::initializer_list<Param> params) {
    constexpr std::size_t kMostParams = 16;
    if (params.size() > kMostParams) return Result(nullptr);  // a caller bug: fail, never overrun
    const char* values[kMostParams];
    int n = 0;
    for (const Param& p : params) values[n++] = p.text ? p.text->c_str() : nullptr;
    return Result(PQexecPrepared(conn, name.c_str(), n, values, nullptr, nullptr, 0));
}

// Statements queued on a connection and sent together with one sync: one round trip for
// all of them. The server runs them in order and, after one fails, skips the rest up to the
// sync (their results are PGRES_PIPELINE_ABORTED). libpq reads while it waits to send, so
// a long queue cannot block both ends.
class Pipeline {
public:
    explicit Pipeline(PGconn* conn) : _conn(conn), _queued(PQenterPipelineMode(conn) == 1) {}
    ~Pipeline() { PQexitPipelineMode(_conn); }  // a no-op once run() left pipeline mode
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // A statement without parameters (BEGIN, COMMIT).
    void add(const char* sql) {
        _queued = _queued && PQsendQueryParams(_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        ++_count;
    }
    // The statement prepared as `name` with `params` bound in order.
    void add(const std::string& name, std::span<const Param> params) {
        _values.clear();
        for (const Param& p : params) _values.push_back(p.text ? p.text->c_str() : nullptr);
        _queued = _queued && PQsendQueryPrepared(_conn, name.c_str(), static_cast<int>(_values.size()),
                                                 _values.data(), nullptr, nullptr, 0) == 1;
        ++_count;
    }

    // Sends the queue and reads one result per statement, in order (failures once the
    // connection is lost). `complete` is set when the server answered everything, the sync
    // included, and the connection left pipeline mode; otherwise it is in no state for reuse.
    std::vector<Result> run(bool& complete) {
        std::vector<Result> results;
        results.reserve(_count);
        const bool sent = _queued && PQpipelineSync(_conn) == 1;
        for (std::size_t i = 0; i < _count; ++i) {
            PGresult* r = sent ? PQgetResult(_conn) : nullptr;
            if (r != nullptr) {
                while (PGresult* end = PQgetResult(_conn)) PQclear(end);  // a null ends each statement
            }
            results.emplace_back(r);
        }
        const Result sync(sent ? PQgetResult(_conn) : nullptr);
        complete = sync.status() == PGRES_PIPELINE_SYNC && PQexitPipelineMode(_conn) == 1;
        return results;
    }

private:
    PGconn* _conn;
    bool _queued;
    std::size_t _count = 0;
    std::vector<const char*> _values;
};

}  // namespace tracker::pg
