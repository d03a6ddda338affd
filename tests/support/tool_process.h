#pragma once
// Runs velmir-board as a child process, as a script at reception would.
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmir::testing {

// Starts VELMIR_BOARD_TOOL with args, its output (and, when quiet, its
// messages) thrown away; -1 when it could not be started.
inline pid_t spawnTool(const std::vector<std::string>& args, bool quiet = false) {
    std::vector<std::string> all{VELMIR_BOARD_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The child's exit code, or -1 when it did not exit normally.
inline int waitFor(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline int runTool(const std::vector<std::string>& args) {
    return waitFor(spawnTool(args));
}

} // namespace velmir::testing
