#pragma once
// The game's web build (a directory of index.html, .js, .wasm, .data, manifest and icon)
// served read-only under /play/ on the tracker's HTTPS port, so the page talks to the
// tracker on its own origin.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tracker {

// The path below the site's root that a request path names, or nullopt when the path is
// refused: it must start with `prefix` + "/", and no segment may be "." or "..", empty
// (but for a trailing slash) or hold a backslash or NUL. `requestPath` is decoded once
// already (cpp-httplib decodes the path before routing); it is not decoded again, so
// "%2e%2e" stays a plain name. A trailing slash names that directory's index.html.
std::optional<std::filesystem::path> sitePathOf(std::string_view requestPath, std::string_view prefix);

// The Content-Type a file is served with, by its name's extension.
std::string_view contentTypeOf(const std::filesystem::path& file);

// What the page may load and run: only its own origin's files, WebAssembly compiled by
// the browser, images from itself or made by the game.
std::string_view siteContentSecurityPolicy();

// Whether an If-None-Match header value names `etag` (or is "*"); weak tags compare equal.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

class StaticFiles {
public:
    // Told of every answer under kPrefix once it is made, to log it.
    using Answered = std::function<void(const httplib::Request&, const httplib::Response&)>;
    static constexpr std::string_view kPrefix = "/play";

    // The site rooted at `root`, which must be an existing directory; nullptr with the reason
    // otherwise.
    static std::unique_ptr<StaticFiles> open(const std::filesystem::path& root, std::string* error = nullptr);

    // Answers GET and HEAD under kPrefix; any other method there gets 405. Call before any
    // catch-all route of the server.
    void mount(httplib::Server& http, Answered answered);

    const std::filesystem::path& root() const { return _root; }

private:
    explicit StaticFiles(std::filesystem::path root) : _root(std::move(root)) {}
    void answer(const httplib::Request& req, httplib::Response& res) const;

    std::filesystem::path _root;  // canonical: no symlink, no "..", so a prefix check holds
};

}  // namespace tracker
