/*
 * Turns a request path under a prefix into a file below one root directory and streams it, or
 * answers with an error. open() resolves the root once, mount() registers the routes, and a GET
 * then runs answer(): sitePathOf() checks the path's text, the file system resolves it, isWithin()
 * checks the result, and only then is the file opened and its ETag compared. The GET route holds a
 * plain pointer to the StaticFiles object, so the object must live as long as the server can call
 * it.
 */
#include "tracker/transport/static_files.hpp"

#include "tracker/transport/header_whitespace.hpp"

#include "tracker/transport/tls_stream.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tracker {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndex = "index.html";

// The open file an answer streams from; closed once httplib is done with the answer.
class OpenFile {
public:
    explicit OpenFile(int fd) : _fd(fd) {}
    ~OpenFile() { ::close(_fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

void siteHeaders(httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", std::string(siteContentSecurityPolicy()));
}

void plain(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// Compares whole path components, not characters: "/srv/website/a" is not within "/srv/web",
// because "website" and "web" differ. The root itself counts as within.
bool isWithin(const fs::path& path, const fs::path& root) {
    const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

std::string hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // The lowest four bits come out first, so each digit goes in front: 500 gives "4", "f4",
    // "1f4". Testing at the end makes 0 come out as "0", not as empty text.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string_view withoutWeakMark(std::string_view tag) {
    return tag.substr(0, 2) == "W/" ? tag.substr(2) : tag;
}

}  // namespace

std::optional<fs::path> sitePathOf(std::string_view requestPath, std::string_view prefix) {
    // The byte after the prefix must be a slash, so with "/play" the path "/playground" is
    // refused. The bare prefix is refused as well; answer() redirects it before it gets here.
    if (requestPath.size() <= prefix.size() || requestPath.substr(0, prefix.size()) != prefix ||
        requestPath[prefix.size()] != '/') {
        return std::nullopt;
    }
    const std::string_view rest = requestPath.substr(prefix.size() + 1);
    if (rest.find('\0') != std::string_view::npos || rest.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view segment = rest.substr(start, last ? std::string_view::npos : slash - start);
        // Only the last segment may be empty: "/play/" gives "index.html", "/play/a/" gives
        // "a/index.html" and "/play/a//b" is refused.
        if (segment.empty()) {
            if (!last) {
                return std::nullopt;
            }
            relative /= kIndex;
            return relative;
        }
        if (segment == "." || segment == "..") {
            return std::nullopt;
        }
        // A segment holds no slash, so it cannot be an absolute path, which /= would put in place
        // of everything gathered so far.
        relative /= segment;
        if (last) {
            return relative;
        }
        start = slash + 1;
    }
}

std::string_view contentTypeOf(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/manifest+json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".css", "text/css"},
        {".ico", "image/x-icon"},
    }};
    // Only the last extension counts, and its case matters: "a.js.gz" and "A.JS" both fall through
    // to the default type.
    const std::string extension = file.extension().string();
    for (const auto& [known, type] : kTypes) {
        if (extension == known) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::string_view siteContentSecurityPolicy() {
    return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
           "img-src 'self' data: blob:; style-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
           "object-src 'none'";
}

bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
    if (trimmed(ifNoneMatch) == "*") {
        return true;
    }
    const std::string_view wanted = withoutWeakMark(etag);
    // Splitting at every comma is enough here, as the tags answer() makes hold only hex digits and
    // a hyphen between their quotes. An empty header value never enters the loop and matches
    // nothing.
    while (!ifNoneMatch.empty()) {
        const std::size_t comma = ifNoneMatch.find(',');
        if (withoutWeakMark(trimmed(ifNoneMatch.substr(0, comma))) == wanted) {
            return true;
        }
        ifNoneMatch = comma == std::string_view::npos ? std::string_view{} : ifNoneMatch.substr(comma + 1);
    }
    return false;
}

std::unique_ptr<StaticFiles> StaticFiles::open(const fs::path& root, std::string* error) {
    std::error_code ec;
    fs::path real = fs::canonical(root, ec);
    if (ec || !fs::is_directory(real, ec)) {
        if (error != nullptr) {
            *error = "web root " + root.string() + " is no directory";
        }
        return nullptr;
    }
    return std::unique_ptr<StaticFiles>(new StaticFiles(std::move(real)));
}

void StaticFiles::mount(httplib::Server& http, Answered answered) {
    // "." would stop at a line break in the path.
    const std::string pattern = std::string(kPrefix) + R"((/[\s\S]*)?)";
    http.Get(pattern, [this, answered](const httplib::Request& req, httplib::Response& res) {
        if (TlsStream* stream = TlsStream::of(req.ssl)) {
            stream->bodyRead();  // answering now: a long download is no slow request
        }
        answer(req, res);
        answered(req, res);
    });
    // The ContentReader parameter makes httplib call this before it reads the body, so the 405
    // goes out without waiting for it. The connection has to close then: unread body bytes would
    // be taken for the next request.
    const auto refuse = [answered](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader&) {
        if (TlsStream* stream = TlsStream::of(req.ssl)) {
            stream->abandonBody();  // a body may follow; it is not read
        }
        res.set_header("Connection", "close");
        siteHeaders(res);
        res.set_header("Allow", "GET, HEAD");
        plain(res, 405, "only GET and HEAD\n");
        answered(req, res);
    };
    http.Post(pattern, refuse);
    http.Put(pattern, refuse);
    http.Patch(pattern, refuse);
    http.Delete(pattern, refuse);
    http.Options(pattern, [answered](const httplib::Request& req, httplib::Response& res) {
        siteHeaders(res);
        res.set_header("Allow", "GET, HEAD");
        plain(res, 405, "only GET and HEAD\n");
        answered(req, res);
    });
}

void StaticFiles::answer(const httplib::Request& req, httplib::Response& res) const {
    siteHeaders(res);
    if (req.path == kPrefix) {
        // Without the final slash a browser would resolve the page's "a.js" to "/a.js", outside
        // the prefix.
        res.status = 301;
        res.set_header("Location", std::string(kPrefix) + "/");
        return;
    }
    const std::optional<fs::path> relative = sitePathOf(req.path, kPrefix);
    if (!relative) {
        return plain(res, 400, "bad path\n");
    }
    // A symlink may point anywhere: only what it resolves to counts.
    std::error_code ec;
    const fs::path real = fs::canonical(_root / *relative, ec);
    if (ec || !isWithin(real, _root)) {
        return plain(res, 404, "not found\n");
    }
    // Non-blocking: opening a FIFO must not hold the worker; a regular file reads as usual.
    const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return plain(res, 404, "not found\n");
    }
    // From here each return closes the descriptor. It is shared because the content provider below
    // is stored in a copyable std::function, while OpenFile cannot be copied.
    auto file = std::make_shared<OpenFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return plain(res, 404, "not found\n");  // a directory is never listed
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const auto modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000u +
                          static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    // A file of 500 bytes changed exactly 1 s after the epoch gets "1f4-3b9aca00". The tag follows
    // size and modification time; the content itself is not read for it.
    const std::string etag = "\"" + hex(size) + "-" + hex(modified) + "\"";
    res.set_header("ETag", etag);
    res.set_header("Accept-Ranges", "none");  // see HttpsServer
    // The page names the other files; it is checked every time so a new build shows at once.
    res.set_header("Cache-Control", relative->filename() == kIndex ? "no-cache" : "public, max-age=3600");
    // The 304 leaves with the ETag and Cache-Control set above, and no content provider is set, so
    // the file closes on return.
    if (req.has_header("If-None-Match") && etagMatches(req.get_header_value("If-None-Match"), etag)) {
        res.status = 304;
        return;
    }
    res.status = 200;
    res.set_content_provider(static_cast<std::size_t>(size), std::string(contentTypeOf(*relative)),
                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // httplib calls this again with a higher offset until `size`
                                 // bytes are out: 40000 bytes take pieces of 16384, 16384 and
                                 // 7232. pread() moves no file position, so the offset alone
                                 // decides what is sent.
                                 std::array<char, 16 * 1024> chunk;
                                 const ssize_t n =
                                     ::pread(file->fd(), chunk.data(), std::min(length, chunk.size()),
                                             static_cast<off_t>(offset));
                                 if (n <= 0) {
                                     return false;  // the file shrank meanwhile: cut the answer short
                                 }
                                 return sink.write(chunk.data(), static_cast<std::size_t>(n));
                             });
}

}  // namespace tracker
