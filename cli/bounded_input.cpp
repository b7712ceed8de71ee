#include "bounded_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvane::cli {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Why a file of this kind is not read; empty when it is.
std::string RefusedKind(mode_t mode, Readable kinds) {
  if (S_ISREG(mode)) return {};
  const bool stream = S_ISFIFO(mode) || S_ISSOCK(mode);
  if (stream && kinds == Readable::kFilesAndPipes) return {};
  const char* kind = S_ISDIR(mode)    ? "a directory"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISFIFO(mode) ? "a pipe"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "no file";
  return std::string("is ") + kind +
         (kinds == Readable::kFilesAndPipes ? ", not a file or pipe" : ", not a regular file");
}

void CheckKind(mode_t mode, Readable kinds) {
  if (std::string refused = RefusedKind(mode, kinds); !refused.empty()) {
    throw std::runtime_error(refused);
  }
}

// Closes the descriptor it was given when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

BoundedRead ReadBounded(int descriptor, std::size_t limit, Readable kinds) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) throw std::runtime_error(ErrnoText(errno));
  CheckKind(status.st_mode, kinds);
  BoundedRead read;
  // One byte past the limit tells a file that ends there from one that goes on.
  read.bytes.resize(limit + 1);
  std::size_t filled = 0;
  while (filled < read.bytes.size()) {
    const ssize_t n = ::read(descriptor, read.bytes.data() + filled, read.bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(ErrnoText(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  read.more = filled > limit;
  read.bytes.resize(read.more ? limit : filled);
  return read;
}

BoundedRead ReadBounded(const std::string& path, std::size_t limit, Readable kinds) {
  // The kind is known before the file is opened: opening a device can already do something, and
  // opening a pipe waits for a writer.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw OpenFailure(ErrnoText(errno));
  CheckKind(status.st_mode, kinds);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw OpenFailure(ErrnoText(errno));
  const Descriptor file(fd);
  return ReadBounded(file.get(), limit, kinds);
}

}  // namespace corvane::cli
