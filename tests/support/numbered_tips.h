#pragma once
// A tips file for tests whose lines name their tip and line.
#include <string>

namespace velmir::testing {

// A file of n tips, each line naming its tip and line: "T3 heading", "T3 L1",
// ..., "T3 L5", then the "-----" that ends a tip.
inline std::string numberedTips(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        s += "T" + std::to_string(k) + " heading\r\n";
        for (int i = 1; i <= 5; ++i)
            s += "T" + std::to_string(k) + " L" + std::to_string(i) + "\r\n";
        s += "-----\r\n";
    }
    return s;
}

} // namespace velmir::testing
