#include "app/board_tool.h"

#include <ostream>

namespace velmir {

int runBoardTool(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "usage: velmir-board show|check FOLDER\n";
    return 1;
}

} // namespace velmir
