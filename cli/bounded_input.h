#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Reading what the user points the command at, bounded: only kinds of file that come to an end
// are read (a directory or a device is refused before anything is read from it), and never more
// than a limit, whatever the file claims to hold.
namespace corvane::cli {

enum class Readable {
  kRegularFiles,   // regular files only: nothing that can block or stream forever
  kFilesAndPipes,  // regular files, pipes and sockets, which end when their writer closes
};

// The file could not be opened (it is not there, it may not be read): the user named the wrong
// thing. Any other failure is a std::runtime_error; both carry the reason in words.
struct OpenFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BoundedRead {
  std::string bytes;  // at most the limit
  bool more = false;  // the file held more than the limit
};

// Opens `path` and reads at most `limit` bytes from it.
BoundedRead ReadBounded(const std::string& path, std::size_t limit, Readable kinds);
// The same from a descriptor that is already open (standard input), which is left open.
BoundedRead ReadBounded(int descriptor, std::size_t limit, Readable kinds);

}  // namespace corvane::cli
