/*
 * Builds dashboard pages as text: page() wraps a ready-made body in the shared head, navigation
 * and heading, and escape() turns raw text into text HTML will show literally. The styles are not
 * put into the page but linked, because the content policy allows styles only from the dashboard's
 * own address; stylesheet() holds the text for that link.
 */
#include "tracker/dashboard/html.hpp"

namespace tracker::dashboard {

// Works in one pass, so the & of an entity it has just written is not escaped again. Calling it
// twice does change the text: < becomes &lt; and then &amp;lt;, so each value must pass through
// once.
std::string escape(std::string_view text) {
    std::string out;
    // A starting size only; one & grows to five bytes.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Escaped too, so the result also fits inside an attribute value in single quotes.
        case '\'':
            out += "&#39;";
            break;
        // The cast below matters where char is signed: bytes of UTF-8 letters, such as C3 A9 for
        // é, would be negative there and be taken for control bytes.
        default:
            // Control bytes other than tab and line breaks show as a replacement mark.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += "\xEF\xBF\xBD";
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string page(std::string_view title, std::string_view body, bool withNavigation) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<link rel=\"stylesheet\" href=\"/dashboard/style.css\"><title>";
    // Takes the raw title, here and in the heading; a caller that escapes it first would show
    // entities to the reader.
    html += escape(title);
    html += " · Skydive tracker</title></head><body>";
    if (withNavigation) {
        // Logging out is a form that posts, not a link, so merely fetching an address does not end
        // a session.
        html +=
            "<nav><a href=\"/dashboard\">Overview</a><a href=\"/dashboard/players\">Players</a>"
            "<a href=\"/dashboard/settings\">Settings</a>"
            "<form method=\"post\" action=\"/dashboard/logout\" class=\"logout\">"
            "<button type=\"submit\">Log out</button></form></nav>";
    }
    html += "<main><h1>";
    html += escape(title);
    html += "</h1>";
    // Goes in unchanged, so the caller must have escaped each value inside it.
    html += body;
    html += "</main></body></html>\n";
    return html;
}

const std::string& stylesheet() {
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid. The "logout" class is the one used by page().
    static const std::string css = R"css(
body { font-family: "DejaVu Sans", sans-serif; margin: 0; color: #1d2733; background: #f4f7fb; }
nav { display: flex; flex-wrap: wrap; gap: 1em; padding: .6em 1em; background: #16324f; }
nav a { color: #fff; text-decoration: none; font-weight: bold; }
nav form.logout { margin-left: auto; }
main { padding: 1em; max-width: 72em; }
h1 { font-size: 1.5em; margin: .2em 0 .6em; }
h2 { font-size: 1.15em; margin-top: 1.6em; }
table { border-collapse: collapse; background: #fff; margin: .5em 0; display: block; overflow-x: auto; }
th, td { padding: .3em .7em; border-bottom: 1px solid #d9e1ea; text-align: right; white-space: nowrap; }
th:first-child, td:first-child, td.text { text-align: left; }
.cards { display: flex; flex-wrap: wrap; gap: .7em; }
.card { background: #fff; padding: .6em 1em; border-radius: 6px; min-width: 8em; }
.card b { display: block; font-size: 1.6em; }
svg { max-width: 100%; height: auto; background: #fff; }
.chart { overflow-x: auto; max-width: 100%; }
.chart svg.wide { max-width: none; }
.side-by-side { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
td.not-yet, td.empty { color: #6b7a8a; font-style: italic; }
.error { color: #a00; font-weight: bold; }
.ok { color: #060; font-weight: bold; }
textarea { width: 100%; max-width: 60em; font-family: monospace; }
form.inline { display: inline; }
label { display: block; margin: .4em 0; }
)css";
    return css;
}

}  // namespace tracker::dashboard
