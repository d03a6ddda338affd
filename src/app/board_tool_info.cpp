/*
 * Answers the --help, -h and --version arguments with the text to print, looking only at the first
 * argument and ignoring the rest.
 */
#include "app/board_tool_info.h"

#include "app/board_tool_commands.h"
#include "platform/program_info.h"

namespace velmir {

std::optional<std::string> boardToolInfo(const std::vector<std::string>& args) {
    if (args.empty())
        return std::nullopt;
    if (args[0] == "--version")
        return std::string("velmir-board ") + programVersion() + "\n";
    if (args[0] != "--help" && args[0] != "-h")
        return std::nullopt;
    return boardToolHelp();
}

} // namespace velmir
