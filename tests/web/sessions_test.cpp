// Sessions carried by signed cookies, their ages and their CSRF tokens; the
// sign-in and change limits.
#include "web/sessions.h"

#include <gtest/gtest.h>

#include "web/sign_in_limits.h"
#include "web/web_text.h"

namespace velmir::web {
namespace {

// Two 32-byte keys that differ. A cookie signed under one of them must be refused under the other.
const SessionKeys keys(std::string(32, 'k'));
const SessionKeys otherKeys(std::string(32, 'o'));

TEST(Sessions, ACookieCarriesItsSessionOnlyUnderItsKey) {
    // From the checks below, newSession takes the account, the generation and the start second. It
    // also adds a nonce of its own that must survive the round trip.
    const Session s = newSession("Zoë Hartley", 3, 1000);
    const std::string value = encodeSession(s, keys);
    // A cookie value: no blank, no separator a cookie cannot hold.
    EXPECT_EQ(value.find_first_of(" ;,\"="), std::string::npos) << value;
    const std::optional<Session> back = decodeSession(value, keys);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->account, "Zoë Hartley");
    EXPECT_EQ(back->generation, 3u);
    EXPECT_EQ(back->startedS, 1000);
    EXPECT_EQ(back->nonce, s.nonce);

    std::string flipped = value;
    // Changing one character at index 5 must break the signature. The ternary makes sure the byte
    // really changes even when it was already 'A'.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    std::string otherAccount = encodeSession(newSession("Ann Lee", 3, 1000), keys);
    // Joins this cookie's part before the '.' with the signature part of a cookie for another
    // account. This shows that the signature covers the session part and cannot be moved between
    // cookies.
    otherAccount = value.substr(0, value.find('.')) + otherAccount.substr(otherAccount.find('.'));
    // Each of these must decode to nothing: a changed byte, a moved signature, a cut last
    // character, no signature part at all, an empty value, a foreign value and a 5000-byte value.
    for (const std::string& bad : {flipped, otherAccount, value.substr(0, value.size() - 1),
                                   value.substr(0, value.find('.')), std::string(),
                                   std::string("velmir_abc"), std::string(5000, 'a')})
        EXPECT_FALSE(decodeSession(bad, keys)) << bad;
    EXPECT_FALSE(decodeSession(value, otherKeys));
    // A default-constructed key set accepts no cookie, not even one signed under a real key.
    EXPECT_FALSE(decodeSession(value, SessionKeys()));
}

TEST(Sessions, IdleAndLifetime) {
    const SessionTimes t; // 12 h idle, 7 days at most, renewed after 5 min
    Session s = newSession("a", 1, 0);
    struct Case {
        std::int64_t renewedS, nowS;
        SessionAge age;
    };
    // The session starts at 0. It renews once 300 s have passed since renewedS and ends after
    // 43200 s (12 h) idle. Whatever renewedS is, it ends at 604800 s (7 days) after the start.
    // Renewed at 604700, it is still current at 604799 but ended at 604800. A clock before
    // renewedS also ends it.
    const Case cases[] = {
        {0, 0, SessionAge::Current},
        {0, 299, SessionAge::Current},
        {0, 300, SessionAge::Renew},
        {0, 12 * 3600 - 1, SessionAge::Renew},
        {0, 12 * 3600, SessionAge::Ended},                     // idle too long
        {7 * 86400 - 100, 7 * 86400 - 1, SessionAge::Current}, // in use all week
        {7 * 86400 - 100, 7 * 86400, SessionAge::Ended},       // but no longer
        {0, -3600, SessionAge::Ended},                         // from the future
    };
    for (const Case& c : cases) {
        // Only renewedS changes between cases. startedS stays 0, so the 7-day limit is counted
        // from 0 in every case.
        s.renewedS = c.renewedS;
        EXPECT_EQ(ageOf(s, c.nowS, t), c.age) << c.renewedS << " " << c.nowS;
    }
}

TEST(Sessions, CsrfTokensAndCookies) {
    const Session a = newSession("a", 1, 0);
    // Same account, generation and start as a. It differs only in what newSession adds itself, so
    // the token must be tied to that per-session part.
    const Session b = newSession("a", 1, 0);
    const std::string token = csrfToken(a, keys);
    EXPECT_TRUE(csrfMatches(a, keys, token));
    EXPECT_FALSE(csrfMatches(b, keys, token)); // another session of the same account
    EXPECT_FALSE(csrfMatches(a, otherKeys, token));
    EXPECT_FALSE(csrfMatches(a, keys, ""));
    EXPECT_FALSE(csrfMatches(a, keys, token.substr(1)));
    // Not the cookie's own signature, ever.
    const std::string cookie = encodeSession(a, keys);
    // The part after the '.' is the cookie's signature. The CSRF token must never equal it, so
    // reading a page's token cannot forge a cookie.
    EXPECT_NE(cookie.substr(cookie.find('.') + 1), token);

    EXPECT_EQ(sessionCookie("v", false, 60),
              "velmir_session=v; Path=/; Max-Age=60; HttpOnly; SameSite=Strict");
    // Over TLS the name takes the __Host- prefix and the Secure attribute. Browsers accept that
    // prefix only with Secure and Path=/ and no Domain.
    EXPECT_EQ(sessionCookie("v", true, 60),
              "__Host-velmir_session=v; Path=/; Max-Age=60; HttpOnly; SameSite=Strict; Secure");
    // Every cookie of exactly that name is returned, in order, with its quotes removed. A name
    // that merely ends with it, as below, is not taken.
    EXPECT_EQ(cookieValues("a=1; velmir_session=x; velmir_session=\"y\"", "velmir_session"),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(cookieValues("xvelmir_session=1", "velmir_session").empty());
}

TEST(SignInLimits, AGrowingDelayForANameFromAnAddressOnly) {
    SignInRules rules; // three free failures, then 1 s, 2 s, 4 s ...
    SignInLimits limits(rules);
    const std::string here = "192.0.2.1", there = "192.0.2.2";
    std::int64_t now = 1000000;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limits.waitMs("Ann Lee", here, now), 0);
        limits.failed("Ann Lee", here, now);
    }
    // After three failures the name waits 1000 ms, matched without regard to case. 400 ms later,
    // 600 ms remain. At +1000 ms nothing remains, and a fourth failure then doubles the wait to
    // 2000 ms.
    EXPECT_EQ(limits.waitMs("ann lee", here, now), 1000);
    EXPECT_EQ(limits.waitMs("Ann Lee", here, now + 400), 600);
    EXPECT_EQ(limits.waitMs("Ann Lee", here, now + 1000), 0);
    limits.failed("Ann Lee", here, now += 1000);
    EXPECT_EQ(limits.waitMs("Ann Lee", here, now), 2000);
    // Never locked out: the delay stops growing.
    for (int i = 0; i < 40; ++i)
        limits.failed("Ann Lee", here, now);
    // Forty more failures leave the wait at maxDelayMs rather than growing further.
    EXPECT_EQ(limits.waitMs("Ann Lee", here, now), rules.maxDelayMs);
    // Ann, from her own address, and another name from here, do not wait.
    EXPECT_EQ(limits.waitMs("Ann Lee", there, now), 0);
    // A failure is counted for the name and address together. Another name from the same address
    // still waits rules.maxAddressDelayMs after these failures.
    EXPECT_EQ(limits.waitMs("Bob Hale", here, now), rules.maxAddressDelayMs);
    limits.succeeded("Ann Lee", here);
    // succeeded clears Ann's own delay. Once the address delay has run out, she waits nothing.
    EXPECT_EQ(limits.waitMs("Ann Lee", here, now + rules.maxAddressDelayMs), 0);
}

TEST(SignInLimits, ChangesPerAccount) {
    // Each account gets 3 takes per 1000 time units. A 4th take at 0 or at 999 is refused, but at
    // 1000 the account is allowed again. Account b counts apart from a.
    ChangeLimits limits(3, 1000);
    EXPECT_TRUE(limits.take("a", 0));
    EXPECT_TRUE(limits.take("a", 0));
    EXPECT_TRUE(limits.take("a", 0));
    EXPECT_FALSE(limits.take("a", 0));
    EXPECT_TRUE(limits.take("b", 0));
    EXPECT_FALSE(limits.take("a", 999));
    EXPECT_TRUE(limits.take("a", 1000));
}

} // namespace
} // namespace velmir::web
