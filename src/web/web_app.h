#pragma once
// The server's routes, as one table: each path with its access rule and the
// function that answers it; the checks that every request passes first (its
// Host, its method, who may read what), and the headers every answer
// carries. No network here: the server hands requests in and sends what
// comes back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_export.h"
#include "web/board_source.h"
#include "web/http_message.h"
#include "web/web_options.h"

namespace velmir::web {

// Who may have an answer.
enum class Access {
    Anyone,      // the page's styles and script, the health check
    BoardReader, // the board: a signed-in account, or anyone with --public-read
};

// Who makes a request. There are no accounts yet: nobody is signed in.
struct Viewer {
    bool signedIn = false;
};

// What a route answers from.
struct RouteContext {
    const HttpRequest& request;
    const BoardSnapshot& board;
    std::int64_t checkedAtMs; // the last look that found the board file readable
    JsonFields fields;        // what this viewer may see of each person
};

struct Route {
    std::string_view path;
    Access access;
    HttpResponse (*answer)(const RouteContext&);
};

// The table of every route.
const std::vector<Route>& routes();

// The event stream's path.
inline constexpr std::string_view EventsPath = "/api/events";

class WebApp {
  public:
    WebApp(const WebOptions& options, const ListenAddress& listen);

    // The answer to one request, with the headers every answer carries.
    // An EventStream answer is the head of a stream the server then feeds.
    HttpResponse handle(const HttpRequest& request, const BoardSnapshot& board,
                        std::int64_t checkedAtMs) const;

    // The client's address: the connection's, or from the trusted proxy the
    // last address of its X-Forwarded-For (the one it appended).
    std::string clientAddress(const HttpRequest& request) const;
    // Whether the client reached us through TLS (here, or at the trusted
    // proxy by its X-Forwarded-Proto).
    bool secure(const HttpRequest& request) const;
    Viewer viewerOf(const HttpRequest& request) const;
    JsonFields fieldsFor(const Viewer& viewer) const;
    bool mayAccess(Access access, const Viewer& viewer) const;

    // The headers every answer carries (handle adds them; a refusal before
    // any route gets them here).
    void addCommonHeaders(const HttpRequest& request, HttpResponse& response) const;

    const std::vector<std::string>& hosts() const { return hosts_; }

  private:
    HttpResponse route(const HttpRequest& request, const BoardSnapshot& board,
                       std::int64_t checkedAtMs) const;

    std::vector<std::string> hosts_;
    PublicRead publicRead_;
    std::string trustedProxy_;
};

// The Host header's name: lower case, without port and final dot;
// empty when it is none.
std::string hostOfHeader(std::string_view value);

// The event stream's messages. A board event carries the state, the problem,
// when the board was read and last found unchanged, which fields are there,
// and the people as the API gives them (boardJson).
std::string boardEvent(const BoardSnapshot& board, std::int64_t checkedAtMs, JsonFields fields);
std::string aliveEvent(std::int64_t checkedAtMs);
// The first bytes of a stream: how soon the browser reconnects.
std::string_view streamPreamble();

} // namespace velmir::web
