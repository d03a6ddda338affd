#include "app/board_tool_info.h"

#include "platform/program_info.h"

namespace velmir {

std::optional<std::string> boardToolInfo(const std::vector<std::string>& args) {
    if (args.empty())
        return std::nullopt;
    if (args[0] == "--version")
        return std::string("velmir-board ") + programVersion() + "\n";
    if (args[0] != "--help" && args[0] != "-h")
        return std::nullopt;
    return std::string(
        "Usage: velmir-board COMMAND FOLDER [ARGUMENTS]\n"
        "Reads and edits the staff presence board in FOLDER, under the same lock as\n"
        "the desktop program.\n"
        "\n"
        "  show FOLDER [--format tsv|csv|json]\n"
        "                     one tab-separated line per person: slot, name, phone,\n"
        "                     status, lock, note; or the same as CSV (with a header\n"
        "                     line) or as a JSON array of objects\n"
        "  check FOLDER       whether the board file decodes, and if not, which line\n"
        "                     is wrong\n"
        "  set FOLDER WHO [--in|--out|--toggle] [--note TEXT] [--lock|--unlock]\n"
        "                 [--wait SECONDS]\n"
        "                     changes one person (WHO: a slot number or a name)\n"
        "  doctor FOLDER      whether FOLDER is fit to hold the board: reading,\n"
        "                     writing, renaming, locking, flushing, the clock and the\n"
        "                     board's files; one line per check\n"
        "  --help             print this help and exit\n"
        "  --version          print the version and exit\n"
        "\n"
        "Exit codes: 0 done, 1 wrong arguments or unknown person, 2 the board cannot\n"
        "be read or written, 3 damaged board file, 4 no board file, 5 still busy after\n"
        "--wait, 6 the record is locked, 7 a doctor check failed. See velmir-board(1).\n");
}

} // namespace velmir
