// Writing output files so that a failed run changes none of them and a
// folder that cannot take an output is known before any work is done.
#ifndef TESSAREA_TOOL_OUTPUT_H
#define TESSAREA_TOOL_OUTPUT_H

#include <string>

namespace tessarea {

// One output file. The constructor at once creates a new temporary file in
// the target's folder (so an unwritable or missing folder throws then);
// write() fills it and flushes it to disk; commit() renames it over the
// target. An OutputFile destroyed uncommitted removes its temporary file
// and leaves the target as it was. An existing target keeps its
// permissions; a new one gets 0666 less the umask. The path "-" is
// standard output: nothing is created, and commit() writes what write()
// was given. Every failure throws FileError saying why.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  void write(const std::string& content);
  void commit();

 private:
  std::string path_;
  std::string temp_;      // empty for standard output and once committed
  std::string standard_;  // what goes to standard output
  int fd_ = -1;
};

}  // namespace tessarea

#endif
