#pragma once
// Runs a piece of a test in a child process; by default as an unprivileged
// user when the tests run as root, since file permissions do not bind root.
#include <functional>

namespace velmir::testing {

// The child's exit code (body's result), or -1 when it did not exit normally
// or could not drop its privileges.
int exitCodeInChild(const std::function<int()>& body, bool unprivileged = true);

inline bool passesInChild(const std::function<bool()>& body, bool unprivileged = true) {
    return exitCodeInChild([&] { return body() ? 0 : 1; }, unprivileged) == 0;
}

} // namespace velmir::testing
