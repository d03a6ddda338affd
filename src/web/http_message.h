#pragma once
// The web server's own request and response, independent of the HTTP
// library: the routes take and give these, so that they run without a
// network.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir::web {

struct HttpHeader {
    std::string name; // lower case
    std::string value;
};

struct HttpRequest {
    std::string method;
    std::string target; // as sent: path and query
    std::vector<HttpHeader> headers;
    std::string body;
    std::string peer; // the address the connection comes from
    bool tls = false; // the connection is encrypted

    // The value of the first header of that name (any case); nullptr when
    // there is none.
    const std::string* header(std::string_view name) const;
    // The path without the query.
    std::string_view path() const;
};

// A whole response, the head of an event stream that the server then holds
// open and feeds, or work to be done before the response is known: it needs
// the board folder (which may be slow, or locked for a while by other
// copies) or a password hash (which is slow on purpose).
enum class ResponseKind { Whole, EventStream, Deferred };
enum class WorkKind { Folder, PasswordHash };

struct HttpResponse {
    int status = 200;
    std::vector<HttpHeader> headers;
    std::string body;
    ResponseKind kind = ResponseKind::Whole;
    // Deferred: the work that gives the response, and what it needs.
    std::function<HttpResponse()> work;
    WorkKind workKind = WorkKind::Folder;

    // Sets a header, replacing one of the same name.
    void set(std::string_view name, std::string_view value);
    const std::string* header(std::string_view name) const;
    // Adds a header even when one of the same name is there (Set-Cookie).
    void add(std::string_view name, std::string_view value);
};

// "OK", "Not Found", ... for the statuses the server gives.
std::string_view reasonPhrase(int status);

// A plain-text answer that says what was wrong.
HttpResponse textResponse(int status, std::string_view text);

std::string lowerCase(std::string_view text);

} // namespace velmir::web
