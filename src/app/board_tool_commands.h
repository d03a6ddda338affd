#pragma once
// velmir-board's one table of commands: each command's arguments are declared
// there once, and the parsing, the usage, the errors for wrong arguments and
// the help (the tool's and each command's) all come from it.
#include <string>
#include <vector>

namespace velmir {

// The tool's --help.
std::string boardToolHelp();

// What the tool prints, on stderr, when it is run without arguments: one
// line per command.
std::string boardToolUsage();

// What the table declares, for the checks that hold the help, the usage, the
// manual page and the README to it.
struct CommandDeclaration {
    std::string name;
    std::string usage;                // "velmir-board set FOLDER WHO [--in|--out|--toggle] ..."
    std::vector<std::string> options; // "--in", "--note", ... (not --help)
};
std::vector<CommandDeclaration> boardToolCommands();

} // namespace velmir
