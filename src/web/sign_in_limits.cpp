/*
 * Counts failed sign-ins under one mutex, both per pair of folded name and address and per address
 * alone, and turns each count into a wait that doubles after a number of free failures. waitMs
 * only reads the counts. failed prunes the maps and then adds one failure to each count. succeeded
 * clears only the pair's count, so the address count stays until it is forgotten. ChangeLimits
 * keeps one token bucket per account: take refills it for the time that has passed, then spends
 * one token.
 */
#include "web/sign_in_limits.h"

#include <algorithm>

#include "board/person_lookup.h"
#include "platform/cp1252.h"

namespace velmir::web {

namespace {

// The key is the first 200 bytes of the name, converted to CP1252 and lowered, so "Anna" and
// "ANNA" share one count.
std::string nameKey(std::string_view name) {
    return cp1252Lower(utf8ToCp1252(name.substr(0, 200)));
}

} // namespace

// With the defaults (3 free failures, 1000 ms first delay): 2 failures wait 0 ms, 3 wait 1000 ms,
// 4 wait 2000 ms and 5 wait 4000 ms. From 12 failures on, 1000 << 9 is 512000 ms, so the 300000 ms
// cap holds. Capping the doublings at 30 keeps the shift well inside an int64 (1000 << 30 is about
// 1.07e12).
std::int64_t SignInLimits::delayOf(const Count& c, int free, std::int64_t maxMs) const {
    if (c.failures < free)
        return 0;
    const int doublings = std::min(c.failures - free, 30);
    return std::min<std::int64_t>(rules_.firstDelayMs << doublings, maxMs);
}

// Each wait runs from that count's last failure, and the larger of the two wins. For example, 4
// name failures with the last at 10000 ms give 10000 + 2000 - 11500 = 500 ms at 11500 ms; a wait
// that has already run out comes out negative and is returned as 0.
std::int64_t SignInLimits::waitMs(std::string_view name, const std::string& address,
                                  std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    std::int64_t wait = 0;
    if (auto it = byName_.find({nameKey(name), address}); it != byName_.end())
        wait =
            it->second.lastMs + delayOf(it->second, rules_.freeFailures, rules_.maxDelayMs) - nowMs;
    if (auto it = byAddress_.find(address); it != byAddress_.end())
        wait = std::max(
            wait, it->second.lastMs +
                      delayOf(it->second, rules_.addressFreeFailures, rules_.maxAddressDelayMs) -
                      nowMs);
    return std::max<std::int64_t>(wait, 0);
}

void SignInLimits::failed(std::string_view name, const std::string& address, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // Pruning happens before the insert, so the maps are back under the bound when operator[]
    // below adds a new zero count.
    prune(nowMs);
    Count& byName = byName_[{nameKey(name), address}];
    ++byName.failures;
    byName.lastMs = nowMs;
    Count& byAddress = byAddress_[address];
    ++byAddress.failures;
    byAddress.lastMs = nowMs;
}

void SignInLimits::succeeded(std::string_view name, const std::string& address) {
    std::lock_guard lock(mutex_);
    // Only the name-and-address count is cleared; failures counted for the address alone still
    // delay other names from it.
    byName_.erase({nameKey(name), address});
}

void SignInLimits::prune(std::int64_t nowMs) {
    // A count is forgotten once its last failure is more than forgetAfterMs old. The size loops
    // use >= so that the entry failed is about to add still fits, and each removal scans the whole
    // map for the oldest lastMs.
    auto old = [&](const Count& c) { return nowMs - c.lastMs > rules_.forgetAfterMs; };
    std::erase_if(byName_, [&](const auto& e) { return old(e.second); });
    std::erase_if(byAddress_, [&](const auto& e) { return old(e.second); });
    // Beyond the bound (a flood of made-up names), the oldest counts go.
    while (byName_.size() >= rules_.maxEntries) {
        auto oldest = std::min_element(byName_.begin(), byName_.end(), [](auto& a, auto& b) {
            return a.second.lastMs < b.second.lastMs;
        });
        byName_.erase(oldest);
    }
    while (byAddress_.size() >= rules_.maxEntries) {
        auto oldest = std::min_element(byAddress_.begin(), byAddress_.end(), [](auto& a, auto& b) {
            return a.second.lastMs < b.second.lastMs;
        });
        byAddress_.erase(oldest);
    }
}

bool ChangeLimits::take(const std::string& account, std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // A new account starts with a full bucket of burst tokens.
    auto [it, fresh] = buckets_.try_emplace(account);
    Bucket& b = it->second;
    if (fresh) {
        b.tokens = burst_;
        b.atMs = nowMs;
    }
    // Refill is proportional and fractional: with refillMs 1000, 2500 ms since the last take adds
    // 2.5 tokens, never above burst. A clock that has not moved forward adds nothing and takes
    // nothing away.
    if (nowMs > b.atMs) {
        b.tokens = std::min<double>(burst_, b.tokens + static_cast<double>(nowMs - b.atMs) /
                                                           static_cast<double>(refillMs_));
        b.atMs = nowMs;
    }
    // Below one whole token the change is refused and nothing is spent.
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

} // namespace velmir::web
