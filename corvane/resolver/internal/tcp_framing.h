#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// DNS messages on a TCP stream (RFC 1035 4.2.2, RFC 7766 8): each message goes behind a two-byte
// length, most significant byte first. Pure byte work, no socket, so the reader can be fed in
// whatever pieces a stream delivers and tested (and fuzzed) on its own.
namespace corvane::resolver {

// The longest message a two-byte length can announce.
inline constexpr std::size_t kLongestFramedMessage = 65535;

// `message` behind its length, ready to be written to a stream. Raises kMessageTooLong for a
// message longer than kLongestFramedMessage.
std::string FramedMessage(std::string_view message);

// Takes a stream's bytes in pieces of any size and gives back whole messages, one at a time.
// It holds at most one message (never more than kLongestFramedMessage bytes) and the two length
// bytes before it: Feed() stops at the end of a message, and the caller feeds the rest of its
// piece once it has taken that message. A length of 0 announces no message at all, and a stream
// that ends inside a length or a message is cut: both end the reading for good.
class FrameReader {
 public:
  enum class Status {
    kNeedMore,    // no whole message yet
    kMessage,     // Message() holds a whole message
    kEmptyFrame,  // a length of 0 was read: nothing after it can be trusted
    kCut,         // the stream ended inside a length or a message
  };

  // Reads from `bytes` up to the end of the next message; returns how many bytes it took (all of
  // them, unless a message ended before their end). Takes nothing while a message waits to be
  // taken (Next()) or after a fault.
  std::size_t Feed(std::string_view bytes);
  // The stream has ended: a length or a message begun and not finished makes the status kCut.
  void Finish() noexcept;

  Status State() const noexcept { return status_; }
  // The whole message, while the status is kMessage.
  std::string_view Message() const noexcept;
  // Done with the message: reading goes on with the next length.
  void Next() noexcept;

 private:
  Status status_ = Status::kNeedMore;
  unsigned char length_bytes_[2] = {0, 0};
  std::size_t length_read_ = 0;  // of the two length bytes
  std::size_t expected_ = 0;     // the message's length, once both length bytes are in
  std::string message_;
};

}  // namespace corvane::resolver
