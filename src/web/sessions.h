#pragma once
// Sessions without a store: the cookie carries the account, the account's
// generation, when the session began and when it was last renewed, and a
// random number, signed with the session key. Every server that reads the
// same key and the same accounts file accepts it; a new generation of the
// account (sign-out, a new password, the account removed) ends it
// everywhere. The CSRF token is derived from the session's random number.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmir::web {

// The keys made from the session key file's bytes.
class SessionKeys {
  public:
    SessionKeys() = default;
    explicit SessionKeys(std::string_view fileBytes);
    bool ready() const { return ready_; }

    std::string mac(std::string_view data, unsigned char purpose) const;

  private:
    std::array<unsigned char, 32> master_{};
    bool ready_ = false;
};

struct Session {
    std::string account; // the account's name
    std::uint64_t generation = 0;
    std::int64_t startedS = 0; // Unix seconds
    std::int64_t renewedS = 0;
    std::string nonce; // 16 random bytes
};

struct SessionTimes {
    std::int64_t idleS = 12 * 3600;         // unused this long, it ends
    std::int64_t lifetimeS = 7 * 24 * 3600; // and this long after sign-in, whatever
    std::int64_t renewAfterS = 5 * 60;      // the cookie is renewed after this
};

// A new session of account, now.
Session newSession(std::string account, std::uint64_t generation, std::int64_t nowS);

// The cookie's value, and the session it carries (std::nullopt when the
// value is not one signed with these keys).
std::string encodeSession(const Session& session, const SessionKeys& keys);
std::optional<Session> decodeSession(std::string_view value, const SessionKeys& keys);

enum class SessionAge { Current, Renew, Ended };
SessionAge ageOf(const Session& session, std::int64_t nowS, const SessionTimes& times);

// The session's CSRF token, and whether a token given is it.
std::string csrfToken(const Session& session, const SessionKeys& keys);
bool csrfMatches(const Session& session, const SessionKeys& keys, std::string_view token);

// The cookie's name: with the __Host- prefix under TLS (no other site nor a
// plain-HTTP page of this one can set it).
std::string_view sessionCookieName(bool secure);
// The Set-Cookie header of a session (maxAgeS seconds), or of its end.
std::string sessionCookie(std::string_view value, bool secure, std::int64_t maxAgeS);
std::string endedSessionCookie(bool secure);

} // namespace velmir::web
