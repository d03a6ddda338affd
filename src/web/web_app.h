#pragma once
// The server's routes, as one table: each path with its method, its access
// rule and the function that answers it; the checks that every request
// passes first (its Host, its method, who makes it, its CSRF token and its
// origin, who may do what), and the headers every answer carries. No
// network here: the server hands requests in and sends what comes back. An
// answer that needs the board folder or a password hash is work the server
// runs off its connections' thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_export.h"
#include "platform/clock.h"
#include "web/board_source.h"
#include "web/http_message.h"
#include "web/web_auth.h"
#include "web/web_changes.h"
#include "web/web_options.h"
#include "web/web_text.h"

namespace velmir::web {

// Who may have an answer.
enum class Access {
    Anyone,      // the page's styles and scripts, the health check, the sign-in
    BoardReader, // the board: a signed-in account, or anyone with --public-read
    SignedIn,    // an account whose name is on the board once
    RollCall,    // a warden or reception account
};

// Who makes a request.
struct Viewer {
    bool signedIn = false; // an account whose name is on the board once
    Identity identity;
    std::string csrf; // the session's CSRF token (a session cookie)

    const Account* account() const { return signedIn ? &*identity.account : nullptr; }
    bool may(Role role) const { return signedIn && identity.account->may(role); }
    bool mayRollCall() const { return may(RoleWarden) || may(RoleReception); }
};

class WebApp;

// What a route answers from.
struct RouteContext {
    const HttpRequest& request;
    const BoardSnapshot& board;
    std::int64_t checkedAtMs; // the last look that found the board file readable
    JsonFields fields;        // what this viewer may see of each person
    const Viewer& viewer;
    const WebApp& app;
    const std::vector<FormField>& form; // the body's fields (POST) or the query's (GET)
};

struct Route {
    std::string_view path;
    std::string_view method; // "GET" (HEAD too) or "POST"
    Access access;
    // A page that a browser opens by its address: it carries no CSRF token,
    // holds nothing of the board and changes nothing; without access it sends
    // the browser to the sign-in page.
    bool page;
    HttpResponse (*answer)(const RouteContext&);
};

// The table of every route.
const std::vector<Route>& routes();

// The event stream's path.
inline constexpr std::string_view EventsPath = "/api/events";

class WebApp {
  public:
    // clock: the local time of messages and back-by times (the system's
    // when none).
    WebApp(const WebOptions& options, const ListenAddress& listen,
           std::shared_ptr<WebAuth> auth = nullptr, std::shared_ptr<const Clock> clock = nullptr);

    // The answer to one request, with the headers every answer carries.
    // An EventStream answer is the head of a stream the server then feeds; a
    // Deferred one is work the server runs off its connections' thread.
    HttpResponse handle(const HttpRequest& request, const BoardSnapshot& board,
                        std::int64_t checkedAtMs) const;
    // The same, with deferred work done at once (tests, and answerRequestBytes).
    HttpResponse handleNow(const HttpRequest& request, const BoardSnapshot& board,
                           std::int64_t checkedAtMs) const;

    // The client's address: the connection's, or from the trusted proxy the
    // last address of its X-Forwarded-For (the one it appended).
    std::string clientAddress(const HttpRequest& request) const;
    // Whether the client reached us through TLS (here, or at the trusted
    // proxy by its X-Forwarded-Proto).
    bool secure(const HttpRequest& request) const;
    Viewer viewerOf(const HttpRequest& request, const BoardSnapshot& board) const;
    JsonFields fieldsFor(const Viewer& viewer) const;
    bool mayAccess(Access access, const Viewer& viewer) const;

    // The headers every answer carries (handle adds them; a refusal before
    // any route gets them here).
    void addCommonHeaders(const HttpRequest& request, HttpResponse& response) const;

    const std::vector<std::string>& hosts() const { return hosts_; }
    WebAuth& auth() const { return *auth_; }
    bool accounts() const { return auth_->enabled(); }
    const WebChanges& changes() const { return *changes_; }
    const std::vector<std::string>& notes() const { return notes_; }
    std::int64_t nowMs() const;
    const Clock& clock() const { return *clock_; }

  private:
    HttpResponse route(const HttpRequest& request, const BoardSnapshot& board,
                       std::int64_t checkedAtMs) const;
    // A change's origin: Origin and Sec-Fetch-Site, where a browser sends them.
    std::string originProblem(const HttpRequest& request, const Viewer& viewer, bool signIn) const;

    std::vector<std::string> hosts_;
    PublicRead publicRead_;
    std::string trustedProxy_;
    std::vector<std::string> notes_;
    std::shared_ptr<WebAuth> auth_;
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<const WebChanges> changes_;
};

// The Host header's name: lower case, without port and final dot;
// empty when it is none.
std::string hostOfHeader(std::string_view value);

// The event stream's messages. A board event carries the state, the problem,
// when the board was read and last found unchanged, which fields are there,
// and the people as the API gives them (boardJson).
std::string boardEvent(const BoardSnapshot& board, std::int64_t checkedAtMs, JsonFields fields);
std::string aliveEvent(std::int64_t checkedAtMs);
// A roll-call event: the roll-call as rollCallJson gives it.
std::string rollCallEvent(std::string_view rollCallJson);
// The first bytes of a stream: how soon the browser reconnects.
std::string_view streamPreamble();

} // namespace velmir::web
