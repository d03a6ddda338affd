#pragma once
// velmir-board: the board on the command line, for administrators and scripts.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmir {

// Exit codes of the tool.
inline constexpr int ExitOk = 0;
inline constexpr int ExitUsage = 1;      // wrong arguments
inline constexpr int ExitUnreadable = 2; // the board file cannot be read (or written)
inline constexpr int ExitCorrupt = 3;    // the board file does not decode (empty or short too)
inline constexpr int ExitNoBoard = 4;    // there is no staffx.dat in the folder

// Runs the tool with its arguments (without the program name); returns the
// exit code. Output goes to out, messages to err.
int runBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands, given the arguments after the command's name. A command that
// returns ExitUsage prints nothing: runBoardTool prints the usage line.
// show FOLDER: one tab-separated line per person in use, in UTF-8.
int boardShow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// check FOLDER: one line saying whether the board file decodes, and if not,
// which line is wrong. Neither command locks or writes anything.
int boardCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace velmir
