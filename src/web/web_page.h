#pragma once
// The board page, its styles and its script, built into the program (see
// page/ and the folder's CMakeLists.txt).
#include <string_view>

namespace velmir::web {

std::string_view pageHtml();
std::string_view pageCss();
std::string_view pageScript();

} // namespace velmir::web
