# Writes web_page.cpp: the page's three files as byte arrays.
function(embed var file)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${var} "constexpr char ${var}Bytes[] = {${bytes}};\nconstexpr std::size_t ${var}Size = ${size};\n" PARENT_SCOPE)
endfunction()
embed(html ${PAGE_DIR}/board.html)
embed(css ${PAGE_DIR}/board.css)
embed(script ${PAGE_DIR}/board.js)
file(WRITE ${OUTPUT} "// Generated from src/web/page/ by embed_page.cmake.
#include \"web/web_page.h\"

#include <cstddef>

namespace velmir::web {

namespace {
${html}${css}${script}} // namespace

std::string_view pageHtml() { return {htmlBytes, htmlSize}; }
std::string_view pageCss() { return {cssBytes, cssSize}; }
std::string_view pageScript() { return {scriptBytes, scriptSize}; }

} // namespace velmir::web
")
