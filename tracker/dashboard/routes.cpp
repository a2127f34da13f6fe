/*
 * Serves the dashboard's pages, its JSON and CSV API and its login over HTTP. A route table pairs
 * a method and path with an access level and a handler, and mount registers each entry so that
 * requests pass through serve, which identifies the caller, reads the body and checks the right to
 * change things before the handler runs. Handlers for figures first call lookOf, which turns the
 * query into a game and a range of days; when it returns nothing it has already written the
 * refusal, so the handler must just return. The figures then come from _store and go out through a
 * page, JSON or CSV writer. Settings edits from the form and from the API meet in changeSettings
 * and restoreSettings.
 */
#include "tracker/dashboard/dashboard.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "tracker/dashboard/access_page.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/exports.hpp"
#include "tracker/dashboard/html.hpp"
#include "tracker/dashboard/steps_page.hpp"
#include "tracker/protocol/form.hpp"

namespace tracker::dashboard {

namespace {

// Logging in, logging out and callerOf must all use this same name, or a session could be neither
// found nor cleared.
constexpr const char* kCookie = "skydive_dashboard";
constexpr std::size_t kMaxBody = 256 * 1024;
constexpr std::int64_t kMaxRangeDays = 3660;  // a look covers at most ten years of days

// serve calls this before anything else, so refusals and redirects carry these headers as well as
// normal answers.
void secureHeaders(httplib::Response& res) {
    res.set_header("Content-Security-Policy", kContentSecurityPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
}

void html(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/html; charset=utf-8");
}

void json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
}

// One page of an export's steps (or a player's events); the page and the number of pages
// go in headers, so the body keeps its form.
template <typename T>
std::vector<T> stepsOn(httplib::Response& res, const std::vector<T>& all, std::int64_t requested) {
    // The headers report the page that stepsPage settled on, not the raw number asked for, so a
    // client should read its position from them.
    const StepsPage page = stepsPage(all.size(), requested);
    res.set_header("X-Steps-Page", std::to_string(page.number));
    res.set_header("X-Steps-Pages", std::to_string(page.count));
    return onPage(all, page);
}

// Every group lists the same steps (those of any group), so one page of each.
std::vector<AbGroup> groupStepsOn(httplib::Response& res, std::vector<AbGroup> groups,
                                  std::int64_t requested) {
    for (AbGroup& g : groups) g.steps = stepsOn(res, g.steps, requested);
    return groups;
}

// Building the object through the JSON library escapes the message; lookOf's messages contain
// quotation marks that would break a hand-joined string.
std::string errorJson(const std::string& message) {
    return nlohmann::ordered_json{{"error", message}}.dump();
}

// A 303 makes the browser fetch the target with GET even after a POST, so reloading the resulting
// page doesn't send the form again.
void redirect(httplib::Response& res, const std::string& to) {
    res.status = 303;
    res.set_header("Location", to);
}

// Returns the value of the first cookie with exactly this name. For "a=1; skydive_dashboard=xyz"
// the first part is "a=1", the second loses its leading space, and "xyz" comes back.
std::optional<std::string> cookie(const httplib::Request& req, std::string_view name) {
    // The views below point into this string, so it must be a named local that outlives the loop.
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // The part is cut at its first equals sign, so a value may itself contain one; a part
        // without any is skipped.
        const auto eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name) {
            return std::string(part.substr(eq + 1));
        }
    }
    return std::nullopt;
}

// Reads a body of at most kMaxBody bytes; false when it is larger.
bool readBody(const httplib::ContentReader& reader, std::string& body) {
    bool tooLarge = false;
    reader([&](const char* data, std::size_t length) {
        // The size is tested before appending, so body never passes the limit. With 262,000 bytes
        // held, a chunk of 200 would make 262,200, over the 262,144 allowed: the chunk is dropped
        // and returning false stops the reading.
        if (body.size() + length > kMaxBody) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    return !tooLarge;
}

std::optional<Form> formOf(const std::string& body) { return parseForm(body); }

// A missing form and a missing field both read as an empty string, so callers needn't test for a
// form first, but they can't tell the two cases from a field left blank.
std::string field(const std::optional<Form>& form, const char* name) {
    if (!form) return {};
    const std::string* value = form->find(name);
    return value ? *value : std::string();
}

// Accepts plain decimal digits and nothing else: no sign, space or fraction. A result is therefore
// zero or more, and callers add their own lower and upper bounds.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits in 64 bits, so the loop
    // below cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The settings page's note after a change: a code and numbers in the address, the text the
// tracker's own (anyone can send a link, so no text from the address is ever shown).
struct Notice {
    std::string text;
    bool error = false;
};

// Reads back the codes that saveSettingsForm and restoreSettingsForm put in their redirects, so
// the parameter names must match on both sides. An unknown code, or a success code lacking its
// numbers, gives an empty notice.
Notice noticeOf(const httplib::Request& req) {
    const std::string done = req.get_param_value("done");
    const auto version = wholeNumber(req.get_param_value("version"));
    // Not "from": that is the page's date range.
    const auto from = wholeNumber(req.get_param_value("previous"));
    if (done == "saved" && version) return {"saved as version " + std::to_string(*version), false};
    if (done == "restored" && version && from) {
        return {"version " + std::to_string(*from) + " restored as version " + std::to_string(*version),
                false};
    }
    if (done == "not-restored") {
        return {from ? "version " + std::to_string(*from) + " was not restored; nothing changed"
                     : std::string("nothing was restored"),
                true};
    }
    return {};
}

// A text member of a stored version ("" when it has none).
std::string recordField(const SettingsRecord& r, const char* name) {
    // With exceptions switched off, a body that doesn't parse becomes a discarded value, which is
    // not an object, so the result is the empty string instead of a throw.
    const auto body = nlohmann::ordered_json::parse(r.body, nullptr, false);
    return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                             : "";
}

// The settings page's typed fields as a change: "value.KEY" with "type.KEY" (bool, number
// or text) per key, "remove.KEY" to take one out, "newKey"/"newType"/"newValue" to add one,
// and "note".
std::optional<std::string> changeOfFields(const Form& form, std::string* error) {
    // An object from the start, so a form that changes only the note still sends an empty object
    // for the settings.
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    const auto typed = [&](const std::string& key, const std::string& type,
                           const std::string& text) -> std::optional<nlohmann::ordered_json> {
        if (type == "bool") {
            // Any other text falls out of this chain to the error below, as does a number field
            // that doesn't parse as a JSON number: "1.5" is accepted, "12abc" is not. Plain text
            // never fails.
            if (text == "true" || text == "false") return nlohmann::ordered_json(text == "true");
        } else if (type == "number") {
            const auto value = nlohmann::ordered_json::parse(text, nullptr, false);
            if (value.is_number()) return value;
        } else if (type == "text") {
            return nlohmann::ordered_json(text);
        }
        *error = "\"" + key + "\" must be " +
                 (type == "bool"     ? "true or false"
                  : type == "number" ? "a number"
                                     : "a true/false, number or text");
        return std::nullopt;
    };
    for (const FormField& f : form.fields()) {
        if (f.name.rfind("value.", 0) != 0) continue;
        const std::string key = f.name.substr(6);
        // Removal is looked at before the value, so a key marked for removal isn't refused because
        // of what is left in its value field. A null in the change stands for taking the key out.
        if (form.find("remove." + key) != nullptr) {
            settings[key] = nullptr;
            continue;
        }
        const std::string* type = form.find("type." + key);
        const auto value = typed(key, type ? *type : "text", f.value);
        // One bad field ends the whole conversion with error filled in, so a change is never built
        // from just part of the form.
        if (!value) return std::nullopt;
        settings[key] = *value;
    }
    // This runs after the existing keys, so a new key with the same name as one of them replaces
    // the value gathered above. A blank key name means that nothing is being added.
    if (const std::string* key = form.find("newKey"); key != nullptr && !key->empty()) {
        const std::string* type = form.find("newType");
        const std::string* text = form.find("newValue");
        const auto value = typed(*key, type ? *type : "text", text ? *text : "");
        if (!value) return std::nullopt;
        settings[*key] = *value;
    }
    nlohmann::ordered_json change{{"settings", settings}};
    if (const std::string* note = form.find("note"); note != nullptr && !note->empty())
        change["note"] = *note;
    return change.dump();
}

}  // namespace

// What serve has learnt about one request, handed to the handler. It refers to the request instead
// of copying it, so it must not be kept after the handler returns.
struct Dashboard::Call {
    const httplib::Request& req;
    Caller caller;             // unknown on a route open to anyone
    std::string body;          // a Post's or Put's, at most kMaxBody bytes of it
    bool bodyFits = true;      // false: `body` is cut short
    std::optional<Form> form;  // the body as a page's form, when it is one
};

// cpp-httplib tries the routes of a method in this order; the first pattern that matches wins.
std::span<const Dashboard::Route> Dashboard::routes() {
    // The array is static because mount keeps references to its entries for later requests. The
    // digit limits in the patterns matter to the handlers: nine digits fit a 32-bit game number
    // and eighteen fit 64 bits, so the conversions there need no range check of their own.
    static constexpr std::array kRoutes{
        Route{Method::Get, "/dashboard/style.css", Access::Anyone, &Dashboard::styleSheet},
        Route{Method::Get, "/dashboard/login", Access::Anyone, &Dashboard::loginForm},
        Route{Method::Post, "/dashboard/login", Access::Anyone, &Dashboard::logIn},
        Route{Method::Post, "/dashboard/logout", Access::Page, &Dashboard::logOut},
        Route{Method::Get, "/dashboard/access", Access::Page, &Dashboard::access},
        Route{Method::Get, "/dashboard", Access::Page, &Dashboard::overview},
        Route{Method::Get, "/dashboard/players", Access::Page, &Dashboard::players},
        Route{Method::Get, "/dashboard/player", Access::Page, &Dashboard::player},
        Route{Method::Get, "/dashboard/settings", Access::Page, &Dashboard::settings},
        // A browser form cannot PUT: the page posts here, the API takes PUT.
        Route{Method::Post, "/dashboard/settings", Access::Page, &Dashboard::saveSettingsForm},
        Route{Method::Post, "/dashboard/settings/restore", Access::Page, &Dashboard::restoreSettingsForm},
        Route{Method::Get, "/dashboard/api/funnel", Access::Api, &Dashboard::funnelApi},
        Route{Method::Get, "/dashboard/api/funnel.csv", Access::Api, &Dashboard::funnelCsvApi},
        Route{Method::Get, "/dashboard/api/overview", Access::Api, &Dashboard::overviewApi},
        Route{Method::Get, "/dashboard/api/retention", Access::Api, &Dashboard::retentionApi},
        Route{Method::Get, "/dashboard/api/retention.csv", Access::Api, &Dashboard::retentionCsvApi},
        Route{Method::Get, "/dashboard/api/active", Access::Api, &Dashboard::activeApi},
        Route{Method::Get, "/dashboard/api/abtest", Access::Api, &Dashboard::abTestApi},
        Route{Method::Get, "/dashboard/api/sessions", Access::Api, &Dashboard::sessionsApi},
        Route{Method::Get, "/dashboard/api/players", Access::Api, &Dashboard::playersApi},
        Route{Method::Get, R"(/dashboard/api/players/(\d{1,18}))", Access::Api, &Dashboard::playerApi},
        Route{Method::Get, "/dashboard/api/revenue", Access::Api, &Dashboard::revenueApi},
        Route{Method::Get, "/dashboard/api/revenue.csv", Access::Api, &Dashboard::revenueCsvApi},
        Route{Method::Get, "/dashboard/api/abtest.csv", Access::Api, &Dashboard::abTestCsvApi},
        Route{Method::Get, "/dashboard/api/active.csv", Access::Api, &Dashboard::activeCsvApi},
        Route{Method::Get, R"(/dashboard/api/games/(\d{1,9})/settings)", Access::Api,
              &Dashboard::settingsApi},
        Route{Method::Put, R"(/dashboard/api/games/(\d{1,9})/settings)", Access::Api,
              &Dashboard::changeSettingsApi},
        Route{Method::Post, R"(/dashboard/api/games/(\d{1,9})/settings/restore/(\d{1,18}))", Access::Api,
              &Dashboard::restoreSettingsApi},
    };
    return kRoutes;
}

// The registered handlers hold this object's address, so the Dashboard must outlive the server's
// use of them.
void Dashboard::mount(httplib::Server& http) {
    for (const Route& route : routes()) {
        const auto look = [this, &route](const httplib::Request& req, httplib::Response& res) {
            serve(route, req, res, nullptr);
        };
        // Taking a content reader leaves the body unread until serve asks for it, so an unknown
        // caller is turned away before the body is buffered and readBody can enforce its own
        // limit.
        const auto change = [this, &route](const httplib::Request& req, httplib::Response& res,
                                           const httplib::ContentReader& reader) {
            serve(route, req, res, &reader);
        };
        switch (route.method) {
        case Method::Get:
            http.Get(route.path, look);
            break;
        case Method::Post:
            http.Post(route.path, change);
            break;
        case Method::Put:
            http.Put(route.path, change);
            break;
        }
    }
}

// The order here is deliberate: caller first, then body, then the right to change, then the
// handler. The CSRF check needs the parsed form, and the form needs the body, so neither can move
// up.
void Dashboard::serve(const Route& route, const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader* reader) {
    secureHeaders(res);
    Call call{req, {}, {}, true, std::nullopt};
    if (route.access != Access::Anyone) {
        call.caller = callerOf(req);
        if (!call.caller.known()) {
            // A script gets a status it can act on, while a browser is sent to the login page.
            return route.access == Access::Api ? json(res, 401, errorJson("unauthorized"))
                                               : redirect(res, "/dashboard/login");
        }
    }
    // Only Post and Put routes have a reader. A Get skips the check below altogether, so a handler
    // that changes something must not be registered as a Get.
    if (reader != nullptr) {
        call.bodyFits = readBody(*reader, call.body);
        // An API body is kept as raw text and not parsed as a form, so a session caller of the API
        // has to send its CSRF token in the header.
        if (call.bodyFits && route.access != Access::Api) call.form = formOf(call.body);
        // A route open to anyone goes on to its handler even with a cut-off body, so that handler
        // must look at bodyFits itself, as logIn does.
        if (route.access != Access::Anyone) {
            if (!call.bodyFits) return json(res, 413, errorJson("the body is too large"));
            if (!mayChange(call.caller, req, field(call.form, "csrf"))) {
                return route.access == Access::Api
                           ? json(res, 403, errorJson("a change needs the CSRF token"))
                           : html(res, 403,
                                  page("Refused",
                                       "<p class=\"error\">"
                                       "The form was out of date. Reload the page and try again.</p>"));
            }
        }
    }
    (this->*route.handle)(call, res);
}

void Dashboard::styleSheet(const Call&, httplib::Response& res) { res.set_content(stylesheet(), "text/css"); }

void Dashboard::loginForm(const Call&, httplib::Response& res) { html(res, 200, loginPage("")); }

// Checks the size, then the lock, then the token, and opens a session only after all three. The
// order keeps a locked address from having its token looked up at all.
void Dashboard::logIn(const Call& call, httplib::Response& res) {
    if (!call.bodyFits) return html(res, 413, loginPage("The form is too large."));
    const std::string& address = call.req.remote_addr;
    if (const auto wait = _loginGuard.lockedFor(address, _clock())) {
        // The header counts whole seconds, so the wait is rounded up: 1,500 ms becomes 2 and 1 ms
        // becomes 1. Rounding down would invite a retry while the lock still holds.
        res.set_header("Retry-After", std::to_string((*wait + 999) / 1000));
        return html(res, 429, loginPage("Too many failed logins. Wait a minute and try again."));
    }
    const std::string token = field(call.form, "token");
    // One copy of the tokens serves both the name lookup here and the tag lookup below, so the two
    // agree even if the tokens change in between.
    const AdminTokens current = tokens();
    const std::optional<std::string> name = token.empty() ? std::nullopt : current.nameOf(token);
    if (!name) {
        // The failure is always recorded; a line is written only when the guard returns one and a
        // log callback is set.
        if (const auto line = _loginGuard.failed(address, _clock()); line && _log) _log(*line);
        // A guesser waits too: one connection gets a handful of tries a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(LoginGuard::kFailureDelayMs));
        return html(res, 401, loginPage("Wrong token."));
    }
    _loginGuard.succeeded(address);
    const auto opened = _sessions.open(*name, current.tagOf(*name).value_or(""));
    // Without a stored session no cookie is sent, since its id would match nothing on the next
    // request.
    if (!opened) return html(res, 503, loginPage("The session could not be stored. Try again."));
    const std::string& id = opened->first;
    // The cookie goes only to paths under /dashboard, only over HTTPS, not to page scripts and not
    // with requests from other sites. Max-Age is in seconds, hence the division, and follows the
    // same lifetime constant as the session book.
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + id +
                                     "; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=" +
                                     std::to_string(SessionBook::kLifetimeMs / 1000));
    redirect(res, "/dashboard");
}

void Dashboard::logOut(const Call& call, httplib::Response& res) {
    // The session is closed on the server as well, so a copy of the cookie kept elsewhere stops
    // working too.
    if (const auto id = cookie(call.req, kCookie)) _sessions.close(*id);
    // A browser replaces a cookie only when name and path match, so these must stay the same as in
    // logIn; Max-Age=0 then deletes it.
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=0");
    redirect(res, "/dashboard/login");
}

// Lists the games from the configuration, not those known only to the store. Without a refusal
// callback each game shows 0.
void Dashboard::access(const Call&, httplib::Response& res) {
    std::vector<RateRefusals> refusals;
    for (const GameConfig& game : _config.games) {
        refusals.push_back({game.gameId, _rateRefusals ? _rateRefusals(game.gameId) : 0});
    }
    html(res, 200, accessPage(_loginGuard, refusals));
}

void Dashboard::overview(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, false);
    if (!look) return;
    PageContext c = context(call.caller, *look);
    // The funnel filter is set here and not in context, because it reads request parameters that
    // context is never given.
    c.funnel = funnelFilterOf(call.req, *look);
    html(res, 200, overviewPage(c, _store, settingsOf(look->game)));
}

void Dashboard::players(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, false);
    if (!look) return;
    // A page that is missing, unreadable or outside 1 to 999,999 quietly becomes page 1, unlike
    // stepsPage, which lookOf refuses.
    const auto page = wholeNumber(call.req.get_param_value("page"));
    html(res, 200,
         playersPage(context(call.caller, *look), _store, call.req.get_param_value("q"),
                     page && *page >= 1 && *page < 1'000'000 ? *page : 1));
}

void Dashboard::player(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, false);
    if (!look) return;
    const auto id = wholeNumber(call.req.get_param_value("id"));
    const auto found =
        id ? _store.findPlayers(look->game, std::to_string(*id), 0, 1) : std::vector<PlayerSummary>{};
    // The lookup goes through the same search as the players list, so its first hit need not be
    // this player, and the id is compared to make sure. A missing id leaves found empty, so the
    // second test never reads an absent number.
    if (found.empty() || found.front().id != *id) {
        return html(res, 404,
                    page("Player", "<p class=\"error\" id=\"message\">No such player of this game.</p>"));
    }
    html(res, 200,
         playerPage(context(call.caller, *look), found.front(), _store.playerEvents(look->game, *id)));
}

void Dashboard::playersApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    const auto page = wholeNumber(call.req.get_param_value("page"));
    // The store takes an offset, so page 1 starts at row 0 and page 3 at twice kPlayersPerPage.
    // The upper bound keeps that product small.
    const std::int64_t n = page && *page >= 1 && *page < 1'000'000 ? *page : 1;
    json(res, 200,
         playersJson(_store.findPlayers(look->game, call.req.get_param_value("q"), (n - 1) * kPlayersPerPage,
                                        kPlayersPerPage)));
}

void Dashboard::playerApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    // The route's pattern allows 1 to 18 digits, so this conversion can't throw.
    const std::int64_t id = std::stoll(call.req.matches[1]);
    const auto found = _store.findPlayers(look->game, std::to_string(id), 0, 1);
    if (found.empty() || found.front().id != id)
        return json(res, 404, errorJson("no such player of this game"));
    // playersJson writes a list, so its single element is taken out to stand as one object. The
    // events are cut to the requested steps page, with the page count in the headers.
    json(res, 200,
         nlohmann::ordered_json{{"player", nlohmann::ordered_json::parse(playersJson(found))[0]},
                                {"events", nlohmann::ordered_json::parse(playerEventsJson(stepsOn(
                                               res, _store.playerEvents(look->game, id), look->stepsPage)))}}
             .dump());
}

void Dashboard::settings(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, false);
    if (!look) return;
    const std::int32_t game = look->game;
    const auto current = settingsOf(game);
    // lookOf also accepts games that only the store knows, so the settings still have to be
    // checked for here.
    if (!current) return html(res, 404, page("Settings", "<p>Unknown game.</p>"));
    const Notice notice = noticeOf(call.req);
    html(res, 200,
         settingsPage(context(call.caller, *look), *current, _store.settingsHistory(game),
                      configSettingsOf(game), notice.text, notice.error, ""));
}

// Handles two forms: one posts a finished change as text in "change", the other posts typed fields
// that are first turned into the same kind of text. Success redirects; failure draws the page
// again with the error.
void Dashboard::saveSettingsForm(const Call& call, httplib::Response& res) {
    const auto n = wholeNumber(field(call.form, "gameId"));
    // Zero stands for a missing or oversized number. It is passed on like any other game, so the
    // refusal is left to the calls below.
    const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
    std::string draft = field(call.form, "change");
    if (field(call.form, "form") == "fields") {
        std::string error;
        // The form can be dereferenced here because field gives "fields" only when a form was
        // parsed.
        const auto change = changeOfFields(*call.form, &error);
        if (!change) {
            const auto current = settingsOf(game);
            if (!current) return html(res, 404, page("Settings", "<p>Unknown game.</p>"));
            return html(res, 400,
                        settingsPage(context(call.caller, Look{game, {}, {}, {}}), *current,
                                     _store.settingsHistory(game), configSettingsOf(game), error, true, ""));
        }
        draft = *change;
    }
    const Change result = changeSettings(game, draft, call.caller.name());
    if (result.ok) {
        return redirect(res, "/dashboard/settings?gameId=" + std::to_string(game) +
                                 "&done=saved&version=" + std::to_string(*result.version));
    }
    const auto current = settingsOf(game);
    if (!current) return html(res, 404, page("Settings", "<p>Unknown game.</p>"));
    // The rejected draft is passed back to the page so that the user's edit isn't lost with the
    // error.
    html(res, 400,
         settingsPage(context(call.caller, Look{game, {}, {}, {}}), *current, _store.settingsHistory(game),
                      configSettingsOf(game), result.message, true, draft));
}

void Dashboard::restoreSettingsForm(const Call& call, httplib::Response& res) {
    const auto n = wholeNumber(field(call.form, "gameId"));
    const auto version = wholeNumber(field(call.form, "version"));
    const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
    // Without a readable version restoreSettings isn't called at all. The message in this result
    // goes no further, as the redirect carries only codes and numbers.
    const Change result = version ? restoreSettings(game, *version) : Change{false, "no version", {}};
    std::string query = "/dashboard/settings?gameId=" + std::to_string(game);
    if (result.ok) {
        // Restoring version 5 of game 3 as version 9 gives
        // gameId=3&done=restored&previous=5&version=9, which noticeOf turns into "version 5
        // restored as version 9".
        query += "&done=restored&previous=" + std::to_string(*version) +
                 "&version=" + std::to_string(*result.version);
    } else {
        query += "&done=not-restored";
        if (version) query += "&previous=" + std::to_string(*version);
    }
    redirect(res, query);
}

void Dashboard::funnelApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    json(res, 200,
         funnelJson(stepsOn(res, _store.funnelIn(look->game, funnelFilterOf(call.req, *look), _clock()),
                            look->stepsPage)));
}

// The CSV holds one page of steps, just like the JSON, so a script wanting the whole funnel must
// walk the pages using the X-Steps-Pages header.
void Dashboard::funnelCsvApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    res.set_header("Content-Disposition", "attachment; filename=\"funnel.csv\"");
    res.set_content(
        funnelCsv(stepsOn(res, _store.funnelIn(look->game, funnelFilterOf(call.req, *look), _clock()),
                          look->stepsPage)),
        "text/csv; charset=utf-8");
}

void Dashboard::overviewApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    json(res, 200, overviewJson(_store.overview(look->game, look->range), look->fromText, look->toText));
}

void Dashboard::retentionApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    // This is a day number, not the millisecond midnight that lookOf calls today; the retention
    // rows count days the same way.
    const std::int64_t today = _clock() / kDayMs;
    if (look->byWeek)
        return json(res, 200, retentionWeeksJson(_store.retentionByWeek(look->game, look->range), today));
    json(res, 200, retentionJson(_store.retention(look->game, look->range), today));
}

void Dashboard::retentionCsvApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    const std::int64_t today = _clock() / kDayMs;
    if (look->byWeek) {
        // The weekly file gets its own name, so the two downloads aren't mistaken for each other.
        res.set_header("Content-Disposition", "attachment; filename=\"retention-by-week.csv\"");
        return res.set_content(retentionWeeksCsv(_store.retentionByWeek(look->game, look->range), today),
                               "text/csv; charset=utf-8");
    }
    res.set_header("Content-Disposition", "attachment; filename=\"retention.csv\"");
    res.set_content(retentionCsv(_store.retention(look->game, look->range), today),
                    "text/csv; charset=utf-8");
}

void Dashboard::activeApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    json(res, 200, activeJson(_store.activePlayers(look->game, look->range), look->fromText, look->toText));
}

void Dashboard::activeCsvApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    res.set_header("Content-Disposition", "attachment; filename=\"active-players.csv\"");
    res.set_content(activeCsv(_store.activePlayers(look->game, look->range)), "text/csv; charset=utf-8");
}

// Empty when the game has no settings, or they lack a test id or a number of groups; the API
// handlers answer that with 404. The groups are compared over all their steps, before any paging,
// so the page chosen doesn't affect the comparison.
std::optional<std::vector<AbGroup>> Dashboard::abTestOf(const Look& look) const {
    const auto settings = settingsOf(look.game);
    if (!settings || !settings->abTestId || !settings->abTestGroups) return std::nullopt;
    return compareGroups(_store.abTest(look.game, *settings->abTestId, *settings->abTestGroups, look.range));
}

void Dashboard::abTestApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    const auto groups = abTestOf(*look);
    if (!groups) return json(res, 404, errorJson("no A/B test is running for this game"));
    json(res, 200, abTestJson(groupStepsOn(res, *groups, look->stepsPage)));
}

void Dashboard::abTestCsvApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    const auto groups = abTestOf(*look);
    if (!groups) return json(res, 404, errorJson("no A/B test is running for this game"));
    res.set_header("Content-Disposition", "attachment; filename=\"abtest.csv\"");
    res.set_content(abTestCsv(groupStepsOn(res, *groups, look->stepsPage)), "text/csv; charset=utf-8");
}

void Dashboard::sessionsApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    json(res, 200,
         sessionsJson(_store.sessionStats(look->game, look->range),
                      _store.sessionLengths(look->game, look->range), look->fromText, look->toText));
}

void Dashboard::revenueApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    std::int64_t activeDays = 0;
    // Adds up the daily figures, so days with 10, 12 and 8 active players give 30. That differs
    // from the overview's player count, which is passed to the writer beside it.
    for (const ActiveDay& d : _store.activePlayers(look->game, look->range)) activeDays += d.active;
    json(
        res, 200,
        revenueJson(_store.revenue(look->game, look->range), _store.overview(look->game, look->range).players,
                    activeDays, look->fromText, look->toText));
}

void Dashboard::revenueCsvApi(const Call& call, httplib::Response& res) {
    const auto look = lookOf(call, res, true);
    if (!look) return;
    // Must be summed in the same way as in revenueApi, or the CSV and the JSON would disagree for
    // the same range.
    std::int64_t activeDays = 0;
    for (const ActiveDay& d : _store.activePlayers(look->game, look->range)) activeDays += d.active;
    res.set_header("Content-Disposition", "attachment; filename=\"revenue.csv\"");
    res.set_content(revenueCsv(_store.revenue(look->game, look->range),
                               _store.overview(look->game, look->range).players, activeDays),
                    "text/csv; charset=utf-8");
}

// The game comes from the path and no dates are involved, so this skips lookOf and relies on
// settingsOf to reject an unknown game.
void Dashboard::settingsApi(const Call& call, httplib::Response& res) {
    const auto game = static_cast<std::int32_t>(std::stol(call.req.matches[1]));
    const auto current = settingsOf(game);
    if (!current) return json(res, 404, errorJson("unknown game"));
    nlohmann::ordered_json history = nlohmann::ordered_json::array();
    for (const SettingsRecord& r : _store.settingsHistory(game)) {
        history.push_back({{"version", r.id},
                           {"changedAt", r.changedAt},
                           {"restoredFrom", r.restoredFrom ? nlohmann::ordered_json(*r.restoredFrom)
                                                           : nlohmann::ordered_json(nullptr)},
                           {"changedBy", recordField(r, "changedBy")},
                           {"note", recordField(r, "note")},
                           {"settings", nlohmann::ordered_json::parse(r.body, nullptr, false)}});
    }
    json(res, 200,
         nlohmann::ordered_json{{"current", nlohmann::ordered_json::parse(current->toJson())},
                                {"history", history}}
             .dump());
}

void Dashboard::changeSettingsApi(const Call& call, httplib::Response& res) {
    const auto game = static_cast<std::int32_t>(std::stol(call.req.matches[1]));
    // The raw body goes in unparsed, so the API and the settings form share the checks in
    // changeSettings. The caller's name is passed along with it.
    const Change result = changeSettings(game, call.body, call.caller.name());
    if (!result.ok) return json(res, 400, errorJson(result.message));
    json(res, 200,
         nlohmann::ordered_json{{"version", *result.version},
                                {"settings", nlohmann::ordered_json::parse(settingsOf(game)->toJson())}}
             .dump());
}

void Dashboard::restoreSettingsApi(const Call& call, httplib::Response& res) {
    const auto game = static_cast<std::int32_t>(std::stol(call.req.matches[1]));
    const Change result = restoreSettings(game, std::stoll(call.req.matches[2]));
    if (!result.ok) return json(res, 404, errorJson(result.message));
    json(res, 200, nlohmann::ordered_json{{"version", *result.version}}.dump());
}

// Works out who is asking, trying a bearer token first and the session cookie second. A bearer
// token that matches no name doesn't end the search: a valid cookie on the same request still
// counts.
Dashboard::Caller Dashboard::callerOf(const httplib::Request& req) {
    Caller caller;
    const std::string authorization = req.get_header_value("Authorization");
    static constexpr std::string_view kBearer = "Bearer ";
    // The strict size comparison leaves out a header with nothing after "Bearer ", so an empty
    // token is never looked up.
    if (authorization.size() > kBearer.size() && authorization.compare(0, kBearer.size(), kBearer) == 0) {
        if (auto name = tokens().nameOf(std::string_view(authorization).substr(kBearer.size()))) {
            caller.bearer = true;
            caller.tokenName = std::move(*name);
        }
    }
    if (!caller.bearer) {
        if (const auto id = cookie(req, kCookie)) caller.session = _sessions.find(*id);
        // A session lasts only as long as the token it was opened with.
        if (caller.session && !tokens().holdsTag(caller.session->tokenTag)) {
            // The session was found through this cookie, so reading the cookie again can't come
            // back empty. Closing the session removes it for good instead of merely ignoring it
            // for this request.
            _sessions.close(*cookie(req, kCookie));
            caller.session.reset();
        }
        // This follows the tag check, so a session that was just dropped doesn't lend its name to
        // the caller.
        if (caller.session) caller.tokenName = caller.session->tokenName;
    }
    return caller;
}

// Decides whether a known caller may change something. A bearer token is enough, because browsers
// don't attach one by themselves; a session cookie is sent automatically, so it needs the CSRF
// token as proof that the request came from a page.
bool Dashboard::mayChange(const Caller& caller, const httplib::Request& req, const std::string& formCsrf) {
    if (caller.bearer) return true;
    if (!caller.session) return false;
    const std::string header = req.get_header_value("X-CSRF-Token");
    // The header takes precedence over the form field, and a wrong header isn't rescued by a
    // correct field.
    const std::string& offered = header.empty() ? formCsrf : header;
    return !offered.empty() && constantTimeEqual(offered, caller.session->csrfToken);
}

// Turns the query parameters into a Look, checking them one by one. On the first bad one it writes
// the refusal, as JSON or as a page depending on api, and returns nothing.
std::optional<Dashboard::Look> Dashboard::lookOf(const Call& call, httplib::Response& res, bool api) const {
    const auto refuse = [&](int status, const std::string& message) {
        if (api) return json(res, status, errorJson(message));
        html(res, status, page("Refused", "<p class=\"error\" id=\"message\">" + escape(message) + "</p>"));
    };
    const httplib::Request& req = call.req;
    Look look;
    // Without a gameId the first configured game is used, or 1 when none is configured; the check
    // against known games applies only to a number that was asked for.
    look.game = _config.games.empty() ? 1 : _config.games.front().gameId;
    if (req.has_param("gameId")) {
        const std::string text = req.get_param_value("gameId");
        const auto n = wholeNumber(text);
        if (!n || *n < 1 || *n > INT32_MAX) {
            refuse(400, "gameId must be a game's number, not \"" + text + "\"");
            return std::nullopt;
        }
        look.game = static_cast<std::int32_t>(*n);
        // Only the list of games is used from this context. It joins the configured games with the
        // stored ones, so a game that was taken out of the configuration but still has data can be
        // viewed.
        const auto games = context(call.caller, look).games;
        if (std::find(games.begin(), games.end(), look.game) == games.end()) {
            refuse(404, "unknown game " + std::to_string(look.game) + " (gameId)");
            return std::nullopt;
        }
    }
    // Every figure of a look covers the same UTC days: by default from the game's first
    // player's day to today.
    const std::int64_t today = _clock() / kDayMs * kDayMs;
    const auto first = _store.firstSeen(look.game);
    // Integer division drops the time of day, leaving that day's midnight in UTC. A game without
    // players starts today, giving a range of one day.
    std::int64_t from = first ? *first / kDayMs * kDayMs : today;
    std::int64_t to = today;
    for (const auto& [name, day] : {std::pair<const char*, std::int64_t*>{"from", &from}, {"to", &to}}) {
        // An empty date counts as not given, so a date form submitted blank falls back to the
        // defaults.
        if (!req.has_param(name) || req.get_param_value(name).empty()) continue;
        const auto parsed = parseDay(req.get_param_value(name));
        if (!parsed) {
            refuse(400, std::string(name) + " must be a day as YYYY-MM-DD");
            return std::nullopt;
        }
        *day = *parsed;
    }
    // The defaults take part in this too: giving only a "to" that lies before the first player's
    // day is refused, since "from" still holds that day.
    if (to < from) {
        refuse(400, "the range ends before it starts (from is after to)");
        return std::nullopt;
    }
    // Both ends are midnights of included days, so the range has one day more than their
    // difference. 3,660 days differ by 3,659 and pass; 3,661 differ by 3,660 and are refused.
    if (to - from >= kMaxRangeDays * kDayMs) {
        refuse(400, "the range from " + formatDay(from) + " to " + formatDay(to) + " is longer than " +
                        std::to_string(kMaxRangeDays) + " days");
        return std::nullopt;
    }
    if (req.has_param("stepsPage")) {
        const std::string text = req.get_param_value("stepsPage");
        const auto n = wholeNumber(text);
        if (!n || *n < 1 || *n > INT32_MAX) {
            refuse(400, "stepsPage must be a page number from 1, not \"" + text + "\"");
            return std::nullopt;
        }
        look.stepsPage = *n;
    }
    if (const std::string by = req.get_param_value("by"); !by.empty()) {
        if (by != "day" && by != "week") {
            refuse(400, "by must be day or week, not \"" + by + "\"");
            return std::nullopt;
        }
        look.byWeek = by == "week";
    }
    // The range is half open, so a day is added to take in the whole of the last one. The texts
    // below keep the inclusive days the user asked for.
    look.range = {from, to + kDayMs};
    look.fromText = formatDay(from);
    look.toText = formatDay(to);
    if (api) {
        // While the fold catches up a look covers part of the stored rows: the page says so in
        // a sentence, an API answer in a header, so a script never takes a part for the whole.
        res.set_header("X-Figures-Complete", _store.foldProgress(look.game).complete() ? "true" : "false");
    }
    return look;
}

// Adds the optional version and platform to the look's range. A platform that is missing, not a
// number or too large is left unset without an error, so the funnel is then not narrowed by it.
FunnelFilter Dashboard::funnelFilterOf(const httplib::Request& req, const Look& look) const {
    FunnelFilter filter;
    filter.range = look.range;
    filter.clientVersion = req.get_param_value("clientVersion");
    if (const auto platform = wholeNumber(req.get_param_value("platform"));
        platform && *platform <= INT32_MAX) {
        filter.platform = static_cast<std::int32_t>(*platform);
    }
    return filter;
}

// Gives the settings as written in the configuration, apart from later stored versions. A game
// known only to the store has none.
std::optional<GameSettingsVersion> Dashboard::configSettingsOf(std::int32_t gameId) const {
    if (const GameConfig* game = _config.findGame(gameId)) return GameSettingsVersion::of(*game);
    return std::nullopt;
}

// Collects what the pages share. lookOf calls this as well, with a Look that has just its game
// set, so nothing here may depend on the range being valid.
PageContext Dashboard::context(const Caller& caller, const Look& look) const {
    PageContext c;
    c.gameId = look.game;
    c.range = look.range;
    c.fromText = look.fromText;
    c.toText = look.toText;
    c.nowMs = _clock();
    c.stepsPage = look.stepsPage;
    c.retentionByWeek = look.byWeek;
    for (const GameConfig& g : _config.games) c.games.push_back(g.gameId);
    for (std::int32_t g : _store.games()) {
        // Configured games are already in the list, so a stored one is added only if it's new;
        // otherwise a game in both places would appear twice.
        if (std::find(c.games.begin(), c.games.end(), g) == c.games.end()) c.games.push_back(g);
    }
    std::sort(c.games.begin(), c.games.end());
    // A bearer caller has no session and gets no token here; mayChange doesn't ask one of it.
    if (caller.session) c.csrfToken = caller.session->csrfToken;
    return c;
}

}  // namespace tracker::dashboard
