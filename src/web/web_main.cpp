// velmir-web: the board on the web, and the administrator's accounts.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <iostream>

#include "web/user_command.h"
#include "web/web_options.h"
#include "web/web_server.h"

using namespace velmir::web;

namespace {

// Describes, for the start-up line, what the board serves to someone not signed in;
// PublicRead::None and any value outside the switch both fall to the last text.
std::string_view publicReadWords(PublicRead p) {
    switch (p) {
    case PublicRead::Names:
        return "names, status and back-by times without signing in";
    case PublicRead::Notes:
        return "names, status, back-by times, notes and phone numbers without signing in";
    case PublicRead::None:
        break;
    }
    return "nothing without signing in";
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The user subcommand is handled before any serve options are parsed, with the terminal's
    // streams and password prompt, and its code becomes the process's exit code.
    if (!args.empty() && args[0] == "user") {
        const UserCommandIo io{std::cin, std::cout, std::cerr, askPasswordOnTerminal};
        return runUserCommand(std::vector<std::string>(args.begin() + 1, args.end()), io);
    }
    // An unset CREDENTIALS_DIRECTORY is passed on as an empty text, so no key is looked for there.
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    const CommandLine cl = parseCommandLine(args, credentials ? credentials : "");
    if (!cl.serve) {
        (cl.exitCode == 0 ? std::cout : std::cerr) << cl.message;
        return cl.exitCode;
    }

    // The accounts and the session key lie beside the options file.
    std::shared_ptr<WebAuth> auth = std::make_shared<WebAuth>(
        cl.options.configFile.empty() ? AccountPaths{} : accountPathsFor(cl.options.configFile));
    std::string accounts = "no accounts (no --config)";
    if (auth->enabled()) {
        // The cryptography check and the reading of the accounts run only when accounts are
        // configured; either failing ends the program with ExitCannotServe before anything
        // listens.
        if (!cryptoReady()) {
            std::cerr << "velmir-web: the cryptography library cannot be used\n";
            return ExitCannotServe;
        }
        if (std::string problem = auth->refresh(true); !problem.empty()) {
            std::cerr << "velmir-web: " << problem << '\n';
            return ExitCannotServe;
        }
        accounts =
            std::to_string(auth->accountCount()) + " account(s) from " + auth->paths().accounts;
    }

    // A concurrency hint of one: the whole server runs on this thread, inside io.run below.
    boost::asio::io_context io(1);
    WebServer server(io, cl.options, cl.listen, WebLimits{}, auth);
    if (std::string problem = server.start(); !problem.empty()) {
        std::cerr << "velmir-web: " << problem << '\n';
        return ExitCannotServe;
    }
    const auto at = server.endpoint();
    const std::string address =
        at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
    std::cout << "velmir-web: listening on " << (server.tls() ? "https" : "http") << "://"
              << address << ":" << at.port() << "/ for the board in " << cl.options.folder
              << "; serving " << publicReadWords(cl.options.publicRead) << "; signing in with "
              << accounts << std::endl;

    boost::asio::signal_set signals(io, SIGINT, SIGTERM, SIGHUP);
    // Held in a std::function captured by reference so that, after a SIGHUP, it can arm the same
    // wait again; a signal_set wait fires only once.
    std::function<void(const boost::system::error_code&, int)> onSignal =
        [&](const boost::system::error_code& ec, int signal) {
            if (ec)
                return;
            // SIGINT and SIGTERM stop the server and the loop without re-arming, so io.run returns
            // and main exits with 0.
            if (signal != SIGHUP) {
                server.stop();
                io.stop();
                return;
            }
            const std::string problem = server.reloadTls();
            std::cerr << "velmir-web: "
                      << (problem.empty() ? "read the certificate and key again"
                                          : problem + "; the old ones stay")
                      << std::endl;
            signals.async_wait(onSignal);
        };
    signals.async_wait(onSignal);
    io.run();
    return 0;
}
