/*
 * These tests cover how velmir-web reads its options. parseListen turns ADDRESS:PORT text into an
 * address and port, and isLoopback says whether an address stays on this computer.
 * parseCommandLine combines the command words, an optional key = value file given by --config, and
 * a credentials folder. It returns a CommandLine that either is marked serve with its options and
 * listen address, or carries an exit code and a message. answeredHosts then takes the options and
 * listen address and gives the lower-case host names the server answers for.
 */
#include "web/web_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace velmir::web {
namespace {

// Credentials is the folder systemd passes for a service's credentials. When no --tls-key is
// given, the key is taken from its tls-key file.
CommandLine parse(std::vector<std::string> args, std::string_view credentials = {}) {
    return parseCommandLine(args, credentials);
}

TEST(WebOptions, ListenAddresses) {
    struct Case {
        const char* text;
        const char* address; // nullptr: refused
        unsigned short port;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"localhost:80", "127.0.0.1", 80},
        {"[::1]:8443", "::1", 8443},
        {"[::ffff:10.1.2.3]:1", "10.1.2.3", 1},
        {"0.0.0.0:0", "0.0.0.0", 0},
        {"::1:8080", nullptr, 0},         // IPv6 needs its brackets
        {"127.0.0.1", nullptr, 0},        // no port
        {"127.0.0.1:65536", nullptr, 0},  // no such port
        {"127.0.0.1:80x", nullptr, 0},    // not a number
        {"127.0.0.1:-1", nullptr, 0},     //
        {"board.example:80", nullptr, 0}, // an address, not a name
        {":8080", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ListenAddress> l = parseListen(c.text);
        ASSERT_EQ(l.has_value(), c.address != nullptr);
        if (l) {
            EXPECT_EQ(l->address, c.address);
            EXPECT_EQ(l->port, c.port);
        }
    }
    EXPECT_TRUE(isLoopback("127.8.9.10"));
    EXPECT_TRUE(isLoopback("::1"));
    EXPECT_TRUE(isLoopback("::ffff:127.0.0.1"));
    EXPECT_FALSE(isLoopback("0.0.0.0"));
    EXPECT_FALSE(isLoopback("::"));
    EXPECT_FALSE(isLoopback("128.0.0.1"));
}

// Safe by default: a port beyond this computer needs TLS, or the proxy that
// brings it.
TEST(WebOptions, WhatTheOptionsMustHoldTogether) {
    struct Case {
        std::vector<std::string> args;
        const char* problem; // a part of the message; nullptr: served
    };
    // A loopback address needs nothing more. Any other address needs both a certificate and a key,
    // or a trusted proxy given as an IP address. Each misuse names the option at fault, and an
    // unknown option or command is refused with a usage exit.
    const Case cases[] = {
        {{"serve", "/b"}, nullptr},
        {{"serve", "/b", "--listen", "[::1]:9000"}, nullptr},
        {{"serve", "/b", "--listen", "0.0.0.0:8080"}, "refusing to listen on 0.0.0.0 without TLS"},
        {{"serve", "/b", "--listen", "192.0.2.7:8080"}, "never a bare port on the internet"},
        {{"serve", "/b", "--listen", "0.0.0.0:8443", "--tls-cert", "c.pem", "--tls-key", "k.pem"},
         nullptr},
        {{"serve", "/b", "--listen", "0.0.0.0:8080", "--trusted-proxy", "10.0.0.2"}, nullptr},
        {{"serve", "/b", "--trusted-proxy", "proxy.example"},
         "--trusted-proxy takes an IP address"},
        {{"serve", "/b", "--tls-cert", "c.pem"}, "--tls-cert needs --tls-key"},
        {{"serve", "/b", "--tls-key", "k.pem"}, "--tls-key needs --tls-cert"},
        {{"serve", "/b", "--public-read", "everything"}, "--public-read takes names or notes"},
        {{"serve", "/b", "--listen", "8080"}, "--listen takes ADDRESS:PORT"},
        {{"serve", "/b", "--host", "bad host"}, "--host takes host names"},
        {{"serve"}, "folder is required"},
        {{"serve", "/srv/a\\b"}, "has \"\\\" in its path, which a board folder cannot have"},
        {{"serve", "/b", "--colour", "red"}, "colour"},
        {{"show", "/b"}, "unknown command show"},
    };
    for (const Case& c : cases) {
        // The trace names the third word, usually the option under test, or the command when there
        // are fewer words.
        SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.args[0]);
        const CommandLine cl = parse(c.args);
        if (!c.problem) {
            EXPECT_TRUE(cl.serve) << cl.message;
            continue;
        }
        EXPECT_FALSE(cl.serve);
        EXPECT_EQ(cl.exitCode, ExitUsage);
        EXPECT_NE(cl.message.find(c.problem), std::string::npos) << cl.message;
    }
}

TEST(WebOptions, HelpVersionAndTheKeyFromSystemdsCredentials) {
    EXPECT_EQ(parse({"--help"}).exitCode, 0);
    EXPECT_NE(parse({"--help"}).message.find("--public-read names|notes"), std::string::npos);
    EXPECT_EQ(parse({"--version"}).message.rfind("velmir-web ", 0), 0u);
    // With no words at all, the usage exit is returned. Help exits with 0.
    EXPECT_EQ(parse({}).exitCode, ExitUsage);

    const CommandLine cl = parse({"serve", "/b", "--tls-cert", "/etc/c.pem"}, "/run/credentials/x");
    ASSERT_TRUE(cl.serve) << cl.message;
    EXPECT_EQ(cl.options.tlsKey, "/run/credentials/x/tls-key");
    // A key given stays the key.
    EXPECT_EQ(parse({"serve", "/b", "--tls-cert", "c", "--tls-key", "k"}, "/run/x").options.tlsKey,
              "k");
}

// The systemd unit's file: "key = value" lines with the long options' names;
// the command line wins over it.
TEST(WebOptions, OptionsFromAConfigFile) {
    testing::TempFolder dir;
    const std::string conf =
        dir.write("web-office.conf", "# the office board\n"
                                     "folder = /srv/velmir/office\n"
                                     "listen = 0.0.0.0:8080\n"
                                     "trusted-proxy = 10.0.0.2\n"
                                     "host = [\"board.example\", \"Board2.example\"]\n"
                                     "public-read = notes\n");
    // The host list in the file is written in brackets with quotes, and answeredHosts lower-cases
    // each name.
    CommandLine cl = parse({"serve", "--config", conf});
    ASSERT_TRUE(cl.serve) << cl.message;
    EXPECT_EQ(cl.options.folder, "/srv/velmir/office");
    EXPECT_EQ(cl.listen.address, "0.0.0.0");
    EXPECT_EQ(cl.options.trustedProxy, "10.0.0.2");
    EXPECT_EQ(cl.options.publicRead, PublicRead::Notes);
    EXPECT_EQ(answeredHosts(cl.options, cl.listen),
              (std::vector<std::string>{"board.example", "board2.example"}));

    // Options and the folder given on the command line override the file's values.
    cl = parse({"serve", "--config", conf, "--public-read", "names", "/other"});
    ASSERT_TRUE(cl.serve) << cl.message;
    EXPECT_EQ(cl.options.publicRead, PublicRead::Names);
    EXPECT_EQ(cl.options.folder, "/other");

    // A misspelt key is an error, not an option silently left out.
    const std::string bad = dir.write("bad.conf", "folder = /b\npublic_reed = notes\n");
    // A misspelt key fails with a usage exit, and so does a --config file that does not exist.
    cl = parse({"serve", "--config", bad});
    EXPECT_FALSE(cl.serve);
    EXPECT_EQ(cl.exitCode, ExitUsage);
    cl = parse({"serve", "--config", dir.file("missing.conf")});
    EXPECT_FALSE(cl.serve);
}

// A service starts in "/": a folder given relative to where the command was
// typed is fixed at once.
TEST(WebOptions, ARelativeFolderBecomesAbsolute) {
    const CommandLine cl = parse({"serve", "office/board"});
    ASSERT_TRUE(cl.serve);
    // Made absolute against the directory the command is run from.
    EXPECT_EQ(cl.options.folder, (std::filesystem::current_path() / "office/board").string());
}

TEST(WebOptions, HostsAnsweredByDefault) {
    WebOptions o;
    // For a loopback listen address, that address comes first, then the other loopback names. A
    // non-loopback address is answered only under its own name. Hosts given explicitly replace
    // these defaults, lower-cased.
    EXPECT_EQ(answeredHosts(o, {"127.0.0.1", 8080}),
              (std::vector<std::string>{"127.0.0.1", "localhost", "[::1]"}));
    EXPECT_EQ(answeredHosts(o, {"::1", 8080}),
              (std::vector<std::string>{"[::1]", "localhost", "127.0.0.1"}));
    EXPECT_EQ(answeredHosts(o, {"192.0.2.7", 443}), (std::vector<std::string>{"192.0.2.7"}));
    o.hosts = {"Board.Example"};
    EXPECT_EQ(answeredHosts(o, {"127.0.0.1", 8080}), (std::vector<std::string>{"board.example"}));
}

} // namespace
} // namespace velmir::web
