#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading a stream of lines (a file, a pipe, standard input) in bounded memory, whatever its
// size: one buffer of fixed size, lines handed out one at a time, a line that is too long cut
// to nothing and flagged instead of growing the buffer.
namespace corvane::cli {

class LineReader {
 public:
  // The longest line handed out, its line end not counted: a name of 255 bytes written with an
  // escape for every byte, a type after it, and blanks around them.
  static constexpr std::size_t kLongestLine = 2048;

  enum class Status {
    kLine,     // `Line()` holds the next line, without its line end (LF or CR LF)
    kTooLong,  // the next line was longer than kLongestLine and has been stepped over
    kNotYet,   // nothing to hand out without waiting (only when asked not to wait)
    kEnd,      // the stream has ended (a last line without a line end was handed out)
  };

  // Reads from `descriptor`, which stays open and is the caller's.
  explicit LineReader(int descriptor);

  // The next line. With `wait` false, kNotYet instead of blocking for more of the stream. A
  // read error raises std::runtime_error with its reason.
  Status Next(bool wait = true);
  std::string_view Line() const noexcept { return line_; }

 private:
  // Reads once more into the buffer: false at the end of the stream.
  bool Fill();
  bool Readable() const;

  int descriptor_;
  std::string buffer_;
  std::size_t begin_ = 0, end_ = 0;  // what the buffer holds that is not handed out yet
  std::string_view line_;
  bool ended_ = false;
  bool skipping_ = false;  // inside a line that is too long, until its line end
};

}  // namespace corvane::cli
