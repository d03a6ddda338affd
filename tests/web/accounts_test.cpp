// The accounts file, the passwords, the script tokens and the session key.
#include "web/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "support/temp_folder.h"

namespace velmir::web {
namespace {

// Low limits keep hashing quick in the tests; raising the first field to 2, as below, already
// makes needsRehash call a hash made with these limits stale.
constexpr HashLimits Cheap{1, 8192};

// Two accounts that use every field the encoder has to carry: a non-ASCII name and a password
// hash, then a name with a percent sign, quotes and a tab, combined roles and a token hash.
AccountBook exampleBook() {
    AccountBook book;
    Account a;
    a.name = "Zoë Hartley";
    a.roles = RoleWarden;
    a.generation = 7;
    a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$abc$def";
    book.accounts.push_back(a);
    // Names are the board's: anything but a line break may be in them.
    a.name = "50% \"off\"\tsale";
    a.roles = RoleReception | RoleWarden;
    a.generation = 1;
    a.tokenHash = tokenHash("velmir_x");
    book.accounts.push_back(a);
    return book;
}

TEST(Accounts, TheFileKeepsEveryFieldAndRefusesWhatWasNotWrittenWhole) {
    const std::string text = encodeAccounts(exampleBook());
    std::string problem;
    std::optional<AccountBook> back = decodeAccounts(text, problem);
    ASSERT_TRUE(back) << problem;
    ASSERT_EQ(back->accounts.size(), 2u);
    EXPECT_EQ(back->accounts[0].name, "Zoë Hartley");
    EXPECT_EQ(back->accounts[0].roles, unsigned(RoleWarden));
    EXPECT_EQ(back->accounts[0].generation, 7u);
    EXPECT_EQ(back->accounts[1].name, "50% \"off\"\tsale");
    EXPECT_EQ(back->accounts[1].roles, unsigned(RoleReception | RoleWarden));
    EXPECT_EQ(back->accounts[1].tokenHash, tokenHash("velmir_x"));
    // Encoding the decoded book must give the same bytes again, so nothing is dropped or reordered
    // on the way through.
    EXPECT_EQ(encodeAccounts(*back), text);

    struct Case {
        const char* what;
        std::string text;
    };
    // The file ends with a line starting "check\t"; adding it to foreign text shows that the check
    // covers the content and is not just present.
    const std::string lastLine = text.substr(text.rfind("check\t"));
    const Case damaged[] = {
        {"cut short", text.substr(0, text.size() / 2)},
        {"without its check", text.substr(0, text.rfind("check\t"))},
        {"a line changed by hand",
         [&] {
             std::string t = text;
             // The first "\t7\t" is taken to be the first account's generation; changing it to 8
             // leaves the check line stale.
             t.replace(t.find("\t7\t"), 3, "\t8\t");
             return t;
         }()},
        {"another file", "hello\n" + lastLine},
        {"empty", ""},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        // Cleared first so that a message left by an earlier case cannot satisfy the non-empty
        // check.
        problem.clear();
        EXPECT_FALSE(decodeAccounts(c.text, problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST(Accounts, NamesAsTypedAndTokens) {
    AccountBook book;
    for (const char* name : {"Émile Zola", "Ann Lee", "ann lee"}) {
        Account a;
        a.name = name;
        book.accounts.push_back(a);
    }
    const std::string token = newToken();
    book.accounts[0].tokenHash = tokenHash(token);
    // The lookup ignores case, even for the non-ASCII É; an exact match wins over a case-blind
    // one; two case-blind matches give nullptr rather than a guess; a prefix never matches.
    EXPECT_EQ(book.findTyped("émile zola"), &book.accounts[0]);
    EXPECT_EQ(book.findTyped("Ann Lee"), &book.accounts[1]); // the exact name first
    EXPECT_EQ(book.findTyped("ANN LEE"), nullptr);           // two without regard to case
    EXPECT_EQ(book.findTyped("Ann"), nullptr);
    EXPECT_EQ(book.findToken(token), &book.accounts[0]);
    EXPECT_EQ(book.findToken(newToken()), nullptr);
    // Only the whole token matches: one character short, empty or another fresh token all find
    // nobody.
    EXPECT_EQ(book.findToken(token.substr(0, token.size() - 1)), nullptr);
    EXPECT_EQ(book.findToken(""), nullptr);
    EXPECT_EQ(token.rfind("velmir_", 0), 0u);
    EXPECT_NE(newToken(), token);
}

TEST(Accounts, Passwords) {
    struct Case {
        std::string password;
        bool fine;
    };
    // Length is counted in characters, not bytes: nine characters are too few and ten are enough
    // even in eighteen or twenty bytes, while 1025 are too many.
    const Case cases[] = {
        {"123456789", false}, {"1234567890", true},
        {"ééééééééé", false}, // nine characters in eighteen bytes
        {"éééééééééé", true}, {std::string(1025, 'x'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordProblem(c.password).empty(), c.fine) << c.password.size();

    const std::string hash = hashPassword("correct horse", Cheap);
    ASSERT_FALSE(hash.empty());
    EXPECT_TRUE(verifyPassword(hash, "correct horse"));
    EXPECT_FALSE(verifyPassword(hash, "correct horsE"));
    // An empty stored hash never verifies any password.
    EXPECT_FALSE(verifyPassword("", "correct horse"));
    EXPECT_FALSE(needsRehash(hash, Cheap));
    EXPECT_TRUE(needsRehash(hash, HashLimits{2, 8192}));
    // DefaultHashLimits differ from Cheap, so a hash made with Cheap would be renewed under the
    // defaults.
    EXPECT_TRUE(needsRehash(hash, DefaultHashLimits));
    // The decoy is a hash of the limits, made once.
    EXPECT_FALSE(needsRehash(decoyHash(Cheap), Cheap));
    // The same address on both calls shows that decoyHash hands back one stored hash for these
    // limits instead of hashing anew.
    EXPECT_EQ(&decoyHash(Cheap), &decoyHash(Cheap));
}

TEST(Accounts, ChangesUnderTheLockAreNeverLost) {
    testing::TempFolder dir;
    const AccountFile file(dir.file("web.accounts"));
    EXPECT_EQ(file.read().result, AccountsRead::Result::Absent);
    // With the file absent and the second argument false, update reports NoAccounts; passing true
    // lets it create the file, as the next update shows.
    EXPECT_EQ(file.update([](AccountBook&) { return true; }, false, {}).result,
              AccountFile::Update::NoAccounts);
    auto add = [&](AccountBook& b) {
        Account a;
        a.name = "Ann Lee";
        b.accounts.push_back(a);
        return true;
    };
    ASSERT_EQ(file.update(add, true, {}).result, AccountFile::Update::Written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("web.accounts").c_str(), &st), 0);
    // The new file is readable and writable by owner and group only.
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    // Writers on threads (as the server's workers and the administrator's
    // command are): every change lands.
    std::vector<std::thread> writers;
    // Four writers make 25 updates each, 100 increments in all, each allowed up to 30 seconds;
    // every one must land, so no writer's read and write may be overtaken by another's.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                EXPECT_EQ(file.update(
                                  [](AccountBook& b) {
                                      ++b.find("Ann Lee")->generation;
                                      return true;
                                  },
                                  false, std::chrono::seconds(30))
                              .result,
                          AccountFile::Update::Written);
        });
    for (std::thread& t : writers)
        t.join();
    const AccountsRead read = file.read();
    ASSERT_EQ(read.result, AccountsRead::Result::Ok) << read.problem;
    EXPECT_EQ(read.book.find("Ann Lee")->generation, 101u);
    // Nothing else is left in the folder: no temporary or lock file outlives the updates.
    EXPECT_EQ(testing::entriesOf(dir.path()), std::vector<std::string>{"web.accounts"});

    // A file anybody may write is not believed; a damaged one is said.
    ::chmod(dir.file("web.accounts").c_str(), 0666);
    EXPECT_EQ(file.read().result, AccountsRead::Result::Unsafe);
    ::chmod(dir.file("web.accounts").c_str(), 0660);
    // A line added after the check line breaks the check, so reading reports Damaged and update
    // refuses to write over it.
    dir.write("web.accounts", dir.read("web.accounts") + "account\tX\t-\t1\th\t-\n");
    EXPECT_EQ(file.read().result, AccountsRead::Result::Damaged);
    EXPECT_EQ(file.update(add, false, {}).result, AccountFile::Update::Damaged);
}

TEST(Accounts, TheSessionKeyIsMadeOnce) {
    testing::TempFolder dir;
    const std::string path = dir.file("web.session-key");
    EXPECT_EQ(readSessionKey(path).result, SessionKeyRead::Result::Absent);
    // Servers starting together: one key, and every one of them reads it.
    std::vector<std::string> seen(6);
    std::vector<std::thread> makers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        makers.emplace_back([&, i] { seen[i] = makeSessionKey(path).bytes; });
    for (std::thread& t : makers)
        t.join();
    // Six threads race to make the key and all must end with the same bytes, so only one key is
    // ever written and the rest read it.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0].size(), MinSessionKeyBytes);
    EXPECT_EQ(testing::entriesOf(dir.path()), std::vector<std::string>{"web.session-key"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The key file is readable by the group but writable only by the owner; 0644, readable by
    // anyone, is refused below as Unsafe.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(readSessionKey(path).result, SessionKeyRead::Result::Unsafe);
    dir.write("short.key", "0123456789");
    ::chmod(dir.file("short.key").c_str(), 0600);
    EXPECT_EQ(readSessionKey(dir.file("short.key")).result, SessionKeyRead::Result::TooShort);
}

// The accounts and key paths take the options file's last extension away, or add to the whole name
// when it has none; a leading dot, as in ".hidden", is not taken as an extension.
TEST(Accounts, BesideTheOptionsFile) {
    EXPECT_EQ(accountPathsFor("/etc/velmir/web-office.conf").accounts,
              "/etc/velmir/web-office.accounts");
    EXPECT_EQ(accountPathsFor("/etc/velmir/web-office.conf").key,
              "/etc/velmir/web-office.session-key");
    EXPECT_EQ(accountPathsFor("/etc/velmir.d/office").accounts, "/etc/velmir.d/office.accounts");
    EXPECT_EQ(accountPathsFor("/etc/.hidden").accounts, "/etc/.hidden.accounts");
}

} // namespace
} // namespace velmir::web
