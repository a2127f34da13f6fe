#include "tracker/dashboard/dashboard.hpp"

#include <httplib.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "tracker/dashboard/html.hpp"
#include "tracker/protocol/form.hpp"

namespace tracker::dashboard {

namespace {

constexpr const char* kCookie = "skydive_dashboard";
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::size_t kMaxBody = 256 * 1024;

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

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

}  // namespace

Dashboard::Dashboard(AdminToken token, TrackerConfig config, DashboardStore& store, Clock clock)
    : _token(token),
      _config(std::move(config)),
      _store(store),
      _clock(clock ? std::move(clock) : Clock(systemNowMs)),
      _sessions(_clock) {}

std::optional<GameSettingsVersion> Dashboard::settingsOf(std::int32_t gameId) const {
    if (const auto saved = _store.currentSettings(gameId)) {
        if (auto version = GameSettingsVersion::fromJson(saved->body)) return version;
    }
    if (const GameConfig* game = _config.findGame(gameId)) return GameSettingsVersion::of(*game);
    return std::nullopt;
}

void Dashboard::applyTo(GameConfig& game, std::int64_t playerId) const {
    const auto saved = _store.currentSettings(game.gameId);
    if (!saved) return;  // the config file's values stay in force
    const auto version = GameSettingsVersion::fromJson(saved->body);
    if (!version) return;
    version->applyTo(game);
    if (version->abTestId && version->abTestGroups) {
        game.abTestGroup = abTestGroupOf(playerId, *version->abTestId, *version->abTestGroups);
    }
}

Dashboard::Change Dashboard::changeSettings(std::int32_t gameId, const std::string& changeJson) {
    std::lock_guard lock(_changeMutex);
    const auto current = settingsOf(gameId);
    if (!current) return {false, "unknown game " + std::to_string(gameId), std::nullopt};
    std::string error;
    const auto next = applyChange(*current, changeJson, &error);
    if (!next) return {false, error, std::nullopt};
    const auto id = _store.saveSettings(gameId, next->toJson(), _clock(), std::nullopt);
    if (!id) return {false, "the change could not be stored; nothing changed", std::nullopt};
    return {true, "saved as version " + std::to_string(*id), id};
}

Dashboard::Change Dashboard::restoreSettings(std::int32_t gameId, std::int64_t version) {
    std::lock_guard lock(_changeMutex);
    for (const SettingsRecord& r : _store.settingsHistory(gameId)) {
        if (r.id != version) continue;
        const auto id = _store.saveSettings(gameId, r.body, _clock(), r.id);
        if (!id) return {false, "the restore could not be stored; nothing changed", std::nullopt};
        return {true, "version " + std::to_string(version) + " restored as version " + std::to_string(*id),
                id};
    }
    return {false, "no version " + std::to_string(version) + " of game " + std::to_string(gameId),
            std::nullopt};
}

Dashboard::Caller Dashboard::callerOf(const httplib::Request& req) {
    Caller caller;
    const std::string authorization = req.get_header_value("Authorization");
    static constexpr std::string_view kBearer = "Bearer ";
    if (authorization.size() > kBearer.size() && authorization.compare(0, kBearer.size(), kBearer) == 0) {
        caller.bearer = _token.matches(std::string_view(authorization).substr(kBearer.size()));
    }
    if (!caller.bearer) {
        if (const auto id = cookie(req, kCookie)) caller.session = _sessions.find(*id);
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

void Dashboard::mount(httplib::Server& http) {
    // Pages send strangers to the login page; the API tells them no, with nothing else.
    const auto page = [this](auto handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            secureHeaders(res);
            const Caller caller = callerOf(req);
            if (!caller.known()) return redirect(res, "/dashboard/login");
            handler(caller, req, res);
        };
    };
    const auto api = [this](auto handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            secureHeaders(res);
            const Caller caller = callerOf(req);
            if (!caller.known()) return json(res, 401, errorJson("unauthorized"));
            handler(caller, req, res);
        };
    };
    // Changes: the body is read only once the caller is known.
    const auto change = [this](bool isApi, auto handler) {
        return [this, isApi, handler](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
            secureHeaders(res);
            const Caller caller = callerOf(req);
            if (!caller.known()) {
                return isApi ? json(res, 401, errorJson("unauthorized")) : redirect(res, "/dashboard/login");
            }
            std::string body;
            if (!readBody(reader, body)) return json(res, 413, errorJson("the body is too large"));
            const auto form = isApi ? std::optional<Form>() : formOf(body);
            if (!mayChange(caller, req, field(form, "csrf"))) {
                return isApi ? json(res, 403, errorJson("a change needs the CSRF token"))
                             : html(res, 403,
                                    tracker::dashboard::page(
                                        "Refused",
                                        "<p class=\"error\">"
                                        "The form was out of date. Reload the page and try again.</p>"));
            }
            handler(req, res, body, form);
        };
    };

    http.Get("/dashboard/style.css", [](const httplib::Request&, httplib::Response& res) {
        secureHeaders(res);
        res.set_content(stylesheet(), "text/css");
    });
    http.Get("/dashboard/login", [](const httplib::Request&, httplib::Response& res) {
        secureHeaders(res);
        html(res, 200, loginPage(""));
    });
    http.Post("/dashboard/login", [this](const httplib::Request&, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
        secureHeaders(res);
        std::string body;
        if (!readBody(reader, body)) return html(res, 413, loginPage("The form is too large."));
        const std::string token = field(formOf(body), "token");
        if (token.empty() || !_token.matches(token)) return html(res, 401, loginPage("Wrong token."));
        const auto [id, session] = _sessions.open();
        res.set_header("Set-Cookie", std::string(kCookie) + "=" + id +
                                         "; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=" +
                                         std::to_string(SessionBook::kLifetimeMs / 1000));
        redirect(res, "/dashboard");
    });
    http.Post("/dashboard/logout", change(false, [this](const httplib::Request& req, httplib::Response& res,
                                                        const std::string&, const std::optional<Form>&) {
                  if (const auto id = cookie(req, kCookie)) _sessions.close(*id);
                  res.set_header("Set-Cookie",
                                 std::string(kCookie) +
                                     "=; Path=/dashboard; HttpOnly; Secure; SameSite=Strict; Max-Age=0");
                  redirect(res, "/dashboard/login");
              }));

    http.Get("/dashboard",
             page([this](const Caller& caller, const httplib::Request& req, httplib::Response& res) {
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
                      overviewPage(context(caller, game), _store, range, fromText, toText, settingsOf(game)));
             }));
    http.Get("/dashboard/players",
             page([this](const Caller& caller, const httplib::Request& req, httplib::Response& res) {
                 html(res, 200, playersPage(context(caller, gameOf(req)), _store));
             }));
    http.Get("/dashboard/settings",
             page([this](const Caller& caller, const httplib::Request& req, httplib::Response& res) {
                 const std::int32_t game = gameOf(req);
                 const auto current = settingsOf(game);
                 if (!current)
                     return html(res, 404, tracker::dashboard::page("Settings", "<p>Unknown game.</p>"));
                 html(res, 200,
                      settingsPage(context(caller, game), *current, _store.settingsHistory(game),
                                   req.get_param_value("message"), false, ""));
             }));
    // A browser form cannot PUT: the page posts here, the API takes PUT.
    http.Post(
        "/dashboard/settings", change(false, [this](const httplib::Request& req, httplib::Response& res,
                                                    const std::string&, const std::optional<Form>& form) {
            const auto n = wholeNumber(field(form, "gameId"));
            const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
            const std::string draft = field(form, "change");
            const Change result = changeSettings(game, draft);
            if (result.ok) {
                return redirect(res, "/dashboard/settings?gameId=" + std::to_string(game) +
                                         "&message=" + httplib::detail::encode_query_param(result.message));
            }
            const auto current = settingsOf(game);
            if (!current) return html(res, 404, tracker::dashboard::page("Settings", "<p>Unknown game.</p>"));
            html(res, 400,
                 settingsPage(context(callerOf(req), game), *current, _store.settingsHistory(game),
                              result.message, true, draft));
        }));
    http.Post(
        "/dashboard/settings/restore",
        change(false, [this](const httplib::Request&, httplib::Response& res, const std::string&,
                             const std::optional<Form>& form) {
            const auto n = wholeNumber(field(form, "gameId"));
            const auto version = wholeNumber(field(form, "version"));
            const std::int32_t game = n && *n <= INT32_MAX ? static_cast<std::int32_t>(*n) : 0;
            const Change result = version ? restoreSettings(game, *version) : Change{false, "no version", {}};
            redirect(res, "/dashboard/settings?gameId=" + std::to_string(game) +
                              "&message=" + httplib::detail::encode_query_param(result.message));
        }));

    http.Get("/dashboard/api/funnel",
             api([this](const Caller&, const httplib::Request& req, httplib::Response& res) {
                 json(res, 200, funnelJson(_store.funnel(gameOf(req))));
             }));
    http.Get("/dashboard/api/funnel.csv",
             api([this](const Caller&, const httplib::Request& req, httplib::Response& res) {
                 res.set_header("Content-Disposition", "attachment; filename=\"funnel.csv\"");
                 res.set_content(funnelCsv(_store.funnel(gameOf(req))), "text/csv; charset=utf-8");
             }));
    http.Get("/dashboard/api/overview",
             api([this](const Caller&, const httplib::Request& req, httplib::Response& res) {
                 const std::int64_t now = _clock();
                 const auto from = parseDay(req.get_param_value("from"));
                 const auto to = parseDay(req.get_param_value("to"));
                 const TimeRange range{from.value_or(0), to ? *to + kDayMs : now + kDayMs};
                 json(res, 200, overviewJson(_store.overview(gameOf(req), range)));
             }));
    http.Get(R"(/dashboard/api/games/(\d{1,9})/settings)",
             api([this](const Caller&, const httplib::Request& req, httplib::Response& res) {
                 const auto game = static_cast<std::int32_t>(std::stol(req.matches[1]));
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
             }));
    http.Put(R"(/dashboard/api/games/(\d{1,9})/settings)",
             change(true, [this](const httplib::Request& req, httplib::Response& res, const std::string& body,
                                 const std::optional<Form>&) {
                 const auto game = static_cast<std::int32_t>(std::stol(req.matches[1]));
                 const Change result = changeSettings(game, body);
                 if (!result.ok) return json(res, 400, errorJson(result.message));
                 json(res, 200,
                      nlohmann::ordered_json{
                          {"version", *result.version},
                          {"settings", nlohmann::ordered_json::parse(settingsOf(game)->toJson())}}
                          .dump());
             }));
    http.Post(R"(/dashboard/api/games/(\d{1,9})/settings/restore/(\d{1,18}))",
              change(true, [this](const httplib::Request& req, httplib::Response& res, const std::string&,
                                  const std::optional<Form>&) {
                  const auto game = static_cast<std::int32_t>(std::stol(req.matches[1]));
                  const Change result = restoreSettings(game, std::stoll(req.matches[2]));
                  if (!result.ok) return json(res, 404, errorJson(result.message));
                  json(res, 200, nlohmann::ordered_json{{"version", *result.version}}.dump());
              }));
}

}  // namespace tracker::dashboard
