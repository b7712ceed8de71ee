#include "corvane/resolver/internal/answer_filter.h"

#include <cstdint>

#include "corvane/automation/object.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/name_walk.h"
#include "corvane/resolver/errors.h"
#include "corvane/resolver/message_facts.h"

namespace corvane::resolver {

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kIdOffset = 0;
constexpr std::size_t kTypeAndClass = 4;  // after a question's name
// TYPE, CLASS, TTL and RDLENGTH, after a record's owner name.
constexpr std::size_t kRecordFixedPart = 10;

unsigned Byte(std::string_view s, std::size_t at) noexcept {
  return static_cast<unsigned char>(s[at]);
}

unsigned Word16(std::string_view s, std::size_t at) noexcept {
  return Byte(s, at) << 8 | Byte(s, at + 1);
}

// Whether the question at the start of `answer` is `asked`, an uncompressed name then type and
// class: the same label lengths, the label bytes equal ignoring ASCII letter case, type and class
// equal. The lengths of our own labels are below 64, so a pointer or any other length byte of
// the answer differs from them.
bool SameQuestion(std::string_view answer, std::string_view asked) noexcept {
  if (answer.size() < asked.size() || asked.size() < kTypeAndClass) return false;
  std::size_t at = 0;
  const std::size_t name_end = asked.size() - kTypeAndClass;
  while (at < name_end) {
    const std::size_t length = Byte(asked, at);
    if (at + 1 + length > name_end || Byte(answer, at) != length) return false;
    for (std::size_t i = at + 1; i <= at + length; ++i) {
      if (FoldAscii(answer[i]) != FoldAscii(asked[i])) return false;
    }
    at += length + 1;
  }
  return answer.compare(name_end, kTypeAndClass, asked, name_end, kTypeAndClass) == 0;
}

// Where the owner name at `at` ends where it stands, by `rule`; `size` (past the end) when it is
// refused.
std::size_t NameEnd(std::string_view datagram, std::size_t at, NameRule rule) noexcept {
  if (rule == NameRule::kAsDecoded) {
    // A name too long to measure still decodes to the error it raises, so only a cut one is
    // refused.
    const wire::NameRead name = wire::MeasureName(datagram, at);
    return name.measure_fault == rdata::Fault::kInvalidArgument ? datagram.size() + 1
                                                                : at + name.wire_length;
  }
  const wire::NameWalk name = wire::StepOverName(datagram, at);
  return name.ok() ? name.end : datagram.size() + 1;
}

// Whether `count` records, each a name stepped over where it stands (by `rule`), then TYPE,
// CLASS, TTL, RDLENGTH and the data, all end within the datagram: nullptr, or what does not. A
// record that runs past the end makes decoding fail, so such a datagram is never the answer;
// nor, held to the DNS's rules, is one whose names use a retired label type or break the DNS's
// limits.
const char* RecordsMisfit(std::string_view datagram, std::size_t at, std::size_t count,
                          NameRule rule) noexcept {
  const std::size_t size = datagram.size();
  for (std::size_t i = 0; i < count; ++i) {
    at = NameEnd(datagram, at, rule);
    if (at > size) return "a record's owner name is cut short or malformed";
    if (at + kRecordFixedPart > size) return "a record is cut short before its RDLENGTH";
    at += kRecordFixedPart + Word16(datagram, at + kRecordFixedPart - 2);
    if (at > size) return "a record's RDLENGTH runs past the end of the message";
  }
  return nullptr;
}

// Whether the datagram ends with one OPT record at `at`: the root as its owner, TYPE 41, and its
// data to the datagram's end.
bool IsLoneOpt(std::string_view datagram, std::size_t at) noexcept {
  constexpr unsigned kTypeOpt = 41;
  if (datagram.size() < at + 1 + kRecordFixedPart || Byte(datagram, at) != 0) return false;
  if (Word16(datagram, at + 1) != kTypeOpt) return false;
  return at + 1 + kRecordFixedPart + Word16(datagram, at + 1 + kRecordFixedPart - 2) ==
         datagram.size();
}

enum class Judgement { kNotTheAnswer, kAnswer, kMisfit };

// IsAnswerTo's test, telling apart the datagram that is the answer by every identity check (the
// identifier, QR, the OPCODE and the exact question) but whose records do not fit: `misfit`
// then says why.
Judgement Judge(std::string_view datagram, std::string_view query, bool simple_results,
                NameRule names, const char*& misfit) noexcept {
  if (datagram.size() < kHeaderLength || query.size() < kHeaderLength) {
    return Judgement::kNotTheAnswer;
  }
  if (datagram.compare(kIdOffset, 2, query, kIdOffset, 2) != 0) return Judgement::kNotTheAnswer;
  // The header's facts only: the sections are walked below, record by record, by the same walk.
  const MessageFacts answer = ReadHeaderFacts(datagram);
  if (!answer.qr) return Judgement::kNotTheAnswer;
  // A response to another kind of request (a NOTIFY, an UPDATE) answers no question of ours.
  if (answer.opcode != ReadHeaderFacts(query).opcode) return Judgement::kNotTheAnswer;

  std::size_t counted_records = 0, all_records = 0;
  bool counts_fit = true;
  const std::uint16_t counts[] = {answer.ancount, answer.nscount, answer.arcount};
  for (std::size_t section = 0; section < 3; ++section) {
    if (counts[section] > 0x7FFF) counts_fit = false;
    if (section == 0 || !simple_results) counted_records += counts[section];
    all_records += counts[section];
  }
  if (answer.qdcount == 0) {
    // Some servers answer FORMERR or REFUSED without echoing the question (NSD for a class it
    // serves nothing in), with the OPT record that EDNS asks every answer to carry. Such an
    // answer is taken only when it says nothing else: with records it would let a forger who
    // does not know the question plant data.
    if (answer.header_rcode == 0) return Judgement::kNotTheAnswer;
    const bool bare = all_records == 0 || (all_records == 1 && answer.arcount == 1 &&
                                           IsLoneOpt(datagram, kHeaderLength));
    return bare ? Judgement::kAnswer : Judgement::kNotTheAnswer;
  }
  if (answer.qdcount != 1) return Judgement::kNotTheAnswer;
  const std::string_view asked = query.substr(kHeaderLength);
  if (!SameQuestion(datagram.substr(kHeaderLength), asked)) return Judgement::kNotTheAnswer;
  // From here on the datagram carries what only the server (or whoever sees the query) knows:
  // the identifier and the question.
  misfit = counts_fit
               ? RecordsMisfit(datagram, kHeaderLength + asked.size(), counted_records, names)
               : "a section count above 32767";
  return misfit == nullptr ? Judgement::kAnswer : Judgement::kMisfit;
}

}  // namespace

bool IsAnswerTo(std::string_view datagram, std::string_view query, bool simple_results,
                NameRule names) noexcept {
  const char* misfit = nullptr;
  return Judge(datagram, query, simple_results, names, misfit) == Judgement::kAnswer;
}

std::optional<Error> MalformedAnswer(std::string_view datagram, std::string_view query,
                                     bool simple_results, NameRule names) {
  const char* misfit = nullptr;
  if (Judge(datagram, query, simple_results, names, misfit) != Judgement::kMisfit) {
    return std::nullopt;
  }
  return errors::ErrorWith(errors::kMalformedAnswer, misfit);
}

}  // namespace corvane::resolver
