#include "line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvane::cli {

namespace {

// Room for the longest line and its line end, and as much again for reading ahead.
constexpr std::size_t kBufferSize = 2 * (LineReader::kLongestLine + 2) + 60 * 1024;

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

LineReader::LineReader(int descriptor) : descriptor_(descriptor), buffer_(kBufferSize, '\0') {}

bool LineReader::Readable() const {
  pollfd in{descriptor_, POLLIN, 0};
  return ::poll(&in, 1, 0) == 1;  // data, an end or an error: a read does not block
}

bool LineReader::Fill() {
  // What is left moves to the front, so the buffer never grows.
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) return false;
    if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
  }
}

LineReader::Status LineReader::Next(bool wait) {
  for (;;) {
    const std::string_view held(buffer_.data() + begin_, end_ - begin_);
    const std::size_t newline = held.find('\n');
    if (newline != std::string_view::npos) {
      begin_ += newline + 1;
      if (skipping_ || newline > kLongestLine + 1) {
        skipping_ = false;
        return Status::kTooLong;
      }
      line_ = WithoutCarriageReturn(held.substr(0, newline));
      if (line_.size() > kLongestLine) return Status::kTooLong;
      return Status::kLine;
    }
    if (held.size() > kLongestLine + 1) {
      // No line end in sight: what is held belongs to a line that is too long already.
      skipping_ = true;
      begin_ = end_;
    }
    if (ended_) {
      begin_ = end_;  // the last line, without a line end
      if (skipping_) {
        skipping_ = false;
        return Status::kTooLong;
      }
      if (held.empty()) return Status::kEnd;
      line_ = WithoutCarriageReturn(held);
      return line_.size() > kLongestLine ? Status::kTooLong : Status::kLine;
    }
    if (!wait && !Readable()) return Status::kNotYet;
    if (!Fill()) ended_ = true;
  }
}

}  // namespace corvane::cli
