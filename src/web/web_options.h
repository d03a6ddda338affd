#pragma once
// The server's options, from the command line or from a file of
// "key = value" lines with the long options' names (`--config`), and the
// checks that keep it safe by default.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmir::web {

// What is served without signing in.
enum class PublicRead {
    None,  // nothing of the board
    Names, // names, status and back-by times
    Notes, // and notes and phone numbers
};

struct WebOptions {
    std::string folder;
    std::string listen = "127.0.0.1:8080";
    std::vector<std::string> hosts; // the names answered; none: see answeredHosts
    std::string tlsCert;
    std::string tlsKey;
    std::string trustedProxy;
    PublicRead publicRead = PublicRead::None;
    // The notes a signed-in person may pick on /me (besides typing one).
    std::vector<std::string> notes;
    // The file the options came from; the accounts and the session key lie
    // beside it (none without it).
    std::string configFile;
};

struct ListenAddress {
    std::string address; // an IP address, without brackets
    unsigned short port = 0;
};

// "127.0.0.1:8080", "[::1]:8080", "localhost:8080" (as 127.0.0.1).
std::optional<ListenAddress> parseListen(std::string_view text);

// An IP address in its usual written form ("::ffff:10.0.0.1" as
// "10.0.0.1"); std::nullopt when text is none.
std::optional<std::string> normalAddress(std::string_view text);

bool isLoopback(std::string_view address);

// What the command line asked for: options to serve with, or a text to
// print and an exit code (help, version, wrong arguments).
struct CommandLine {
    WebOptions options;
    ListenAddress listen;
    bool serve = false;
    int exitCode = 0;
    std::string message; // for stdout when exitCode is 0, else stderr
};

inline constexpr int ExitUsage = 1;
inline constexpr int ExitCannotServe = 2;

// Parses the arguments after the program's name. credentialsDirectory is
// $CREDENTIALS_DIRECTORY (systemd's LoadCredential=): a --tls-cert without
// --tls-key takes the key "tls-key" from there.
CommandLine parseCommandLine(const std::vector<std::string>& args,
                             std::string_view credentialsDirectory = {});

// The values the options must hold together; the first problem found, or
// an empty text.
std::string checkOptions(const WebOptions& options, const ListenAddress& listen);

// The Host names answered (lower case, without port): the --host names, or
// else the listen address, and on a loopback address "localhost" and the
// loopback addresses too.
std::vector<std::string> answeredHosts(const WebOptions& options, const ListenAddress& listen);

} // namespace velmir::web
