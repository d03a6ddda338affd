#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace velmir::testing {

namespace {
constexpr uid_t Nobody = 65534;
constexpr int CannotDrop = 125;
} // namespace

int exitCodeInChild(const std::function<int()>& body, bool unprivileged) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(CannotDrop);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == CannotDrop)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace velmir::testing
