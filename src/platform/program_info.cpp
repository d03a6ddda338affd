/*
 * Gives the version fixed at build time by VELMIR_VERSION, without which the build stops, and the
 * texts printed for --help and --version. desktopProgramInfo looks for each option anywhere in the
 * argument list, --help first, so when both are given only the help text comes back; other
 * arguments are ignored.
 */
#include "platform/program_info.h"

#include <algorithm>

#ifndef VELMIR_VERSION
#error "VELMIR_VERSION (the project version) is set by cmake/Install.cmake"
#endif

namespace velmir {

const char* programVersion() {
    return VELMIR_VERSION;
}

std::optional<std::string> desktopProgramInfo(const std::vector<std::string>& args) {
    // Only whole arguments match: "-h" or "--help=x" count as neither option.
    auto given = [&](const char* option) {
        return std::find(args.begin(), args.end(), option) != args.end();
    };
    if (given("--help"))
        return std::string(
            "Usage: velmir [SETTINGS-FOLDER] [D]\n"
            "The staff presence board: one shared list of who is in or out of the office.\n"
            "\n"
            "  SETTINGS-FOLDER  read VELMIR.INI from this folder (default ~/.config/velmir/)\n"
            "  D                write a trace of what the program does to velmir.dbg\n"
            "                   in ~/.config/velmir/\n"
            "  --help           print this help and exit\n"
            "  --version        print the version and exit\n"
            "\n"
            "The board folder is set by StaffPath in VELMIR.INI. See velmir(1) and\n"
            "velmir-board(1).\n");
    if (given("--version"))
        return std::string("velmir ") + programVersion() + "\n";
    return std::nullopt;
}

} // namespace velmir
