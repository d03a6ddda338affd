/*
 * Turns an HTTP request and the latest board snapshot into a response. route checks the host, path
 * and method, identifies the viewer through WebAuth, parses the form or query fields, and applies
 * the CSRF token, origin, access and change-rate checks in that order before calling the route's
 * handler. Handlers that touch the folder or hash a password return Deferred work to run later.
 * route and handle wrap that work so the renewed or ended cookie and the common security headers
 * are added once it has run. The routes table pairs each path with its method, access, page flag
 * and handler. It also builds the server-sent event texts.
 */
#include "web/web_app.h"

#include <algorithm>
#include <chrono>

#include "board/back_by.h"
#include "platform/cp1252.h"
#include "web/roll_call.h"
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
    // Reached only for a value outside the three enumerators.
    return "unreadable";
}

// A JSON string of ASCII or UTF-8 text of our own (problems, words).
std::string jsonText(std::string_view text) {
    return jsonUtf8(text);
}

// The board's JSON for this reader: as encoded at the read, or now.
std::string peopleJson(const BoardSnapshot& board, JsonFields fields) {
    // Uses the JSON encoded for this field set when the board was read, if there is one; otherwise
    // it encodes the board now.
    const auto& encoded = fields == JsonFields::All ? board.jsonAll : board.jsonNames;
    if (encoded)
        return *encoded;
    return boardJson(*board.board, DefaultBackByText, fields, board.times.get());
}

std::string people(const BoardSnapshot& board, JsonFields fields) {
    // With no board the list is empty. Trailing newlines are cut so the list can sit inside a
    // larger JSON object.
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

HttpResponse jsonError(int status, std::string_view text, std::string_view more = {}) {
    // more is raw JSON inserted before the closing brace and must begin with ", ". rollCallAnswer
    // passes ", \"rollCall\": ..." this way.
    std::string body = "{\"error\": " + jsonText(text);
    body += more;
    return jsonResponse(status, body + "}\n");
}

HttpResponse redirect(std::string_view to) {
    HttpResponse r;
    // 303 makes the browser follow with a GET.
    r.status = 303;
    r.set("location", to);
    r.set("content-type", "text/plain; charset=utf-8");
    r.body = "See " + std::string(to) + "\n";
    return r;
}

// A page with what its script needs: who is signed in and the CSRF token,
// each as text of an attribute.
HttpResponse page(const RouteContext& c, std::string_view file, std::string_view view) {
    HttpResponse r;
    r.set("content-type", "text/html; charset=utf-8");
    std::string html(pageFile(file));
    const Account* account = c.viewer.account();
    // The CSRF token and the account name are HTML-escaped. The view word and the role words are
    // inserted as they are. {{accounts}} is 1 when the server has accounts.
    const std::pair<std::string_view, std::string> values[] = {
        {"{{view}}", std::string(view)},
        {"{{csrf}}", htmlText(c.viewer.csrf)},
        {"{{account}}", htmlText(account ? account->name : std::string())},
        {"{{roles}}", account ? roleWords(account->roles) : std::string("-")},
        {"{{accounts}}", c.app.accounts() ? "1" : "0"},
    };
    // After each replacement the search goes on past the inserted value, so marker text inside a
    // value is never replaced again.
    for (const auto& [marker, value] : values)
        for (std::size_t at = html.find(marker); at != std::string::npos;
             at = html.find(marker, at + value.size()))
            html.replace(at, marker.size(), value);
    r.body = std::move(html);
    return r;
}

HttpResponse asset(std::string_view type, std::string_view content) {
    HttpResponse r;
    r.set("content-type", type);
    // The browser must revalidate each time; commonHeaders keeps this header because these paths
    // are not under /api/.
    r.set("cache-control", "no-cache");
    r.body = std::string(content);
    return r;
}

HttpResponse boardPage(const RouteContext& c) {
    return page(c, "board.html", "board");
}

HttpResponse receptionPage(const RouteContext& c) {
    return page(c, "board.html", "reception");
}

HttpResponse signInPage(const RouteContext& c) {
    return page(c, "signin.html", "signin");
}

HttpResponse mePage(const RouteContext& c) {
    return page(c, "me.html", "me");
}

HttpResponse musterPage(const RouteContext& c) {
    return page(c, "muster.html", "muster");
}

HttpResponse styles(const RouteContext&) {
    return asset("text/css; charset=utf-8", pageFile("board.css"));
}

// A string literal cannot be a template argument, so each script's file name is a named array
// below.
template <const char* Name> HttpResponse script(const RouteContext&) {
    return asset("text/javascript; charset=utf-8", pageFile(Name));
}
constexpr char BoardJs[] = "board.js";
constexpr char AppJs[] = "app.js";
constexpr char MeJs[] = "me.js";
constexpr char MusterJs[] = "muster.js";
constexpr char SignInJs[] = "signin.js";

HttpResponse apiBoard(const RouteContext& c) {
    // A board that is not Ok, or that is missing, gives 503 with the read's problem text.
    if (c.board.state != BoardState::Ok || !c.board.board)
        return jsonResponse(503, "{\"error\": " + jsonText(c.board.problem) + "}\n");
    return jsonResponse(200, peopleJson(c.board, c.fields));
}

HttpResponse apiEvents(const RouteContext&) {
    // The body stays empty; the events are written to the stream as the board changes. route
    // answers a HEAD as a whole, empty response instead.
    HttpResponse r;
    r.kind = ResponseKind::EventStream;
    r.set("content-type", "text/event-stream; charset=utf-8");
    // A reverse proxy passes each event on at once.
    r.set("x-accel-buffering", "no");
    return r;
}

HttpResponse apiHealth(const RouteContext& c) {
    // Anything but an Ok board gives 503, so a monitor can judge health by the status alone.
    const bool ok = c.board.state == BoardState::Ok;
    std::string body = "{\"status\": ";
    body += ok ? "\"ok\"" : "\"unavailable\"";
    body += ", \"board\": " + jsonText(stateWord(c.board.state));
    if (!ok)
        body += ", \"problem\": " + jsonText(c.board.problem);
    body += ", \"checkedAt\": " + std::to_string(c.checkedAtMs) + "}\n";
    return jsonResponse(ok ? 200 : 503, std::move(body));
}

HttpResponse deferred(WorkKind kind, std::function<HttpResponse()> work) {
    // The work runs later, not while routing; kind tells which kind of work it is.
    HttpResponse r;
    r.kind = ResponseKind::Deferred;
    r.workKind = kind;
    r.work = std::move(work);
    return r;
}

Actor actorOf(const RouteContext& c) {
    // Dereferences the account without a check; its callers sit behind SignedIn or RollCall
    // access.
    return Actor{c.viewer.account()->name, c.app.clientAddress(c.request)};
}

std::string field(const RouteContext& c, std::string_view name) {
    // A missing field and an empty one both give "".
    const std::string* value = formValue(c.form, name);
    return value ? *value : std::string();
}

int statusOf(ChangeOutcome outcome) {
    // Conflicts with the board's state give 409; a busy or failed folder gives 503, which can be
    // tried again.
    switch (outcome) {
    case ChangeOutcome::Done:
        return 200;
    case ChangeOutcome::Locked:
    case ChangeOutcome::NotFound:
    case ChangeOutcome::Refused:
        return 409;
    case ChangeOutcome::Busy:
    case ChangeOutcome::Failed:
        return 503;
    }
    return 503;
}

// ---- sign-in -------------------------------------------------------------

HttpResponse apiSignIn(const RouteContext& c) {
    // The cheap checks run before any work is deferred. A name over 200 bytes is refused, matching
    // the length of the limit key.
    WebAuth& auth = c.app.auth();
    if (!auth.enabled())
        return jsonError(404, "Signing in is not set up on this server: it has no accounts.");
    const std::string name = field(c, "name");
    const std::string password = field(c, "password");
    if (name.empty() || password.empty())
        return jsonError(400, "Give your name and your password.");
    if (name.size() > 200)
        return jsonError(400, "That name is too long.");
    const std::string address = c.app.clientAddress(c.request);
    const std::int64_t nowMs = c.app.nowMs();
    if (const std::int64_t wait = auth.signInLimits().waitMs(name, address, nowMs); wait > 0) {
        // The wait is rounded up to whole seconds: 1500 ms gives 2 s, in both the text and
        // Retry-After.
        const std::int64_t seconds = (wait + 999) / 1000;
        auth.log().write("sign-in-delayed", {{"name", name}, {"address", address}});
        HttpResponse r = jsonError(429, "Too many failed sign-ins with this name from your "
                                        "address: try again in " +
                                            std::to_string(seconds) + " s.");
        r.set("retry-after", std::to_string(seconds));
        return r;
    }
    const bool secure = c.app.secure(c.request);
    std::shared_ptr<const BoardFile> board = c.board.board;
    // The work captures copies of the fields, the board pointer and the time of the request, so it
    // does not depend on the request once it runs. A wrong name and a wrong password give the same
    // 401.
    return deferred(WorkKind::PasswordHash, [&auth, name, password, address, secure, board,
                                             nowS = nowMs / 1000]() {
        SignInResult result = auth.signIn(name, password, address, secure, board, nowS);
        if (!result.ok)
            return jsonError(401, "The name or the password is not right.");
        HttpResponse r = jsonResponse(200, "{\"account\": " + jsonText(result.account) +
                                               ", \"roles\": " + jsonText(roleWords(result.roles)) +
                                               ", \"csrf\": " + jsonText(result.csrf) + "}\n");
        r.add("set-cookie", result.cookie);
        return r;
    });
}

HttpResponse apiSignOut(const RouteContext& c) {
    WebAuth& auth = c.app.auth();
    const std::string account = c.viewer.identity.account->name;
    const std::string address = c.app.clientAddress(c.request);
    const bool secure = c.app.secure(c.request);
    // The ended-session cookie is sent even when the sign-out could not be written.
    return deferred(WorkKind::Folder, [&auth, account, address, secure]() {
        const bool ended = auth.signOut(account, address);
        HttpResponse r = ended ? jsonResponse(200, "{\"signedOut\": true}\n")
                               : jsonError(503, "The sign-out could not be written: try again.");
        r.add("set-cookie", endedSessionCookie(secure));
        return r;
    });
}

// ---- my status -----------------------------------------------------------

std::string recordJson(int slot, const StaffRecord& r) {
    // A note of one space counts as empty. backBy is added only when the note holds one; the note
    // itself is sent whole.
    const NoteParts parts = splitBackBy(r.Note, DefaultBackByText);
    auto shown = [](std::string_view stored) {
        if (!stored.empty() && stored.front() == ' ')
            stored.remove_prefix(1);
        return jsonString(stored);
    };
    // Trailing spaces are cut from the stored status.
    std::string status = r.InOut;
    while (!status.empty() && status.back() == ' ')
        status.pop_back();
    std::string out = "{\"slot\": " + std::to_string(slot) + ", \"name\": " + shown(r.Name) +
                      ", \"phone\": " + shown(r.Phone) + ", \"status\": " + jsonString(status) +
                      ", \"note\": " + jsonString(r.Note == " " ? std::string() : r.Note);
    if (!parts.backBy.empty())
        out += ", \"backBy\": " + jsonString(parts.backBy);
    out += std::string(", \"locked\": ") + (r.Lock == LockOn ? "true" : "false") + "}";
    return out;
}

std::string stringList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + jsonText(items[i]);
    return out + "]";
}

HttpResponse apiMe(const RouteContext& c) {
    // The account, the board JSON and the notes are copied at request time; only changes is used
    // by reference inside the work.
    const Account account = *c.viewer.account();
    const int slot = c.viewer.identity.slot;
    const std::string people = peopleJson(c.board, JsonFields::All);
    const std::vector<std::string> notes = c.app.notes();
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [account, slot, people, notes, &changes]() {
        std::string body = "{\"account\": " + jsonText(account.name);
        body += ", \"roles\": " + jsonText(roleWords(account.roles));
        body += std::string(", \"reception\": ") + (account.may(RoleReception) ? "true" : "false");
        body += std::string(", \"warden\": ") + (account.may(RoleWarden) ? "true" : "false");
        body += ", \"slot\": " + std::to_string(slot);
        body += std::string(", \"messages\": ") + (changes.messagesEnabled() ? "true" : "false");
        body += ", \"notes\": " + stringList(notes);
        std::string list = people;
        while (!list.empty() && list.back() == '\n')
            list.pop_back();
        body += ", \"people\": " + list + "}\n";
        return jsonResponse(200, std::move(body));
    });
}

HttpResponse apiRecord(const RouteContext& c) {
    RecordChange change;
    change.who = field(c, "who");
    const std::string status = field(c, "status");
    const std::string backBy = field(c, "backby");
    const std::string lock = field(c, "lock");
    // An empty status keeps the current one; any other word is refused.
    if (status == "in")
        change.request.status = record::Request::Status::In;
    else if (status == "out")
        change.request.status = record::Request::Status::Out;
    else if (status == "toggle")
        change.request.status = record::Request::Status::Toggle;
    else if (!status.empty())
        return jsonError(400, "status takes in, out or toggle.");
    // formValue tells an empty note field (which clears the note) from a missing one (which keeps
    // it), which field() could not.
    if (const std::string* note = formValue(c.form, "note"))
        change.request.note = cleanNote(*note);
    if (lock == "on" || lock == "off")
        change.request.lock = lock == "on";
    else if (!lock.empty())
        return jsonError(400, "lock takes on or off.");
    if (backBy == "15")
        change.backBy = RecordChange::BackBy::Later15;
    else if (backBy == "60")
        change.backBy = RecordChange::BackBy::Later60;
    else if (backBy == "remove")
        change.backBy = RecordChange::BackBy::Remove;
    else if (!backBy.empty())
        return jsonError(400, "backby takes 15, 60 or remove.");
    // Example: backby=15 together with status=in is refused, because the back-by change itself
    // sets the note and OUT.
    if (change.backBy != RecordChange::BackBy::Keep &&
        (change.request.note || change.request.status != record::Request::Status::Keep))
        return jsonError(400, "A back-by change sets the note and OUT: give no note nor status "
                              "with it.");
    if (change.empty())
        return jsonError(400, "Nothing to change: give status, note, backby or lock.");
    const bool reception = c.viewer.may(RoleReception);
    // An empty who means one's own record. Naming oneself needs no reception role; naming anyone
    // else does.
    if (!reception && !change.who.empty() && change.who != c.viewer.account()->name)
        return jsonError(403, "Only a reception account may change another person's record.");
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [actor, change, reception, &changes]() {
        const RecordResult result = changes.changeRecord(actor, change, reception);
        if (result.outcome != ChangeOutcome::Done)
            return jsonError(statusOf(result.outcome), result.problem);
        return jsonResponse(200, "{\"record\": " + recordJson(result.slot, *result.record) + "}\n");
    });
}

// ---- messages ------------------------------------------------------------

HttpResponse apiReadMessages(const RouteContext& c) {
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [actor, &changes]() {
        const MessagesResult result = changes.readOwnMessages(actor);
        // A refusal to read messages is 403 here, not the 409 that statusOf would give.
        if (result.outcome == ChangeOutcome::Refused)
            return jsonError(403, result.problem);
        if (result.outcome != ChangeOutcome::Done)
            return jsonError(statusOf(result.outcome), result.problem);
        return jsonResponse(200, "{\"lines\": " + stringList(result.lines) + "}\n");
    });
}

HttpResponse apiSendMessage(const RouteContext& c) {
    const std::string to = field(c, "to");
    const std::string text = field(c, "text");
    if (to.empty())
        return jsonError(400, "Choose whom the message is for.");
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [actor, to, text, &changes]() {
        const MessagesResult result = changes.leaveMessage(actor, to, text);
        // Only refusals whose text begins "This Message" become 403; other refusals go through
        // statusOf and give 409.
        if (result.outcome == ChangeOutcome::Refused &&
            result.problem.rfind("This Message", 0) == 0)
            return jsonError(403, result.problem);
        if (result.outcome != ChangeOutcome::Done)
            return jsonError(statusOf(result.outcome), result.problem);
        // On success any text in problem is sent back as a warning, and it may be empty.
        return jsonResponse(200,
                            "{\"sent\": true, \"warning\": " + jsonText(result.problem) + "}\n");
    });
}

// ---- the roll-call ---------------------------------------------------------

HttpResponse rollCallAnswer(const RollCallResult& result) {
    // A failure still carries the roll-call, e.g. {"error": "...", "rollCall": ...}.
    const std::string call = ", \"rollCall\": " + rollCallJson(result.call);
    if (result.outcome != ChangeOutcome::Done)
        return jsonError(statusOf(result.outcome), result.problem, call);
    return jsonResponse(200, "{\"rollCall\": " + rollCallJson(result.call) + "}\n");
}

HttpResponse apiRollCall(const RouteContext& c) {
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [&changes]() { return rollCallAnswer(changes.rollCall()); });
}

HttpResponse apiRollCallStart(const RouteContext& c) {
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    const std::int64_t now = c.app.nowMs();
    return deferred(WorkKind::Folder, [actor, now, &changes]() {
        return rollCallAnswer(changes.startRollCall(actor, now));
    });
}

HttpResponse apiRollCallTick(const RouteContext& c) {
    const std::string id = field(c, "id");
    const std::string index = field(c, "index");
    const std::string accounted = field(c, "accounted");
    std::size_t n = 0;
    // The index is parsed by hand, digits only. The check n > 100000 runs before each digit is
    // added, so the largest index accepted is 1000009: "1200000" is refused at its seventh digit,
    // and "12" gives 12.
    for (char ch : index) {
        if (ch < '0' || ch > '9' || n > 100000)
            return jsonError(400, "index takes a number on the roll-call.");
        n = n * 10 + static_cast<std::size_t>(ch - '0');
    }
    if (id.empty() || index.empty() || (accounted != "1" && accounted != "0"))
        return jsonError(400, "A tick takes id, index and accounted (1 or 0).");
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    const std::int64_t now = c.app.nowMs();
    return deferred(WorkKind::Folder, [actor, id, n, yes = accounted == "1", now, &changes]() {
        return rollCallAnswer(changes.tickRollCall(actor, id, n, yes, now));
    });
}

HttpResponse apiRollCallFinish(const RouteContext& c) {
    const std::string id = field(c, "id");
    if (id.empty())
        return jsonError(400, "Finishing takes the roll-call's id.");
    const Actor actor = actorOf(c);
    const WebChanges& changes = c.app.changes();
    const std::int64_t now = c.app.nowMs();
    return deferred(WorkKind::Folder, [actor, id, now, &changes]() {
        return rollCallAnswer(changes.finishRollCall(actor, id, now));
    });
}

HttpResponse rollCallDownload(const RouteContext& c, bool csv) {
    const WebChanges& changes = c.app.changes();
    return deferred(WorkKind::Folder, [csv, &changes]() {
        const RollCallResult result = changes.rollCall();
        if (result.outcome != ChangeOutcome::Done)
            return textResponse(503, result.problem);
        // 404 when no roll-call has ever been started.
        if (!result.call)
            return textResponse(404, "Not found: there is no roll-call");
        HttpResponse r;
        if (csv) {
            r.set("content-type", "text/csv; charset=utf-8");
            // Spaces and colons in the local start time become hyphens, so the text can stand in a
            // file name.
            std::string stamp = localTimeText(result.call->startedMs);
            for (char& ch : stamp)
                if (ch == ' ' || ch == ':')
                    ch = '-';
            r.set("content-disposition", "attachment; filename=\"roll-call-" + stamp + ".csv\"");
            r.body = rollCallCsv(*result.call);
        } else {
            r.set("content-type", "text/html; charset=utf-8");
            r.body = rollCallPrintPage(*result.call);
        }
        return r;
    });
}

HttpResponse rollCallCsvFile(const RouteContext& c) {
    return rollCallDownload(c, true);
}

HttpResponse rollCallPrint(const RouteContext& c) {
    return rollCallDownload(c, false);
}

// A text of the request for an answer: printable ASCII, cut short.
std::string echoed(std::string_view text) {
    // Bytes outside printable ASCII become '?', and text over 200 bytes is cut with "...", so what
    // is echoed into answers and the log holds no control bytes.
    std::string out;
    for (char c : text.substr(0, 200))
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return text.size() > 200 ? out + "..." : out;
}

bool isApi(std::string_view path) {
    return path.rfind("/api/", 0) == 0;
}

void commonHeaders(bool api, bool secure, HttpResponse& r) {
    r.set("content-security-policy",
          "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    r.set("x-content-type-options", "nosniff");
    r.set("x-frame-options", "DENY");
    r.set("referrer-policy", "no-referrer");
    // API answers are always no-store; elsewhere a cache-control set by the handler (asset's
    // no-cache) is kept.
    if (!r.header("cache-control") || api)
        r.set("cache-control", "no-store");
    // HSTS only goes out on a request judged secure, directly or through the trusted proxy.
    if (secure)
        r.set("strict-transport-security", "max-age=31536000");
}

const Route* findRoute(std::string_view path) {
    // Exact path match, searched in table order.
    const auto found = std::find_if(routes().begin(), routes().end(),
                                    [&](const Route& r) { return r.path == path; });
    return found == routes().end() ? nullptr : &*found;
}

} // namespace

const std::vector<Route>& routes() {
    using A = Access;
    // Fields: path, method, access, whether it is a page, and handler. Pages skip the CSRF token
    // check, and a page that needs sign-in redirects there. GET routes also answer HEAD.
    static const std::vector<Route> table = {
        {"/", "GET", A::BoardReader, true, boardPage},
        {"/reception", "GET", A::BoardReader, true, receptionPage},
        {"/signin", "GET", A::Anyone, true, signInPage},
        {"/me", "GET", A::SignedIn, true, mePage},
        {"/muster", "GET", A::RollCall, true, musterPage},
        {"/board.css", "GET", A::Anyone, true, styles},
        {"/board.js", "GET", A::Anyone, true, script<BoardJs>},
        {"/app.js", "GET", A::Anyone, true, script<AppJs>},
        {"/me.js", "GET", A::Anyone, true, script<MeJs>},
        {"/muster.js", "GET", A::Anyone, true, script<MusterJs>},
        {"/signin.js", "GET", A::Anyone, true, script<SignInJs>},
        {"/api/health", "GET", A::Anyone, true, apiHealth},
        {"/api/board", "GET", A::BoardReader, false, apiBoard},
        {EventsPath, "GET", A::BoardReader, false, apiEvents},
        {"/api/signin", "POST", A::Anyone, false, apiSignIn},
        {"/api/signout", "POST", A::Anyone, false, apiSignOut},
        {"/api/me", "GET", A::SignedIn, false, apiMe},
        {"/api/record", "POST", A::SignedIn, false, apiRecord},
        {"/api/messages/read", "POST", A::SignedIn, false, apiReadMessages},
        {"/api/messages/send", "POST", A::SignedIn, false, apiSendMessage},
        {"/api/muster", "GET", A::RollCall, false, apiRollCall},
        {"/api/muster/start", "POST", A::RollCall, false, apiRollCallStart},
        {"/api/muster/tick", "POST", A::RollCall, false, apiRollCallTick},
        {"/api/muster/finish", "POST", A::RollCall, false, apiRollCallFinish},
        {"/muster.csv", "GET", A::RollCall, false, rollCallCsvFile},
        {"/muster/print", "GET", A::RollCall, false, rollCallPrint},
    };
    return table;
}

std::string hostOfHeader(std::string_view value) {
    // Examples: "[::1]:8080" gives "[::1]", "Board.Local.:8080" gives "board.local", and "[::1" or
    // "[::1]x" give "". An empty result matches no answered host unless "" is one of them.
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

// The trusted proxy is normalized like a peer address so the two compare equal, keeping its raw
// text when it cannot be normalized. Without an auth or a clock given, the app uses WebAuth with
// empty AccountPaths and the system clock.
WebApp::WebApp(const WebOptions& options, const ListenAddress& listen,
               std::shared_ptr<WebAuth> auth, std::shared_ptr<const Clock> clock)
    : hosts_(answeredHosts(options, listen)), publicRead_(options.publicRead),
      trustedProxy_(options.trustedProxy.empty()
                        ? std::string()
                        : normalAddress(options.trustedProxy).value_or(options.trustedProxy)),
      auth_(auth ? std::move(auth) : std::make_shared<WebAuth>(AccountPaths{})),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      changes_(std::make_shared<WebChanges>(options.folder, *clock_)) {
    // Notes are cleaned and converted as the board keeps them; one that cleans to a single space
    // is dropped.
    for (const std::string& note : options.notes) {
        // Shown as the board would keep it.
        std::string kept = cp1252ToUtf8(cleanNote(note));
        if (kept != " ")
            notes_.push_back(std::move(kept));
    }
}

std::int64_t WebApp::nowMs() const {
    // Reads the system clock directly.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string WebApp::clientAddress(const HttpRequest& request) const {
    // X-Forwarded-For is used only when the peer is the trusted proxy, and then only its last
    // entry, the one nearest this server. For "a, b" that is "b", trimmed; an entry that does not
    // normalize gives the peer.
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
    // Besides direct TLS, only the trusted proxy's X-Forwarded-Proto counts, compared without
    // regard to case.
    if (request.tls)
        return true;
    if (trustedProxy_.empty() || normalAddress(request.peer).value_or("") != trustedProxy_)
        return false;
    const std::string* proto = request.header("x-forwarded-proto");
    return proto && lowerCase(*proto) == "https";
}

Viewer WebApp::viewerOf(const HttpRequest& request, const BoardSnapshot& board) const {
    Viewer v;
    v.identity = auth_->identify(request, secure(request), board.board.get(), nowMs() / 1000,
                                 clientAddress(request));
    // An account belongs to the person of its name on the board: renamed,
    // removed or there twice, it does nothing (while no board has been read
    // at all, there is nothing to do either).
    v.signedIn = v.identity.account && (v.identity.slot != 0 || !board.board);
    // The CSRF token is derived for any session, even one whose account does nothing on the board.
    if (v.identity.session)
        v.csrf = auth_->csrfOf(*v.identity.session);
    return v;
}

JsonFields WebApp::fieldsFor(const Viewer& viewer) const {
    // Phone and note go to signed-in viewers, or to everyone under --public-read notes.
    return viewer.signedIn || publicRead_ == PublicRead::Notes ? JsonFields::All
                                                               : JsonFields::WithoutPhoneAndNote;
}

bool WebApp::mayAccess(Access access, const Viewer& viewer) const {
    switch (access) {
    case Access::Anyone:
        return true;
    case Access::BoardReader:
        return viewer.signedIn || publicRead_ != PublicRead::None;
    case Access::SignedIn:
        return viewer.signedIn;
    case Access::RollCall:
        return viewer.mayRollCall();
    }
    return false;
}

std::string WebApp::originProblem(const HttpRequest& request, const Viewer& viewer,
                                  bool signIn) const {
    const std::string* origin = request.header("origin");
    const std::string* site = request.header("sec-fetch-site");
    // Any Sec-Fetch-Site other than same-origin is refused.
    if (site && *site != "same-origin")
        return "a change from another site (Sec-Fetch-Site: " + logText(*site, 40) + ")";
    if (origin) {
        const std::string* host = request.header("host");
        const std::string expected =
            std::string(secure(request) ? "https://" : "http://") + (host ? lowerCase(*host) : "");
        if (lowerCase(*origin) != expected)
            return "a change from another origin (" + logText(*origin, 80) + ")";
    }
    // A browser says where a change comes from; a session cookie (or a
    // sign-in form) without a word of it is not taken on trust.
    if (!origin && !site && (viewer.identity.via == Via::Cookie || signIn))
        return "a change without Origin or Sec-Fetch-Site";
    return {};
}

HttpResponse WebApp::route(const HttpRequest& request, const BoardSnapshot& board,
                           std::int64_t checkedAtMs) const {
    // The host check comes before anything else, so a request for another host name reaches no
    // route.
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
    const Route* found = findRoute(path);
    if (!found)
        return textResponse(404, "Not found: there is nothing at " + echoed(path));
    const bool post = found->method == "POST";
    const bool methodFits =
        post ? request.method == "POST" : (request.method == "GET" || request.method == "HEAD");
    if (!methodFits) {
        HttpResponse r = textResponse(405, std::string("Method not allowed: only ") +
                                               (post ? "POST is" : "GET and HEAD are") +
                                               " answered at " + echoed(path));
        r.set("allow", post ? "POST" : "GET, HEAD");
        return r;
    }

    const Viewer viewer = viewerOf(request, board);
    const std::string address = clientAddress(request);
    // A cookie that no longer works is cleared; one that works is renewed.
    std::string cookie;
    // An ended cookie is cleared; a session due for renewal gets a new cookie with its times moved
    // on.
    if (viewer.identity.endCookie)
        cookie = endedSessionCookie(secure(request));
    else if (viewer.identity.renew && viewer.identity.session)
        cookie = auth_->renewedCookie(*viewer.identity.session, secure(request), nowMs() / 1000);
    // A handler's own Set-Cookie (sign-in, sign-out) is kept, and the cookie from above is then
    // dropped.
    auto finish = [cookie](HttpResponse r) {
        if (!cookie.empty() && !r.header("set-cookie"))
            r.add("set-cookie", cookie);
        return r;
    };
    const std::string accountName =
        viewer.identity.account ? viewer.identity.account->name : std::string();
    // Each refusal is logged with its reason, path, account and address. API and POST requests get
    // JSON; pages get text.
    auto refuse = [&](int status, const std::string& text, std::string_view reason) {
        auth_->log().write("refused", {{"reason", reason},
                                       {"path", echoed(path)},
                                       {"account", accountName},
                                       {"address", address}});
        return finish(isApi(path) || post ? jsonError(status, text) : textResponse(status, text));
    };
    // A refusal found by identify answers before anything else, with the cookie change still
    // applied.
    if (viewer.identity.refusal)
        return finish(jsonError(viewer.identity.refusal, viewer.identity.refusalText));

    // The fields: a form body for a change, the query for a read.
    std::vector<FormField> form;
    // The content type is checked only when a POST has a body.
    if (post && !request.body.empty()) {
        const std::string* type = request.header("content-type");
        if (!type || lowerCase(*type).rfind("application/x-www-form-urlencoded", 0) != 0)
            return finish(jsonError(415, "Send the fields as application/x-www-form-urlencoded."));
    }
    {
        const std::string_view target = request.target;
        const std::size_t query = target.find('?');
        // The query runs from after '?' up to '#'. Without '#', find gives npos and substr cuts
        // the length down to the end of the target.
        const std::string_view text =
            post ? std::string_view(request.body)
                 : (query == std::string_view::npos
                        ? std::string_view()
                        : target.substr(query + 1, target.find('#') - query - 1));
        std::optional<std::vector<FormField>> parsed = parseForm(text);
        if (!parsed)
            return finish(jsonError(400, "A field's %-escape is broken."));
        form = std::move(*parsed);
    }

    // A session cookie comes with every request of the browser, whoever made
    // the page that sends it: whatever is not a page needs the session's
    // CSRF token too.
    if (viewer.identity.via == Via::Cookie && !found->page) {
        const std::string* token = request.header("x-csrf-token");
        if (!token)
            token = formValue(form, "csrf");
        if (!token || !auth_->csrfMatches(*viewer.identity.session, *token))
            return refuse(403,
                          "This request needs the CSRF token of your session: reload the page.",
                          token ? "a wrong CSRF token" : "no CSRF token");
    }
    // The origin check runs on every POST, including sign-in, which has no session yet.
    if (post) {
        if (std::string problem = originProblem(request, viewer, path == "/api/signin");
            !problem.empty())
            return refuse(403, "This change does not come from this server's own pages.", problem);
    }
    if (path == "/api/signout" && viewer.identity.via != Via::Cookie)
        return finish(jsonError(400, "Nobody is signed in here."));

    // The order of these tests chooses the answer: a page seen by nobody when the server has
    // accounts redirects to sign-in; no accounts at all gives 401; nobody gives 401; an account
    // whose name is not on the board once gives 403; otherwise the roll-call role is missing.
    if (!mayAccess(found->access, viewer)) {
        const bool someone = viewer.identity.account.has_value();
        if (found->page && accounts() && !someone)
            return finish(redirect("/signin?next=" + formEscape(path)));
        if (!accounts())
            return finish(textResponse(
                401, "Unauthorized: reading the board needs a signed-in account, and this server "
                     "has no accounts; it serves the board only when started with --public-read "
                     "names or --public-read notes"));
        if (!someone)
            return refuse(401, "Sign in first.", "not signed in");
        if (!viewer.signedIn)
            return refuse(403, "Your name is not on the board (once): ask the administrator.",
                          "the account's name is not on the board once");
        return refuse(403, "Only warden and reception accounts may hold the roll-call.",
                      "no roll-call role");
    }
    // Each POST by a signed-in viewer, except sign-out, spends one change token: with the
    // defaults, 60 at once, then one a second.
    if (post && viewer.signedIn && path != "/api/signout" &&
        !auth_->changeLimits().take(viewer.account()->name, nowMs()))
        return refuse(429, "Too many changes at once: wait a moment.", "too many changes");

    RouteContext context{request, board, checkedAtMs, fieldsFor(viewer), viewer, *this, form};
    HttpResponse r = found->answer(context);
    // A HEAD of the event stream is answered as a whole response with headers only.
    if (r.kind == ResponseKind::EventStream && request.method == "HEAD")
        r.kind = ResponseKind::Whole;
    // Deferred work is wrapped so the cookie is added after it runs.
    if (r.kind == ResponseKind::Deferred) {
        r.work = [inner = std::move(r.work), finish]() { return finish(inner()); };
        return r;
    }
    return finish(std::move(r));
}

void WebApp::addCommonHeaders(const HttpRequest& request, HttpResponse& r) const {
    // Adds the same headers handle adds, taking the API and secure flags from this request.
    commonHeaders(isApi(request.path()), secure(request), r);
}

HttpResponse WebApp::handle(const HttpRequest& request, const BoardSnapshot& board,
                            std::int64_t checkedAtMs) const {
    HttpResponse r = route(request, board, checkedAtMs);
    // api and tls are worked out now, so the deferred work does not need the request.
    const bool api = isApi(request.path());
    const bool tls = secure(request);
    if (r.kind == ResponseKind::Deferred) {
        r.work = [inner = std::move(r.work), api, tls]() {
            HttpResponse done = inner();
            commonHeaders(api, tls, done);
            return done;
        };
        return r;
    }
    commonHeaders(api, tls, r);
    return r;
}

HttpResponse WebApp::handleNow(const HttpRequest& request, const BoardSnapshot& board,
                               std::int64_t checkedAtMs) const {
    HttpResponse r = handle(request, board, checkedAtMs);
    // Runs any deferred work at once on the caller's thread.
    if (r.kind == ResponseKind::Deferred)
        return r.work();
    return r;
}

std::string_view streamPreamble() {
    // Tells the browser's EventSource to reconnect 1000 ms after the stream drops.
    return "retry: 1000\n\n";
}

namespace {

// Every line of text as a "data:" line of one event.
void appendData(std::string& event, std::string_view text) {
    // "a\nb" gives "data: a\ndata: b\n". A trailing newline adds one empty "data: " line, and
    // empty text gives a single one.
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
    // fields tells the page whether phone and note are included; people is "[]" when no board has
    // been read.
    std::string json = "{\"state\": " + jsonText(stateWord(board.state));
    json += ", \"problem\": " + jsonText(board.problem);
    json += ", \"readAt\": " + std::to_string(board.readAtMs);
    json += ", \"checkedAt\": " + std::to_string(checkedAtMs);
    json += ", \"fields\": ";
    json += fields == JsonFields::All ? "\"all\"" : "\"names\"";
    json += ", \"people\": " + people(board, fields) + "}";
    std::string event = "event: board\n";
    appendData(event, json);
    // The blank line ends the event.
    return event + "\n";
}

std::string aliveEvent(std::int64_t checkedAtMs) {
    // Carries only the check time, so a client can tell the stream is still alive between board
    // changes.
    return "event: alive\ndata: {\"checkedAt\": " + std::to_string(checkedAtMs) + "}\n\n";
}

std::string rollCallEvent(std::string_view json) {
    // The roll-call's event goes out under the name "muster".
    std::string event = "event: muster\n";
    appendData(event, json);
    return event + "\n";
}

} // namespace velmir::web
