/*
 * Tests get a real browser here by way of a chromedriver child process and its HTTP interface.
 * start() forks the driver, polls it until it answers and opens a session, whose id is then part
 * of each command's path. The commands go through call(), which sends JSON, unwraps the reply and
 * records a refusal for lastError(). Element ids come from find() and its relatives and are handed
 * back to text(), click() and the other element methods. Screenshots arrive as base64 and leave as
 * PNG bytes, which decodePng() turns into pixels a test can compare.
 */
#include "tests/support/webdriver.hpp"
#include "tests/support/loopback_port.hpp"

#include <httplib.h>
#include <png.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace testsupport {

std::unique_ptr<Browser> Browser::start(const std::filesystem::path& profileDir, std::string* error,
                                        const BrowserOptions& options) {
    // The constructor is private, so make_unique cannot reach it. Owning the object from here on
    // means each early return below runs the destructor, which stops a driver already forked.
    std::unique_ptr<Browser> browser(new Browser);
    browser->_port = testsupport::freeLoopbackPort();
    // Built before the fork, so the child has nothing to allocate between fork and exec.
    const std::string portArg = "--port=" + std::to_string(browser->_port);
    browser->_driver = ::fork();
    if (browser->_driver == 0) {
        const char* argv[] = {"chromedriver", portArg.c_str(), "--allowed-ips=127.0.0.1", nullptr};
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    browser->_http = std::make_unique<httplib::Client>("127.0.0.1", browser->_port);
    browser->_http->set_read_timeout(60, 0);
    bool ready = false;
    // Up to 200 tries with a 50 ms sleep before each give the driver at least ten seconds. A child
    // whose exec failed shows up only here, as a port that never answers.
    for (int i = 0; i < 200 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto status = browser->_http->Get("/status");
        ready = status && status->status == 200;
    }
    if (!ready) {
        if (error) *error = "chromedriver did not start (is chromium-driver installed?)";
        // No session exists yet, so the destructor skips the DELETE and just ends and reaps the
        // child.
        return nullptr;
    }
    // The tracker's certificate comes from its own development CA, unknown to the browser.
    // Nothing may reach another address: no background traffic of the browser's own.
    nlohmann::json args = {"--headless=new",
                           "--no-sandbox",
                           "--disable-dev-shm-usage",
                           "--no-first-run",
                           "--window-size=1200,1800",
                           "--proxy-server=direct://",
                           "--disable-background-networking",
                           "--disable-component-update",
                           "--disable-sync",
                           "--disable-quic",
                           "--user-data-dir=" + profileDir.string()};
    if (options.webgl) {
        args.push_back("--use-angle=swiftshader");
        args.push_back("--enable-unsafe-swiftshader");
    } else {
        args.push_back("--disable-gpu");
    }
    nlohmann::json chromeOptions = {{"binary", "/usr/bin/chromium"}, {"args", args}};
    // Without the phone option the mobileEmulation key is left out altogether, and the size fields
    // of the options have no effect.
    if (options.phone) {
        chromeOptions["mobileEmulation"] = {{"deviceMetrics",
                                             {{"width", options.phoneWidth},
                                              {"height", options.phoneHeight},
                                              {"pixelRatio", options.pixelRatio},
                                              {"touch", true}}}};
    }
    const nlohmann::json capabilities = {{"capabilities",
                                          {{"alwaysMatch",
                                            {{"browserName", "chrome"},
                                             {"acceptInsecureCerts", true},
                                             {"goog:loggingPrefs", {{"browser", "ALL"}}},
                                             {"goog:chromeOptions", chromeOptions}}}}}};
    const auto session = browser->call("POST", "/session", capabilities);
    // call() has already removed the outer "value", so sessionId is looked up at the top level of
    // what it returned.
    if (!session || !session->contains("sessionId")) {
        if (error)
            *error = "chromium did not start: " + (session ? session->dump() : std::string("no answer"));
        return nullptr;
    }
    browser->_session = (*session)["sessionId"].get<std::string>();
    return browser;
}

// The session goes first, while the driver is still there to close Chromium. The check for a
// positive pid matters because _driver is -1 before the fork and after a failed one, and kill with
// -1 would signal every process the user may signal. waitpid then reaps the child, so no zombie is
// left.
Browser::~Browser() {
    if (!_session.empty()) call("DELETE", "/session/" + _session);
    if (_driver > 0) {
        ::kill(_driver, SIGTERM);
        int status = 0;
        ::waitpid(_driver, &status, 0);
    }
}

// Returns the reply's "value", or nullopt when there is no answer, no valid JSON or a status other
// than 200. A command without a result answers with a null value, which still comes back as a
// filled optional, so callers test success with has_value(). The body is used for POST only.
std::optional<nlohmann::json> Browser::call(const std::string& method, const std::string& path,
                                            const nlohmann::json& body) {
    // WebDriver wants a JSON object in every POST, so a command without parameters sends an empty
    // one.
    const std::string text = body.is_null() ? "{}" : body.dump();
    httplib::Result res = method == "GET"      ? _http->Get(path)
                          : method == "DELETE" ? _http->Delete(path)
                                               : _http->Post(path, text, "application/json");
    // With no reply there is nothing to quote, so _lastError keeps its earlier text.
    if (!res) return std::nullopt;
    // The false turns parse exceptions off; bad JSON gives a discarded value, tested next.
    auto json = nlohmann::json::parse(res->body, nullptr, false);
    if (json.is_discarded() || res->status != 200) {
        _lastError =
            method + " " + path + ": " + std::to_string(res->status) + " " + res->body.substr(0, 400);
        return std::nullopt;
    }
    return json.contains("value") ? json["value"] : json;
}

bool Browser::open(const std::string& url) {
    return call("POST", "/session/" + _session + "/url", {{"url", url}}).has_value();
}

std::string Browser::currentUrl() {
    const auto url = call("GET", "/session/" + _session + "/url");
    return url && url->is_string() ? url->get<std::string>() : "";
}

// No match and a failed call both give an empty list.
std::vector<std::string> Browser::find(const std::string& css) {
    std::vector<std::string> ids;
    const auto found =
        call("POST", "/session/" + _session + "/elements", {{"using", "css selector"}, {"value", css}});
    if (found && found->is_array()) {
        for (const auto& element : *found) {
            // WebDriver wraps each element id in an object with one fixed key. The first pair's
            // value is taken, so the key need not be spelled out.
            if (!element.empty()) ids.push_back(element.begin().value().get<std::string>());
        }
    }
    return ids;
}

// Goes through the plural request, for which no match is an empty array and not an error, so a
// miss leaves _lastError alone.
std::optional<std::string> Browser::findOne(const std::string& css) {
    auto ids = find(css);
    if (ids.empty()) return std::nullopt;
    return ids.front();
}

// Looks before it checks the time, so a timeout of 0 still looks once and 100 looks three times,
// at 0, 50 and 100. Only the sleeps are counted; the time the requests take comes on top.
std::optional<std::string> Browser::waitFor(const std::string& css, int timeoutMs) {
    for (int waited = 0;; waited += 50) {
        if (auto found = findOne(css)) return found;
        if (waited >= timeoutMs) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Browser::text(const std::string& element) {
    const auto t = call("GET", "/session/" + _session + "/element/" + element + "/text");
    return t && t->is_string() ? t->get<std::string>() : "";
}

bool Browser::clear(const std::string& element) {
    return call("POST", "/session/" + _session + "/element/" + element + "/clear").has_value();
}

bool Browser::type(const std::string& element, const std::string& keys) {
    return call("POST", "/session/" + _session + "/element/" + element + "/value", {{"text", keys}})
        .has_value();
}

bool Browser::click(const std::string& element) {
    return call("POST", "/session/" + _session + "/element/" + element + "/click").has_value();
}

std::string Browser::screenshot(const std::string& element) {
    const auto shot = call("GET", "/session/" + _session + "/element/" + element + "/screenshot");
    return shot && shot->is_string() ? decodeBase64(shot->get<std::string>()) : "";
}

std::string Browser::screenshot() {
    const auto shot = call("GET", "/session/" + _session + "/screenshot");
    return shot && shot->is_string() ? decodeBase64(shot->get<std::string>()) : "";
}

// A script that returns nothing gives a filled optional holding null; one that throws gives
// nullopt, as the driver answers it with an error status.
std::optional<nlohmann::json> Browser::execute(const std::string& script, const nlohmann::json& args) {
    return call("POST", "/session/" + _session + "/execute/sync", {{"script", script}, {"args", args}});
}

// Depends on the goog:loggingPrefs capability set in start(), which asks for browser messages of
// all levels.
std::vector<std::string> Browser::consoleLines() {
    std::vector<std::string> lines;
    const auto entries = call("POST", "/session/" + _session + "/se/log", {{"type", "browser"}});
    if (entries && entries->is_array()) {
        for (const auto& entry : *entries) {
            if (entry.contains("message") && entry["message"].is_string()) lines.push_back(entry["message"]);
        }
    }
    return lines;
}

bool Browser::reload() { return call("POST", "/session/" + _session + "/refresh").has_value(); }

std::string Browser::currentTab() {
    const auto handle = call("GET", "/session/" + _session + "/window");
    return handle && handle->is_string() ? handle->get<std::string>() : "";
}

// The new tab is only made, not selected: commands keep going to the old one until switchToTab()
// gets this handle.
std::optional<std::string> Browser::newTab() {
    const auto made = call("POST", "/session/" + _session + "/window/new", {{"type", "tab"}});
    if (!made || !made->contains("handle")) return std::nullopt;
    return (*made)["handle"].get<std::string>();
}

bool Browser::switchToTab(const std::string& handle) {
    return call("POST", "/session/" + _session + "/window", {{"handle", handle}}).has_value();
}

bool Browser::closeTab() { return call("DELETE", "/session/" + _session + "/window").has_value(); }

bool Browser::touchDrag(int fromX, int fromY, int toX, int toY, int steps, int milliseconds) {
    nlohmann::json actions = nlohmann::json::array();
    actions.push_back({{"type", "pointerMove"}, {"duration", 0}, {"x", fromX}, {"y", fromY}});
    actions.push_back({{"type", "pointerDown"}, {"button", 0}});
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the rounding from adding up: 0 to 100 in 3 steps
        // visits 33, 66 and 100, and the last move lands exactly on the target. The duration is
        // rounded down, so 100 ms in 3 steps takes 99.
        actions.push_back({{"type", "pointerMove"},
                           {"duration", milliseconds / steps},
                           {"x", fromX + (toX - fromX) * i / steps},
                           {"y", fromY + (toY - fromY) * i / steps}});
    }
    actions.push_back({{"type", "pointerUp"}, {"button", 0}});
    const nlohmann::json body = {{"actions",
                                  {{{"type", "pointer"},
                                    {"id", "finger"},
                                    {"parameters", {{"pointerType", "touch"}}},
                                    {"actions", actions}}}}};
    const bool done = call("POST", "/session/" + _session + "/actions", body).has_value();
    // Releases whatever is still pressed, also after a failed gesture, so that the next one starts
    // with no finger down. The result was taken before this call.
    call("DELETE", "/session/" + _session + "/actions");
    return done;
}

// Each character adds 6 bits, and a byte is taken out as soon as 8 are waiting. For "TWFu", T (19)
// and W (22) make 1238 with 12 bits; shifted right by 4 that is 77, "M", and 4 bits stay for the
// next character. The whole gives "Man".
std::string decodeBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const auto at = kAlphabet.find(c);
        if (at == std::string::npos) continue;  // padding and line breaks
        // Bits already used are shifted off the top of the unsigned value; no more than 12 are
        // ever waiting, so none that count are lost.
        bits = (bits << 6) | static_cast<unsigned>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::optional<PngImage> decodePng(const std::string& bytes) {
    png_image image;
    // libpng's simplified interface expects a cleared struct with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Set between the two read calls, this makes libpng convert whatever the file holds to 8-bit
    // RGBA. PNG_IMAGE_SIZE depends on it too: 2 by 3 pixels need 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    PngImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, top row first. No background colour is
    // needed because the alpha channel is kept.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace testsupport
