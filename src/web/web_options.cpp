/*
 * Turns the arguments after serve, or a --config file of the same options, into WebOptions and a
 * listen address, and refuses settings that would serve beyond this computer without TLS.
 * normalAddress is the common ground: parseListen, the Host names, the trusted proxy check and
 * isLoopback all work on addresses in its written form. parseCommandLine parses with CLI11, then
 * maps --public-read, parses --listen, fills a missing TLS key from the credentials directory and
 * runs checkOptions. Only after all of that does it make the folder and options file absolute.
 */
#include "web/web_options.h"

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>

#include "platform/program_info.h"
#include "web/http_message.h"

namespace velmir::web {

std::optional<std::string> normalAddress(std::string_view text) {
    // Brackets are stripped only when both are present, so "[::1]" and "::1" read alike.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    const std::string s(text);
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    // IPv4 is tried first; the round trip through inet_ntop gives the usual form, so an address
    // that parses always comes back in one spelling.
    if (::inet_pton(AF_INET, s.c_str(), bytes) == 1)
        return std::string(::inet_ntop(AF_INET, bytes, out, sizeof out));
    if (::inet_pton(AF_INET6, s.c_str(), bytes) != 1)
        return std::nullopt;
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 12, mapped))
        return std::string(::inet_ntop(AF_INET, bytes + 12, out, sizeof out));
    // Other IPv6 addresses come back compressed, e.g. "0:0:0:0:0:0:0:1" as "::1".
    return std::string(::inet_ntop(AF_INET6, bytes, out, sizeof out));
}

bool isLoopback(std::string_view address) {
    const std::optional<std::string> a = normalAddress(address);
    // Only 127.x.x.x and ::1 count; a name such as localhost is not an address here, so it gives
    // false.
    return a && (a->rfind("127.", 0) == 0 || *a == "::1");
}

std::optional<ListenAddress> parseListen(std::string_view text) {
    // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars must take the whole port text: an empty port, a sign or trailing characters fail,
    // while 0 to 65535 pass.
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return std::nullopt;
    // Without this check, "::1:8080" would split at its last colon into host "::1" and port 8080.
    if (host.find(':') != std::string_view::npos && host.front() != '[')
        return std::nullopt; // an IPv6 address needs its brackets
    ListenAddress listen;
    listen.port = static_cast<unsigned short>(port);
    if (host == "localhost") {
        listen.address = "127.0.0.1";
        return listen;
    }
    // An empty host, as in ":8080", or a host name other than localhost fails here.
    const std::optional<std::string> address = normalAddress(host);
    if (!address)
        return std::nullopt;
    listen.address = *address;
    return listen;
}

namespace {

// A name for the Host header: letters, digits, "-" and "." (or an IP address).
std::optional<std::string> hostName(std::string_view text) {
    // An IP address takes its normal form, and an IPv6 one is rebracketed as it appears in a Host
    // header, e.g. "[::1]".
    if (normalAddress(text)) {
        const std::string a = *normalAddress(text);
        return a.find(':') != std::string::npos ? "[" + a + "]" : a;
    }
    // 253 characters is the longest a domain name may be written; labels are not checked, so
    // "a..b" passes.
    if (text.empty() || text.size() > 253)
        return std::nullopt;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return std::nullopt;
    // Lower case, since host names are compared without regard to case.
    return lowerCase(text);
}

std::string usageText() {
    return "Usage: velmir-web serve FOLDER [--config FILE] [--listen ADDR:PORT] [--host NAME...]\n"
           "                        [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDR]\n"
           "                        [--public-read names|notes] [--note TEXT...]\n"
           "       velmir-web user CONFIG add|remove|list|passwd|token [WHO] [--reception]\n"
           "                        [--warden] [--password-stdin] [--revoke]\n"
           "Serves the staff presence board in FOLDER to web browsers; people with an\n"
           "account sign in to set their own status and notes, read and leave messages,\n"
           "and hold the fire warden's roll-call.\n"
           "\n"
           "  --config FILE        read options from FILE: \"key = value\" lines with the\n"
           "                       long options' names (folder = /srv/board); the accounts\n"
           "                       lie beside it (web-office.conf: web-office.accounts)\n"
           "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080); an address\n"
           "                       beyond this computer needs TLS or --trusted-proxy\n"
           "  --host NAME...       the host names answered (default: the listen address,\n"
           "                       and localhost on a loopback address)\n"
           "  --tls-cert FILE      serve HTTPS with this certificate chain (PEM); SIGHUP\n"
           "                       reads it again\n"
           "  --tls-key FILE       its private key (PEM); without it, tls-key in\n"
           "                       $CREDENTIALS_DIRECTORY\n"
           "  --trusted-proxy ADDR the reverse proxy in front: only its X-Forwarded-For\n"
           "                       and X-Forwarded-Proto are believed\n"
           "  --public-read names|notes\n"
           "                       serve the board without signing in: names, status and\n"
           "                       back-by times; with notes, notes and phone numbers too\n"
           "  --note TEXT...       a note that people may pick on their own page\n"
           "  --help               print this help and exit\n"
           "  --version            print the version and exit\n";
}

} // namespace

std::string checkOptions(const WebOptions& o, const ListenAddress& listen) {
    if (o.folder.empty())
        return "no board folder given";
    // The board's paths are held with "\\" between folders: a folder whose
    // own name holds one would name another file.
    if (o.folder.find('\\') != std::string::npos)
        return "the folder " + o.folder +
               " has \"\\\" in its path, which a board folder cannot have";
    // The certificate and key come only as a pair; parseCommandLine has already filled the key
    // from the credentials directory where it could.
    if (o.tlsCert.empty() != o.tlsKey.empty())
        return o.tlsCert.empty() ? "--tls-key needs --tls-cert" : "--tls-cert needs --tls-key";
    if (!o.trustedProxy.empty() && !normalAddress(o.trustedProxy))
        return "--trusted-proxy takes an IP address, not " + o.trustedProxy;
    for (const std::string& h : o.hosts)
        if (!hostName(h))
            return "--host takes host names, not " + h;
    // A loopback listener may be plain HTTP; any other address needs TLS here, or a named proxy in
    // front that terminates it.
    if (!isLoopback(listen.address) && o.tlsCert.empty() && o.trustedProxy.empty())
        return "refusing to listen on " + listen.address +
               " without TLS: give --tls-cert and --tls-key, or name the TLS proxy in front "
               "with --trusted-proxy (never a bare port on the internet)";
    return {};
}

std::vector<std::string> answeredHosts(const WebOptions& o, const ListenAddress& listen) {
    std::vector<std::string> names;
    for (const std::string& h : o.hosts)
        if (std::optional<std::string> n = hostName(h))
            names.push_back(*n);
    if (!names.empty())
        return names;
    names.push_back(*hostName(listen.address));
    if (isLoopback(listen.address))
        for (const char* n : {"localhost", "127.0.0.1", "[::1]"})
            if (names.front() != n)
                names.push_back(n);
    return names;
}

CommandLine parseCommandLine(const std::vector<std::string>& args,
                             std::string_view credentialsDirectory) {
    CommandLine result;
    // No arguments is a usage error, printed to stderr with exit 1; --help or -h prints the same
    // text to stdout with 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        result.exitCode = args.empty() ? ExitUsage : 0;
        result.message = usageText();
        return result;
    }
    if (args[0] == "--version") {
        result.message = std::string("velmir-web ") + programVersion() + "\n";
        return result;
    }
    if (args[0] != "serve") {
        result.exitCode = ExitUsage;
        result.message = "velmir-web: unknown command " + args[0] + "\n" + usageText();
        return result;
    }

    WebOptions& o = result.options;
    std::string publicRead;
    CLI::App app("velmir-web serve", "velmir-web serve");
    // Called with no name, this removes CLI11's own help flag, so --help after serve is refused as
    // an unknown option.
    app.set_help_flag();
    // An empty default file name means no file is read unless --config is given.
    app.set_config("--config", "", "Read options from FILE");
    // A misspelt key in the file is an error, not an option left out.
    app.allow_config_extras(CLI::config_extras_mode::error);
    app.add_option("folder", o.folder)->required();
    app.add_option("--listen", o.listen);
    app.add_option("--host", o.hosts);
    app.add_option("--tls-cert", o.tlsCert);
    app.add_option("--tls-key", o.tlsKey);
    app.add_option("--trusted-proxy", o.trustedProxy);
    app.add_option("--public-read", publicRead);
    app.add_option("--note", o.notes);
    std::vector<std::string> rest(args.begin() + 1, args.end());
    std::reverse(rest.begin(), rest.end()); // CLI11 takes them last first
    try {
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        result.exitCode = ExitUsage;
        result.message = std::string("velmir-web: ") + e.what() + "\n";
        return result;
    }
    if (CLI::Option* config = app.get_option("--config"); config->count() > 0)
        o.configFile = config->as<std::string>();

    // Sets the usage exit code and message, and returns a copy of result for main to print.
    auto fail = [&](const std::string& problem) {
        result.exitCode = ExitUsage;
        result.message = "velmir-web: " + problem + "\n";
        return result;
    };
    if (publicRead == "names")
        o.publicRead = PublicRead::Names;
    else if (publicRead == "notes")
        o.publicRead = PublicRead::Notes;
    else if (!publicRead.empty())
        return fail("--public-read takes names or notes, not " + publicRead);
    const std::optional<ListenAddress> listen = parseListen(o.listen);
    if (!listen)
        return fail("--listen takes ADDRESS:PORT (127.0.0.1:8080, [::1]:8080), not " + o.listen);
    result.listen = *listen;
    // The credentials directory's tls-key is taken only for a certificate given without a key; a
    // key given on the command line or in the file wins.
    if (!o.tlsCert.empty() && o.tlsKey.empty() && !credentialsDirectory.empty())
        o.tlsKey = std::string(credentialsDirectory) + "/tls-key";
    if (std::string problem = checkOptions(o, *listen); !problem.empty())
        return fail(problem);
    // A service starts in "/": the folder is fixed now, as the user meant it.
    std::error_code ec;
    // On failure the folder is kept as given. lexically_normal drops "." and "..", so board/../srv
    // from /home becomes /home/srv.
    if (const std::filesystem::path absolute = std::filesystem::absolute(o.folder, ec); !ec)
        o.folder = absolute.lexically_normal().string();
    // And so is the options file, beside which the accounts lie.
    if (!o.configFile.empty())
        if (const std::filesystem::path absolute = std::filesystem::absolute(o.configFile, ec); !ec)
            o.configFile = absolute.lexically_normal().string();
    result.serve = true;
    return result;
}

} // namespace velmir::web
