#include "tool/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  if (path_ == "-") {
    direct_ = true;
    return;
  }
  target_ = path_;
  struct stat st;
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    if (char* real = ::realpath(target_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw FileError("cannot write " + path_ + ": " + std::strerror(EISDIR));
    if (::access(target_.c_str(), W_OK) != 0)
      throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
    direct_ = true;
    return;
  }
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  fd_ = ::mkstemp(temp.data());
  if (fd_ < 0) throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
  temp_ = temp.data();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      pending_(std::move(other.pending_)),
      direct_(other.direct_),
      fd_(std::exchange(other.fd_, -1)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::append(const std::string& piece) {
  if (direct_) {
    pending_ += piece;
    return;
  }
  if (!writeAll(fd_, piece)) throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
}

void OutputFile::finish() {
  if (direct_) return;
  mode_t mode;
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
  int err = errno;
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (!ok) throw FileError("cannot write " + path_ + ": " + std::strerror(err));
}

void OutputFile::commit() {
  if (direct_) {
    const bool standard = target_.empty();
    if (standard) std::fflush(stdout);
    const int fd = standard ? STDOUT_FILENO : ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && writeAll(fd, pending_);
    int err = errno;
    if (!standard && fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok)
      throw FileError((standard ? std::string("cannot write to standard output") : "cannot write " + path_) +
                      ": " + std::strerror(err));
    return;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
  temp_.clear();
}

}  // namespace tessarea
