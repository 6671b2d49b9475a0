// The three ways the tessarea command fails, each with its exit status.
//
//  - UsageError (exit 2): the command line asks for something impossible.
//  - InputError (exit 1): the input data is not a tree we can read; the
//    message names the file, the line (and column where there is one) and
//    the offending id or name, as "FILE:LINE:COLUMN: what".
//  - FileError (exit 3): a file or folder cannot be read or written.
// Messages are complete sentences without the program name; the command
// prefixes "tessarea: " when it prints them.
#ifndef TESSAREA_TOOL_ERRORS_H
#define TESSAREA_TOOL_ERRORS_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessarea {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A place in a text input: 1-based line and column (columns count
// characters, not bytes). Line 0 means "no particular place".
struct SourcePos {
  unsigned line = 0, column = 0;
};

// "FILE:LINE:COLUMN: what", "FILE:LINE: what" when column is 0, and
// "FILE: what" when line is 0.
std::string placeMessage(const std::string& file, SourcePos pos, const std::string& what);

// `text` in double quotes, as a message quotes what it found: at most
// kQuotedChars characters of it (a whole UTF-8 sequence or none), then
// "..." when there was more, so that a megabyte id does not fill the line.
constexpr size_t kQuotedChars = 80;
std::string inQuotes(std::string_view text);

}  // namespace tessarea

#endif
