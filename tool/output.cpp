#include "tool/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "tool/errors.h"

namespace tessarea {

namespace {

bool writeAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") return;
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  fd_ = ::mkstemp(temp.data());
  if (fd_ < 0) throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
  temp_ = temp.data();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, std::string())),
      standard_(std::move(other.standard_)),
      fd_(std::exchange(other.fd_, -1)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::write(const std::string& content) {
  if (path_ == "-") {
    standard_ = content;
    return;
  }
  mode_t mode;
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = writeAll(fd_, content) && ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
  int err = errno;
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (!ok) throw FileError("cannot write " + path_ + ": " + std::strerror(err));
}

void OutputFile::commit() {
  if (path_ == "-") {
    std::fflush(stdout);
    if (!writeAll(STDOUT_FILENO, standard_))
      throw FileError(std::string("cannot write to standard output: ") + std::strerror(errno));
    return;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
  temp_.clear();
}

}  // namespace tessarea
