#pragma once
// Who makes a request: the accounts and the session key as their files hold
// them now (looked at again whenever they change, so that a server sees
// another's sign-out and the administrator's changes), the session cookie or
// the script token of a request, signing in and out, and the limits.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_codec.h"
#include "web/accounts.h"
#include "web/http_message.h"
#include "web/security_log.h"
#include "web/sessions.h"
#include "web/sign_in_limits.h"

namespace velmir::web {

// How a request says who makes it.
enum class Via {
    None,   // nobody: no cookie, no token
    Cookie, // a session cookie
    Token,  // a script token in the Authorization header
};

struct Identity {
    Via via = Via::None;
    std::optional<Account> account;
    std::optional<Session> session; // Via::Cookie
    int slot = 0;                   // the account's person on the board, 0: not there once
    bool renew = false;             // the cookie is to be renewed in the answer
    bool endCookie = false;         // a cookie that no longer works: cleared in the answer
    // A request refused whatever it asks for (a token in a cookie, both a
    // cookie and a token, an unknown token): its status and words.
    int refusal = 0;
    std::string refusalText;
};

// What decides whether an event stream may go on.
struct StreamGrant {
    Via via = Via::None;
    std::string account;
    std::uint64_t generation = 0;
    std::string tokenHash; // Via::Token
    std::int64_t startedS = 0, renewedS = 0;
};
StreamGrant grantOf(const Identity& identity);

struct SignInResult {
    bool ok = false;
    std::string account;
    std::string cookie; // the Set-Cookie header's value
    std::string csrf;
    unsigned roles = 0;
};

class WebAuth {
  public:
    // accountsFile empty: no accounts, nobody signs in.
    WebAuth(AccountPaths paths, HashLimits limits = DefaultHashLimits,
            SessionTimes times = SessionTimes(), SecurityLog log = SecurityLog(),
            SignInRules signInRules = SignInRules());

    bool enabled() const { return !paths_.accounts.empty(); }
    const AccountPaths& paths() const { return paths_; }

    // Reads the accounts and the key again when their files changed (or
    // when forced); makes the key when accounts exist and it is missing.
    // Empty, or what is wrong (kept, and said once).
    std::string refresh(bool force = false);
    // The accounts as last read; empty when none.
    std::shared_ptr<const AccountBook> book() const;
    std::size_t accountCount() const;

    // The identity of a request, against the board the server shows (for the
    // account's person) at nowS.
    Identity identify(const HttpRequest& request, bool secure, const BoardFile* board,
                      std::int64_t nowS, const std::string& address) const;
    // The session's CSRF token and whether a given one is it.
    std::string csrfOf(const Session& session) const;
    bool csrfMatches(const Session& session, std::string_view token) const;
    // The Set-Cookie value that renews a session.
    std::string renewedCookie(const Session& session, bool secure, std::int64_t nowS) const;
    // Whether an open event stream's viewer is still signed in.
    bool grantHolds(const StreamGrant& grant, std::int64_t nowS) const;

    // Checks a password and makes a session (blocking: one password hash,
    // and a new hash written when the limits changed). The same answer, at
    // the same cost, for an unknown name, a wrong password and a person no
    // longer on the board once. board: the names as the server shows them.
    SignInResult signIn(std::string_view name, std::string_view password,
                        const std::string& address, bool secure,
                        const std::shared_ptr<const BoardFile>& board, std::int64_t nowS);
    // Ends every session of the account, on every server (a new generation).
    bool signOut(const std::string& account, const std::string& address);

    SignInLimits& signInLimits() { return signInLimits_; }
    ChangeLimits& changeLimits() { return changeLimits_; }
    const SecurityLog& log() const { return log_; }
    const SessionTimes& times() const { return times_; }

  private:
    AccountPaths paths_;
    HashLimits limits_;
    SessionTimes times_;
    SecurityLog log_;
    SignInLimits signInLimits_;
    ChangeLimits changeLimits_;

    mutable std::mutex mutex_;
    std::shared_ptr<const AccountBook> book_;
    std::optional<FileStamp> bookStamp_;
    std::shared_ptr<const SessionKeys> keys_;
    std::optional<FileStamp> keyStamp_;
    std::string problem_;
};

// The one slot of the board whose name is the account's, 0 when none or
// more than one.
int slotOfAccount(const BoardFile& board, std::string_view account);

} // namespace velmir::web
