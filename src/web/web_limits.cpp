/*
 * Holds the event streams open per client address against one limit: tryOpen counts an address
 * only while it is under the limit, close uncounts it, and an address leaves the map once its
 * count reaches zero.
 */
#include "web/web_limits.h"

namespace velmir::web {

bool StreamCounter::tryOpen(const std::string& address) {
    std::size_t& n = open_[address];
    if (n >= limit_) {
        if (n == 0)
            open_.erase(address);
        return false;
    }
    ++n;
    ++total_;
    return true;
}

void StreamCounter::close(const std::string& address) {
    auto it = open_.find(address);
    if (it == open_.end())
        return;
    --total_;
    if (--it->second == 0)
        open_.erase(it);
}

std::size_t StreamCounter::openFrom(const std::string& address) const {
    auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

} // namespace velmir::web
