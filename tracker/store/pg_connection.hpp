#pragma once
// A libpq connection made, checked and used the same way by the store and the dashboard.

#include <libpq-fe.h>

#include <initializer_list>
#include <string>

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

// `what` followed by libpq's last message on `conn`, without its trailing line break.
inline std::string failure(const std::string& what, const PGconn* conn) {
    std::string text = what + (conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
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

}  // namespace tracker::pg
