/*
 * Signs and checks the session cookie and the CSRF token with keys taken from the key file's
 * bytes. SessionKeys hashes the file into a master key and, for each purpose, derives a key that
 * MACs data. encodeSession writes "s1", the generation, started and renewed times on lines of
 * their own, then the 16 raw nonce bytes and the account. That text is base64url, then ".", then
 * the base64url MAC. decodeSession checks the MAC before reading any field, and ageOf then decides
 * whether a decoded session has ended or is due for renewal.
 */
#include "web/sessions.h"

#include <sodium.h>

#include "platform/whole_number.h"
#include "web/accounts.h"
#include "web/web_text.h"

namespace velmir::web {

namespace {

// The two purpose bytes give two different derived keys, so a MAC made for one purpose never
// checks out for the other.
constexpr unsigned char SessionPurpose = 1;
constexpr unsigned char CsrfPurpose = 2;
constexpr std::size_t NonceBytes = 16;
constexpr std::string_view Version = "s1";

std::optional<long long> number(std::string_view text) {
    return longDigitsNumber(text, 18);
}

} // namespace

SessionKeys::SessionKeys(std::string_view fileBytes) {
    cryptoReady();
    // The master key is a hash of the whole file, whatever its size. ready is set only when the
    // file holds at least MinSessionKeyBytes, and decodeSession refuses every cookie while it is
    // not.
    crypto_generichash(master_.data(), master_.size(),
                       reinterpret_cast<const unsigned char*>(fileBytes.data()), fileBytes.size(),
                       nullptr, 0);
    ready_ = fileBytes.size() >= MinSessionKeyBytes;
}

std::string SessionKeys::mac(std::string_view data, unsigned char purpose) const {
    // A key per purpose, so that no session MAC is ever a CSRF token.
    unsigned char key[crypto_auth_KEYBYTES];
    // The per-purpose key is the purpose byte hashed with the master key as the hash key. It is
    // wiped once used.
    crypto_generichash(key, sizeof key, &purpose, 1, master_.data(), master_.size());
    unsigned char out[crypto_auth_BYTES];
    crypto_auth(out, reinterpret_cast<const unsigned char*>(data.data()), data.size(), key);
    sodium_memzero(key, sizeof key);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

Session newSession(std::string account, std::uint64_t generation, std::int64_t nowS) {
    cryptoReady();
    Session s;
    s.account = std::move(account);
    s.generation = generation;
    s.startedS = nowS;
    s.renewedS = nowS;
    s.nonce.resize(NonceBytes);
    randombytes_buf(s.nonce.data(), s.nonce.size());
    return s;
}

std::string encodeSession(const Session& s, const SessionKeys& keys) {
    std::string data(Version);
    // The nonce sits right before the account with no separator between them. Decoding splits them
    // by NonceBytes, so an account may hold any bytes, line breaks included.
    data += '\n' + std::to_string(s.generation) + '\n' + std::to_string(s.startedS) + '\n' +
            std::to_string(s.renewedS) + '\n' + s.nonce + s.account;
    return base64Url(data) + "." + base64Url(keys.mac(data, SessionPurpose));
}

std::optional<Session> decodeSession(std::string_view value, const SessionKeys& keys) {
    // Oversized values are refused before any base64 decoding or MAC work.
    if (!keys.ready() || value.size() > 2048)
        return std::nullopt;
    const std::size_t dot = value.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> data = fromBase64Url(value.substr(0, dot));
    std::optional<std::string> mac = fromBase64Url(value.substr(dot + 1));
    if (!data || !mac)
        return std::nullopt;
    const std::string expected = keys.mac(*data, SessionPurpose);
    // The lengths are checked first because sodium_memcmp compares a fixed number of bytes. The
    // comparison itself takes the same time wherever the bytes differ.
    if (mac->size() != expected.size() ||
        sodium_memcmp(mac->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    // Signed by us: the fields are ours.
    std::string_view rest = *data;
    // Returns an empty field when no line break is left, which then fails the version or number
    // checks.
    auto field = [&]() -> std::string_view {
        const std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos)
            return {};
        std::string_view f = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        return f;
    };
    if (field() != Version)
        return std::nullopt;
    const auto generation = number(field());
    const auto started = number(field());
    const auto renewed = number(field());
    // The part after the times must be longer than the nonce: exactly 16 bytes means an empty
    // account, and that is refused.
    if (!generation || !started || !renewed || rest.size() <= NonceBytes)
        return std::nullopt;
    Session s;
    s.generation = static_cast<std::uint64_t>(*generation);
    s.startedS = *started;
    s.renewedS = *renewed;
    s.nonce = std::string(rest.substr(0, NonceBytes));
    s.account = std::string(rest.substr(NonceBytes));
    return s;
}

SessionAge ageOf(const Session& s, std::int64_t nowS, const SessionTimes& times) {
    // Times run in seconds. With lifetimeS 28800, a session started at 1000 ends at 29800. A
    // renewal before the start, or a start more than 300 s ahead of now, also ends it.
    if (nowS - s.startedS >= times.lifetimeS || nowS - s.renewedS >= times.idleS ||
        s.renewedS < s.startedS || s.startedS > nowS + 300)
        return SessionAge::Ended;
    return nowS - s.renewedS >= times.renewAfterS ? SessionAge::Renew : SessionAge::Current;
}

std::string csrfToken(const Session& s, const SessionKeys& keys) {
    // The token depends only on the session's nonce, so a new session, with a new nonce, gets a
    // new token.
    return base64Url(keys.mac(s.nonce, CsrfPurpose));
}

bool csrfMatches(const Session& s, const SessionKeys& keys, std::string_view token) {
    const std::string expected = csrfToken(s, keys);
    return token.size() == expected.size() &&
           sodium_memcmp(token.data(), expected.data(), expected.size()) == 0;
}

std::string_view sessionCookieName(bool secure) {
    // Browsers take a __Host- cookie only with Secure, Path=/ and no Domain, and sessionCookie
    // gives it just that when secure.
    return secure ? "__Host-velmir_session" : "velmir_session";
}

std::string sessionCookie(std::string_view value, bool secure, std::int64_t maxAgeS) {
    std::string c(sessionCookieName(secure));
    c += "=";
    c += value;
    c += "; Path=/; Max-Age=" + std::to_string(maxAgeS) + "; HttpOnly; SameSite=Strict";
    if (secure)
        c += "; Secure";
    return c;
}

std::string endedSessionCookie(bool secure) {
    // An empty value with Max-Age=0 makes the browser drop the cookie. secure must match the one
    // used to set it, so that the name is the same.
    return sessionCookie("", secure, 0);
}

} // namespace velmir::web
