#pragma once
// velmir-web user CONFIG add|remove|list|passwd|token [WHO] ...: the
// administrator's changes of the accounts beside CONFIG.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "web/accounts.h"

namespace velmir::web {

struct UserCommandIo {
    std::istream& in; // --password-stdin reads its first line
    std::ostream& out;
    std::ostream& err;
    // Asks for a password on the terminal without showing it; std::nullopt
    // when there is no terminal.
    std::function<std::optional<std::string>(const std::string& prompt)> askPassword;
};

// The exit codes: done, wrong arguments (or nobody by that name), a file
// that could not be read or written.
inline constexpr int UserDone = 0;
inline constexpr int UserWrongArguments = 1;
inline constexpr int UserFileProblem = 2;

// args: what follows "user".
int runUserCommand(const std::vector<std::string>& args, const UserCommandIo& io,
                   HashLimits limits = DefaultHashLimits);

// The terminal's password prompt (echo off), for askPassword.
std::optional<std::string> askPasswordOnTerminal(const std::string& prompt);

} // namespace velmir::web
