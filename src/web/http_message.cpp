/*
 * Lets the routes read request headers and build responses without caring about letter case, names
 * a status, and makes short text answers. Header names are compared with only A to Z folded. set
 * and add store names in lower case, so the response bytes always carry lower-case names.
 */
#include "web/http_message.h"

#include <algorithm>

namespace velmir::web {

namespace {

// With four iterators, std::equal gives false when the lengths differ, so "Host" never matches
// "Hos". Bytes outside A to Z, including non-ASCII ones, must be equal as they are.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return low(x) == low(y);
    });
}

// The first match in vector order wins. The pointer stays valid only until the vector is changed.
const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const HttpHeader& h : headers)
        if (sameName(h.name, name))
            return &h.value;
    return nullptr;
}

} // namespace

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

const std::string* HttpRequest::header(std::string_view name) const {
    return findHeader(headers, name);
}

// find_first_of gives npos when there is neither mark, and substr(0, npos) keeps the whole target:
// "/api/x?y=1" gives "/api/x".
std::string_view HttpRequest::path() const {
    std::string_view t = target;
    return t.substr(0, t.find_first_of("?#"));
}

// Only the first header of that name gets the new value and keeps its stored name. Later headers
// of that name added by add stay as they are.
void HttpResponse::set(std::string_view name, std::string_view value) {
    for (HttpHeader& h : headers)
        if (sameName(h.name, name)) {
            h.value = value;
            return;
        }
    headers.push_back({lowerCase(name), std::string(value)});
}

void HttpResponse::add(std::string_view name, std::string_view value) {
    headers.push_back({lowerCase(name), std::string(value)});
}

const std::string* HttpResponse::header(std::string_view name) const {
    return findHeader(headers, name);
}

// Any status not listed here, such as 302, gets "Unknown" in the status line.
std::string_view reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

HttpResponse textResponse(int status, std::string_view text) {
    HttpResponse r;
    r.status = status;
    r.set("content-type", "text/plain; charset=utf-8");
    // A line break is added, so textResponse(404, "Not found") has a 10-byte body.
    r.body = std::string(text) + "\n";
    return r;
}

} // namespace velmir::web
