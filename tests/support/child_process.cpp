#include "support/child_process.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmir::testing {

namespace {
constexpr uid_t Nobody = 65534;
constexpr int CannotDrop = 125;
constexpr int Threw = 124;

// Ends the child with body's result: an exception (or a failed assertion's
// early return) never lets the child go on running the rest of the tests.
[[noreturn]] void finish(const std::function<int()>& body) {
    int rc = Threw;
    try {
        rc = body();
    } catch (...) {
    }
    ::_exit(rc);
}
} // namespace

int exitCodeInChild(const std::function<int()>& body, bool unprivileged) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(CannotDrop);
        finish(body);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == CannotDrop)
        return -1;
    return WEXITSTATUS(status);
}

int exitCodeAsUser(const std::function<int()>& body, uid_t uid, gid_t gid,
                   const std::vector<gid_t>& groups) {
    if (::geteuid() != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
            ::setuid(uid) != 0)
            ::_exit(CannotDrop);
        ::umask(022);
        finish(body);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == CannotDrop)
        return -1;
    return WEXITSTATUS(status);
}

int exitCodeWithin(unsigned seconds, const std::function<int()>& body, bool unprivileged) {
    return exitCodeInChild(
        [&] {
            ::alarm(seconds); // the default action ends the child
            return body();
        },
        unprivileged);
}

} // namespace velmir::testing
