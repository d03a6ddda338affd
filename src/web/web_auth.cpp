/*
 * Decides who makes a web request, and signs accounts in and out, against an account book and a
 * session key that are read from files. refresh reads both files again when their stamps change,
 * or when forced, and makes the key when accounts exist and none is there; it then swaps the
 * shared book and keys under the mutex. Readers copy those shared pointers under the lock and then
 * work on that snapshot without holding it. identify takes either a bearer token or exactly one
 * session cookie. signOut raises the account's generation, which ends every cookie and stream
 * granted under the old one.
 */
#include "web/web_auth.h"

#include <sodium.h>

#include "platform/cp1252.h"
#include "web/web_text.h"

namespace velmir::web {

namespace {

// Strips only spaces and tabs from both ends; the result views the caller's text, so it must not
// outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Board names are held in CP1252 with a leading space, so the account is converted and prefixed
// before an exact comparison. Slots are numbered 1 to numReg. If the name matches slots 2 and 5,
// slot becomes 2, and the second match returns 0.
int slotOfAccount(const BoardFile& board, std::string_view account) {
    const std::string stored = " " + utf8ToCp1252(account);
    int slot = 0;
    for (int n = 1; n <= board.numReg(); ++n)
        if (board.slot(n).Name == stored) {
            if (slot != 0)
                return 0;
            slot = n;
        }
    return slot;
}

// Copies only what grantHolds later rechecks. Without an account the name, generation and hash
// keep their defaults; without a session the times stay 0.
StreamGrant grantOf(const Identity& id) {
    StreamGrant g;
    g.via = id.via;
    if (id.account) {
        g.account = id.account->name;
        g.generation = id.account->generation;
        g.tokenHash = id.account->tokenHash;
    }
    if (id.session) {
        g.startedS = id.session->startedS;
        g.renewedS = id.session->renewedS;
    }
    return g;
}

WebAuth::WebAuth(AccountPaths paths, HashLimits limits, SessionTimes times, SecurityLog log,
                 SignInRules signInRules)
    : paths_(std::move(paths)), limits_(limits), times_(times), log_(std::move(log)),
      signInLimits_(signInRules), book_(std::make_shared<AccountBook>()) {
    cryptoReady();
}

std::string WebAuth::refresh(bool force) {
    if (!enabled())
        return {};
    // The stamps are taken before reading. If a file changes between the stamp and the read, the
    // stored stamp is older than what was read, and the next refresh reads the file again.
    const std::optional<FileStamp> accountStamp = stampOf(paths_.accounts);
    const std::optional<FileStamp> keyStamp = stampOf(paths_.key);
    {
        std::lock_guard lock(mutex_);
        if (!force && accountStamp == bookStamp_ && keyStamp == keyStamp_)
            return problem_;
    }
    std::string problem;
    std::shared_ptr<const AccountBook> book;
    const AccountsRead read = AccountFile(paths_.accounts).read();
    switch (read.result) {
    // Neither the stamps nor the book change, so the next call retries the read.
    case AccountsRead::Result::Busy:
        // Being rewritten in place: the next look reads it.
        return problem_;
    case AccountsRead::Result::Ok:
        book = std::make_shared<AccountBook>(read.book);
        break;
    case AccountsRead::Result::Absent:
        book = std::make_shared<AccountBook>();
        break;
    // Any other result leaves an empty book, so no name is found at sign-in, and keeps the
    // reader's problem text.
    default:
        // Nobody signs in on accounts that cannot be believed.
        book = std::make_shared<AccountBook>();
        problem = read.problem;
        break;
    }
    std::shared_ptr<const SessionKeys> keys;
    // A key is only wanted when there are accounts; with none, keys_ becomes null and cookies are
    // neither decoded nor made.
    if (!book->accounts.empty()) {
        SessionKeyRead key = readSessionKey(paths_.key);
        if (key.result == SessionKeyRead::Result::Absent)
            key = makeSessionKey(paths_.key, paths_.accounts);
        if (key.result == SessionKeyRead::Result::Ok)
            keys = std::make_shared<SessionKeys>(key.bytes);
        else if (problem.empty())
            problem = key.problem + "; nobody can sign in";
        // Wipes the local copy of the key bytes once SessionKeys holds its own copy.
        sodium_memzero(key.bytes.data(), key.bytes.size());
    }
    std::lock_guard lock(mutex_);
    book_ = std::move(book);
    keys_ = std::move(keys);
    // After an Absent read the stamp is stored as nullopt. A file that appears later then differs
    // from it and is read.
    bookStamp_ = read.result == AccountsRead::Result::Absent ? std::nullopt : accountStamp;
    // Stamped after makeSessionKey may have written the key, so the new file does not count as a
    // change next time.
    keyStamp_ = stampOf(paths_.key);
    // Logs only when the problem becomes a new non-empty text, so repeated refreshes log the same
    // fault once.
    if (problem != problem_ && !problem.empty())
        log_.write("accounts-unusable", {{"problem", problem}});
    problem_ = problem;
    return problem_;
}

// Returns the shared snapshot; the caller's pointer keeps that book alive even after a refresh
// swaps it.
std::shared_ptr<const AccountBook> WebAuth::book() const {
    std::lock_guard lock(mutex_);
    return book_;
}

std::size_t WebAuth::accountCount() const {
    return book()->accounts.size();
}

// The checks run in order: a token placed in a cookie, then both a cookie and a header, then the
// header's form and the token, then the cookie. No cookie and no header gives an identity with
// Via::None and no refusal.
Identity WebAuth::identify(const HttpRequest& request, bool secure, const BoardFile* board,
                           std::int64_t nowS, const std::string& address) const {
    Identity id;
    if (!enabled())
        return id;
    std::shared_ptr<const AccountBook> book;
    std::shared_ptr<const SessionKeys> keys;
    {
        std::lock_guard lock(mutex_);
        book = book_;
        keys = keys_;
    }
    const std::string* cookieHeader = request.header("cookie");
    // Collects every value of the session cookie, whose name depends on secure; more than one is
    // handled below.
    const std::vector<std::string> cookies =
        cookieHeader ? cookieValues(*cookieHeader, sessionCookieName(secure))
                     : std::vector<std::string>();
    const std::string* authorization = request.header("authorization");
    // Checked before the both-given rule, so a token in a cookie is always logged, refused and
    // cleared.
    for (const std::string& c : cookies)
        if (c.rfind(TokenPrefix, 0) == 0) {
            id.refusal = 401;
            id.refusalText = "A script token goes in the Authorization header, never in a cookie.";
            id.endCookie = true;
            log_.write("refused", {{"reason", "a token in a cookie"}, {"address", address}});
            return id;
        }
    if (authorization && !cookies.empty()) {
        id.refusal = 400;
        id.refusalText = "Give a session cookie or a token, not both.";
        return id;
    }
    if (authorization) {
        const std::string_view value = trimmed(*authorization);
        // The scheme is the text up to the first space, compared case-insensitively. The token is
        // trimmed again, so "Bearer   abc" gives "abc".
        const std::size_t blank = value.find(' ');
        if (blank == std::string_view::npos || lowerCase(value.substr(0, blank)) != "bearer") {
            id.refusal = 401;
            id.refusalText = "The Authorization header takes \"Bearer\" and a token.";
            return id;
        }
        const Account* account = book->findToken(trimmed(value.substr(blank + 1)));
        if (!account) {
            id.refusal = 401;
            id.refusalText = "This token belongs to no account.";
            log_.write("refused", {{"reason", "an unknown token"}, {"address", address}});
            return id;
        }
        id.via = Via::Token;
        id.account = *account;
    } else if (!cookies.empty()) {
        std::optional<Session> session;
        // Only a single cookie is decoded. Two values, or no keys, leave session empty, and the
        // cookie is cleared below.
        if (cookies.size() == 1 && keys)
            session = decodeSession(cookies[0], *keys);
        const Account* account = session ? book->find(session->account) : nullptr;
        // A generation that differs from the account's means a sign-out since the cookie was made.
        if (!session || !account || account->generation != session->generation ||
            ageOf(*session, nowS, times_) == SessionAge::Ended) {
            // Ended, or never ours: forgotten, as if none had come.
            id.endCookie = true;
            return id;
        }
        id.via = Via::Cookie;
        id.account = *account;
        id.renew = ageOf(*session, nowS, times_) == SessionAge::Renew;
        id.session = std::move(session);
    } else {
        return id;
    }
    // Without a board, slot stays 0.
    if (board)
        id.slot = slotOfAccount(*board, id.account->name);
    return id;
}

// keys_ is read under the lock because refresh may swap it. Without keys there is no token.
std::string WebAuth::csrfOf(const Session& session) const {
    std::lock_guard lock(mutex_);
    return keys_ ? csrfToken(session, *keys_) : std::string();
}

bool WebAuth::csrfMatches(const Session& session, std::string_view token) const {
    std::lock_guard lock(mutex_);
    return keys_ && velmir::web::csrfMatches(session, *keys_, token);
}

// The cookie's remaining time counts from the session's start, not from now. With startedS 1000, a
// lifetime of 3600 and nowS 2000, it is 2600.
std::string WebAuth::renewedCookie(const Session& session, bool secure, std::int64_t nowS) const {
    Session renewed = session;
    renewed.renewedS = nowS;
    std::lock_guard lock(mutex_);
    if (!keys_)
        return {};
    return sessionCookie(encodeSession(renewed, *keys_), secure,
                         renewed.startedS + times_.lifetimeS - nowS);
}

bool WebAuth::grantHolds(const StreamGrant& grant, std::int64_t nowS) const {
    // A stream opened with no sign-in is never ended here.
    if (grant.via == Via::None)
        return true;
    std::shared_ptr<const AccountBook> book = this->book();
    const Account* account = book->find(grant.account);
    if (!account)
        return false;
    if (grant.via == Via::Token)
        return account->tokenHash == grant.tokenHash;
    // The session's age is rebuilt from the times copied into the grant, so a renewal made after
    // the grant is not seen.
    Session s;
    s.startedS = grant.startedS;
    s.renewedS = grant.renewedS;
    return account->generation == grant.generation && ageOf(s, nowS, times_) != SessionAge::Ended;
}

SignInResult WebAuth::signIn(std::string_view name, std::string_view password,
                             const std::string& address, bool secure,
                             const std::shared_ptr<const BoardFile>& board, std::int64_t nowS) {
    SignInResult result;
    // Refreshes first, so a sign-out or change made by another server or the administrator is
    // seen.
    refresh();
    std::shared_ptr<const AccountBook> book = this->book();
    const Account* found = book->findTyped(name);
    // An unknown name costs the hash a known one costs.
    const std::string& hash = found ? found->passwordHash : decoyHash(limits_);
    // The password is verified in every case, so an unknown name and a known one cost the same
    // hash.
    const bool passwordOk = verifyPassword(hash, password);
    std::string_view why;
    if (!found)
        why = "no such account";
    else if (!passwordOk)
        why = "wrong password";
    else if (!board || slotOfAccount(*board, found->name) == 0)
        why = "the account's name is not on the board once";
    std::shared_ptr<const SessionKeys> keys;
    {
        std::lock_guard lock(mutex_);
        keys = keys_;
    }
    if (why.empty() && !keys)
        why = "no session key";
    if (!why.empty()) {
        // The limits take milliseconds, hence nowS times 1000.
        signInLimits_.failed(name, address, nowS * 1000);
        log_.write("sign-in-failed", {{"name", name}, {"address", address}, {"reason", why}});
        return result;
    }
    // The session uses the account as read before any rehash; a rehash changes only the password
    // hash, not the generation.
    const Account account = *found;
    if (needsRehash(account.passwordHash, limits_)) {
        const std::string fresh = hashPassword(password, limits_);
        const auto outcome =
            AccountFile(paths_.accounts)
                .update(
                    [&](AccountBook& b) {
                        Account* a = b.find(account.name);
                        // Declines when the account vanished, when its hash changed since it was
                        // read, or when hashing gave nothing, so a newer password is never
                        // overwritten.
                        if (!a || a->passwordHash != account.passwordHash || fresh.empty())
                            return false;
                        a->passwordHash = fresh;
                        return true;
                    },
                    false, std::chrono::milliseconds(2000));
        if (outcome.result == AccountFile::Update::Written)
            log_.write("password-rehashed", {{"account", account.name}});
        else if (outcome.result != AccountFile::Update::Unchanged)
            log_.write("password-not-rehashed",
                       {{"account", account.name}, {"problem", outcome.problem}});
        // Reads the rewritten file again, so this server's book holds the new hash.
        refresh();
    }
    const Session session = newSession(account.name, account.generation, nowS);
    result.ok = true;
    result.account = account.name;
    result.roles = account.roles;
    result.cookie = sessionCookie(encodeSession(session, *keys), secure, times_.lifetimeS);
    result.csrf = csrfToken(session, *keys);
    signInLimits_.succeeded(name, address);
    log_.write("sign-in", {{"account", account.name}, {"address", address}});
    return result;
}

// Raising the generation makes identify and grantHolds reject every session made before it, on any
// server reading the same file.
bool WebAuth::signOut(const std::string& account, const std::string& address) {
    const auto outcome = AccountFile(paths_.accounts)
                             .update(
                                 [&](AccountBook& b) {
                                     Account* a = b.find(account);
                                     if (!a)
                                         return false;
                                     ++a->generation;
                                     return true;
                                 },
                                 false, std::chrono::milliseconds(2000));
    // Forced, so this server drops the old sessions at once even if the file's stamp looks
    // unchanged.
    refresh(true);
    // Both Written and Unchanged count as signed out.
    if (outcome.result != AccountFile::Update::Written &&
        outcome.result != AccountFile::Update::Unchanged) {
        log_.write("sign-out-failed",
                   {{"account", account}, {"address", address}, {"problem", outcome.problem}});
        return false;
    }
    log_.write("sign-out", {{"account", account}, {"address", address}});
    return true;
}

} // namespace velmir::web
