// The routes, the checks before them and the headers after them, from a
// request's bytes to the response's, as the server takes them from a
// connection; no network.
#include "web/web_app.h"

#include <gtest/gtest.h>

#include "web/http_wire.h"

namespace velmir::web {
namespace {

// Name and Phone get a leading space, as the board file stores them after the field digit. The
// JSON checks below expect names without it.
StaffRecord person(std::string name, std::string phone, std::string note, std::string inOut,
                   std::uint8_t lock = LockOff) {
    StaffRecord r;
    r.Name = " " + name;
    r.Phone = " " + phone;
    r.Note = note;
    r.InOut = inOut;
    r.Lock = lock;
    return r;
}

// Three people are placed in the first slots. Hugo's name and note carry markup and his record is
// locked, to test how pages show such text. The snapshot reads as Ok.
BoardSnapshot exampleBoard() {
    auto board = std::make_shared<BoardFile>();
    board->header.NumRegText = "3";
    board->slots[0] = person("Alice Moreton", "201", " ", "IN");
    board->slots[1] = person("Carla Jennings", "203", "Dentist Back by 2:30", "OUT");
    board->slots[2] =
        person("Hugo <b>Marchetti</b>", "208", "<img src=x onerror=alert(1)>", "OUT", LockOn);
    BoardSnapshot s;
    s.state = BoardState::Ok;
    s.board = board;
    s.readAtMs = 1700000000000;
    return s;
}

WebApp app(PublicRead publicRead, std::string proxy = {}, std::vector<std::string> hosts = {}) {
    WebOptions o;
    o.folder = "/b";
    o.publicRead = publicRead;
    o.trustedProxy = std::move(proxy);
    o.hosts = std::move(hosts);
    return WebApp(o, {"127.0.0.1", 8080});
}

std::string get(std::string target, std::string host = "127.0.0.1:8080",
                std::string method = "GET") {
    // A minimal request with only a Host header and no body. The method is put in verbatim, so
    // POST, HEAD and OPTIONS use the same shape.
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

int statusOf(const std::string& response) {
    // In "HTTP/1.1 200 ..." the code is at indexes 9 to 11. Anything of 12 bytes or less counts as
    // status 0.
    return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0;
}

std::string bodyOf(const std::string& response) {
    const std::size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

bool hasHeader(const std::string& response, const std::string& line) {
    // The head is cut just after the CRLF that ends its last field. Searching for CRLF, the line
    // and CRLF therefore matches only whole header lines, the first included, since it follows the
    // status line's CRLF.
    const std::string head = response.substr(0, response.find("\r\n\r\n") + 2);
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(WebApp, RoutesAndWhoMayReadThem) {
    struct Case {
        PublicRead publicRead;
        std::string request;
        int status;
        const char* inBody; // nullptr: not checked
    };
    using P = PublicRead;
    const Case cases[] = {
        {P::Names, get("/"), 200, "<title>Staff board</title>"},
        {P::Names, get("/?view=x#top"), 200, "class=\"board\""},
        {P::Names, get("/reception"), 200, "class=\"reception\""},
        {P::Names, get("/board.css"), 200, ".person.in"},
        {P::Names, get("/board.js"), 200, "EventSource"},
        {P::Names, get("/api/board"), 200, "\"name\": \"Alice Moreton\""},
        {P::Names, get("/api/health"), 200, "\"status\": \"ok\""},
        {P::Names, get("/api/events"), 200, nullptr},
        {P::Names, get("/", "localhost"), 200, nullptr},
        {P::Names, get("/", "LOCALHOST.:8080"), 200, nullptr},
        {P::Names, get("/", "[::1]:8080"), 200, nullptr},
        {P::Names, get("/api/board", "127.0.0.1", "HEAD"), 200, ""},
        // Nothing but the paths of the table, by GET or HEAD.
        {P::Names, get("/index.html"), 404, "Not found: there is nothing at /index.html"},
        {P::Names, get("/../etc/passwd"), 404, nullptr},
        {P::Names, get("/api/board/"), 404, nullptr},
        {P::Names, get("/api/board", "127.0.0.1", "POST"), 405, "only GET and HEAD"},
        {P::Names, get("/", "127.0.0.1", "OPTIONS"), 405, nullptr},
        {P::Names, get("*", "127.0.0.1", "OPTIONS"), 400, "must be a path"},
        {P::Names, get("http://127.0.0.1/api/board"), 400, "must be a path"},
        // DNS rebinding: only the names the server is for.
        {P::Names, get("/api/board", "evil.example"), 421,
         "does not answer for the host evil.example"},
        {P::Names, get("/api/board", "127.0.0.1.evil.example"), 421, nullptr},
        {P::Names, get("/api/board", "[::1"), 421, nullptr},
        {P::Names, "GET /api/board HTTP/1.1\r\n\r\n", 400, "a Host header is needed"},
        // Without --public-read, the board needs an account (none yet).
        {P::None, get("/"), 401, "needs a signed-in account"},
        {P::None, get("/api/board"), 401, nullptr},
        {P::None, get("/api/events"), 401, nullptr},
        {P::None, get("/reception"), 401, nullptr},
        {P::None, get("/board.js"), 200, nullptr},
        {P::None, get("/api/health"), 200, nullptr},
    };
    const BoardSnapshot board = exampleBoard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const WebApp a = app(c.publicRead);
        // From raw request bytes to raw response bytes, as a connection would carry them, with the
        // limits left at their defaults.
        const std::string r = answerRequestBytes(c.request, a, board, WebLimits{});
        EXPECT_EQ(statusOf(r), c.status) << r;
        if (c.inBody) {
            EXPECT_NE(bodyOf(r).find(c.inBody), std::string::npos) << r;
        }
        // Every answer, refusals too, carries the same protective headers.
        EXPECT_TRUE(hasHeader(r, "content-security-policy: default-src 'self'; frame-ancestors "
                                 "'none'; base-uri 'none'; form-action 'self'"))
            << r;
        EXPECT_TRUE(hasHeader(r, "x-content-type-options: nosniff")) << r;
        EXPECT_TRUE(hasHeader(r, "referrer-policy: no-referrer")) << r;
        EXPECT_EQ(r.find("access-control-"), std::string::npos) << r;
        // No CORS headers ever, and no HSTS over plain HTTP. HSTS is expected only in the
        // trusted-proxy test.
        EXPECT_EQ(r.find("strict-transport-security"), std::string::npos) << r;
    }
}

TEST(WebApp, WhatEachPublicReadShows) {
    const BoardSnapshot board = exampleBoard();
    const std::string names =
        bodyOf(answerRequestBytes(get("/api/board"), app(PublicRead::Names), board, WebLimits{}));
    const std::string notes =
        bodyOf(answerRequestBytes(get("/api/board"), app(PublicRead::Notes), board, WebLimits{}));
    // Names, status and back-by; no phone and no note at all.
    EXPECT_NE(names.find("\"name\": \"Carla Jennings\", \"status\": \"OUT\", \"backBy\": \"2:30\", "
                         "\"locked\": false"),
              std::string::npos)
        << names;
    EXPECT_EQ(names.find("\"phone\""), std::string::npos);
    EXPECT_EQ(names.find("\"note\""), std::string::npos);
    EXPECT_EQ(names.find("Dentist"), std::string::npos);
    EXPECT_EQ(names.find("203"), std::string::npos);
    // The same schema as `velmir-board show --format json`, all of it.
    EXPECT_EQ(notes, boardJson(*board.board));
    // The stream shows the same per reader.
    const std::string event = boardEvent(board, 5, JsonFields::WithoutPhoneAndNote);
    // The event is built with the Names fields, so the note is left out of it too, and the event
    // says which fields it carries.
    EXPECT_EQ(event.find("Dentist"), std::string::npos);
    EXPECT_NE(event.find("\"fields\": \"names\""), std::string::npos);
}

TEST(WebApp, AnswersCarryTheRightTypesAndCaching) {
    const BoardSnapshot board = exampleBoard();
    const WebApp a = app(PublicRead::Notes);
    struct Case {
        const char* target;
        const char* type;
        const char* cache;
    };
    // The page and the API answers are never stored. The script and stylesheet may be cached but
    // must be checked again before use. A 404 is sent as plain text.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "no-store"},
        {"/board.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/board.css", "text/css; charset=utf-8", "no-cache"},
        {"/api/board", "application/json; charset=utf-8", "no-store"},
        {"/api/health", "application/json; charset=utf-8", "no-store"},
        {"/api/events", "text/event-stream; charset=utf-8", "no-store"},
        {"/nothing", "text/plain; charset=utf-8", "no-store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string r = answerRequestBytes(get(c.target), a, board, WebLimits{});
        EXPECT_TRUE(hasHeader(r, std::string("content-type: ") + c.type)) << r;
        EXPECT_TRUE(hasHeader(r, std::string("cache-control: ") + c.cache)) << r;
    }
    // The stream's head has no length: the connection carries it to its end.
    const std::string stream = answerRequestBytes(get("/api/events"), a, board, WebLimits{});
    EXPECT_EQ(stream.find("content-length"), std::string::npos);
    // The stream sends no content-length and closes the connection, so the client reads it until
    // the end.
    EXPECT_TRUE(hasHeader(stream, "connection: close"));
    // HEAD gives the length of what GET would send, and no body.
    const std::string head =
        answerRequestBytes(get("/api/board", "localhost", "HEAD"), a, board, WebLimits{});
    EXPECT_TRUE(
        hasHeader(head, "content-length: " + std::to_string(boardJson(*board.board).size())));
    EXPECT_EQ(bodyOf(head), "");
}

TEST(WebApp, ABoardThatCannotBeReadIsSaid) {
    BoardSnapshot board = exampleBoard();
    board.state = BoardState::Unreadable;
    board.problem = "the board file cannot be read: Permission denied";
    const WebApp a = app(PublicRead::Notes);
    std::string r = answerRequestBytes(get("/api/board"), a, board, WebLimits{});
    // The unreadable board turns the API into a 503 whose JSON error holds the problem text
    // verbatim. Health also answers 503 and reports the board as unreadable.
    EXPECT_EQ(statusOf(r), 503);
    EXPECT_EQ(bodyOf(r), "{\"error\": \"the board file cannot be read: Permission denied\"}\n");
    r = answerRequestBytes(get("/api/health"), a, board, WebLimits{});
    EXPECT_EQ(statusOf(r), 503);
    EXPECT_NE(bodyOf(r).find("\"board\": \"unreadable\""), std::string::npos);
    // The page keeps the board it last read, greyed, and says why.
    const std::string event = boardEvent(board, 7, JsonFields::All);
    EXPECT_NE(event.find("data: {\"state\": \"unreadable\", \"problem\": \"the board file cannot "
                         "be read: Permission denied\""),
              std::string::npos);
    // The event still carries the last board read, Alice included, alongside its state and
    // problem.
    EXPECT_NE(event.find("Alice Moreton"), std::string::npos);
}

// Each line of the board's JSON is a data line of one event; a note cannot
// end the event or start another.
TEST(WebApp, EventsKeepTheirShape) {
    BoardSnapshot board = exampleBoard();
    auto file = std::make_shared<BoardFile>(*board.board);
    // The note holds raw line breaks and text that looks like a new event.
    file->slots[0].Note = "a\n\nevent: board\r\ndata: x";
    board.board = file;
    const std::string event = boardEvent(board, 1, JsonFields::All);
    // The event must start with its own event line and end with one blank line.
    ASSERT_EQ(event.rfind("event: board\n", 0), 0u);
    ASSERT_EQ(event.substr(event.size() - 2), "\n\n");
    const std::string inside = event.substr(0, event.size() - 2);
    EXPECT_EQ(inside.find("\n\n"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = inside.find('\n'); at != std::string::npos;
         at = inside.find('\n', at + 1)) {
        ++lines;
        // Every line after the event line must be a data line, so nothing in the note can begin a
        // field of its own.
        EXPECT_EQ(inside.compare(at + 1, 6, "data: "), 0) << inside.substr(at);
    }
    // The JSON is split over five lines: the opening one up to "[", one per person, and the
    // closing "]}".
    EXPECT_EQ(lines, 5u); // "[", three people, "]}"
    EXPECT_EQ(inside.find('\r'), std::string::npos);
    // The note is escaped inside its JSON string, so its breaks stay within one data line.
    EXPECT_NE(event.find("\"note\": \"a\\n\\nevent: board\\r\\ndata: x\""), std::string::npos);
    // The keep-alive event is a single data line holding the given checkedAt.
    EXPECT_EQ(aliveEvent(12), "event: alive\ndata: {\"checkedAt\": 12}\n\n");
}

// Only the trusted proxy's forwarded address and protocol are believed.
TEST(WebApp, ClientAddressAndTlsBehindTheTrustedProxy) {
    struct Case {
        const char* proxy;
        const char* peer;
        const char* forwardedFor; // nullptr: none
        const char* forwardedProto;
        const char* address;
        bool secure;
    };
    // Without a proxy, or from any other peer, the peer's own address is used and the connection
    // is not secure. From the proxy, also written as an IPv4-mapped IPv6 address, the last
    // X-Forwarded-For entry is used. A proto of https in any case counts as secure. An entry that
    // is not an address falls back to the peer.
    const Case cases[] = {
        {"", "192.0.2.1", "198.51.100.9", "https", "192.0.2.1", false},
        {"10.0.0.2", "192.0.2.1", "198.51.100.9", "https", "192.0.2.1", false},
        {"10.0.0.2", "10.0.0.2", "198.51.100.9", "https", "198.51.100.9", true},
        {"10.0.0.2", "::ffff:10.0.0.2", "198.51.100.9", "HTTPS", "198.51.100.9", true},
        // The client's own X-Forwarded-For comes first; the proxy appends.
        {"10.0.0.2", "10.0.0.2", "1.2.3.4, 198.51.100.9", "http", "198.51.100.9", false},
        {"10.0.0.2", "10.0.0.2", "not an address", nullptr, "10.0.0.2", false},
        {"10.0.0.2", "10.0.0.2", nullptr, nullptr, "10.0.0.2", false},
        {"::1", "::1", "2001:db8::5", "https", "2001:db8::5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.proxy) + " " + c.peer);
        const WebApp a = app(PublicRead::Names, c.proxy);
        HttpRequest r;
        r.peer = c.peer;
        if (c.forwardedFor)
            r.headers.push_back({"x-forwarded-for", c.forwardedFor});
        if (c.forwardedProto)
            r.headers.push_back({"x-forwarded-proto", c.forwardedProto});
        EXPECT_EQ(a.clientAddress(r), c.address);
        EXPECT_EQ(a.secure(r), c.secure);
    }
    // Through TLS, every answer says to keep to it.
    const WebApp a = app(PublicRead::Names, "127.0.0.1");
    std::string request = "GET /api/board HTTP/1.1\r\nHost: localhost\r\nX-Forwarded-Proto: "
                          "https\r\n\r\n";
    EXPECT_TRUE(hasHeader(answerRequestBytes(request, a, exampleBoard(), WebLimits{}),
                          "strict-transport-security: max-age=31536000"));
}

// What bad input gets: a 4xx that says what was wrong.
TEST(WebApp, MalformedAndOversizedRequests) {
    // Small limits, so that each case below crosses exactly one of them.
    WebLimits limits;
    limits.maxHeaderBytes = 1024;
    limits.maxHeaderCount = 10;
    limits.maxBodyBytes = 16;
    // Host plus ten X- fields makes 11 fields, one past maxHeaderCount.
    std::string manyFields = "GET / HTTP/1.1\r\nHost: localhost\r\n";
    for (int i = 0; i < 10; ++i)
        manyFields += "X-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        std::string request;
        int status;
        const char* says;
    };
    // The request line counts toward the head's bytes. A 17-byte body is refused with 413 even on
    // a GET. A Content-Length too big for any integer, or given twice with different values, is a
    // 400. So are versions other than 1.1, control bytes in the method or Host, a space in a field
    // name, and TLS handshake bytes. A head with no blank line is taken as a timeout, 408.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(1100, 'a') + "\r\n\r\n", 431,
         "at most 1024 bytes"},
        {"GET /" + std::string(1100, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n", 431, nullptr},
        {manyFields + "\r\n", 431, "at most 10 header fields"},
        {"GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'x'),
         413, "at most 16 bytes"},
        {"GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999999999999999\r\n\r\n", 400,
         "Bad request"},
        {"GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400,
         nullptr},
        {"GET / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         nullptr},
        {"GET / HTTP/9.9\r\nHost: localhost\r\n\r\n", 400, nullptr},
        {"GET / HTTP/2.0\r\nHost: localhost\r\n\r\n", 400, "Bad request: bad version"},
        {"G\x01T / HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, nullptr},
        {"GET / HTTP/1.1\r\nHost: local\x7fhost\r\n\r\n", 400, nullptr},
        {"GET / HTTP/1.1\r\nBad Field: 1\r\nHost: localhost\r\n\r\n", 400, nullptr},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400, nullptr}, // TLS on a plain port
        {"GET / HTTP/1.1\r\nHost: localhost\r\n", 408, "Request timeout"},
    };
    const BoardSnapshot board = exampleBoard();
    const WebApp a = app(PublicRead::Names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 60));
        const std::string r = answerRequestBytes(c.request, a, board, limits);
        EXPECT_EQ(statusOf(r), c.status) << r;
        if (c.says) {
            EXPECT_NE(bodyOf(r).find(c.says), std::string::npos) << r;
        }
        // Every refusal closes the connection and still carries nosniff.
        EXPECT_TRUE(hasHeader(r, "connection: close")) << r;
        EXPECT_TRUE(hasHeader(r, "x-content-type-options: nosniff")) << r;
    }
    // No bytes in means no response at all.
    EXPECT_EQ(answerRequestBytes("", a, board, limits), "");
}

} // namespace
} // namespace velmir::web
