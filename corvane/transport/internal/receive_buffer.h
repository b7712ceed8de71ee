#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::transport {

// Bytes received from a stream, kept in the text that is finally handed out, so that the kernel
// writes each byte straight into its place and nothing is copied on the way. Room at the end is
// prepared as reads need it and reused: std::string offers no uninitialised growth, so each byte
// of room is filled once, just before the reads that overwrite it, and never again.
class ReceiveBuffer {
 public:
  std::string_view View() const noexcept { return {bytes_.data(), size_}; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Room for at least `at_least` more bytes behind the received ones. Returns where the room
  // starts; Room() says how much there is. The storage grows geometrically and a growth copies
  // only the received bytes; a first allocation is what is asked for.
  char* Prepare(std::size_t at_least);
  std::size_t Room() const noexcept { return bytes_.size() - size_; }
  // The first `n` bytes of the room now hold received data.
  void Commit(std::size_t n) noexcept { size_ += n; }

  void Append(std::string_view bytes);
  // Hands out the received bytes and leaves the buffer empty. A text that is mostly received
  // bytes is handed out as it lies, without a copy; a few bytes in a large room are copied out
  // (the text handed out is at most four times the size of its bytes) and the room is kept for
  // the next reads, unless it is larger than kLargestKeptRoom.
  std::string Take();
  static constexpr std::size_t kLargestKeptRoom = std::size_t{4} << 20;
  // Forgets the received bytes and keeps the room.
  void Clear() noexcept { size_ = 0; }

 private:
  // [0, size_): received; [size_, bytes_.size()): room, its contents meaningless.
  std::string bytes_;
  std::size_t size_ = 0;
};

}  // namespace corvane::transport
