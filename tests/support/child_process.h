#pragma once
// Runs a piece of a test in a child process; by default as an unprivileged
// user when the tests run as root, since file permissions do not bind root.
#include <functional>
#include <sys/types.h>
#include <vector>

namespace velmir::testing {

// The child's exit code (body's result), or -1 when it did not exit normally
// or could not drop its privileges.
int exitCodeInChild(const std::function<int()>& body, bool unprivileged = true);

// The child's exit code (body's result) as the user uid with primary group
// gid and the supplementary groups (which need not exist in the user
// database); -1 as above, and when the tests do not run as root.
int exitCodeAsUser(const std::function<int()>& body, uid_t uid, gid_t gid,
                   const std::vector<gid_t>& groups);

// The child's exit code, or -1 when it did not end within seconds (it is
// then killed): for a body that must not hang.
int exitCodeWithin(unsigned seconds, const std::function<int()>& body, bool unprivileged = false);

inline bool passesInChild(const std::function<bool()>& body, bool unprivileged = true) {
    return exitCodeInChild([&] { return body() ? 0 : 1; }, unprivileged) == 0;
}

} // namespace velmir::testing
