// Feeds arbitrary bytes to the web server's request handling as one request
// off a connection: the parser with the server's limits, the checks before
// the routes, the routes and the response's bytes. Whatever comes in, the
// answer is a well-formed response with a status the server knows, and a
// reader who may see names only never gets a note or a phone number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "web/http_wire.h"
#include "web/web_app.h"

using namespace velmir;
using namespace velmir::web;

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "web request property failed: %s\n", what);
        std::abort();
    }
}

const BoardSnapshot& board() {
    static const BoardSnapshot snapshot = [] {
        auto file = std::make_shared<BoardFile>();
        file->header.NumRegText = "2";
        file->slots[0].Name = " Alice Moreton";
        file->slots[0].Phone = " 555-0199";
        file->slots[0].Note = "secret-note-7 Back by 2:30";
        file->slots[0].InOut = "OUT";
        file->slots[1].Name = " Brian Castell";
        file->slots[1].InOut = "IN";
        BoardSnapshot s;
        s.state = BoardState::Ok;
        s.board = file;
        return s;
    }();
    return snapshot;
}

const WebApp& app(unsigned which) {
    auto make = [](PublicRead p, const char* proxy) {
        WebOptions o;
        o.folder = "/b";
        o.publicRead = p;
        o.trustedProxy = proxy;
        return WebApp(o, {"127.0.0.1", 8080});
    };
    static const WebApp apps[] = {make(PublicRead::Names, ""), make(PublicRead::Notes, "127.0.0.1"),
                                  make(PublicRead::None, ""), make(PublicRead::Names, "127.0.0.1")};
    return apps[which % 4];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const unsigned which = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The first byte also picks what the rest is: the whole request, its
    // target, or its header fields, so that the fuzzer reaches the routes
    // and their checks as well as the parser.
    std::string bytes;
    switch ((which >> 2) % 3) {
    case 0:
        bytes = rest;
        break;
    case 1:
        bytes = "GET " + std::string(rest) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
        break;
    default:
        bytes = "GET /api/board HTTP/1.1\r\n" + std::string(rest) + "\r\n\r\n";
        break;
    }
    WebLimits limits;
    limits.maxHeaderBytes = 2048;
    limits.maxHeaderCount = 16;
    const std::string r = answerRequestBytes(bytes, app(which), board(), limits);
    if (bytes.empty()) {
        require(r.empty(), "no bytes, no answer");
        return 0;
    }
    require(r.rfind("HTTP/1.1 ", 0) == 0 && r.size() > 12, "a status line");
    const int status = std::atoi(r.substr(9, 3).c_str());
    require(reasonPhrase(status) != "Unknown", "a status the server knows");
    const std::size_t end = r.find("\r\n\r\n");
    require(end != std::string::npos, "a whole header");
    require(r.find("\nx-content-type-options: nosniff\r\n") < end, "every answer is protected");
    const std::string_view head(r.data(), end + 2);
    for (std::size_t at = head.find("\r\n"); at + 2 < head.size(); at = head.find("\r\n", at + 2))
        require(head.find(": ", at + 2) < head.find("\r\n", at + 2), "header lines");
    if (status == 408 || status == 413 || status == 431)
        require(r.find("\r\nconnection: close\r\n") < end, "a broken request ends its connection");
    // (A path that is not found is named in the answer: only what the
    // request did not bring counts.)
    if ((which % 4 == 0 || which % 4 == 3) && bytes.find("secret-note-7") == std::string::npos &&
        bytes.find("555-0199") == std::string::npos) {
        require(r.find("secret-note-7") == std::string::npos, "no note for names only");
        require(r.find("555-0199") == std::string::npos, "no phone for names only");
    }
    if (which % 4 == 2 && bytes.find("Alice") == std::string::npos)
        require(r.find("Alice") == std::string::npos, "nothing of the board without an account");
    return 0;
}
