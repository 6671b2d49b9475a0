# Writes OUTPUT, a C++ source that holds the viewer's page, style sheet and
# script (from VIEWER_DIR) as byte-exact string views; see assets.h.
# Run as: cmake -DVIEWER_DIR=... -DOUTPUT=... -P embed.cmake
set(parts "page=page.html" "style=viewer.css" "script=viewer.js")
set(body "")
foreach(part IN LISTS parts)
  string(REPLACE "=" ";" pair "${part}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${VIEWER_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Every byte as \xNN, 40 to a line: no escape can run into the next byte.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REPEAT "\\\\x.." 40 line)
  string(REGEX REPLACE "(${line})" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND body "constexpr std::string_view ${name}{\n    \"${escaped}\",\n    ${size}};\n")
endforeach()
set(text "// Generated from tool/viewer by embed.cmake; edit the sources there.\n#include \"tool/viewer/assets.h\"\n\nnamespace tessarea::viewer {\n\n${body}\n}  // namespace tessarea::viewer\n")
# Rewrite only on change, so that an unchanged page rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
