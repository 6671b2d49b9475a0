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
#include "tool/temporaries.h"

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
    // Without O_NONBLOCK a pipe that no process reads would hold the open
    // for ever; with it, such a pipe fails at once (ENXIO), and the flag is
    // cleared again so that the writes wait for the reader.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
      throw FileError("cannot write " + path_ + ": " +
                      (errno == ENXIO && S_ISFIFO(st.st_mode) ? std::string("no process reads the pipe")
                                                              : std::string(std::strerror(errno))));
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) {
      const int err = errno;
      ::close(fd_);
      fd_ = -1;
      throw FileError("cannot write " + path_ + ": " + std::strerror(err));
    }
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
  registered_ = registerTemporary(temp_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      pending_(std::move(other.pending_)),
      direct_(other.direct_),
      fd_(std::exchange(other.fd_, -1)),
      registered_(std::exchange(other.registered_, nullptr)) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  releaseTemporary(registered_);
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
    const int fd = standard ? STDOUT_FILENO : fd_;
    bool ok = writeAll(fd, pending_);
    int err = errno;
    if (!standard) {
      fd_ = -1;
      if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
      }
    }
    if (!ok)
      throw FileError((standard ? std::string("cannot write to standard output") : "cannot write " + path_) +
                      ": " + std::strerror(err));
    return;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    throw FileError("cannot write " + path_ + ": " + std::strerror(errno));
  temp_.clear();
  releaseTemporary(std::exchange(registered_, nullptr));
}

void commitAll(std::vector<OutputFile>& files) {
  for (OutputFile& f : files)
    if (f.direct_) f.commit();
  for (OutputFile& f : files)
    if (!f.direct_) f.commit();
}

void refuseOutputsThatAreInputs(const std::vector<std::string>& inputs,
                                const std::vector<std::string>& outputs) {
  for (const std::string& input : inputs) {
    struct stat in;
    if (input.empty() || (input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in)) != 0 ||
        !S_ISREG(in.st_mode))
      continue;
    const std::string inputName = input == "-" ? "the file on standard input" : "the input " + input;
    for (const std::string& output : outputs) {
      struct stat out;
      if ((output == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(output.c_str(), &out)) != 0 ||
          out.st_dev != in.st_dev || out.st_ino != in.st_ino)
        continue;
      const std::string outputName = output == "-" ? "standard output" : output;
      throw UsageError("the output " + outputName + " is " +
                       (output == input ? std::string("the input") : inputName) + "; name another output");
    }
  }
}

}  // namespace tessarea
