#include "settings/command_line.h"

namespace velmir {

namespace {

constexpr std::size_t MaxPath = 255;

// A Windows folder has a colon after its drive letter; a Linux folder has none
// but always a slash.
bool namesFolder(const std::string& arg) {
    return arg.find(':') != std::string::npos || arg.find('/') != std::string::npos;
}

bool isDebugSwitch(const std::string& arg) {
    return arg == "D" || arg == "d";
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args,
                             const std::string& defaultIniPath) {
    CommandLine result;
    result.iniPath = defaultIniPath;
    for (std::size_t i = 0; i < args.size() && i < 2; ++i) {
        if (namesFolder(args[i]))
            result.iniPath = args[i] + "\\VELMIR.INI";
        if (isDebugSwitch(args[i]))
            result.debug = true;
    }
    if (result.iniPath.size() > MaxPath)
        result.iniPath.resize(MaxPath);
    return result;
}

} // namespace velmir
