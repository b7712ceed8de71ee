// Checks the TCP framing reader against a plain reading of the same bytes: fed in whatever
// pieces a stream may deliver, it must give the same messages and end the same way as a reader
// that sees the stream whole. The first byte seeds the piece sizes; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/resolver/internal/tcp_framing.h"

namespace {

using corvane::resolver::FrameReader;
using Status = FrameReader::Status;

struct Outcome {
  std::vector<std::string> messages;
  Status status = Status::kNeedMore;
};

// The stream read as RFC 1035 4.2.2 puts it, all at once.
Outcome Plain(std::string_view stream) {
  Outcome out;
  while (!stream.empty()) {
    if (stream.size() < 2) {
      out.status = Status::kCut;
      return out;
    }
    const std::size_t length =
        static_cast<unsigned char>(stream[0]) << 8 | static_cast<unsigned char>(stream[1]);
    if (length == 0) {
      out.status = Status::kEmptyFrame;
      return out;
    }
    if (stream.size() < 2 + length) {
      out.status = Status::kCut;
      return out;
    }
    out.messages.emplace_back(stream.substr(2, length));
    stream.remove_prefix(2 + length);
  }
  return out;
}

Outcome Pieces(std::string_view stream, unsigned seed) {
  FrameReader reader;
  Outcome out;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!stream.empty() && out.status == Status::kNeedMore) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = 1 + (state >> 16) % 97;
    std::string_view piece = stream.substr(0, size);
    stream.remove_prefix(piece.size());
    while (!piece.empty()) {
      const std::size_t taken = reader.Feed(piece);
      if (taken > piece.size()) std::abort();
      piece.remove_prefix(taken);
      if (reader.State() == Status::kMessage) {
        if (reader.Message().empty() ||
            reader.Message().size() > corvane::resolver::kLongestFramedMessage) {
          std::abort();
        }
        out.messages.emplace_back(reader.Message());
        reader.Next();
      } else if (reader.State() != Status::kNeedMore) {
        break;
      } else if (!piece.empty()) {
        std::abort();  // reading on, it must take the whole piece
      }
    }
    out.status = reader.State();
  }
  if (out.status == Status::kNeedMore) {
    reader.Finish();
    out.status = reader.State();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome plain = Plain(stream);
  const Outcome pieces = Pieces(stream, data[0]);
  if (plain.messages != pieces.messages || plain.status != pieces.status) std::abort();
  return 0;
}
