#pragma once
// How often one may try to sign in, and how many changes an account may make:
// counted by this server alone (two servers count apart). A name that fails
// from one address waits longer and longer before its next try from there;
// it is never locked out, and a colleague who tries one's name from another
// address delays nobody but themself.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace velmir::web {

struct SignInRules {
    int freeFailures = 3;                       // failures before the first delay
    std::int64_t firstDelayMs = 1000;           // then 1 s, 2 s, 4 s, ... before the next try
    std::int64_t maxDelayMs = 5 * 60 * 1000;    // at most this
    int addressFreeFailures = 20;               // from one address, any names
    std::int64_t maxAddressDelayMs = 30 * 1000; // a shared office address waits little
    std::int64_t forgetAfterMs = 60 * 60 * 1000;
    std::size_t maxEntries = 100000;
};

class SignInLimits {
  public:
    explicit SignInLimits(SignInRules rules = {}) : rules_(rules) {}

    // How long a try of name (without regard to case) from address must
    // still wait; 0 when it may go ahead.
    std::int64_t waitMs(std::string_view name, const std::string& address, std::int64_t nowMs);
    void failed(std::string_view name, const std::string& address, std::int64_t nowMs);
    void succeeded(std::string_view name, const std::string& address);

  private:
    struct Count {
        int failures = 0;
        std::int64_t lastMs = 0;
    };
    std::int64_t delayOf(const Count& c, int free, std::int64_t maxMs) const;
    void prune(std::int64_t nowMs);

    SignInRules rules_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Count> byName_;
    std::map<std::string, Count> byAddress_;
};

// Changes per account: a bucket of burst changes, refilled by one every
// refillMs.
class ChangeLimits {
  public:
    explicit ChangeLimits(int burst = 60, std::int64_t refillMs = 1000)
        : burst_(burst), refillMs_(refillMs) {}
    // True, and counted, when account may make one more change now.
    bool take(const std::string& account, std::int64_t nowMs);

  private:
    struct Bucket {
        double tokens = 0;
        std::int64_t atMs = 0;
    };
    int burst_;
    std::int64_t refillMs_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

} // namespace velmir::web
