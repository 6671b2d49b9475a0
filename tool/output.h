// Writing output files so that a failed run changes none of them and a
// folder that cannot take an output is known before any work is done.
#ifndef TESSAREA_TOOL_OUTPUT_H
#define TESSAREA_TOOL_OUTPUT_H

#include <string>
#include <vector>

#include "tool/temporaries.h"

namespace tessarea {

// One output file. The constructor at once creates a new temporary file in
// the target's folder (so an unwritable or missing folder, or a target that
// is a folder, throws then); append() adds to it, piece by piece, and
// finish() flushes it to disk; commit() renames it over the target. An OutputFile destroyed uncommitted
// removes its temporary file and leaves the target as it was. An existing
// target keeps its permissions; a new one gets 0666 less the umask.
// A symbolic link is written through: the file it names is the target.
// Standard output ("-") and a target that is a device or a pipe (as
// /dev/null) are written as they are, never replaced: nothing is created,
// the target is opened at once without waiting (a pipe that no process
// reads fails then), and commit() writes there what append() was given.
// A temporary file is removed by a signal too (temporaries.h). Every
// failure throws FileError saying why.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  void append(const std::string& piece);
  void finish();
  void commit();

 private:
  std::string path_;     // as given, for messages
  std::string target_;   // the file replaced or written; empty for standard output
  std::string temp_;     // empty when writing directly and once committed
  std::string pending_;  // what commit() writes directly
  bool direct_ = false;  // standard output, a device or a pipe
  int fd_ = -1;
  Temporary* registered_ = nullptr;

  friend void commitAll(std::vector<OutputFile>& files);
};

// Commits every file: first those written directly, then the renames, so
// that a device or pipe that fails leaves every file as it was.
void commitAll(std::vector<OutputFile>& files);

// Throws UsageError when an output is one of the inputs (the same file,
// through any path or link, "-" standing for standard input or output):
// writing it would destroy the input. Inputs that are not regular files
// are not compared (a device can be both), nor are empty names.
void refuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                                const std::vector<std::string>& outputs);

}  // namespace tessarea

#endif
