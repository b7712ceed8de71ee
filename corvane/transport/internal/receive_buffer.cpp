#include "corvane/transport/internal/receive_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane::transport {

char* ReceiveBuffer::Prepare(std::size_t at_least) {
  if (Room() < at_least) {
    const std::size_t needed = size_ + at_least;
    if (needed > bytes_.capacity()) {
      // Only the received bytes move into the larger text: the old room is dropped first (a
      // shrink never reallocates). The capacity grows geometrically.
      bytes_.resize(size_);
      bytes_.reserve(std::max(needed, 2 * bytes_.capacity()));
    }
    // Only the room asked for is filled, right before the reads that overwrite it, so it is
    // still in the cache when they come.
    bytes_.resize(needed);
  }
  return bytes_.data() + size_;
}

void ReceiveBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Prepare(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

std::string ReceiveBuffer::Take() {
  std::string out;
  if (size_ * 4 <= bytes_.capacity()) {
    // Mostly room: the few bytes are copied out, so the text handed out is no larger than what
    // it holds, and the room, already prepared, serves the next reads (a large one is let go).
    out.assign(bytes_.data(), size_);
    size_ = 0;
    if (bytes_.capacity() > kLargestKeptRoom) std::string().swap(bytes_);
    return out;
  }
  // Mostly received bytes: handed out as they lie, without a copy.
  bytes_.resize(size_);
  size_ = 0;
  out = std::move(bytes_);
  bytes_.clear();
  return out;
}

}  // namespace corvane::transport
