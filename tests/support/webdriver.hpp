#pragma once
// A headless Chromium driven over WebDriver (Debian's chromium and chromium-driver), for
// tests that use a page as a person does: open, type, click, read, take a screenshot.
// chromedriver listens on a free 127.0.0.1 port and both end with the object.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}

namespace testsupport {

struct BrowserOptions {
    // WebGL 2 drawn in software (SwiftShader), as headless Chromium has no GPU.
    bool webgl = false;
    // A phone: 390 x 844 CSS pixels at device pixel ratio 3, touch events, a mobile user agent.
    bool phone = false;
    // The phone's screen in CSS pixels and its pixel ratio (landscape: 844 x 390).
    int phoneWidth = 390;
    int phoneHeight = 844;
    double pixelRatio = 3.0;
};

class Browser {
public:
    // Nullptr with a reason when chromedriver or chromium cannot be started.
    static std::unique_ptr<Browser> start(const std::filesystem::path& profileDir, std::string* error,
                                          const BrowserOptions& options = {});
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool open(const std::string& url);
    std::string currentUrl();
    // Element ids of the CSS selector's matches, in document order.
    std::vector<std::string> find(const std::string& css);
    std::optional<std::string> findOne(const std::string& css);
    // The first match once the page has one (a click may still be loading the next page).
    std::optional<std::string> waitFor(const std::string& css, int timeoutMs = 15000);
    std::string text(const std::string& element);
    bool clear(const std::string& element);
    bool type(const std::string& element, const std::string& keys);
    bool click(const std::string& element);
    // The element as the screen shows it, as PNG bytes.
    std::string screenshot(const std::string& element);
    // The whole window, as PNG bytes.
    std::string screenshot();
    // Runs the script's body in the page (arguments as `arguments[i]`); its return value.
    std::optional<nlohmann::json> execute(const std::string& script,
                                          const nlohmann::json& args = nlohmann::json::array());
    // The console lines the page wrote since the last call.
    std::vector<std::string> consoleLines();
    bool reload();
    // Tabs: the current one's handle, a new one (which hides the current one), a switch.
    std::string currentTab();
    std::optional<std::string> newTab();
    bool switchToTab(const std::string& handle);
    // Closes the current tab; another one must be switched to next.
    bool closeTab();
    // One finger pressed at `from` (CSS pixels of the viewport), moved to `to` in `steps`
    // moves over `milliseconds`, lifted.
    bool touchDrag(int fromX, int fromY, int toX, int toY, int steps, int milliseconds);
    // What the driver said to the last call that failed.
    const std::string& lastError() const { return _lastError; }

private:
    Browser() = default;
    std::optional<nlohmann::json> call(const std::string& method, const std::string& path,
                                       const nlohmann::json& body = nullptr);

    pid_t _driver = -1;
    int _port = 0;
    std::string _session;
    std::unique_ptr<httplib::Client> _http;
    std::string _lastError;
};

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};
// Decodes PNG bytes; nullopt when they are not a PNG.
std::optional<PngImage> decodePng(const std::string& bytes);
std::string decodeBase64(const std::string& text);

}  // namespace testsupport
