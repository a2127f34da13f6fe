#pragma once
// Which pages hosted elsewhere may call the tracker from a browser. A page served by the
// tracker itself is on its origin and needs none of this. Every report carries the
// Idempotency-Key header, so the browser asks first (an OPTIONS preflight) and then reads
// the POST's answer only if both name the page's origin.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tracker {

// Why `origin` is no origin a browser sends ("scheme://host[:port]", lower case, http or
// https, no path, no default port), or nullopt when it is one. "*" and "null" are refused:
// only named origins are let in.
std::optional<std::string> originProblem(std::string_view origin);

class CorsOrigins {
public:
    CorsOrigins() = default;
    // Each of `origins` must have passed originProblem().
    explicit CorsOrigins(std::vector<std::string> origins) : _origins(std::move(origins)) {}

    // Exact match of the request's Origin header.
    bool allows(std::string_view origin) const;

    // Answers an OPTIONS request: 204 with the CORS headers for a listed origin, 403 without
    // them for any other (or none).
    void answerPreflight(const httplib::Request& req, httplib::Response& res) const;
    // Lets a listed origin's page read this answer; adds nothing for any other.
    void allowReading(const httplib::Request& req, httplib::Response& res) const;

private:
    std::vector<std::string> _origins;
};

}  // namespace tracker
