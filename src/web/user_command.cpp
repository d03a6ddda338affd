/*
 * Carries out the "user" subcommand. It checks the arguments against the command, reads CONFIG the
 * way serve does to learn the board folder, and changes the accounts file beside CONFIG through
 * AccountFile::update, whose callback edits an AccountBook and returns whether it changed
 * anything. add resolves WHO on the board and stores the board's own spelling of the name. passwd,
 * token and remove find an existing account. A password is asked for twice on the terminal, or
 * read once from standard input, then checked and hashed before any update. Each written change
 * logs a security line to the error stream.
 */
#include "web/user_command.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <istream>
#include <ostream>
#include <span>

#include "board/board_codec.h"
#include "board/board_folder.h"
#include "board/person_lookup.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "web/security_log.h"
#include "web/web_auth.h"
#include "web/web_options.h"
#include "web/web_text.h"

namespace velmir::web {

namespace {

// Given to every AccountFile::update below as its wait.
constexpr auto Wait = std::chrono::milliseconds(5000);

std::string usage() {
    return "Usage: velmir-web user CONFIG add WHO [--reception] [--warden] [--password-stdin]\n"
           "       velmir-web user CONFIG passwd WHO [--password-stdin]\n"
           "       velmir-web user CONFIG token WHO [--revoke]\n"
           "       velmir-web user CONFIG remove WHO\n"
           "       velmir-web user CONFIG list\n"
           "Changes the web's accounts, kept beside CONFIG (the file serve --config reads).\n"
           "WHO is a name as the board shows it (or, for add, its slot number). A password\n"
           "is asked for on the terminal, or read from the first line of standard input\n"
           "with --password-stdin; never from the command line.\n"
           "  --reception  the account may change anyone's record and hold the roll-call\n"
           "  --warden     the account may hold the fire warden's roll-call\n"
           "  --revoke     token: the account's script token stops working\n";
}

// readBoard fills exactly one of the two: the decoded board, or the text saying why there is none.
struct BoardRead {
    std::optional<BoardFile> file;
    std::string problem;
};

BoardRead readBoard(const std::string& folder) {
    BoardRead b;
    std::string held = heldPath(folder);
    // Trailing backslashes are cut from the held path, always leaving at least one character.
    while (held.size() > 1 && held.back() == '\\')
        held.pop_back();
    const BoardFolder boardFolder(held);
    int error = 0;
    std::optional<FileHead> head = boardFolder.readBoard(&error);
    // A failed read that reports no error number is shown as ENOENT.
    if (!head) {
        b.problem = "cannot read the board: " +
                    BoardFolder::failureText(boardFolder.boardPath(), error ? error : ENOENT);
        return b;
    }
    BoardFile file;
    // A non-zero result from decodeBoardFile is taken as a damaged file.
    if (decodeBoardFile(head->text, file)) {
        b.problem = "the board file " + BoardFolder::shown(boardFolder.boardPath()) + " is damaged";
        return b;
    }
    b.file = std::move(file);
    return b;
}

std::string shownName(std::string_view stored) {
    // Stored board names begin with one space, which is dropped before the CP1252 text becomes
    // UTF-8.
    if (!stored.empty() && stored.front() == ' ')
        stored.remove_prefix(1);
    return cp1252ToUtf8(stored);
}

std::string placeOnBoard(const BoardRead& board, const std::string& account) {
    if (!board.file)
        return "board unreadable";
    // Reached past here only when slotOfAccount gives 0. A slot that still holds the exact stored
    // form then means the name is on the board more than once, which is how add's own check reads
    // a 0.
    if (slotOfAccount(*board.file, account) != 0)
        return "on the board";
    const std::string stored = " " + utf8ToCp1252(account);
    for (int n = 1; n <= board.file->numReg(); ++n)
        if (board.file->slot(n).Name == stored)
            return "on the board more than once: does nothing";
    return "not on the board: does nothing";
}

std::string fileProblem(const AccountFile::UpdateOutcome& o) {
    // Used when the update reported no text of its own.
    return o.problem.empty() ? std::string("the accounts file could not be changed") : o.problem;
}

} // namespace

std::optional<std::string> askPasswordOnTerminal(const std::string& prompt) {
    // Opening /dev/tty directly still reaches the terminal when standard input or output is
    // redirected; there is no terminal when it cannot be opened.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    termios before{};
    const bool isTerminal = ::tcgetattr(tty, &before) == 0;
    // Echo goes off, but ECHONL still shows the newline the user types. When tcgetattr fails, the
    // line is read with the settings left as they are.
    if (isTerminal) {
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!::write(tty, prompt.data(), prompt.size());
    std::string line;
    char c = 0;
    // One byte at a time, until newline, end of input, an error, or MaxPasswordBytes + 1 bytes,
    // one past the limit. Restoring with TCSAFLUSH then throws away any unread rest of the line.
    while (::read(tty, &c, 1) == 1 && c != '\n' && line.size() <= MaxPasswordBytes)
        line += c;
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &before);
    ::close(tty);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int runUserCommand(const std::vector<std::string>& args, const UserCommandIo& io,
                   HashLimits limits) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        io.out << usage();
        return UserDone;
    }
    // Every argument error prints the problem and the usage, and exits with UserWrongArguments.
    auto wrong = [&](const std::string& problem) {
        io.err << "velmir-web user: " << problem << "\n" << usage();
        return UserWrongArguments;
    };
    if (args.size() < 2)
        return wrong("give CONFIG and a command");
    const std::string config = args[0];
    const std::string command = args[1];
    std::string who;
    bool reception = false, warden = false, fromStdin = false, revoke = false;
    // Options may come anywhere after the command. The first word not starting with "--" is WHO,
    // and any further such word is refused.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--reception")
            reception = true;
        else if (a == "--warden")
            warden = true;
        else if (a == "--password-stdin")
            fromStdin = true;
        else if (a == "--revoke")
            revoke = true;
        else if (a.rfind("--", 0) == 0)
            return wrong("unknown option " + a);
        else if (who.empty())
            who = a;
        else
            return wrong("one WHO at a time, not also " + a);
    }
    const bool needsWho = command != "list";
    if (command != "add" && command != "remove" && command != "list" && command != "passwd" &&
        command != "token")
        return wrong("unknown command " + command);
    // One test for both cases: list given a WHO, or any other command without one.
    if (needsWho == who.empty())
        return wrong(needsWho ? command + " needs WHO" : "list takes no WHO");
    if ((reception || warden) && command != "add")
        return wrong("--reception and --warden go with add");
    if (fromStdin && command != "add" && command != "passwd")
        return wrong("--password-stdin goes with add and passwd");
    if (revoke && command != "token")
        return wrong("--revoke goes with token");

    // The options file names the board folder; the accounts lie beside it.
    const CommandLine cl = parseCommandLine({"serve", "--config", config});
    if (!cl.serve) {
        io.err << cl.message;
        return UserWrongArguments;
    }
    const AccountPaths paths = accountPathsFor(config);
    AccountFile file(paths.accounts);
    const SecurityLog log([&](const std::string& line) { io.err << line; });
    // Checked before any password is asked for or any file is touched.
    if (!cryptoReady()) {
        io.err << "velmir-web user: the cryptography library cannot be used\n";
        return UserFileProblem;
    }

    // With --password-stdin only the first line is read, and missing input gives an empty password
    // for passwordProblem to judge. On the terminal the two answers must match. Every failure
    // prints its reason and gives std::nullopt, which the callers turn into UserWrongArguments.
    auto newPassword = [&](const std::string& name) -> std::optional<std::string> {
        std::optional<std::string> password;
        if (fromStdin) {
            std::string line;
            if (!std::getline(io.in, line))
                line.clear();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            password = line;
        } else {
            password = io.askPassword("Password for " + name + ": ");
            if (!password) {
                io.err << "velmir-web user: no terminal to ask for the password on: give "
                          "--password-stdin\n";
                return std::nullopt;
            }
            const std::optional<std::string> again = io.askPassword("The same again: ");
            if (!again || *again != *password) {
                io.err << "velmir-web user: the two passwords differ; nothing was changed\n";
                return std::nullopt;
            }
        }
        if (std::string problem = passwordProblem(*password); !problem.empty()) {
            io.err << "velmir-web user: " << problem << "; nothing was changed\n";
            return std::nullopt;
        }
        return password;
    };

    if (command == "list") {
        const AccountsRead read = file.read();
        // A missing accounts file lists nothing and still succeeds; any other failed read exits
        // with UserFileProblem.
        if (read.result != AccountsRead::Result::Ok &&
            read.result != AccountsRead::Result::Absent) {
            io.err << "velmir-web user: "
                   << (read.problem.empty() ? paths.accounts + " is busy" : read.problem) << '\n';
            return UserFileProblem;
        }
        // An unreadable board still lists every account, each marked "board unreadable", and the
        // problem then goes to the error stream with exit code UserDone.
        const BoardRead board = readBoard(cl.options.folder);
        for (const Account& a : read.book.accounts)
            io.out << a.name << '\t' << roleWords(a.roles) << '\t'
                   << (a.tokenHash.empty() ? "-" : "token") << '\t' << placeOnBoard(board, a.name)
                   << '\n';
        if (!board.file)
            io.err << "velmir-web user: " << board.problem << '\n';
        return UserDone;
    }

    if (command == "add") {
        const BoardRead board = readBoard(cl.options.folder);
        if (!board.file) {
            io.err << "velmir-web user: " << board.problem << ", so " << who
                   << " cannot be found on it\n";
            return UserFileProblem;
        }
        // Only the slots in use (numReg of them) are searched, by name or by slot number.
        const std::span<const StaffRecord> inUse(board.file->slots.data(),
                                                 static_cast<std::size_t>(board.file->numReg()));
        const PersonLookup found = findPerson(who, inUse);
        if (found.outcome != PersonLookup::Outcome::Found) {
            io.err << "velmir-web user: " << lookupProblem(found, who, board.file->numReg())
                   << '\n';
            return UserWrongArguments;
        }
        const std::string name = shownName(board.file->slot(found.slot).Name);
        if (name.find_first_not_of(' ') == std::string::npos)
            return wrong("slot " + std::to_string(found.slot) + " holds no name");
        // The board's spelling has to lead back to exactly one slot, because slotOfAccount gives 0
        // for a name that is there more than once.
        if (slotOfAccount(*board.file, name) == 0) {
            io.err << "velmir-web user: " << name
                   << " is on the board more than once; an account needs a name that is there "
                      "once\n";
            return UserWrongArguments;
        }
        // The password is asked for only after the board checks pass.
        const std::optional<std::string> password = newPassword(name);
        if (!password)
            return UserWrongArguments;
        // Hashing happens before the update, so the callback only copies the finished hash into
        // the book.
        const std::string hash = hashPassword(*password, limits);
        if (hash.empty()) {
            io.err << "velmir-web user: the password could not be hashed (out of memory?)\n";
            return UserFileProblem;
        }
        bool existed = false;
        const unsigned roles = (reception ? RoleReception : 0u) | (warden ? RoleWarden : 0u);
        // When an account of that name already exists, the callback leaves the book as it is and
        // sets existed. That flag is checked first, so this case is not reported as a file
        // problem.
        const auto outcome = file.update(
            [&](AccountBook& book) {
                if (book.find(name)) {
                    existed = true;
                    return false;
                }
                Account a;
                a.name = name;
                a.roles = roles;
                a.passwordHash = hash;
                book.accounts.push_back(std::move(a));
                return true;
            },
            true, Wait, config);
        if (existed) {
            io.err << "velmir-web user: " << name
                   << " has an account already (passwd gives it a new password)\n";
            return UserWrongArguments;
        }
        if (outcome.result != AccountFile::Update::Written) {
            io.err << "velmir-web user: " << fileProblem(outcome) << '\n';
            return UserFileProblem;
        }
        log.write("account-added", {{"account", name}, {"roles", roleWords(roles)}});
        // The session key file is made beside the accounts after the first add. If that fails, the
        // exit code is UserFileProblem, but the account already written stays.
        const SessionKeyRead key = makeSessionKey(paths.key, config);
        if (key.result != SessionKeyRead::Result::Ok) {
            io.err << "velmir-web user: " << key.problem << '\n';
            return UserFileProblem;
        }
        io.out << "Added an account for " << name << " (" << roleWords(roles) << ").\n";
        return UserDone;
    }

    // remove, passwd, token: the account by its name (or the one name that
    // matches without regard to case).
    std::string name;
    std::string hash;
    std::string token;
    // The account is looked up once beforehand, for the name in the prompt and so the hashing
    // happens before the update. The callback looks WHO up again, so an account removed in between
    // gives "no account".
    if (command == "passwd") {
        const AccountsRead read = file.read();
        const Account* a = read.book.findTyped(who);
        if (!a) {
            io.err << "velmir-web user: no account is called " << who << '\n';
            return UserWrongArguments;
        }
        const std::optional<std::string> password = newPassword(a->name);
        if (!password)
            return UserWrongArguments;
        hash = hashPassword(*password, limits);
        if (hash.empty()) {
            io.err << "velmir-web user: the password could not be hashed (out of memory?)\n";
            return UserFileProblem;
        }
    }
    // Only the token's hash is stored; the token itself is printed once at the end. With --revoke
    // no token is made.
    if (command == "token" && !revoke)
        token = newToken();
    const auto outcome = file.update(
        [&](AccountBook& book) {
            // findTyped gives a const account; the exact-name find gives the one to change.
            const Account* typed = book.findTyped(who);
            if (!typed)
                return false;
            name = typed->name;
            Account& a = *book.find(name);
            if (command == "remove") {
                // Every entry of that exact name is erased.
                std::erase_if(book.accounts, [&](const Account& x) { return x.name == name; });
            } else if (command == "passwd") {
                a.passwordHash = hash;
                ++a.generation; // every session of the account ends
            } else {
                // An empty hash is what revoking stores.
                a.tokenHash = revoke ? std::string() : tokenHash(token);
            }
            return true;
        },
        false, Wait);
    // Both a callback that found nobody and a missing accounts file mean there is no such account.
    if (outcome.result == AccountFile::Update::Unchanged ||
        outcome.result == AccountFile::Update::NoAccounts) {
        io.err << "velmir-web user: no account is called " << who << '\n';
        return UserWrongArguments;
    }
    if (outcome.result != AccountFile::Update::Written) {
        io.err << "velmir-web user: " << fileProblem(outcome) << '\n';
        return UserFileProblem;
    }
    if (command == "remove") {
        log.write("account-removed", {{"account", name}});
        io.out << "Removed the account of " << name << ": its sessions and token have ended.\n";
    } else if (command == "passwd") {
        log.write("password-changed", {{"account", name}});
        io.out << "New password for " << name << ": every session of the account has ended.\n";
    } else if (revoke) {
        log.write("token-revoked", {{"account", name}});
        io.out << "The script token of " << name << " has stopped working.\n";
    } else {
        log.write("token-made", {{"account", name}});
        // The explanation goes to the error stream and only the token to the output, so the output
        // can be captured as the token alone.
        io.err << "A new script token for " << name
               << " (the old one, if any, has stopped working); send it as\n"
                  "\"Authorization: Bearer TOKEN\". It is shown this once:\n";
        io.out << token << '\n';
    }
    return UserDone;
}

} // namespace velmir::web
