// The zone transfer reader on whatever a server may stream: it must never read past a message,
// a message it refuses must leave its count as it was, and the count only grows. The first byte
// picks AXFR or IXFR (and the serial asked from); the rest is a TCP stream of framed messages,
// the query's identifier taken from the first message so that the checks past it are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/resolver/internal/tcp_framing.h"
#include "corvane/resolver/internal/zone_transfer_reader.h"

namespace {

using corvane::resolver::FrameReader;
using corvane::resolver::TransferReader;

const std::string kZone("\4zone\4test\0", 11);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::optional<std::uint32_t> serial =
      data[0] & 1 ? std::optional<std::uint32_t>(data[0] >> 1) : std::nullopt;
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first message's identifier, should the stream hold one.
  const std::uint16_t id =
      stream.size() >= 4 ? static_cast<std::uint16_t>(static_cast<unsigned char>(stream[2]) << 8 |
                                                      static_cast<unsigned char>(stream[3]))
                         : 0;
  TransferReader reader(corvane::resolver::TransferQuery(id, kZone, 1, serial, 0, false), serial);
  FrameReader frames;
  while (!stream.empty()) {
    stream.remove_prefix(frames.Feed(stream));
    if (frames.State() != FrameReader::Status::kMessage) break;
    const std::size_t before = reader.Records();
    const TransferReader::Verdict verdict = reader.Take(frames.Message());
    frames.Next();
    if (reader.Records() < before) std::abort();
    if (verdict == TransferReader::Verdict::kMalformed) {
      if (reader.Records() != before || reader.Reason().empty()) std::abort();
      continue;
    }
    if (verdict != TransferReader::Verdict::kMore) break;
  }
  return 0;
}
