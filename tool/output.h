// Writing an output file so that a failed run never leaves a truncated
// file over a good one.
#ifndef TESSAREA_TOOL_OUTPUT_H
#define TESSAREA_TOOL_OUTPUT_H

#include <string>

namespace tessarea {

// Writes `content` to `path`: into a new temporary file in the same folder,
// flushed to disk, then renamed over `path`. An existing file keeps its
// permissions; a new one gets 0666 less the umask. "-" writes to standard
// output. On any failure the temporary file is removed, `path` is left as
// it was, and FileError says why.
void writeOutput(const std::string& path, const std::string& content);

}  // namespace tessarea

#endif
