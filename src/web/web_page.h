#pragma once
// The pages, their styles and their scripts, built into the program (see
// page/ and the folder's CMakeLists.txt).
#include <string_view>

namespace velmir::web {

// The file of page/ by its name ("board.html"); empty when there is none.
std::string_view pageFile(std::string_view name);

} // namespace velmir::web
