// Checks that the resolver's answer test never refuses an answer that decoding would take, but
// for a record whose owner the one walk of names refuses (a retired label type, over 255 bytes),
// which decoding reads by the specified classes' older rule. The fuzzer's bytes become a datagram
// that already carries the query's identifier, QR, its OPCODE and one copy of its question (so
// that the records behind it are what varies); whenever the answer test refuses such a datagram,
// decoding it must fail too, in the mode the test was asked about, or one of its owners be such
// a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/automation/error.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/name_walk.h"
#include "corvane/resolver/internal/answer_filter.h"
#include "corvane/resolver/internal/response_decoder.h"

namespace {

// A query for www.corvane.test, type 1, class 1, identifier 0xBEEF, RD set.
const std::string kQuery(
    "\xBE\xEF\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
    "\x03www\x07"
    "corvane\x04test\x00\x00\x01\x00\x01",
    34);

bool Decodes(const std::string& datagram, bool simple) {
  try {
    corvane::resolver::DecodeResponse(std::make_shared<const std::string>(datagram), simple);
    return true;
  } catch (const corvane::Error&) {
    return false;
  }
}

// Whether a counted record's owner, found where decoding finds it (its measure), is a name the
// one walk refuses where it stands.
bool OwnerTheWalkRefuses(const std::string& datagram, bool simple) {
  auto count = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(datagram[at]) << 8 |
                                    static_cast<unsigned char>(datagram[at + 1]));
  };
  const std::size_t records = simple ? count(6) : count(6) + count(8) + count(10);
  std::size_t at = kQuery.size();
  for (std::size_t i = 0; i < records && at < datagram.size(); ++i) {
    if (!corvane::wire::StepOverName(datagram, at).ok()) return true;
    const corvane::wire::NameRead name = corvane::wire::MeasureName(datagram, at);
    if (!name.ok()) return false;
    at += name.wire_length;
    if (datagram.size() - at < 10) return false;
    at += 10 + count(at + 8);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Header: the query's identifier, QR set, OPCODE 0 as asked, the fuzzer's other flags and
  // counts, one question.
  std::string datagram = kQuery.substr(0, 2);
  datagram += static_cast<char>((bytes[0] & ~0x78) | 0x80);
  datagram += bytes[1];
  datagram += std::string("\x00\x01", 2);
  datagram += bytes.substr(2, 6);
  datagram += kQuery.substr(12);
  datagram += bytes.substr(8);
  for (bool simple : {true, false}) {
    if (!corvane::resolver::IsAnswerTo(datagram, kQuery, simple) && Decodes(datagram, simple) &&
        !OwnerTheWalkRefuses(datagram, simple)) {
      std::abort();
    }
  }
  return 0;
}
