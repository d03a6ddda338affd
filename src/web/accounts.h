#pragma once
// The web's accounts: one per person of the board, by the name the board
// shows, with a password hash (Argon2id), the roles, a generation number that
// ends every session of the account when it changes, and the hash of a
// script token. They live in a file beside the server's options file, never
// in the board folder (any member of the folder's group could forge them
// there), and the session key beside them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmir::web {

// What an account may do beyond its own record and messages.
enum Role : unsigned {
    RoleReception = 1, // any person's record, and the roll-call
    RoleWarden = 2,    // the roll-call
};
std::string roleWords(unsigned roles); // "reception,warden", "-" for none

struct Account {
    std::string name; // as the board shows it (UTF-8, without the stored leading blank)
    unsigned roles = 0;
    // Every session carries the generation it was made in; sign-out, a new
    // password and a new list of accounts without this one end them.
    std::uint64_t generation = 1;
    std::string passwordHash; // crypto_pwhash_str
    std::string tokenHash;    // hex BLAKE2b of the script token; empty: none

    bool may(Role role) const { return (roles & role) != 0; }
};

struct AccountBook {
    std::vector<Account> accounts;

    // The account of exactly this name.
    const Account* find(std::string_view name) const;
    Account* find(std::string_view name);
    // The account a user means by what they typed: the exact name, else the
    // one name that matches without regard to case (of ASCII and of the
    // letters of Windows-1252); nullptr when none, or more than one.
    const Account* findTyped(std::string_view typed) const;
    // The account whose script token this is (compared in constant time).
    const Account* findToken(std::string_view token) const;
};

// The file's text, its last line a checksum of the others, so that a torn
// write is found rather than read as fewer accounts.
std::string encodeAccounts(const AccountBook& book);
// The accounts of a file's text; std::nullopt with what is wrong.
std::optional<AccountBook> decodeAccounts(std::string_view text, std::string& problem);

// ---- passwords and tokens ---------------------------------------------

// The cost of one password hash: Argon2id, passes over memory.
struct HashLimits {
    unsigned long long passes = 2;
    std::size_t memory = std::size_t{32} << 20;
};
inline constexpr HashLimits DefaultHashLimits{};

inline constexpr std::size_t MinPasswordLength = 10;  // characters
inline constexpr std::size_t MaxPasswordBytes = 1024; // what a sign-in reads of it

// Initialises libsodium; false when it cannot be used.
bool cryptoReady();

// Why a new password is refused; empty when it is fine.
std::string passwordProblem(std::string_view password);
// The hash string of password; empty when it could not be made (no memory).
std::string hashPassword(std::string_view password, HashLimits limits);
bool verifyPassword(const std::string& hash, std::string_view password);
// The hash was made with other limits than these.
bool needsRehash(const std::string& hash, HashLimits limits);
// The hash that an unknown name is checked against, so that it costs what a
// known one costs (made once per limits).
const std::string& decoyHash(HashLimits limits);

// A new script token ("velmir_" and 43 characters) and the hash kept of it.
inline constexpr std::string_view TokenPrefix = "velmir_";
std::string newToken();
std::string tokenHash(std::string_view token);

// ---- the files ----------------------------------------------------------

// The accounts and the session key beside the options file:
// /etc/velmir/web-office.conf -> web-office.accounts, web-office.session-key.
struct AccountPaths {
    std::string accounts;
    std::string key;
};
AccountPaths accountPathsFor(const std::string& configFile);

// How a look at a file went: its identity and change times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::string& path);

struct AccountsRead {
    enum class Result {
        Absent,     // no file: nobody can sign in
        Ok,         // book holds the accounts
        Busy,       // a writer holds the file: read again shortly
        Damaged,    // the file does not decode (problem says where)
        Unreadable, // the system's error (problem)
        Unsafe,     // anybody may write the file: not believed
    };
    Result result = Result::Absent;
    AccountBook book;
    FileStamp stamp;
    std::string problem;
};

// The accounts file: read without waiting, and changed under its lock (a
// lock on the file itself, taken by every reader and writer). A change
// replaces the file by a rename where its folder lets the writer make a
// file, and rewrites it in place otherwise (a service that may write that
// one file only).
class AccountFile {
  public:
    explicit AccountFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    AccountsRead read() const;

    enum class Update {
        Written,
        Unchanged,  // change returned false
        Busy,       // another writer held it for the whole wait
        Damaged,    // the file does not decode: nothing written
        Failed,     // the system's error (problem)
        NoAccounts, // no file, and none was to be made
    };
    struct UpdateOutcome {
        Update result = Update::Failed;
        std::string problem;
    };
    // Under the exclusive lock: reads the accounts, lets change change them
    // (false: nothing to write), and writes them. With create, a missing
    // file is made (mode 0660, the group of groupOf when that is given).
    UpdateOutcome update(const std::function<bool(AccountBook&)>& change, bool create,
                         std::chrono::milliseconds wait,
                         const std::string& groupOf = std::string()) const;

  private:
    std::string path_;
};

// ---- the session key ----------------------------------------------------

// At least this many random bytes.
inline constexpr std::size_t MinSessionKeyBytes = 32;

struct SessionKeyRead {
    enum class Result { Ok, Absent, Unsafe, TooShort, Unreadable };
    Result result = Result::Absent;
    std::string bytes;
    FileStamp stamp;
    std::string problem;
};
SessionKeyRead readSessionKey(const std::string& path);
// Makes the key when there is none: 32 random bytes, made once (O_EXCL: of
// two servers starting together, one makes it and the other reads it),
// mode 0640 with the group of groupOf when that is given. Then reads it.
SessionKeyRead makeSessionKey(const std::string& path, const std::string& groupOf = std::string());

} // namespace velmir::web
