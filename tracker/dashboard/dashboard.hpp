#pragma once
// The studio's dashboard under /dashboard on the tracker's HTTPS port: what players did,
// and the handshake settings to change. Scripts send "Authorization: Bearer TOKEN";
// browsers log in with the token and get a session cookie. Every change needs the bearer
// header or the session's CSRF token.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "tracker/config/config.hpp"
#include "tracker/config/live_settings.hpp"
#include "tracker/dashboard/admin_access.hpp"
#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/login_guard.hpp"
#include "tracker/dashboard/session_rows.hpp"
#include "tracker/dashboard/pages.hpp"

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tracker::dashboard {

class Dashboard final : public LiveSettings {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch

    Dashboard(AdminTokens tokens, TrackerConfig config, DashboardStore& store, Clock clock = {});

    // The token file was read again: from now on only these tokens are taken, and a session
    // opened with a token that is no longer among them is over.
    void replaceTokens(AdminTokens tokens);
    // Keeps sessions in the database from now on, for every tracker process on it.
    void keepSessionsIn(std::unique_ptr<SessionRows> rows) { _sessions.keepIn(std::move(rows)); }
    // Where failed logins are logged (nothing is logged until set).
    void setLog(std::function<void(std::string_view)> log) { _log = std::move(log); }
    // Reports of a game the tracker refused over its rate, for the access page.
    void setRateRefusals(std::function<std::int64_t(std::int32_t)> refused) {
        _rateRefusals = std::move(refused);
    }

    // Adds the routes; call before any catch-all route of the server.
    void mount(httplib::Server& http);

    // The latest saved version of a game, or its config file's values.
    std::optional<GameSettingsVersion> settingsOf(std::int32_t gameId) const;
    void applyTo(GameConfig& game, std::int64_t playerId) const override;

    struct Change {
        bool ok = false;
        std::string message;
        std::optional<std::int64_t> version;
    };
    // `who` is the name of the caller's token.
    Change changeSettings(std::int32_t gameId, const std::string& changeJson,
                          const std::string& who = kDefaultTokenName);
    Change restoreSettings(std::int32_t gameId, std::int64_t version);

private:
    struct Caller {
        bool bearer = false;
        std::optional<Session> session;
        std::string tokenName;  // whose token: the bearer's or the session's
        bool known() const { return bearer || session.has_value(); }
        std::string name() const { return tokenName.empty() ? std::string(kDefaultTokenName) : tokenName; }
    };
    // One request as its handler gets it, past the checks of its route's access.
    struct Call;
    enum class Method { Get, Post, Put };
    // Anyone: no check (the style sheet, logging in). Page: a stranger is sent to the login
    // page. Api: a stranger gets 401 and no data. A Post or Put behind Page or Api is a
    // change: its body is read only once the caller is known, and it needs the bearer
    // header or the session's CSRF token.
    enum class Access { Anyone, Page, Api };
    using Handler = void (Dashboard::*)(const Call& call, httplib::Response& res);
    struct Route {
        Method method;
        const char* path;  // cpp-httplib's pattern
        Access access;
        Handler handle;
    };
    static std::span<const Route> routes();
    void serve(const Route& route, const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader* reader);

    // The handlers of routes(), in its order.
    void styleSheet(const Call& call, httplib::Response& res);
    void loginForm(const Call& call, httplib::Response& res);
    void logIn(const Call& call, httplib::Response& res);
    void logOut(const Call& call, httplib::Response& res);
    void access(const Call& call, httplib::Response& res);
    void overview(const Call& call, httplib::Response& res);
    void players(const Call& call, httplib::Response& res);
    void player(const Call& call, httplib::Response& res);
    void playersApi(const Call& call, httplib::Response& res);
    void playerApi(const Call& call, httplib::Response& res);
    void settings(const Call& call, httplib::Response& res);
    void saveSettingsForm(const Call& call, httplib::Response& res);
    void restoreSettingsForm(const Call& call, httplib::Response& res);
    void funnelApi(const Call& call, httplib::Response& res);
    void funnelCsvApi(const Call& call, httplib::Response& res);
    void overviewApi(const Call& call, httplib::Response& res);
    void retentionApi(const Call& call, httplib::Response& res);
    void retentionCsvApi(const Call& call, httplib::Response& res);
    void activeApi(const Call& call, httplib::Response& res);
    void activeCsvApi(const Call& call, httplib::Response& res);
    void abTestApi(const Call& call, httplib::Response& res);
    void abTestCsvApi(const Call& call, httplib::Response& res);
    void sessionsApi(const Call& call, httplib::Response& res);
    void revenueApi(const Call& call, httplib::Response& res);
    void revenueCsvApi(const Call& call, httplib::Response& res);
    void settingsApi(const Call& call, httplib::Response& res);
    void changeSettingsApi(const Call& call, httplib::Response& res);
    void restoreSettingsApi(const Call& call, httplib::Response& res);

    Caller callerOf(const httplib::Request& req);
    bool mayChange(const Caller& caller, const httplib::Request& req, const std::string& formCsrf);
    // What a look shows: its game and UTC days, from ?gameId=, ?from= and ?to=.
    struct Look {
        std::int32_t game = 1;
        TimeRange range;
        std::string fromText;
        std::string toText;
        std::int64_t stepsPage = 1;
        bool byWeek = false;  // retention cohorts by install week (by=week), else by day
    };
    // Nullopt once a clear error is the answer (a gameId that is no game, a bad day).
    std::optional<Look> lookOf(const Call& call, httplib::Response& res, bool api) const;
    FunnelFilter funnelFilterOf(const httplib::Request& req, const Look& look) const;
    PageContext context(const Caller& caller, const Look& look) const;
    // The game's values as the config file sets them, before any change.
    std::optional<GameSettingsVersion> configSettingsOf(std::int32_t gameId) const;
    // The running A/B test's groups compared; nullopt when none runs.
    std::optional<std::vector<AbGroup>> abTestOf(const Look& look) const;

    AdminTokens tokens() const;

    mutable std::mutex _tokensMutex;
    AdminTokens _tokens;
    TrackerConfig _config;
    DashboardStore& _store;
    Clock _clock;
    SessionBook _sessions;
    LoginGuard _loginGuard;
    std::function<void(std::string_view)> _log;
    std::function<std::int64_t(std::int32_t)> _rateRefusals;
    std::mutex _changeMutex;  // one change at a time builds on the version in force
};

}  // namespace tracker::dashboard
