#include <iostream>
#include <string>
#include <vector>

#include "app/board_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return velmir::runBoardTool(args, std::cout, std::cerr);
}
