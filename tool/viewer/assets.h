// The interactive page's sources (page.html, viewer.css, viewer.js in this
// folder), embedded byte for byte into the executable at build time by
// embed.cmake. page.html marks where the writer puts the style sheet, the
// map data and the script (see html_writer.h).
#ifndef TESSAREA_TOOL_VIEWER_ASSETS_H
#define TESSAREA_TOOL_VIEWER_ASSETS_H

#include <string_view>

namespace tessarea::viewer {

extern const std::string_view page;
extern const std::string_view style;
extern const std::string_view script;

}  // namespace tessarea::viewer

#endif
