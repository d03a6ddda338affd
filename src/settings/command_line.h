#pragma once
// The command line: the folder of the settings file and the debug switch.
#include <string>
#include <vector>

namespace velmir {

struct CommandLine {
    std::string iniPath; // held path of VELMIR.INI, at most 255 characters
    bool debug = false;
};

// args excludes the program name. An argument that contains ":" (or, on
// Linux, "/") names the settings folder; the second argument wins over the
// first. "D" or "d" as the first or second argument switches debugging on.
CommandLine parseCommandLine(const std::vector<std::string>& args,
                             const std::string& defaultIniPath);

} // namespace velmir
