# Writes web_page.cpp: the page's files (FILES, names in PAGE_DIR) as byte
# arrays, found by name.
set(arrays "")
set(table "")
set(i 0)
foreach(name ${FILES})
  file(READ ${PAGE_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char file${i}[] = {${bytes}};\n")
  string(APPEND table "    {\"${name}\", {file${i}, ${size}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT} "// Generated from src/web/page/ by embed_page.cmake.
#include \"web/web_page.h\"

#include <cstddef>
#include <utility>

namespace velmir::web {

namespace {
${arrays}
constexpr std::pair<std::string_view, std::string_view> files[] = {
${table}};
} // namespace

std::string_view pageFile(std::string_view name) {
    for (const auto& [n, content] : files)
        if (n == name)
            return content;
    return {};
}

} // namespace velmir::web
")
