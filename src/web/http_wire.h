#pragma once
// Between the bytes on a connection and the server's own request and
// response: Beast's request parser with the server's limits, the answer to a
// request that could not be parsed, and the response's bytes.
#include <boost/beast/http.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "web/http_message.h"
#include "web/web_limits.h"

namespace velmir::web {

using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Sets the header and body limits on a fresh parser.
void applyLimits(RequestParser& parser, const WebLimits& limits);

// The server's request from a parsed one; an answer instead when it breaks a
// limit that the parser does not check (the number of header fields).
struct ParsedRequest {
    HttpRequest request;
    bool keepAlive = false;
    std::optional<HttpResponse> refusal;
};
ParsedRequest fromWire(const WireRequest& wire, std::string peer, bool tls,
                       const WebLimits& limits);

// The answer to a request the parser refused: what was wrong, in a 4xx.
HttpResponse parseFailure(const boost::system::error_code& error, const WebLimits& limits);

// The bytes of a response: status line, headers with Content-Length (none for
// an event stream, which the connection then carries to its end), and the
// body unless the request was HEAD.
std::string responseBytes(const HttpResponse& response, bool headOnly, bool keepAlive);

class WebApp;
struct BoardSnapshot;

// One request's bytes through the parser and the routes, as the server
// takes them from a connection: the response's bytes (an event stream's
// head only). A request cut short gets the 408 that the server sends when
// its time is up; no bytes at all, an empty text.
std::string answerRequestBytes(std::string_view bytes, const WebApp& app,
                               const BoardSnapshot& board, const WebLimits& limits,
                               std::string_view peer = "127.0.0.1");

} // namespace velmir::web
