#include "web/web_limits.h"

#include <gtest/gtest.h>

namespace velmir::web {
namespace {

TEST(StreamCounter, HoldsEachAddressToItsLimit) {
    StreamCounter c(2);
    EXPECT_TRUE(c.tryOpen("192.0.2.1"));
    EXPECT_TRUE(c.tryOpen("192.0.2.1"));
    EXPECT_FALSE(c.tryOpen("192.0.2.1"));
    EXPECT_TRUE(c.tryOpen("192.0.2.2")); // another address has its own
    EXPECT_EQ(c.total(), 3u);
    c.close("192.0.2.1");
    EXPECT_EQ(c.openFrom("192.0.2.1"), 1u);
    EXPECT_TRUE(c.tryOpen("192.0.2.1"));
    // Closing what was never opened changes nothing.
    c.close("198.51.100.1");
    EXPECT_EQ(c.total(), 3u);
    StreamCounter none(0);
    EXPECT_FALSE(none.tryOpen("192.0.2.1"));
    EXPECT_EQ(none.openFrom("192.0.2.1"), 0u);
}

} // namespace
} // namespace velmir::web
