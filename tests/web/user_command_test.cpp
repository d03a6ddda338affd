// velmir-web user: the administrator's changes of the accounts.
#include "web/user_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_folder.h"

namespace velmir::web {
namespace {

// The hash limits that every run passes to runUserCommand. verifyPassword checks the hashes made
// under them.
constexpr HashLimits Cheap{1, 8192};

class UserCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A header line, then four people: Ann Lee on 201, Émile Roux on 202 with its É as the
        // single byte \xC9, and two people both named Twin on 203 and 204. The cases below expect
        // the name back as UTF-8.
        board.write("staffx.dat", "|1|219901230|31|44|5 |6 |7 |8 |9\r\n"
                                  "|1 Ann Lee|2 201|3 |4IN|532|6 |7 |8 |9\r\n"
                                  "|1 \xC9mile Roux|2 202|3 |4IN|532|6 |7 |8 |9\r\n"
                                  "|1 Twin|2 203|3 |4IN|532|6 |7 |8 |9\r\n"
                                  "|1 Twin|2 204|3 |4IN|532|6 |7 |8 |9\r\n");
        // The options file names the board folder. The accounts file and the session key are
        // expected beside it in etc.
        config = etc.write("web-office.conf", "folder = " + board.path() + "\n");
    }

    struct Run {
        int code;
        std::string out, err;
    };
    // The terminal answers each question with the next of answers.
    Run run(std::vector<std::string> args, const std::string& input = {},
            std::vector<std::string> answers = {}) {
        // The options file's path always comes first, ahead of the command's own words.
        args.insert(args.begin(), config);
        std::istringstream in(input);
        std::ostringstream out, err;
        std::size_t asked = 0;
        // When the answers run out, the callback returns nullopt. passwd with no answers therefore
        // fails and points to --password-stdin.
        const UserCommandIo io{in, out, err, [&](const std::string&) -> std::optional<std::string> {
                                   if (asked >= answers.size())
                                       return std::nullopt;
                                   return answers[asked++];
                               }};
        const int code = runUserCommand(args, io, Cheap);
        return {code, out.str(), err.str()};
    }

    AccountBook book() const {
        // Reads web-office.accounts from the folder of the options file. Any read that is not Ok
        // fails the test with the file's problem.
        const AccountsRead r = AccountFile(etc.file("web-office.accounts")).read();
        EXPECT_EQ(r.result, AccountsRead::Result::Ok) << r.problem;
        return r.book;
    }

    testing::TempFolder board, etc;
    std::string config;
};

TEST_F(UserCommandTest, AddingAccountsForPeopleOnTheBoard) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> answers;
        int code;
        const char* says; // in out or err
    };
    // The cases run in order against the same files. The first add succeeds, which is why the
    // third one finds an account already there. "2" picks the person on 202. A name shared by two
    // people, or absent from the board, is refused. Options and WHO are checked for each
    // subcommand.
    const Case cases[] = {
        {{"add", "ann lee", "--warden", "--password-stdin"},
         "long enough one\n",
         {},
         0,
         "Added an account for Ann Lee (warden)."},
        {{"add", "2", "--reception"},
         "",
         {"another secret", "another secret"},
         0,
         "Added an account for Émile Roux (reception)."},
        {{"add", "Ann Lee", "--password-stdin"},
         "long enough two\n",
         {},
         1,
         "has an account already"},
        {{"add", "Twin", "--password-stdin"}, "long enough three\n", {}, 1, "Twin"},
        {{"add", "Nobody", "--password-stdin"}, "long enough four\n", {}, 1, "Nobody"},
        {{"add", "4", "--password-stdin"}, "long enough five\n", {}, 1, "more than once"},
        {{"add", "Ann Lee", "--password-stdin"}, "too short\n", {}, 1, "at least 10 characters"},
        {{"passwd", "ann lee"}, "", {"one password", "another one!"}, 1, "differ"},
        {{"passwd", "ann lee"}, "", {}, 1, "--password-stdin"},
        {{"add", "Ann Lee", "--password", "x"}, "", {}, 1, "unknown option --password"},
        {{"list", "Ann Lee"}, "", {}, 1, "list takes no WHO"},
        {{"remove"}, "", {}, 1, "remove needs WHO"},
        {{"passwd", "Ann Lee", "--warden"}, "", {}, 1, "go with add"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const Run r = run(c.args, c.input, c.answers);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
    const AccountBook b = book();
    // Only the first two cases add anything, so after all the refusals exactly those two accounts
    // exist, in that order.
    ASSERT_EQ(b.accounts.size(), 2u);
    EXPECT_EQ(b.accounts[0].roles, unsigned(RoleWarden));
    EXPECT_TRUE(verifyPassword(b.accounts[0].passwordHash, "long enough one"));
    EXPECT_EQ(b.accounts[1].name, "Émile Roux");
    EXPECT_TRUE(verifyPassword(b.accounts[1].passwordHash, "another secret"));
    // Adding an account creates the session key file beside the options file.
    EXPECT_TRUE(etc.exists("web-office.session-key"));

    const Run list = run({"list"});
    // One tab-separated line per account: name, roles, a "-" column, and whether the person is on
    // the board.
    EXPECT_EQ(list.out, "Ann Lee\twarden\t-\ton the board\n"
                        "Émile Roux\treception\t-\ton the board\n");
}

TEST_F(UserCommandTest, PasswordsTokensAndRemoval) {
    ASSERT_EQ(run({"add", "Ann Lee", "--password-stdin"}, "long enough one\n").code, 0);
    // Kept so the next check can see passwd raise the generation by exactly one.
    const std::uint64_t generation = book().find("Ann Lee")->generation;

    // A new password ends every session of the account.
    Run r = run({"passwd", "ANN LEE", "--password-stdin"}, "a new password\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(verifyPassword(book().find("Ann Lee")->passwordHash, "a new password"));
    EXPECT_EQ(book().find("Ann Lee")->generation, generation + 1);
    // The change is logged as a security line to err, and the password itself never appears there.
    EXPECT_NE(r.err.find("security: password-changed account=\"Ann Lee\""), std::string::npos);
    EXPECT_EQ(r.err.find("a new password"), std::string::npos);

    // A token is shown once, on a line of its own, and kept as a hash.
    r = run({"token", "Ann Lee"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The token is the whole of out except its final newline.
    const std::string token = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(book().findToken(token)->name, "Ann Lee");
    // Neither the accounts file nor err holds the token in plain, yet findToken still finds Ann by
    // it.
    EXPECT_EQ(etc.read("web-office.accounts").find(token), std::string::npos);
    EXPECT_EQ(r.err.find(token), std::string::npos);
    r = run({"token", "Ann Lee"});
    // Issuing a second token replaces the first, so the earlier token finds no one.
    EXPECT_EQ(book().findToken(token), nullptr); // the old one stops
    EXPECT_EQ(run({"token", "Ann Lee", "--revoke"}).code, 0);
    EXPECT_TRUE(book().find("Ann Lee")->tokenHash.empty());

    // Removing a name with no account fails. Removal then matches "ann lee" without regard to
    // case.
    EXPECT_EQ(run({"remove", "Nobody"}).code, 1);
    r = run({"remove", "ann lee"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(book().accounts.empty());
}

TEST_F(UserCommandTest, AnOptionsFileThatCannotBeUsed) {
    // An unknown key, listem, makes the options file unusable, and the error names that key.
    etc.write("web-office.conf", "folder = " + board.path() + "\nlistem = 1\n");
    const Run r = run({"list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("listem"), std::string::npos) << r.err;
}

} // namespace
} // namespace velmir::web
