#pragma once
// The studio's dashboard under /dashboard on the tracker's HTTPS port: what players did,
// and the handshake settings to change. Scripts send "Authorization: Bearer TOKEN";
// browsers log in with the token and get a session cookie. Every change needs the bearer
// header or the session's CSRF token.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tracker/config/config.hpp"
#include "tracker/config/live_settings.hpp"
#include "tracker/dashboard/admin_access.hpp"
#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/pages.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tracker::dashboard {

class Dashboard final : public LiveSettings {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch

    Dashboard(AdminToken token, TrackerConfig config, DashboardStore& store, Clock clock = {});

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
    Change changeSettings(std::int32_t gameId, const std::string& changeJson);
    Change restoreSettings(std::int32_t gameId, std::int64_t version);

private:
    struct Caller {
        bool bearer = false;
        std::optional<Session> session;
        bool known() const { return bearer || session.has_value(); }
    };
    Caller callerOf(const httplib::Request& req);
    bool mayChange(const Caller& caller, const httplib::Request& req, const std::string& formCsrf);
    std::int32_t gameOf(const httplib::Request& req) const;
    PageContext context(const Caller& caller, std::int32_t gameId) const;

    AdminToken _token;
    TrackerConfig _config;
    DashboardStore& _store;
    Clock _clock;
    SessionBook _sessions;
    std::mutex _changeMutex;  // one change at a time builds on the version in force
};

}  // namespace tracker::dashboard
