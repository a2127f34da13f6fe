#include "tracker/dashboard/dashboard.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "tracker/dashboard/access_page.hpp"
#include "tracker/dashboard/html.hpp"
#include "tracker/protocol/form.hpp"

namespace tracker::dashboard {

namespace {

constexpr const char* kCookie = "skydive_dashboard";
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::size_t kMaxBody = 256 * 1024;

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

std::string errorJson(const std::string& message) {
    return nlohmann::ordered_json{{"error", message}}.dump();
}

void redirect(httplib::Response& res, const std::string& to) {
    res.status = 303;
    res.set_header("Location", to);
}

std::optional<std::string> cookie(const httplib::Request& req, std::string_view name) {
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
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

std::string field(const std::optional<Form>& form, const char* name) {
    if (!form) return {};
    const std::string* value = form->find(name);
    return value ? *value : std::string();
}

std::optional<std::int64_t> wholeNumber(const std::string& text) {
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

Notice noticeOf(const httplib::Request& req) {
    const std::string done = req.get_param_value("done");
    const auto version = wholeNumber(req.get_param_value("version"));
    const auto from = wholeNumber(req.get_param_value("from"));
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

}  // namespace

struct Dashboard::Call {
    const httplib::Request& req;
    Caller caller;             // unknown on a route open to anyone
    std::string body;          // a Post's or Put's, at most kMaxBody bytes of it
    bool bodyFits = true;      // false: `body` is cut short
    std::optional<Form> form;  // the body as a page's form, when it is one
};

// cpp-httplib tries the routes of a method in this order; the first pattern that matches wins.
std::span<const Dashboard::Route> Dashboard::routes() {
    static constexpr std::array kRoutes{
        Route{Method::Get, "/dashboard/style.css", Access::Anyone, &Dashboard::styleSheet},
        Route{Method::Get, "/dashboard/login", Access::Anyone, &Dashboard::loginForm},
        Route{Method::Post, "/dashboard/login", Access::Anyone, &Dashboard::logIn},
        Route{Method::Post, "/dashboard/logout", Access::Page, &Dashboard::logOut},
        Route{Method::Get, "/dashboard/access", Access::Page, &Dashboard::access},
        Route{Method::Get, "/dashboard", Access::Page, &Dashboard::overview},
        Route{Method::Get, "/dashboard/players", Access::Page, &Dashboard::players},
        Route{Method::Get, "/dashboard/settings", Access::Page, &Dashboard::settings},
        // A browser form cannot PUT: the page posts here, the API takes PUT.
        Route{Method::Post, "/dashboard/settings", Access::Page, &Dashboard::saveSettingsForm},
        Route{Method::Post, "/dashboard/settings/restore", Access::Page, &Dashboard::restoreSettingsForm},
        Route{Method::Get, "/dashboard/api/funnel", Access::Api, &Dashboard::funnelApi},
        Route{Method::Get, "/dashboard/api/funnel.csv", Access::Api, &Dashboard::funnelCsvApi},
        Route{Method::Get, "/dashboard/api/overview", Access::Api, &Dashboard::overviewApi},
        Route{Method::Get, R"(/dashboard/api/games/(\d{1,9})/settings)", Access::Api,
              &Dashboard::settingsApi},
        Route{Method::Put, R"(/dashboard/api/games/(\d{1,9})/settings)", Access::Api,
              &Dashboard::changeSettingsApi},
        Route{Method::Post, R"(/dashboard/api/games/(\d{1,9})/settings/restore/(\d{1,18}))", Access::Api,
              &Dashboard::restoreSettingsApi},
    };
    return kRoutes;
}

void Dashboard::mount(httplib::Server& http) {
    for (const Route& route : routes()) {
        const auto look = [this, &route](const httplib::Request& req, httplib::Response& res) {
            serve(route, req, res, nullptr);
        };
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

void Dashboard::serve(const Route& route, const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader* reader) {
    secureHeaders(res);
    Call call{req, {}, {}, true, std::nullopt};
    if (route.access != Access::Anyone) {
        call.caller = callerOf(req);
        if (!call.caller.known()) {
            return route.access == Access::Api ? json(res, 401, errorJson("unauthorized"))
                                               : redirect(res, "/dashboard/login");
        }
    }
    if (reader != nullptr) {
        call.bodyFits = readBody(*reader, call.body);
        if (call.bodyFits && route.access != Access::Api) call.form = formOf(call.body);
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

void Dashboard::logIn(const Call& call, httplib::Response& res) {
    if (!call.bodyFits) return html(res, 413, loginPage("The form is too large."));
    const std::string& address = call.req.remote_addr;
    if (const auto wait = _loginGuard.lockedFor(address, _clock())) {
        res.set_header("Retry-After", std::to_string((*wait + 999) / 1000));
        return html(res, 429, loginPage("Too many failed logins. Wait a minute and try again."));
    }
    const std::string token = field(call.form, "token");
    const AdminTokens current = tokens();
    const std::optional<std::string> name = token.empty() ? std::nullopt : current.nameOf(token);
    if (!name) {
        if (const auto line = _loginGuard.failed(address, _clock()); line && _log) _log(*line);
        // A guesser waits too: one connection gets a handful of tries a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(LoginGuard::kFailureDelayMs));
        return html(res, 401, loginPage("Wrong token."));
    }
    _loginGuard.succeeded(address);
    const auto opened = _sessions.open(*name, current.tagOf(*name).value_or(""));
    if (!opened) return html(res, 503, loginPage("The session could not be stored. Try again."));
    const std::string& id = opened->first;
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + id +
                                     "; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=" +
                                     std::to_string(SessionBook::kLifetimeMs / 1000));
    redirect(res, "/dashboard");
}

void Dashboard::logOut(const Call& call, httplib::Response& res) {
    if (const auto id = cookie(call.req, kCookie)) _sessions.close(*id);
    res.set_header("Set-Cookie",
                   std::string(kCookie) + "=; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=0");
    redirect(res, "/dashboard/login");
}

void Dashboard::access(const Call&, httplib::Response& res) {
    std::vector<RateRefusals> refusals;
    for (const GameConfig& game : _config.games) {
        refusals.push_back({game.gameId, _rateRefusals ? _rateRefusals(game.gameId) : 0});
    }
    html(res, 200, accessPage(_loginGuard, refusals));
}

void Dashboard::overview(const Call& call, httplib::Response& res) {
    const httplib::Request& req = call.req;
    const std::int32_t game = gameOf(req);
    const std::int64_t now = _clock();
    std::string fromText = req.get_param_value("from");
    std::string toText = req.get_param_value("to");
    const auto from = parseDay(fromText);
    const auto to = parseDay(toText);
    TimeRange range{from.value_or(now / kDayMs * kDayMs - 29 * kDayMs),
                    to ? *to + kDayMs : now / kDayMs * kDayMs + kDayMs};
    if (!from) fromText = formatDay(range.fromMs);
    if (!to) toText = formatDay(range.toMs - kDayMs);
    html(res, 200,
         overviewPage(context(call.caller, game), _store, range, fromText, toText, settingsOf(game)));
}

void Dashboard::players(const Call& call, httplib::Response& res) {
    html(res, 200, playersPage(context(call.caller, gameOf(call.req)), _store));
}

void Dashboard::settings(const Call& call, httplib::Response& res) {
    const std::int32_t game = gameOf(call.req);
    const auto current = settingsOf(game);
    if (!current) return html(res, 404, page("Settings", "<p>Unknown game.</p>"));
    const Notice notice = noticeOf(call.req);
    html(res, 200,
         settingsPage(context(call.caller, game), *current, _store.settingsHistory(game), notice.text,
                      notice.error, ""));
}

void Dashboard::saveSettingsForm(const Call& call, httplib::Response& res) {
    const auto n = wholeNumber(field(call.form, "gameId"));
    const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
    const std::string draft = field(call.form, "change");
    const Change result = changeSettings(game, draft);
    if (result.ok) {
        return redirect(res, "/dashboard/settings?gameId=" + std::to_string(game) +
                                 "&done=saved&version=" + std::to_string(*result.version));
    }
    const auto current = settingsOf(game);
    if (!current) return html(res, 404, page("Settings", "<p>Unknown game.</p>"));
    html(res, 400,
         settingsPage(context(call.caller, game), *current, _store.settingsHistory(game), result.message,
                      true, draft));
}

void Dashboard::restoreSettingsForm(const Call& call, httplib::Response& res) {
    const auto n = wholeNumber(field(call.form, "gameId"));
    const auto version = wholeNumber(field(call.form, "version"));
    const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
    const Change result = version ? restoreSettings(game, *version) : Change{false, "no version", {}};
    std::string query = "/dashboard/settings?gameId=" + std::to_string(game);
    if (result.ok) {
        query +=
            "&done=restored&from=" + std::to_string(*version) + "&version=" + std::to_string(*result.version);
    } else {
        query += "&done=not-restored";
        if (version) query += "&from=" + std::to_string(*version);
    }
    redirect(res, query);
}

void Dashboard::funnelApi(const Call& call, httplib::Response& res) {
    json(res, 200, funnelJson(_store.funnel(gameOf(call.req))));
}

void Dashboard::funnelCsvApi(const Call& call, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"funnel.csv\"");
    res.set_content(funnelCsv(_store.funnel(gameOf(call.req))), "text/csv; charset=utf-8");
}

void Dashboard::overviewApi(const Call& call, httplib::Response& res) {
    const std::int64_t now = _clock();
    const auto from = parseDay(call.req.get_param_value("from"));
    const auto to = parseDay(call.req.get_param_value("to"));
    const TimeRange range{from.value_or(0), to ? *to + kDayMs : now + kDayMs};
    json(res, 200, overviewJson(_store.overview(gameOf(call.req), range)));
}

void Dashboard::settingsApi(const Call& call, httplib::Response& res) {
    const auto game = static_cast<std::int32_t>(std::stol(call.req.matches[1]));
    const auto current = settingsOf(game);
    if (!current) return json(res, 404, errorJson("unknown game"));
    nlohmann::ordered_json history = nlohmann::ordered_json::array();
    for (const SettingsRecord& r : _store.settingsHistory(game)) {
        history.push_back({{"version", r.id},
                           {"changedAt", r.changedAt},
                           {"settings", nlohmann::ordered_json::parse(r.body, nullptr, false)}});
    }
    json(res, 200,
         nlohmann::ordered_json{{"current", nlohmann::ordered_json::parse(current->toJson())},
                                {"history", history}}
             .dump());
}

void Dashboard::changeSettingsApi(const Call& call, httplib::Response& res) {
    const auto game = static_cast<std::int32_t>(std::stol(call.req.matches[1]));
    const Change result = changeSettings(game, call.body);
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

Dashboard::Caller Dashboard::callerOf(const httplib::Request& req) {
    Caller caller;
    const std::string authorization = req.get_header_value("Authorization");
    static constexpr std::string_view kBearer = "Bearer ";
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
            _sessions.close(*cookie(req, kCookie));
            caller.session.reset();
        }
        if (caller.session) caller.tokenName = caller.session->tokenName;
    }
    return caller;
}

bool Dashboard::mayChange(const Caller& caller, const httplib::Request& req, const std::string& formCsrf) {
    if (caller.bearer) return true;
    if (!caller.session) return false;
    const std::string header = req.get_header_value("X-CSRF-Token");
    const std::string& offered = header.empty() ? formCsrf : header;
    return !offered.empty() && constantTimeEqual(offered, caller.session->csrfToken);
}

std::int32_t Dashboard::gameOf(const httplib::Request& req) const {
    const auto n = wholeNumber(req.get_param_value("gameId"));
    if (n && *n > 0 && *n <= INT32_MAX) return static_cast<std::int32_t>(*n);
    return _config.games.empty() ? 1 : _config.games.front().gameId;
}

PageContext Dashboard::context(const Caller& caller, std::int32_t gameId) const {
    PageContext c;
    c.gameId = gameId;
    for (const GameConfig& g : _config.games) c.games.push_back(g.gameId);
    for (std::int32_t g : _store.games()) {
        if (std::find(c.games.begin(), c.games.end(), g) == c.games.end()) c.games.push_back(g);
    }
    std::sort(c.games.begin(), c.games.end());
    if (caller.session) c.csrfToken = caller.session->csrfToken;
    return c;
}

}  // namespace tracker::dashboard
