#pragma once
// The bytes of a fixture file under tests/data.
#include <fstream>
#include <sstream>
#include <string>

namespace velmir::testing {

inline std::string testData(const std::string& relativePath) {
    std::ifstream in(std::string(VELMIR_TEST_DATA) + "/" + relativePath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace velmir::testing
