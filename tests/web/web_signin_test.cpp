// Who may do what on the web, against a real board folder: each account
// (own record, another's, reception, warden), each state of the record
// (locked or not) and of the office (messages on or off), each way a request
// may come (no cookie, a removed account's old cookie, a missing or wrong
// CSRF token, a token in a cookie, a token where it belongs), with the
// answer and what the files hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "platform/paths.h"
#include "support/temp_folder.h"
#include "web/accounts.h"
#include "web/board_source.h"
#include "web/roll_call.h"
#include "web/web_app.h"

namespace velmir::web {
namespace {

// Quick hashes for the tests; the server's own are far dearer.
constexpr HashLimits Cheap{1, 8192};
// Sent as the origin of every POST unless a case overrides it; it matches the host header that
// send adds and the address the WebApp listens on.
constexpr const char* Origin = "http://127.0.0.1:8080";

// Builds one record line of the board file from a name, status, note and lock flag; status and
// note follow their field markers with no separator, so callers pass " " for an empty note, and
// each line ends in CRLF.
std::string line(const std::string& name, const std::string& status, const std::string& note,
                 bool locked) {
    return "|1 " + name + "|2 20x|3" + note + "|4" + status + "|5" + (locked ? "187" : "32") +
           "|6 |7 |8 |9\r\n";
}

// One person on the board; the order of a vector of these is the order of the records, so the
// first person is slot 1.
struct Person {
    std::string name, status, note;
    bool locked = false;
};

// The whole board file text: a header line that carries the number of people, then one record line
// per person in the order given.
std::string boardOf(const std::vector<Person>& people) {
    std::string out = "|1|219901230|31|4" + std::to_string(people.size()) + "|5 |6 |7 |8 |9\r\n";
    for (const Person& p : people)
        out += line(p.name, p.status, p.note, p.locked);
    return out;
}

// What a request got back, keeping only the parts the tests check.
struct Answer {
    int status = 0;
    std::string body;
    std::vector<std::string> cookies; // Set-Cookie values
};

// A signed-in browser: its cookie and its page's CSRF token.
struct Browser {
    std::string cookie;
    std::string csrf;
};

// Builds a board folder, an etc folder, five accounts, a WebAuth and a WebApp, then drives the app
// in-process through handleNow; every request in the tests goes through send.
class SignInTest : public ::testing::Test {
  protected:
    // The board files are written before the config that names the board folder, and the accounts
    // are added before WebAuth is made, so the first refresh sees all five.
    void SetUp() override {
        setBoard({});
        setMessages(true);
        etc.write("web.conf", "folder = " + board.path() + "\n");
        paths = accountPathsFor(etc.file("web.conf"));
        addAccount("Alice Moreton", 0);
        addAccount("Brian Castell", 0);
        addAccount("Carla Jennings", RoleReception);
        addAccount("Hugo Marchetti", RoleWarden);
        addAccount("Dora Keane", 0);
        // A delay long enough that no slow machine sees it end mid-test.
        SignInRules rules;
        // 600000 ms is ten minutes; SigningIn relies on the delay still running when it retries at
        // once with the right password.
        rules.firstDelayMs = 600000;
        auth = std::make_shared<WebAuth>(paths, Cheap, SessionTimes(),
                                         SecurityLog([this](const std::string& l) { log += l; }),
                                         rules);
        // refresh(true) returns an empty string when it loads without a problem; ASSERT stops
        // SetUp at once otherwise.
        ASSERT_EQ(auth->refresh(true), "");
        WebOptions options;
        options.folder = board.path();
        options.trustedProxy = "127.0.0.1";
        app = std::make_unique<WebApp>(options, ListenAddress{"127.0.0.1", 8080}, auth);
    }

    // Runs after each test and checks the security log against every browser recorded by signIn.
    void TearDown() override {
        // Nothing secret ever reaches the security log.
        for (const auto& [name, b] : browsers) {
            // An empty cookie or token would make log.find("") return 0 and fail the checks below
            // with a confusing message, so this fails first and plainly.
            ASSERT_FALSE(b.cookie.empty() || b.csrf.empty());
            // Only the first 20 characters of the cookie are sought, so even part of a session
            // value in the log is caught.
            EXPECT_EQ(log.find(b.cookie.substr(0, 20)), std::string::npos) << log;
            EXPECT_EQ(log.find(b.csrf), std::string::npos) << log;
        }
        // These phrases come from the passwords ("password for ...") and from the message text
        // sent in the Messages test.
        EXPECT_EQ(log.find("password for"), std::string::npos) << log;
        EXPECT_EQ(log.find("hello there"), std::string::npos) << log;
    }

    // The board: Alice (IN), Brian (OUT), Carla, Hugo and Dora, unless given.
    void setBoard(std::vector<Person> people, bool aliceLocked = false) {
        // aliceLocked applies only to the default board; a given list carries its own lock flags.
        if (people.empty())
            people = {{"Alice Moreton", "IN", " ", aliceLocked},
                      {"Brian Castell", "OUT", "Out to lunch", false},
                      {"Carla Jennings", "IN", " ", false},
                      {"Hugo Marchetti", "IN", " ", false},
                      {"Dora Keane", "IN", " ", false}};
        // Rewriting the file between requests is enough for the next send to see it, since send
        // takes a fresh snapshot each time.
        board.write("staffx.dat", boardOf(people));
    }
    // Writes the office options file; only MessagesEnabled differs between calls.
    void setMessages(bool on) {
        board.write("adminx.cfg",
                    std::string("[Options]\r\nDailyReset=NoReset\r\nMessagesEnabled=") +
                        (on ? "1" : "0") + "\r\n");
    }
    // Each account's password is "password for " plus its name, which signIn rebuilds from the
    // account name it is given.
    void addAccount(const std::string& name, unsigned roles, HashLimits limits = Cheap) {
        const std::string hash = hashPassword("password for " + name, limits);
        // The update must report Written; otherwise the test stops here rather than failing later
        // on a missing account.
        ASSERT_EQ(AccountFile(paths.accounts)
                      .update(
                          [&](AccountBook& b) {
                              Account a;
                              a.name = name;
                              a.roles = roles;
                              a.passwordHash = hash;
                              b.accounts.push_back(a);
                              return true;
                          },
                          true, std::chrono::seconds(1))
                      .result,
                  AccountFile::Update::Written);
    }
    // Edits the account file through the same update path, then refreshes auth with true so the
    // next request sees the change; addAccount does not refresh, so callers that add accounts
    // after SetUp refresh for themselves.
    void changeAccounts(const std::function<void(AccountBook&)>& change) {
        ASSERT_EQ(AccountFile(paths.accounts)
                      .update(
                          [&](AccountBook& b) {
                              change(b);
                              return true;
                          },
                          false, std::chrono::seconds(1))
                      .result,
                  AccountFile::Update::Written);
        auth->refresh(true);
    }

    // Decodes the board file as it is on disk now; decodeBoardFile returns an empty optional on
    // success, so any decoding problem fails the test.
    BoardFile boardFile() const {
        BoardFile file;
        EXPECT_FALSE(decodeBoardFile(board.read("staffx.dat"), file).has_value());
        return file;
    }
    // Alice is first on the default board, so she is slot 1; slots count from 1, as slot(5) for
    // Dora shows.
    const StaffRecord aliceRecord() const { return boardFile().slot(1); }

    // A new BoardSource per request, polled once, so each request sees the files as they are at
    // that moment with no state kept between requests.
    BoardSnapshot snapshot() {
        BoardSource source(board.path());
        source.poll(1);
        return source.snapshot();
    }

    // Builds one request as a browser would send it. Defaults go in with try_emplace, so a header
    // the caller gives wins, and a header given with an empty value is dropped at the copy below;
    // that is how cases leave out the origin or the CSRF token. Example: as=&alice with
    // {{"x-csrf-token", ""}} sends Alice's cookie and no token.
    Answer send(const std::string& method, const std::string& target,
                const std::map<std::string, std::string>& fields, const Browser* as,
                std::map<std::string, std::string> headers = {}) {
        HttpRequest r;
        r.method = method;
        r.target = target;
        r.peer = "127.0.0.1";
        headers.try_emplace("host", "127.0.0.1:8080");
        if (method == "POST")
            headers.try_emplace("origin", Origin);
        if (as) {
            headers.try_emplace("cookie", "velmir_session=" + as->cookie);
            headers.try_emplace("x-csrf-token", as->csrf);
        }
        // Fields are form-encoded; a POST carries them as its body and a GET appends them as a
        // query string, which is how the CSRF token reaches /muster.csv and /api/events.
        std::string body;
        for (const auto& [k, v] : fields)
            body += (body.empty() ? "" : "&") + formEscape(k) + "=" + formEscape(v);
        if (method == "POST") {
            r.body = body;
            headers.try_emplace("content-type", "application/x-www-form-urlencoded");
        } else if (!body.empty()) {
            r.target += "?" + body;
        }
        for (const auto& [k, v] : headers)
            if (!v.empty())
                r.headers.push_back({k, v});
        const HttpResponse response = app->handleNow(r, snapshot(), 1);
        Answer a;
        a.status = response.status;
        a.body = response.body;
        // Only Set-Cookie headers are kept, in order, matched by their lower-case name.
        for (const HttpHeader& h : response.headers)
            if (h.name == "set-cookie")
                a.cookies.push_back(h.value);
        return a;
    }

    // Signs in as typed (the password is that of account).
    Browser& signIn(const std::string& typed, std::string account = {}) {
        // typed goes in the name field and account chooses the password, so a differently cased
        // name can be tried with the right password; the browser is stored under typed for
        // TearDown's checks and a reference into browsers is returned, which callers copy.
        if (account.empty())
            account = typed;
        const Answer a = send("POST", "/api/signin",
                              {{"name", typed}, {"password", "password for " + account}}, nullptr);
        EXPECT_EQ(a.status, 200) << a.body;
        Browser b;
        if (!a.cookies.empty()) {
            const std::string& c = a.cookies[0];
            // From "velmir_session=abc; Path=/; ..." this takes "abc", the text between the first
            // '=' and the first ';'.
            b.cookie = c.substr(c.find('=') + 1, c.find(';') - c.find('=') - 1);
        }
        // The token is read from the JSON body after the 9-character marker "csrf": " up to the
        // next quote.
        const std::size_t at = a.body.find("\"csrf\": \"");
        if (at != std::string::npos)
            b.csrf = a.body.substr(at + 9, a.body.find('"', at + 9) - at - 9);
        return browsers[typed] = b;
    }

    testing::TempFolder board, etc;
    AccountPaths paths;
    std::string log;
    std::shared_ptr<WebAuth> auth;
    std::unique_ptr<WebApp> app;
    std::map<std::string, Browser> browsers;
};

TEST_F(SignInTest, WhoMayChangeWhichRecord) {
    Browser alice = signIn("Alice Moreton");
    Browser brian = signIn("brian castell", "Brian Castell"); // without regard to case
    Browser carla = signIn("Carla Jennings");
    Browser hugo = signIn("Hugo Marchetti");
    // Copies of Alice's browser with her cookie but no token, or with Brian's token, which is
    // valid but belongs to another session.
    Browser noCsrf = alice;
    noCsrf.csrf.clear();
    Browser wrongCsrf = alice;
    wrongCsrf.csrf = brian.csrf;

    // One request to /api/record: who sends it, its fields, whether Alice's record starts locked,
    // the expected status, Alice's status on disk afterwards, text the body must contain (nullptr
    // skips that check) and extra headers.
    struct Case {
        const char* what;
        const Browser* as;
        std::map<std::string, std::string> fields;
        bool locked;
        int status;
        const char* aliceAfter; // Alice's status in the file afterwards
        const char* says;
        std::map<std::string, std::string> headers = {};
    };
    const Case cases[] = {
        {"own record",
         &alice,
         {{"status", "out"}, {"note", "Dentist"}},
         false,
         200,
         "OUT",
         "\"note\": \"Dentist\""},
        {"own record, locked",
         &alice,
         {{"status", "out"}},
         true,
         409,
         "IN",
         "This record is locked. Click [Lock] to unlock it."},
        {"own record, unlocked with the change",
         &alice,
         {{"status", "out"}, {"lock", "off"}},
         true,
         200,
         "OUT",
         "\"locked\": false"},
        {"another's record",
         &brian,
         {{"who", "Alice Moreton"}, {"status", "out"}},
         false,
         403,
         "IN",
         "Only a reception account"},
        {"reception, another's record",
         &carla,
         {{"who", "alice moreton"}, {"status", "out"}},
         false,
         200,
         "OUT",
         "\"name\": \"Alice Moreton\""},
        {"reception, another's locked record",
         &carla,
         {{"who", "1"}, {"status", "out"}},
         true,
         409,
         "IN",
         "This record is locked."},
        {"warden, another's record",
         &hugo,
         {{"who", "Alice Moreton"}, {"status", "out"}},
         false,
         403,
         "IN",
         "Only a reception account"},
        {"nobody signed in", nullptr, {{"status", "out"}}, false, 401, "IN", "Sign in first."},
        {"no CSRF token", &noCsrf, {{"status", "out"}}, false, 403, "IN", "CSRF token"},
        {"another session's CSRF token",
         &wrongCsrf,
         {{"status", "out"}},
         false,
         403,
         "IN",
         "CSRF token"},
        {"another site's page",
         &alice,
         {{"status", "out"}},
         false,
         403,
         "IN",
         "does not come from this server's own pages",
         {{"origin", "https://evil.example"}}},
        {"another site, by the fetch metadata",
         &alice,
         {{"status", "out"}},
         false,
         403,
         "IN",
         nullptr,
         {{"sec-fetch-site", "cross-site"}}},
        {"a browser that says nothing of the origin",
         &alice,
         {{"status", "out"}},
         false,
         403,
         "IN",
         nullptr,
         {{"origin", ""}}},
        {"back by", &alice, {{"backby", "60"}}, false, 200, "OUT", "\"backBy\": "},
        {"nothing asked", &alice, {}, false, 400, "IN", "Nothing to change"},
    };
    // Each case starts from a fresh default board, so no case sees another's change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setBoard({}, c.locked);
        const Answer a = send("POST", "/api/record", c.fields, c.as, c.headers);
        EXPECT_EQ(a.status, c.status) << a.body;
        // IN afterwards means the refused request left the file as it was, whatever its status
        // code.
        EXPECT_EQ(aliceRecord().InOut, c.aliceAfter);
        if (c.says) {
            EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
        }
        // Another copy's fields stay as the file holds them.
        EXPECT_EQ(boardFile().slot(2).Note, "Out to lunch");
    }
    // The change journal names the account and the address that made each
    // change: the reception's change of Alice is Carla's, from 127.0.0.1.
    const std::string journal = board.read("staffx.jnl");
    // Only the reception's edit of another's record is sought, matched from the tab before the
    // address, so whatever precedes that on the line is not checked.
    EXPECT_NE(
        journal.find("\t127.0.0.1\tCarla Jennings\tweb\tedit\t1\tAlice Moreton\tstatus\tIN\tOUT\n"),
        std::string::npos)
        << journal;
    // Hugo's only request was refused with 403, so no journal line may name him.
    EXPECT_EQ(journal.find("Hugo Marchetti"), std::string::npos) << journal;
}

TEST_F(SignInTest, ScriptTokensGoInTheAuthorizationHeaderOnly) {
    const std::string token = newToken();
    // Only a hash of the token is stored in Alice's account; the token itself must never reach the
    // log, as the end of the test checks.
    changeAccounts([&](AccountBook& b) { b.find("Alice Moreton")->tokenHash = tokenHash(token); });
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
        int status;
        const char* aliceAfter;
    };
    // as is nullptr in these requests, so no session cookie or CSRF token is added unless a case's
    // headers give one; the origin is still added except where the first case blanks it.
    const Case cases[] = {
        {"in the header, no CSRF token needed",
         {{"authorization", "Bearer " + token}, {"origin", ""}},
         200,
         "OUT"},
        {"in a cookie", {{"cookie", "velmir_session=" + token}}, 401, "IN"},
        {"an unknown token", {{"authorization", "Bearer " + newToken()}}, 401, "IN"},
        {"not a bearer", {{"authorization", "Basic " + token}}, 401, "IN"},
        {"and a cookie too",
         {{"authorization", "Bearer " + token}, {"cookie", "velmir_session=x"}},
         400,
         "IN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset per case so a success in one case does not show as OUT in the next.
        setBoard({});
        const Answer a = send("POST", "/api/record", {{"status", "out"}}, nullptr, c.headers);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(aliceRecord().InOut, c.aliceAfter);
    }
    // The case with the token in a cookie must be logged with this reason.
    EXPECT_NE(log.find("refused reason=\"a token in a cookie\""), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos);
}

TEST_F(SignInTest, SessionsEndEverywhereWithTheAccountsGeneration) {
    Browser alice = signIn("Alice Moreton");
    Browser dora = signIn("Dora Keane");
    EXPECT_EQ(send("GET", "/api/me", {}, &alice).status, 200);

    // A new password (passwd) ends every session of the account.
    changeAccounts([](AccountBook& b) { ++b.find("Alice Moreton")->generation; });
    // Raising the generation makes Alice's cookie stale: the API answers 401, clears the cookie
    // with Max-Age=0, and leaves the record as it was.
    Answer a = send("POST", "/api/record", {{"status", "out"}}, &alice);
    EXPECT_EQ(a.status, 401) << a.body;
    ASSERT_EQ(a.cookies.size(), 1u);
    EXPECT_EQ(a.cookies[0], "velmir_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
    EXPECT_EQ(aliceRecord().InOut, "IN");
    // Its pages send the browser to sign in again.
    a = send("GET", "/me", {}, &alice);
    // A page answers 303, sending the browser to sign in, where the API answered 401.
    EXPECT_EQ(a.status, 303);

    // A removed account's old cookie does nothing.
    changeAccounts([](AccountBook& b) {
        std::erase_if(b.accounts, [](const Account& x) { return x.name == "Dora Keane"; });
    });
    // Dora's cookie was valid before her account was erased; now it must neither work nor change
    // slot 5.
    a = send("POST", "/api/record", {{"status", "out"}}, &dora);
    EXPECT_EQ(a.status, 401) << a.body;
    EXPECT_EQ(boardFile().slot(5).InOut, "IN");

    // Sign-out ends the session (and every other one of the account).
    Browser again = signIn("Alice Moreton");
    // Two sessions of one account; signing out from one must end the other too, so the phone's
    // /api/me gets 401.
    Browser phone = signIn("Alice Moreton");
    a = send("POST", "/api/signout", {}, &again);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(send("GET", "/api/me", {}, &phone).status, 401);
    EXPECT_NE(log.find("sign-out account=\"Alice Moreton\" address=\"127.0.0.1\""),
              std::string::npos);
}

TEST_F(SignInTest, AnAccountIsItsNameOnTheBoard) {
    Browser alice = signIn("Alice Moreton");
    // Renamed on the board: the account does nothing.
    setBoard({{"Alice Smith", "IN", " ", false}, {"Brian Castell", "OUT", "Out to lunch", false}});
    // After the rename no record is named Alice Moreton, so her live session is refused with 403
    // and a fresh sign-in gets 401.
    Answer a = send("POST", "/api/record", {{"status", "out"}}, &alice);
    EXPECT_EQ(a.status, 403) << a.body;
    EXPECT_NE(a.body.find("not on the board"), std::string::npos);
    EXPECT_EQ(send("POST", "/api/signin",
                   {{"name", "Alice Moreton"}, {"password", "password for Alice Moreton"}}, nullptr)
                  .status,
              401);
    // On the board twice: neither record is hers.
    setBoard({{"Alice Moreton", "IN", " ", false}, {"Alice Moreton", "IN", " ", false}});
    // With two records of the same name the account matches neither, so both slots stay IN.
    a = send("POST", "/api/record", {{"status", "out"}}, &alice);
    EXPECT_EQ(a.status, 403) << a.body;
    EXPECT_EQ(boardFile().slot(1).InOut, "IN");
    EXPECT_EQ(boardFile().slot(2).InOut, "IN");
}

TEST_F(SignInTest, SigningIn) {
    // An unknown name and a wrong password get the same answer.
    const Answer unknown =
        send("POST", "/api/signin", {{"name", "Nobody Here"}, {"password", "whatever12"}}, nullptr);
    const Answer wrong = send("POST", "/api/signin",
                              {{"name", "Hugo Marchetti"}, {"password", "whatever12"}}, nullptr);
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(wrong.status, 401);
    // Identical bodies keep a caller from telling an unknown name from a wrong password.
    EXPECT_EQ(unknown.body, wrong.body);
    EXPECT_TRUE(unknown.cookies.empty());
    EXPECT_NE(log.find("sign-in-failed name=\"Nobody Here\" address=\"127.0.0.1\""),
              std::string::npos);

    // A third failure from one address, and the name waits there.
    for (int i = 0; i < 2; ++i)
        send("POST", "/api/signin", {{"name", "hugo marchetti"}, {"password", "whatever12"}},
             nullptr);
    const Answer delayed =
        send("POST", "/api/signin",
             {{"name", "Hugo Marchetti"}, {"password", "password for Hugo Marchetti"}}, nullptr);
    EXPECT_EQ(delayed.status, 429) << delayed.body;
    // Not from another address, nor for another name.
    const Answer elsewhere =
        send("POST", "/api/signin",
             {{"name", "Hugo Marchetti"}, {"password", "password for Hugo Marchetti"}}, nullptr,
             {{"x-forwarded-for", "192.0.2.7"}});
    EXPECT_EQ(elsewhere.status, 200) << elsewhere.body;
    signIn("Alice Moreton");

    // A sign-in needs its origin said, as every change does.
    EXPECT_EQ(send("POST", "/api/signin",
                   {{"name", "Alice Moreton"}, {"password", "password for Alice Moreton"}}, nullptr,
                   {{"origin", ""}})
                  .status,
              403);
    // With a session cookie, the sign-in needs that session's CSRF token.
    Browser alice = browsers["Alice Moreton"];
    // A wrong token beside a valid cookie must refuse the sign-in.
    alice.csrf = "x";
    EXPECT_EQ(send("POST", "/api/signin",
                   {{"name", "Alice Moreton"}, {"password", "password for Alice Moreton"}}, &alice)
                  .status,
              403);

    // Through TLS (here at the trusted proxy) the cookie is the __Host- one.
    const Answer secure =
        send("POST", "/api/signin",
             {{"name", "Carla Jennings"}, {"password", "password for Carla Jennings"}}, nullptr,
             {{"x-forwarded-proto", "https"}, {"origin", "https://127.0.0.1:8080"}});
    // With x-forwarded-proto https and a matching https origin, one cookie is set with the __Host-
    // prefix and the Secure flag; Max-Age 604800 seconds is seven days.
    ASSERT_EQ(secure.cookies.size(), 1u) << secure.body;
    EXPECT_EQ(secure.cookies[0].rfind("__Host-velmir_session=", 0), 0u);
    EXPECT_NE(secure.cookies[0].find("; Path=/; Max-Age=604800; HttpOnly; SameSite=Strict; Secure"),
              std::string::npos)
        << secure.cookies[0];
}

TEST_F(SignInTest, APasswordHashedWithOtherLimitsIsHashedAnewAtSignIn) {
    changeAccounts([](AccountBook& b) {
        b.find("Hugo Marchetti")->passwordHash =
            hashPassword("password for Hugo Marchetti", HashLimits{2, 8192});
    });
    // Hugo's stored hash was made with limits {2, 8192}, not Cheap, so signing in must rewrite it.
    signIn("Hugo Marchetti");
    const AccountsRead read = AccountFile(paths.accounts).read();
    ASSERT_EQ(read.result, AccountsRead::Result::Ok);
    // Hugo's hash now matches Cheap, while Alice's, made with Cheap, still differs from {2, 8192}:
    // only the account that signed in was rewritten.
    EXPECT_FALSE(needsRehash(read.book.find("Hugo Marchetti")->passwordHash, Cheap));
    EXPECT_TRUE(needsRehash(read.book.find("Alice Moreton")->passwordHash, HashLimits{2, 8192}));
    EXPECT_NE(log.find("password-rehashed account=\"Hugo Marchetti\""), std::string::npos);
}

TEST_F(SignInTest, Messages) {
    Browser alice = signIn("Alice Moreton");
    Browser brian = signIn("Brian Castell");
    // Brian is slot 2 on the default board, so his message file and flag are 2.msg and 2.flg.
    struct Case {
        const char* what;
        const Browser* as;
        const char* path;
        std::map<std::string, std::string> fields;
        bool on;
        int status;
        bool brianHasFile; // 2.msg
        bool brianHasFlag; // 2.flg
    };
    // The first text holds a CRLF followed by a board field marker; it is still accepted as a
    // message, and the later send shows line breaks do not survive into the file.
    const Case cases[] = {
        {"left for a colleague",
         &alice,
         "/api/messages/send",
         {{"to", "brian castell"}, {"text", "hello there\r\n|4IN"}},
         true,
         200,
         true,
         true},
        {"left while messages are off",
         &alice,
         "/api/messages/send",
         {{"to", "Brian Castell"}, {"text", "hello there"}},
         false,
         403,
         false,
         false},
        {"left for nobody",
         &alice,
         "/api/messages/send",
         {{"to", "Nobody"}, {"text", "hello there"}},
         true,
         409,
         false,
         false},
        {"nothing written",
         &alice,
         "/api/messages/send",
         {{"to", "Brian Castell"}, {"text", " "}},
         true,
         409,
         false,
         false},
    };
    // Each case starts with neither file present, so a case expecting false proves the request
    // wrote nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(board.file("2.msg").c_str());
        std::remove(board.file("2.flg").c_str());
        setMessages(c.on);
        const Answer a = send("POST", c.path, c.fields, c.as);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(board.exists("2.msg"), c.brianHasFile);
        EXPECT_EQ(board.exists("2.flg"), c.brianHasFlag);
    }
    // One line, with the time and the sender; no line break of the text
    // survives.
    setMessages(true);
    // The last case above removed both files, so this send starts 2.msg afresh.
    send("POST", "/api/messages/send", {{"to", "Brian Castell"}, {"text", "hello there\nagain"}},
         &alice);
    const std::string file = board.read("2.msg");
    EXPECT_TRUE(file.ends_with(" Alice Moreton: hello there again\r\n")) << file;
    // Exactly one '\n' means the text's own line break became a space and only the line's closing
    // CRLF remains.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);

    // Reading one's own drops one's flag; with messages off, nothing.
    setMessages(false);
    // Reading while messages are off is refused, and the flag from the send above stays.
    EXPECT_EQ(send("POST", "/api/messages/read", {}, &brian).status, 403);
    EXPECT_TRUE(board.exists("2.flg"));
    setMessages(true);
    // Reading one's messages returns them and removes one's flag.
    const Answer read = send("POST", "/api/messages/read", {}, &brian);
    EXPECT_EQ(read.status, 200) << read.body;
    EXPECT_NE(read.body.find("Alice Moreton: hello there again"), std::string::npos);
    EXPECT_FALSE(board.exists("2.flg"));
}

TEST_F(SignInTest, TheRollCall) {
    Browser alice = signIn("Alice Moreton");
    Browser carla = signIn("Carla Jennings");
    Browser hugo = signIn("Hugo Marchetti");
    setBoard({});
    // A plain account may not start a roll-call, and no roll-call file is written.
    EXPECT_EQ(send("POST", "/api/muster/start", {}, &alice).status, 403);
    EXPECT_FALSE(board.exists(BoardFolder::RollCallName));

    Answer a = send("POST", "/api/muster/start", {}, &hugo);
    ASSERT_EQ(a.status, 200) << a.body;
    std::string problem;
    // decodeRollCall returns an empty optional and fills problem when the file cannot be read as a
    // roll-call.
    std::optional<RollCall> call = decodeRollCall(board.read(BoardFolder::RollCallName), problem);
    ASSERT_TRUE(call) << problem;
    // Everyone, those In first.
    ASSERT_EQ(call->people.size(), 5u);
    // Alice is first of the four In; Brian, the only one Out, comes last.
    EXPECT_EQ(call->people[0].name, "Alice Moreton");
    EXPECT_EQ(call->people[4].name, "Brian Castell");

    // Ticked from any warden's (or reception's) page; a second start while
    // it runs, or a tick of another roll-call, changes nothing.
    EXPECT_EQ(send("POST", "/api/muster/tick",
                   {{"id", call->id}, {"index", "5"}, {"accounted", "1"}}, &carla)
                  .status,
              200);
    // The tick above used index 5 for people[4], Brian, so tick indexes count from 1; Carla, a
    // reception account, may tick, but a second start while the roll-call runs is refused with
    // 409.
    EXPECT_EQ(send("POST", "/api/muster/start", {}, &carla).status, 409);
    // An id other than the running roll-call's is refused with 409.
    EXPECT_EQ(send("POST", "/api/muster/tick",
                   {{"id", "0000000000000000"}, {"index", "1"}, {"accounted", "1"}}, &hugo)
                  .status,
              409);
    // Alice has neither role and may not tick.
    EXPECT_EQ(send("POST", "/api/muster/tick",
                   {{"id", call->id}, {"index", "1"}, {"accounted", "1"}}, &alice)
                  .status,
              403);
    a = send("POST", "/api/muster/finish", {{"id", call->id}}, &hugo);
    EXPECT_EQ(a.status, 200) << a.body;
    // Re-read after finishing: the file must show it finished, with Brian accounted for by Carla
    // and one person accounted for in all.
    call = decodeRollCall(board.read(BoardFolder::RollCallName), problem);
    ASSERT_TRUE(call) << problem;
    EXPECT_TRUE(call->finished);
    EXPECT_TRUE(call->people[4].accounted);
    EXPECT_EQ(call->people[4].by, "Carla Jennings");
    EXPECT_EQ(call->accountedFor(), 1u);

    // The list to keep: with the session's token, by a roll-call account.
    a = send("GET", "/muster.csv", {{"csrf", hugo.csrf}}, &hugo, {{"x-csrf-token", ""}});
    // The token travels only in the query string here, the header being blanked, and that is
    // enough for the CSV.
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find("Brian Castell,OUT,yes,Carla Jennings,"), std::string::npos) << a.body;
    // Without the token in either place the list is refused.
    EXPECT_EQ(send("GET", "/muster.csv", {}, &hugo, {{"x-csrf-token", ""}}).status, 403);
    EXPECT_EQ(send("GET", "/muster/print", {}, &alice).status, 403);
}

TEST_F(SignInTest, PagesAndWhatTheyCarry) {
    // Without a session, a page sends the browser to sign in; its API says so.
    Answer a = send("GET", "/me", {}, nullptr);
    // Without a session, pages answer 303, the board API 401, and the sign-in page itself 200.
    EXPECT_EQ(a.status, 303);
    a = send("GET", "/", {}, nullptr);
    EXPECT_EQ(a.status, 303);
    EXPECT_EQ(send("GET", "/api/board", {}, nullptr).status, 401);
    EXPECT_EQ(send("GET", "/signin", {}, nullptr).status, 200);

    // A page of a session carries its token and its account as text; a page
    // needs no token (a browser opens it by its address alone).
    addAccount("Carla <Jennings>", RoleReception);
    // addAccount does not refresh auth, so this is needed before the new account can sign in; its
    // angle brackets check that the name is escaped as &lt; and &gt; in the page attribute.
    auth->refresh(true);
    // The board holds only this account, so its name appears on the board once.
    setBoard({{"Carla <Jennings>", "IN", " ", false}});
    Browser carla = signIn("Carla <Jennings>");
    // A page loads with no token header, as a browser opening it by address would.
    a = send("GET", "/me", {}, &carla, {{"x-csrf-token", ""}});
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find("<meta name=\"csrf\" content=\"" + carla.csrf + "\">"),
              std::string::npos);
    EXPECT_NE(a.body.find("data-account=\"Carla &lt;Jennings&gt;\""), std::string::npos);
    EXPECT_NE(a.body.find("data-roles=\"reception\""), std::string::npos);
    // The board's API and stream need it.
    EXPECT_EQ(send("GET", "/api/board", {}, &carla, {{"x-csrf-token", ""}}).status, 403);
    EXPECT_EQ(
        send("GET", "/api/events", {{"csrf", carla.csrf}}, &carla, {{"x-csrf-token", ""}}).status,
        200);
    // The roll-call page opens for a reception account.
    EXPECT_EQ(send("GET", "/muster", {}, &carla).status, 200);
}

} // namespace
} // namespace velmir::web
