#include "corvane/resolver/internal/bulk_message.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "corvane/codec/internal/name_walk.h"
#include "corvane/codec/presentation_name.h"
#include "corvane/resolver/message_facts.h"

namespace corvane::resolver {

namespace {

constexpr unsigned kRdBit = 0x01;  // in the first flag byte
constexpr std::size_t kArcountOffset = 10;

}  // namespace

void WriteQuery(std::string& out, std::string_view wire_name, std::uint16_t type,
                std::uint16_t klass, std::string_view opt, bool recursion_desired) {
  // Every query of a stream passes here: whole pieces are appended, not byte by byte. The
  // header: the identifier (set per try), a standard query with recursion desired, one question,
  // no answer or authority record, and the OPT record when there is one.
  const char header[kDnsHeaderLength] = {0, 0, static_cast<char>(recursion_desired ? kRdBit : 0),
                                         0, 0, 1,
                                         0, 0, 0,
                                         0, 0, static_cast<char>(opt.empty() ? 0 : 1)};
  const char type_and_class[4] = {static_cast<char>(type >> 8), static_cast<char>(type & 0xFF),
                                  static_cast<char>(klass >> 8), static_cast<char>(klass & 0xFF)};
  out.clear();
  out.reserve(sizeof header + wire_name.size() + sizeof type_and_class + opt.size());
  out.append(header, sizeof header);
  out.append(wire_name);
  out.append(type_and_class, sizeof type_and_class);
  out.append(opt);
}

std::string_view QuestionWireName(const BulkQuestion& question, std::string& scratch) {
  if (!question.wire_name.empty()) {
    const std::string_view wire = question.wire_name;
    // Whole where it stands: labels up to the root, no pointer, nothing after it.
    const wire::NameWalk walk = wire::StepOverName(wire, 0);
    return walk.ok() && walk.end == wire.size() && walk.length == wire.size() ? wire
                                                                              : std::string_view();
  }
  std::optional<std::string> converted = WireNameFromPresentation(question.name);
  if (!converted) return {};
  scratch = std::move(*converted);
  return scratch;
}

void SetIdentifier(std::string& query, std::uint16_t identifier) noexcept {
  query[0] = static_cast<char>(identifier >> 8);
  query[1] = static_cast<char>(identifier & 0xFF);
}

void DropOpt(std::string& query, std::size_t header_and_question) noexcept {
  query.resize(header_and_question);
  query[kArcountOffset] = '\0';
  query[kArcountOffset + 1] = '\0';
}

bool IsTruncated(std::string_view answer) noexcept { return ReadHeaderFacts(answer).tc; }

bool RefusesEdns(std::string_view answer) noexcept {
  // The full RCODE can be FORMERR or NOTIMP only when the header's bits are: the sections are
  // walked for the OPT record's bits only then.
  const MessageFacts header = ReadHeaderFacts(answer);
  return corvane::RefusesEdns(header) && corvane::RefusesEdns(ReadMessageFacts(answer));
}

int FullRcode(std::string_view answer) noexcept { return ReadMessageFacts(answer).rcode; }

}  // namespace corvane::resolver
