/*
 * Puts outgoing DNS messages behind their two-byte length and cuts an incoming stream back into
 * messages. Feed moves the reader from kNeedMore to kMessage or kEmptyFrame, Next alone brings it
 * back from kMessage, and Finish turns a frame left half read into kCut.
 */
#include "corvane/resolver/internal/tcp_framing.h"

#include <algorithm>

#include "corvane/automation/error.h"
#include "corvane/transport/errors.h"

namespace corvane::resolver {

namespace {

constexpr std::size_t kLengthBytes = 2;

}  // namespace

std::string FramedMessage(std::string_view message) {
  if (message.size() > kLongestFramedMessage) errors::Raise(errors::socket::kMessageTooLong);
  std::string framed;
  framed.reserve(kLengthBytes + message.size());
  framed.push_back(static_cast<char>(message.size() >> 8));
  framed.push_back(static_cast<char>(message.size() & 0xFF));
  framed.append(message);
  return framed;
}

std::size_t FrameReader::Feed(std::string_view bytes) {
  if (status_ != Status::kNeedMore) return 0;
  std::size_t taken = 0;
  while (length_read_ < kLengthBytes && taken < bytes.size()) {
    length_bytes_[length_read_++] = static_cast<unsigned char>(bytes[taken++]);
    if (length_read_ == kLengthBytes) {
      // Most significant byte first: 0x01 then 0x2C gives 256 + 44 = 300.
      expected_ = std::size_t{length_bytes_[0]} << 8 | length_bytes_[1];
      if (expected_ == 0) {
        status_ = Status::kEmptyFrame;
        return taken;
      }
      // The length is known, so the message grows into its room once, whatever the pieces.
      message_.clear();
      message_.reserve(expected_);
    }
  }
  if (length_read_ < kLengthBytes) return taken;
  // Bytes of the following frame stay with the caller: with 300 expected, 290 held and 25 offered,
  // 10 are taken and 15 are left to feed after Next().
  const std::size_t wanted = std::min(expected_ - message_.size(), bytes.size() - taken);
  message_.append(bytes.substr(taken, wanted));
  taken += wanted;
  if (message_.size() == expected_) status_ = Status::kMessage;
  return taken;
}

void FrameReader::Finish() noexcept {
  // An end between two messages, with no length byte read, is no cut and leaves kNeedMore.
  if (status_ == Status::kNeedMore && length_read_ > 0) status_ = Status::kCut;
}

std::string_view FrameReader::Message() const noexcept {
  if (status_ != Status::kMessage) return {};
  return message_;
}

void FrameReader::Next() noexcept {
  if (status_ != Status::kMessage) return;
  status_ = Status::kNeedMore;
  length_read_ = 0;
  expected_ = 0;
  message_.clear();
}

}  // namespace corvane::resolver
