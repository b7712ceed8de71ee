#include "corvane/transport/internal/receive_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane::transport {

char* ReceiveBuffer::Prepare(std::size_t at_least) {
  if (Room() < at_least) {
    const std::size_t wanted = std::max(size_ + at_least, 2 * bytes_.size());
    // Only the received bytes move into the larger text; the old room is dropped first (a
    // shrink never reallocates).
    bytes_.resize(size_);
    bytes_.reserve(wanted);
    bytes_.resize(bytes_.capacity());
  }
  return bytes_.data() + size_;
}

void ReceiveBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Prepare(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

std::string ReceiveBuffer::Take() {
  bytes_.resize(size_);
  size_ = 0;
  std::string out = std::move(bytes_);
  bytes_.clear();
  return out;
}

}  // namespace corvane::transport
