/*
 * Entry point of velmir-board: an info request, as boardToolInfo decides, is printed and exits 0;
 * all other arguments go to runBoardTool, and running out of memory ends with ExitUnreadable.
 */
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/board_tool.h"
#include "app/board_tool_info.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (auto info = velmir::boardToolInfo(args)) {
            std::cout << *info;
            return 0;
        }
        return velmir::runBoardTool(args, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // Nothing was written half: every write replaces its file whole.
        std::cerr << "velmir-board: out of memory\n";
        return velmir::ExitUnreadable;
    }
}
