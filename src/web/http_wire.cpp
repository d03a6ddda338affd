/*
 * Carries one request from Beast's parser into an HttpRequest and carries an HttpResponse back out
 * as bytes. applyLimits must run on a parser before it is fed. fromWire copies what the parser
 * gives and adds the header-count limit. parseFailure turns a parser error into a 4xx answer.
 * responseBytes writes the status line and headers. answerRequestBytes chains all of these over
 * one buffer and the app's routes.
 */
#include "web/http_wire.h"

#include "web/web_app.h"

namespace velmir::web {

namespace http = boost::beast::http;

namespace {

// Only views Beast's text, so what it points into must outlive the result. Every caller here
// copies it into a std::string at once.
std::string_view view(boost::beast::string_view s) {
    return {s.data(), s.size()};
}

} // namespace

void applyLimits(RequestParser& parser, const WebLimits& limits) {
    // The cast narrows to the 32-bit type that header_limit takes.
    parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
    parser.body_limit(limits.maxBodyBytes);
}

ParsedRequest fromWire(const WireRequest& wire, std::string peer, bool tls,
                       const WebLimits& limits) {
    ParsedRequest parsed;
    parsed.keepAlive = wire.keep_alive();
    HttpRequest& r = parsed.request;
    r.method = std::string(view(wire.method_string()));
    r.target = std::string(view(wire.target()));
    r.body = wire.body();
    r.peer = std::move(peer);
    r.tls = tls;
    std::size_t count = 0;
    // The limit is checked before each field is stored. With maxHeaderCount 3, the fourth field
    // makes count 4 > 3, so the answer is 431 while the request keeps the three fields already
    // taken. keepAlive is cleared so that the connection closes after the refusal.
    for (const auto& field : wire) {
        if (++count > limits.maxHeaderCount) {
            parsed.refusal = textResponse(431, "Request header fields too large: at most " +
                                                   std::to_string(limits.maxHeaderCount) +
                                                   " header fields are taken");
            parsed.keepAlive = false;
            return parsed;
        }
        r.headers.push_back(
            {lowerCase(view(field.name_string())), std::string(view(field.value()))});
    }
    return parsed;
}

HttpResponse parseFailure(const boost::system::error_code& error, const WebLimits& limits) {
    // Only the two limit errors get their own status and say which limit was broken. Any other
    // parser error is a 400 that carries Beast's own message.
    if (error == http::error::header_limit)
        return textResponse(431, "Request header fields too large: the header may hold at most " +
                                     std::to_string(limits.maxHeaderBytes) + " bytes");
    if (error == http::error::body_limit)
        return textResponse(413, "Content too large: a request body may hold at most " +
                                     std::to_string(limits.maxBodyBytes) + " bytes");
    return textResponse(400, "Bad request: " + error.message());
}

// For HEAD, content-length still gives the body's size: a 10-byte body writes "content-length: 10"
// and no body bytes.
std::string responseBytes(const HttpResponse& response, bool headOnly, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
    out += reasonPhrase(response.status);
    out += "\r\n";
    for (const HttpHeader& h : response.headers) {
        // Every header here is the server's own; a line break would split it.
        if (h.value.find_first_of("\r\n") != std::string::npos)
            continue;
        out += h.name;
        out += ": ";
        out += h.value;
        out += "\r\n";
    }
    // An event stream gets no length and always closes. Its body is not written here, because the
    // server sends the events later on the open connection.
    if (response.kind == ResponseKind::EventStream) {
        out += "connection: close\r\n\r\n";
        return out;
    }
    out += "content-length: " + std::to_string(response.body.size()) + "\r\n";
    out += keepAlive ? "connection: keep-alive\r\n\r\n" : "connection: close\r\n\r\n";
    if (!headOnly)
        out += response.body;
    return out;
}

std::string answerRequestBytes(std::string_view bytes, const WebApp& app,
                               const BoardSnapshot& board, const WebLimits& limits,
                               std::string_view peer) {
    // No bytes at all means there was no request, so there is nothing to answer.
    if (bytes.empty())
        return {};
    RequestParser parser;
    applyLimits(parser, limits);
    boost::system::error_code ec;
    std::size_t used = 0;
    // put returns how many bytes it took. need_more with nothing taken means the parser cannot go
    // on with these bytes, so the loop stops rather than spin. Any other error stops it too.
    while (!parser.is_done() && used < bytes.size()) {
        const std::size_t n =
            parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        if (ec == http::error::need_more) {
            ec = {};
            if (n == 0)
                break;
        }
        if (ec)
            break;
        used += n;
    }
    // Tells the parser the bytes are at an end, so that a request that never finished shows up as
    // an error below.
    if (!ec && !parser.is_done())
        parser.put_eof(ec);
    // Answers given before any request was parsed take the common headers that addCommonHeaders
    // gives a request for /api/.
    HttpRequest none;
    none.target = "/api/";
    if (ec == http::error::need_more || ec == http::error::partial_message) {
        // If the parser took nothing it could use as a start, the answer is empty, the same as for
        // no bytes.
        if (!parser.got_some())
            return {};
        // The server answers a request cut short when its time is up.
        HttpResponse r = textResponse(408, "Request timeout");
        app.addCommonHeaders(none, r);
        return responseBytes(r, false, false);
    }
    if (ec) {
        HttpResponse r = parseFailure(ec, limits);
        app.addCommonHeaders(none, r);
        return responseBytes(r, false, false);
    }
    // tls is false because these bytes come from no connection.
    ParsedRequest parsed = fromWire(parser.get(), std::string(peer), false, limits);
    const bool head = parsed.request.method == "HEAD";
    // A refused request is always closed, whatever its keep-alive asked for.
    if (parsed.refusal) {
        app.addCommonHeaders(parsed.request, *parsed.refusal);
        return responseBytes(*parsed.refusal, head, false);
    }
    // The board's read time is passed to handleNow as the present time.
    return responseBytes(app.handleNow(parsed.request, board, board.readAtMs), head,
                         parsed.keepAlive);
}

} // namespace velmir::web
