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
inline constexpr int ExitNoBoard = 4;    // there is no board file in the folder

// Runs the tool with its arguments (without the program name); returns the
// exit code. Output (and --help) goes to out, messages to err. Wrong
// arguments give one line saying what is wrong and a hint to the command's
// --help, and ExitUsage. (Its table of commands: board_tool_commands.cpp.)
int runBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// show FOLDER [--format tsv|csv|json]: one line per person in use, in UTF-8.
enum class ShowFormat { Tsv, Csv, Json };
struct ShowRequest {
    std::string folder; // native
    ShowFormat format = ShowFormat::Tsv;
};
int boardShow(const ShowRequest& req, std::ostream& out, std::ostream& err);

// check FOLDER: one line saying whether the board file decodes, and if not,
// which line is wrong. Neither command locks or writes anything.
struct CheckRequest {
    std::string folder; // native
};
int boardCheck(const CheckRequest& req, std::ostream& out, std::ostream& err);

} // namespace velmir
