#include "web/web_app.h"

#include <algorithm>

#include "web/web_page.h"

namespace velmir::web {

namespace {

std::string_view stateWord(BoardState state) {
    switch (state) {
    case BoardState::Ok:
        return "ok";
    case BoardState::Unreadable:
        return "unreadable";
    case BoardState::Damaged:
        return "damaged";
    }
    return "unreadable";
}

// A JSON string of ASCII or UTF-8 text of our own (problems, words).
std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + '"';
}

// The board's JSON for this reader: as encoded at the read, or now.
std::string peopleJson(const BoardSnapshot& board, JsonFields fields) {
    const auto& encoded = fields == JsonFields::All ? board.jsonAll : board.jsonNames;
    if (encoded)
        return *encoded;
    return boardJson(*board.board, DefaultBackByText, fields, board.times.get());
}

std::string people(const BoardSnapshot& board, JsonFields fields) {
    if (!board.board)
        return "[]";
    std::string json = peopleJson(board, fields);
    while (!json.empty() && json.back() == '\n')
        json.pop_back();
    return json;
}

HttpResponse jsonResponse(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.set("content-type", "application/json; charset=utf-8");
    r.body = std::move(body);
    return r;
}

HttpResponse page(std::string_view view) {
    HttpResponse r;
    r.set("content-type", "text/html; charset=utf-8");
    std::string html(pageHtml());
    const std::string marker = "{{view}}";
    if (std::size_t at = html.find(marker); at != std::string::npos)
        html.replace(at, marker.size(), view);
    r.body = std::move(html);
    return r;
}

HttpResponse asset(std::string_view type, std::string_view content) {
    HttpResponse r;
    r.set("content-type", type);
    r.set("cache-control", "no-cache");
    r.body = std::string(content);
    return r;
}

HttpResponse boardPage(const RouteContext&) {
    return page("board");
}

HttpResponse receptionPage(const RouteContext&) {
    return page("reception");
}

HttpResponse styles(const RouteContext&) {
    return asset("text/css; charset=utf-8", pageCss());
}

HttpResponse script(const RouteContext&) {
    return asset("text/javascript; charset=utf-8", pageScript());
}

HttpResponse apiBoard(const RouteContext& c) {
    if (c.board.state != BoardState::Ok || !c.board.board)
        return jsonResponse(503, "{\"error\": " + jsonText(c.board.problem) + "}\n");
    return jsonResponse(200, peopleJson(c.board, c.fields));
}

HttpResponse apiEvents(const RouteContext&) {
    HttpResponse r;
    r.kind = ResponseKind::EventStream;
    r.set("content-type", "text/event-stream; charset=utf-8");
    // A reverse proxy passes each event on at once.
    r.set("x-accel-buffering", "no");
    return r;
}

HttpResponse apiHealth(const RouteContext& c) {
    const bool ok = c.board.state == BoardState::Ok;
    std::string body = "{\"status\": ";
    body += ok ? "\"ok\"" : "\"unavailable\"";
    body += ", \"board\": " + jsonText(stateWord(c.board.state));
    if (!ok)
        body += ", \"problem\": " + jsonText(c.board.problem);
    body += ", \"checkedAt\": " + std::to_string(c.checkedAtMs) + "}\n";
    return jsonResponse(ok ? 200 : 503, std::move(body));
}

// A text of the request for an answer: printable ASCII, cut short.
std::string echoed(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 200))
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > 200 ? out + "..." : out;
}

bool isApi(std::string_view path) {
    return path.rfind("/api/", 0) == 0;
}

} // namespace

const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {"/", Access::BoardReader, boardPage},
        {"/reception", Access::BoardReader, receptionPage},
        {"/board.css", Access::Anyone, styles},
        {"/board.js", Access::Anyone, script},
        {"/api/board", Access::BoardReader, apiBoard},
        {EventsPath, Access::BoardReader, apiEvents},
        {"/api/health", Access::Anyone, apiHealth},
    };
    return table;
}

std::string hostOfHeader(std::string_view value) {
    std::string_view host = value;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return {};
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return {};
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return lowerCase(host);
}

WebApp::WebApp(const WebOptions& options, const ListenAddress& listen)
    : hosts_(answeredHosts(options, listen)), publicRead_(options.publicRead),
      trustedProxy_(options.trustedProxy.empty()
                        ? std::string()
                        : normalAddress(options.trustedProxy).value_or(options.trustedProxy)) {}

std::string WebApp::clientAddress(const HttpRequest& request) const {
    const std::string peer = normalAddress(request.peer).value_or(request.peer);
    if (trustedProxy_.empty() || peer != trustedProxy_)
        return peer;
    const std::string* forwarded = request.header("x-forwarded-for");
    if (!forwarded)
        return peer;
    std::string_view last = *forwarded;
    if (const std::size_t comma = last.rfind(','); comma != std::string_view::npos)
        last = last.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
        last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t'))
        last.remove_suffix(1);
    return normalAddress(last).value_or(peer);
}

bool WebApp::secure(const HttpRequest& request) const {
    if (request.tls)
        return true;
    if (trustedProxy_.empty() || normalAddress(request.peer).value_or("") != trustedProxy_)
        return false;
    const std::string* proto = request.header("x-forwarded-proto");
    return proto && lowerCase(*proto) == "https";
}

Viewer WebApp::viewerOf(const HttpRequest&) const {
    return Viewer{};
}

JsonFields WebApp::fieldsFor(const Viewer& viewer) const {
    return viewer.signedIn || publicRead_ == PublicRead::Notes ? JsonFields::All
                                                               : JsonFields::WithoutPhoneAndNote;
}

bool WebApp::mayAccess(Access access, const Viewer& viewer) const {
    return access == Access::Anyone || viewer.signedIn || publicRead_ != PublicRead::None;
}

HttpResponse WebApp::route(const HttpRequest& request, const BoardSnapshot& board,
                           std::int64_t checkedAtMs) const {
    const std::string* host = request.header("host");
    if (!host)
        return textResponse(400, "Bad request: a Host header is needed");
    const std::string name = hostOfHeader(*host);
    if (std::find(hosts_.begin(), hosts_.end(), name) == hosts_.end())
        return textResponse(421, "Misdirected request: this server does not answer for the host " +
                                     (name.empty() ? std::string("given") : echoed(name)));
    if (request.target.empty() || request.target.front() != '/')
        return textResponse(400, "Bad request: the request target must be a path");
    const std::string_view path = request.path();
    const auto found = std::find_if(routes().begin(), routes().end(),
                                    [&](const Route& r) { return r.path == path; });
    if (found == routes().end())
        return textResponse(404, "Not found: there is nothing at " + echoed(path));
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r = textResponse(405, "Method not allowed: only GET and HEAD are answered");
        r.set("allow", "GET, HEAD");
        return r;
    }
    const Viewer viewer = viewerOf(request);
    if (!mayAccess(found->access, viewer))
        return textResponse(401, "Unauthorized: reading the board needs a signed-in account, "
                                 "and this server has none yet; it serves the board only when "
                                 "started with --public-read names or --public-read notes");
    HttpResponse r = found->answer(RouteContext{request, board, checkedAtMs, fieldsFor(viewer)});
    if (r.kind == ResponseKind::EventStream && request.method == "HEAD")
        r.kind = ResponseKind::Whole;
    return r;
}

void WebApp::addCommonHeaders(const HttpRequest& request, HttpResponse& r) const {
    r.set("content-security-policy",
          "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    r.set("x-content-type-options", "nosniff");
    r.set("x-frame-options", "DENY");
    r.set("referrer-policy", "no-referrer");
    if (!r.header("cache-control") || isApi(request.path()))
        r.set("cache-control", "no-store");
    if (secure(request))
        r.set("strict-transport-security", "max-age=31536000");
}

HttpResponse WebApp::handle(const HttpRequest& request, const BoardSnapshot& board,
                            std::int64_t checkedAtMs) const {
    HttpResponse r = route(request, board, checkedAtMs);
    addCommonHeaders(request, r);
    return r;
}

std::string_view streamPreamble() {
    return "retry: 1000\n\n";
}

namespace {

// Every line of text as a "data:" line of one event.
void appendData(std::string& event, std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        event += "data: ";
        event += text.substr(start, end - start);
        event += '\n';
        start = end + 1;
    }
}

} // namespace

std::string boardEvent(const BoardSnapshot& board, std::int64_t checkedAtMs, JsonFields fields) {
    std::string json = "{\"state\": " + jsonText(stateWord(board.state));
    json += ", \"problem\": " + jsonText(board.problem);
    json += ", \"readAt\": " + std::to_string(board.readAtMs);
    json += ", \"checkedAt\": " + std::to_string(checkedAtMs);
    json += ", \"fields\": ";
    json += fields == JsonFields::All ? "\"all\"" : "\"names\"";
    json += ", \"people\": " + people(board, fields) + "}";
    std::string event = "event: board\n";
    appendData(event, json);
    return event + "\n";
}

std::string aliveEvent(std::int64_t checkedAtMs) {
    return "event: alive\ndata: {\"checkedAt\": " + std::to_string(checkedAtMs) + "}\n\n";
}

} // namespace velmir::web
