/*
 * Keeps the web service's accounts file and session key. The accounts file is text: a tag line,
 * one tab-separated line per account, and a last line holding a generic hash of everything above
 * it, so a cut-short write or a hand edit is refused on reading. AccountBook looks accounts up by
 * exact name, by a name folded to lowercase cp1252, or by the hash of a bearer token. Passwords go
 * through libsodium's crypto_pwhash. AccountFile::read takes a shared lock on one byte and decodes
 * the file; update takes the exclusive lock, rereads, runs a change callback and replaces the file
 * by rename or rewrites it in place. The session key is made once, by linking a finished file into
 * place.
 */
#include "web/accounts.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "board/person_lookup.h"
#include "platform/cp1252.h"
#include "platform/shared_file.h"
#include "platform/text_lines.h"
#include "platform/whole_number.h"
#include "web/web_text.h"

namespace velmir::web {

namespace {

// Must be the first line that is neither blank nor a comment, or decoding refuses the file.
constexpr std::string_view FileTag = "velmir-web accounts 1";
// An upper bound of 4 MiB on what readAll takes from either file.
constexpr std::size_t MaxAccountsFileBytes = std::size_t{4} << 20;
constexpr std::size_t MaxAccounts = 10000;
// The lock: one byte far past the end of the file, as the board's.
constexpr off_t LockByte = 0x40000000;

std::string typedKey(std::string_view name) {
    // Names are converted to cp1252 and lowercased, so "Anna" and "ANNA" give the same key.
    return cp1252Lower(utf8ToCp1252(name));
}

std::string checksum(std::string_view text) {
    // A 32-byte generic hash, given as hex text.
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return hexText(digest, sizeof digest);
}

bool sameText(std::string_view a, std::string_view b) {
    // Lengths are compared first; sodium_memcmp then takes the same time wherever the bytes
    // differ.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::string roleWords(unsigned roles) {
    std::string out;
    if (roles & RoleReception)
        out += "reception";
    if (roles & RoleWarden)
        out += out.empty() ? "warden" : ",warden";
    // With both roles the result is "reception,warden"; with none it is "-", which decodeAccounts
    // reads back as no roles.
    return out.empty() ? "-" : out;
}

const Account* AccountBook::find(std::string_view name) const {
    for (const Account& a : accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

Account* AccountBook::find(std::string_view name) {
    for (Account& a : accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

const Account* AccountBook::findTyped(std::string_view typed) const {
    // An exact name wins. Otherwise a folded match counts only when it is unique: two accounts
    // that fold to the same key give nullptr.
    if (const Account* exact = find(typed))
        return exact;
    const std::string key = typedKey(typed);
    const Account* found = nullptr;
    for (const Account& a : accounts) {
        if (typedKey(a.name) != key)
            continue;
        if (found)
            return nullptr;
        found = &a;
    }
    return found;
}

const Account* AccountBook::findToken(std::string_view token) const {
    // Anything without the prefix is refused before hashing.
    if (token.substr(0, TokenPrefix.size()) != TokenPrefix)
        return nullptr;
    const std::string hash = tokenHash(token);
    const Account* found = nullptr;
    // Every account is compared without stopping early; if two accounts held the same hash, the
    // later one would be returned.
    for (const Account& a : accounts)
        if (!a.tokenHash.empty() && sameText(a.tokenHash, hash))
            found = &a;
    return found;
}

std::string encodeAccounts(const AccountBook& book) {
    std::string out = "# The accounts of velmir-web: change them with velmir-web user, never by "
                      "hand\n";
    out += FileTag;
    out += '\n';
    for (const Account& a : book.accounts) {
        // Fields: name, roles, generation, password hash, and the token hash or "-". The name and
        // password hash go through lineField so they stay on one line.
        out += "account\t" + lineField(a.name) + "\t" + roleWords(a.roles) + "\t" +
               std::to_string(a.generation) + "\t" + lineField(a.passwordHash) + "\t" +
               (a.tokenHash.empty() ? std::string("-") : a.tokenHash) + "\n";
    }
    // The check covers every line above it, including the comment and the tag.
    return out + "check\t" + checksum(out) + "\n";
}

std::optional<AccountBook> decodeAccounts(std::string_view text, std::string& problem) {
    const std::size_t checkAt = text.rfind("check\t");
    // The last "check\t" must begin a line; a file that lacks one, or has that text inside another
    // line, is refused.
    if (checkAt == std::string_view::npos || (checkAt > 0 && text[checkAt - 1] != '\n')) {
        problem = "its last line, the check, is missing (a write cut short?)";
        return std::nullopt;
    }
    // Skips the 6 characters of "check\t".
    std::string_view check = text.substr(checkAt + 6);
    if (!check.empty() && check.back() == '\n')
        check.remove_suffix(1);
    // Any change above the check line, including one to the comment, fails here.
    if (check != checksum(text.substr(0, checkAt))) {
        problem = "its check does not match its lines (a write cut short, or an edit by hand)";
        return std::nullopt;
    }
    AccountBook book;
    const std::vector<std::string> lines = splitLines(text.substr(0, checkAt));
    bool tagged = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1);
        // Blank and "#" lines are skipped anywhere, including before the tag.
        if (line.empty() || line[0] == '#')
            continue;
        if (!tagged) {
            if (line != FileTag) {
                problem = where + " is not \"" + std::string(FileTag) + "\"";
                return std::nullopt;
            }
            tagged = true;
            continue;
        }
        const std::vector<std::string_view> f = tabFields(line);
        if (f.size() != 6 || f[0] != "account") {
            problem = where + " is no account";
            return std::nullopt;
        }
        Account a;
        std::optional<std::string> name = fromLineField(f[1]);
        std::optional<std::string> hash = fromLineField(f[4]);
        const std::optional<long> generation = digitsNumber(f[3]);
        // A name must be non-empty and a generation at least 1.
        if (!name || name->empty() || !hash || !generation || *generation < 1) {
            problem = where + " has a broken field";
            return std::nullopt;
        }
        a.name = std::move(*name);
        a.passwordHash = std::move(*hash);
        a.generation = static_cast<std::uint64_t>(*generation);
        // Roles are matched as whole comma-separated words: "warden,reception" gives both, and
        // unknown words are ignored.
        if (f[2] != "-") {
            for (std::string_view word :
                 {std::string_view("reception"), std::string_view("warden")})
                if (("," + std::string(f[2]) + ",").find("," + std::string(word) + ",") !=
                    std::string::npos)
                    a.roles |= word == "reception" ? RoleReception : RoleWarden;
        }
        if (f[5] != "-")
            a.tokenHash = std::string(f[5]);
        // Only exact repeats are refused; names that differ in case alone are both kept, and
        // findTyped then finds them only by exact name.
        if (book.find(a.name)) {
            problem = where + " names " + logText(a.name) + " a second time";
            return std::nullopt;
        }
        // Tested before each push, so the 10000th account is taken and a further one is refused.
        if (book.accounts.size() >= MaxAccounts) {
            problem = "it holds more than " + std::to_string(MaxAccounts) + " accounts";
            return std::nullopt;
        }
        book.accounts.push_back(std::move(a));
    }
    // A file with only comments and blank lines, or none at all, never reaches the tag.
    if (!tagged) {
        problem = "it is no accounts file";
        return std::nullopt;
    }
    return book;
}

// ---- passwords and tokens ---------------------------------------------

bool cryptoReady() {
    // sodium_init runs on the first call only, and every later call returns the same result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string passwordProblem(std::string_view password) {
    // The byte limit is tested before the character count; utf8Length counts characters, not
    // bytes.
    if (password.size() > MaxPasswordBytes)
        return "a password may have at most " + std::to_string(MaxPasswordBytes) + " bytes";
    if (utf8Length(password) < MinPasswordLength)
        return "a password needs at least " + std::to_string(MinPasswordLength) + " characters";
    return {};
}

std::string hashPassword(std::string_view password, HashLimits limits) {
    // An empty string stands for failure; verifyPassword refuses an empty hash.
    if (!cryptoReady())
        return {};
    char out[crypto_pwhash_STRBYTES];
    // The result string carries the salt and the limits, which is what needsRehash compares later.
    if (crypto_pwhash_str(out, password.data(), password.size(), limits.passes, limits.memory) != 0)
        return {};
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    // A password over the byte limit is refused before any hashing work.
    if (!cryptoReady() || hash.empty() || password.size() > MaxPasswordBytes)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool needsRehash(const std::string& hash, HashLimits limits) {
    // Compares the limits recorded in the hash string with the ones asked for.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits.passes, limits.memory) != 0;
}

const std::string& decoyHash(HashLimits limits) {
    // One hash per pair of limits. It is made on first use from a random password and kept for the
    // life of the process, and the map is guarded by the mutex. The returned reference stays valid
    // because std::map nodes do not move. A failed hash stays empty, and the next call tries
    // again.
    static std::mutex mutex;
    static std::map<std::pair<unsigned long long, std::size_t>, std::string> made;
    std::lock_guard lock(mutex);
    std::string& hash = made[{limits.passes, limits.memory}];
    if (hash.empty()) {
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        hash = hashPassword(hexText(random, sizeof random), limits);
    }
    return hash;
}

std::string newToken() {
    unsigned char random[32];
    // Called for its sodium_init before the random bytes; its result is not used.
    cryptoReady();
    randombytes_buf(random, sizeof random);
    return std::string(TokenPrefix) + base64Url(random, sizeof random);
}

std::string tokenHash(std::string_view token) {
    // The same generic hash as the check line; only this hash of a token is stored in the file.
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hexText(digest, sizeof digest);
}

// ---- the files ----------------------------------------------------------

AccountPaths accountPathsFor(const std::string& configFile) {
    std::string stem = configFile;
    const std::size_t slash = stem.rfind('/');
    const std::size_t dot = stem.rfind('.');
    // The extension is cut only when the dot comes after the last slash and is not its first
    // character: "/etc/x/web.conf" gives "/etc/x/web.accounts", while "/etc/.hidden" gives
    // "/etc/.hidden.accounts".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        stem.erase(dot);
    return {stem + ".accounts", stem + ".session-key"};
}

namespace {

FileStamp stampOfStat(const struct stat& st) {
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    // Times are kept in nanoseconds, so two writes within one second still give different stamps.
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Only the one byte at LockByte is locked, so the lock never covers file content.
// Open-file-description locks are tried first because they belong to the open file, so two threads
// of one process contend as well. EINVAL means they are not supported, and classic POSIX locks are
// used instead. With wait false, a lock held elsewhere fails with EAGAIN or EACCES.
bool lockRange(int fd, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockByte;
    fl.l_len = 1;
#ifdef F_OFD_SETLK
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0;
}

// The whole of an open regular file, up to the limit.
std::optional<std::string> readAll(int fd, int& error) {
    std::string out;
    char buffer[8192];
    off_t at = 0;
    while (true) {
        // pread from offset 0 ignores the file position, and EINTR retries the same offset.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return std::nullopt;
        }
        if (n == 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
        // Tested after each append, so the read fails as soon as it holds more than the limit.
        if (out.size() > MaxAccountsFileBytes) {
            error = EFBIG;
            return std::nullopt;
        }
    }
}

bool writeAllAt(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        // Writes at absolute offsets starting from 0, resuming after short writes.
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare name gives "." and "/x" gives "/".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string errorText(const std::string& path, int error) {
    return path + ": " + systemErrorText(error);
}

// Gives a new file the group of the file named (best effort) and mode.
void takeGroupOf(int fd, const std::string& groupOf, mode_t mode) {
    struct stat model {};
    // A failed group change is ignored; the mode is set even if stat fails.
    if (!groupOf.empty() && ::stat(groupOf.c_str(), &model) == 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), model.st_gid);
    ::fchmod(fd, mode);
}

// Replaces the locked file (fd, whose attributes are st) with content: by a
// new file renamed over it where the folder takes one, else in place.
bool replaceLocked(const std::string& path, int fd, const struct stat& st, std::string_view content,
                   int& error) {
    const std::string folder = folderOf(path);
    // With no slash, rfind returns npos and npos + 1 wraps to 0, so base is the whole path.
    const std::string base = path.substr(path.rfind('/') + 1);
    std::string temp;
    int out = -1;
    // Up to 20 random names are tried. Only EEXIST leads to another try; any other error gives up
    // on the rename and leads to the rewrite in place below.
    for (int attempt = 0; attempt < 20 && out < 0; ++attempt) {
        unsigned char random[6];
        randombytes_buf(random, sizeof random);
        temp = folder + "/." + base + "." + hexText(random, sizeof random) + ".tmp";
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out >= 0) {
        bool ok = writeAllAt(out, content);
        if (ok) {
            // The old file's owner is copied where allowed; otherwise at least its group. Its
            // permission bits are copied too.
            if (::fchown(out, st.st_uid, st.st_gid) != 0)
                (void)::fchown(out, static_cast<uid_t>(-1), st.st_gid);
            ::fchmod(out, st.st_mode & 0777);
            // fsync before rename, so the name never points at a file whose content has not
            // reached the disk; the folder's fsync afterwards makes the rename itself last.
            ok = ::fsync(out) == 0;
        }
        if (::close(out) != 0)
            ok = false;
        if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
            return true;
        }
        // On any failure the temporary file is removed and the original is left as it was.
        error = errno;
        ::unlink(temp.c_str());
        return false;
    }
    // A folder that takes no new file (a service that may write this one file
    // only): the file rewritten in place under the lock; readers take the
    // lock too, and the check line finds a write cut short.
    if (!writeAllAt(fd, content) || ::ftruncate(fd, static_cast<off_t>(content.size())) != 0 ||
        ::fsync(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace

std::optional<FileStamp> stampOf(const std::string& path) {
    // Follows a symbolic link, and gives nullopt on any stat failure.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return stampOfStat(st);
}

AccountsRead AccountFile::read() const {
    AccountsRead r;
    // O_NONBLOCK keeps the open of a FIFO from hanging; fstat below then refuses anything that is
    // not a regular file.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is Absent, told apart from one that cannot be opened.
        if (errno == ENOENT) {
            r.result = AccountsRead::Result::Absent;
            return r;
        }
        r.result = AccountsRead::Result::Unreadable;
        r.problem = errorText(path_, errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.result = AccountsRead::Result::Unreadable;
        r.problem = errorText(path_, S_ISDIR(st.st_mode) ? EISDIR : NotRegularFileError);
        return r;
    }
    // The stamp is recorded before the later checks, so Unsafe, Busy and Damaged results carry it
    // too.
    r.stamp = stampOfStat(st);
    if (st.st_mode & S_IWOTH) {
        ::close(fd);
        r.result = AccountsRead::Result::Unsafe;
        r.problem = path_ + " may be changed by every user of this computer: not believed "
                            "(chmod o-w it)";
        return r;
    }
    // A reader takes the lock shared, without waiting: a file being
    // rewritten in place is read again at the next look.
    if (!lockRange(fd, F_RDLCK, false) && errno != ENOLCK && errno != EBADF) {
        ::close(fd);
        // A lock refused with ENOLCK or EBADF lets the read go on without the lock; any other
        // refusal means a writer holds it.
        r.result = AccountsRead::Result::Busy;
        return r;
    }
    int error = 0;
    std::optional<std::string> text = readAll(fd, error);
    ::close(fd);
    if (!text) {
        r.result = AccountsRead::Result::Unreadable;
        r.problem = errorText(path_, error);
        return r;
    }
    // decodeAccounts fills the problem, which is then prefixed with the path.
    std::optional<AccountBook> book = decodeAccounts(*text, r.problem);
    if (!book) {
        r.result = AccountsRead::Result::Damaged;
        r.problem = path_ + " is damaged: " + r.problem;
        return r;
    }
    r.result = AccountsRead::Result::Ok;
    r.book = std::move(*book);
    return r;
}

AccountFile::UpdateOutcome AccountFile::update(const std::function<bool(AccountBook&)>& change,
                                               bool create, std::chrono::milliseconds wait,
                                               const std::string& groupOf) const {
    UpdateOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Each thread has its own generator for the random naps of 5 to 20 ms between lock attempts.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> nap(5, 20);
    while (true) {
        bool made = false;
        int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // O_EXCL makes only one caller the creator; the new file gets the group of groupOf and
            // mode 0660.
            fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                made = true;
                takeGroupOf(fd, groupOf, 0660);
            } else if (errno == EEXIST) {
                // Another writer created the file in the meantime: the loop opens that file
                // instead.
                continue; // another writer made it meanwhile
            }
        }
        if (fd < 0) {
            if (errno == ENOENT) {
                // ENOENT here means either create was false, or the file could not be created
                // because its folder is missing.
                outcome.result = Update::NoAccounts;
                return outcome;
            }
            outcome.result = Update::Failed;
            outcome.problem = errorText(path_, errno);
            return outcome;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            outcome.result = Update::Failed;
            outcome.problem = errorText(path_, NotRegularFileError);
            return outcome;
        }
        if (!lockRange(fd, F_WRLCK, false)) {
            const int error = errno;
            ::close(fd);
            // Any lock error other than EAGAIN or EACCES fails at once, without retrying.
            if (error != EAGAIN && error != EACCES) {
                outcome.result = Update::Failed;
                outcome.problem = errorText(path_, error);
                return outcome;
            }
            // The deadline is tested only after a failed lock, so a wait of 0 still makes one
            // attempt.
            if (std::chrono::steady_clock::now() >= deadline) {
                outcome.result = Update::Busy;
                outcome.problem = path_ + " stayed locked by another writer";
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(nap(random)));
            continue;
        }
        // The file may have been replaced while we waited for its lock: then
        // the lock is on a file nobody reads any more.
        struct stat now {};
        // If the path's inode or device differs from the locked file's, a writer renamed a new
        // file into place, and the loop starts over on it.
        if (::stat(path_.c_str(), &now) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        int error = 0;
        std::optional<std::string> text = readAll(fd, error);
        if (!text) {
            ::close(fd);
            outcome.result = Update::Failed;
            outcome.problem = errorText(path_, error);
            return outcome;
        }
        AccountBook book;
        // Only a file created by this call and still empty starts from an empty book; every other
        // file must decode.
        if (!(made && text->empty())) {
            std::string problem;
            std::optional<AccountBook> decoded = decodeAccounts(*text, problem);
            if (!decoded) {
                ::close(fd);
                outcome.result = Update::Damaged;
                outcome.problem = path_ + " is damaged: " + problem;
                return outcome;
            }
            book = std::move(*decoded);
        }
        // A change that returns false writes nothing, and a file created by this call is removed
        // again so that no empty file is left behind.
        if (!change(book)) {
            if (made)
                ::unlink(path_.c_str());
            ::close(fd);
            outcome.result = Update::Unchanged;
            return outcome;
        }
        const std::string content = encodeAccounts(book);
        // The fd stays open, and the lock held, until after the replace; writers waiting on the
        // old file then see a new inode and retry.
        const bool ok = replaceLocked(path_, fd, st, content, error);
        ::close(fd);
        if (!ok) {
            outcome.result = Update::Failed;
            outcome.problem = errorText(path_, error);
            return outcome;
        }
        outcome.result = Update::Written;
        return outcome;
    }
}

// ---- the session key ----------------------------------------------------

SessionKeyRead readSessionKey(const std::string& path) {
    SessionKeyRead r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.result =
            errno == ENOENT ? SessionKeyRead::Result::Absent : SessionKeyRead::Result::Unreadable;
        // The problem text is set for Absent as well.
        r.problem = errorText(path, errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.result = SessionKeyRead::Result::Unreadable;
        r.problem = errorText(path, NotRegularFileError);
        return r;
    }
    r.stamp = stampOfStat(st);
    // Refused if other users may read or write it; group read is allowed, which matches the 0640
    // that makeSessionKey gives.
    if (st.st_mode & (S_IROTH | S_IWOTH)) {
        ::close(fd);
        r.result = SessionKeyRead::Result::Unsafe;
        r.problem = path + " may be read or changed by every user of this computer: not used "
                           "(chmod o-rw it)";
        return r;
    }
    int error = 0;
    std::optional<std::string> bytes = readAll(fd, error);
    ::close(fd);
    if (!bytes) {
        r.result = SessionKeyRead::Result::Unreadable;
        r.problem = errorText(path, error);
        return r;
    }
    if (bytes->size() < MinSessionKeyBytes) {
        r.result = SessionKeyRead::Result::TooShort;
        r.problem = path + " holds fewer than " + std::to_string(MinSessionKeyBytes) + " bytes";
        // A key that is too short is wiped from memory before returning. Longer keys are taken
        // whole.
        sodium_memzero(bytes->data(), bytes->size());
        return r;
    }
    r.result = SessionKeyRead::Result::Ok;
    r.bytes = std::move(*bytes);
    return r;
}

SessionKeyRead makeSessionKey(const std::string& path, const std::string& groupOf) {
    SessionKeyRead existing = readSessionKey(path);
    // Any result other than Absent is returned as it is, including Unsafe or TooShort, so an
    // existing key is never replaced.
    if (existing.result != SessionKeyRead::Result::Absent)
        return existing;
    cryptoReady();
    // Written whole under another name first, then linked into place: the
    // link, like O_EXCL, fails when the key is there, so two makers never
    // make two keys and no reader sees half of one.
    unsigned char random[6];
    randombytes_buf(random, sizeof random);
    const std::string folder = folderOf(path);
    const std::string temp =
        folder + "/." + path.substr(path.rfind('/') + 1) + "." + hexText(random, 6) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SessionKeyRead r;
        r.result = SessionKeyRead::Result::Unreadable;
        r.problem = "cannot make the session key " + errorText(path, errno);
        return r;
    }
    unsigned char key[MinSessionKeyBytes];
    randombytes_buf(key, sizeof key);
    takeGroupOf(fd, groupOf, 0640);
    bool ok = writeAllAt(fd, std::string_view(reinterpret_cast<const char*>(key), sizeof key)) &&
              ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ok = ::close(fd) == 0 && ok;
    // EEXIST means another maker linked its key first; that counts as success, and the key read
    // below is that one.
    const int error = ok ? (::link(temp.c_str(), path.c_str()) == 0 ? 0 : errno) : errno;
    ::unlink(temp.c_str());
    if (error != 0 && error != EEXIST) {
        SessionKeyRead r;
        r.result = SessionKeyRead::Result::Unreadable;
        r.problem = "cannot make the session key " + errorText(path, error);
        return r;
    }
    // Reread, so a new key passes the same checks as any other read.
    return readSessionKey(path);
}

} // namespace velmir::web
