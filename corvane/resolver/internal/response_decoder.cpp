#include "corvane/resolver/internal/response_decoder.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "corvane/automation/collection.h"
#include "corvane/automation/error.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/internal/wire.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/errors.h"

namespace corvane::resolver {

namespace {

namespace mb = modBinaryUtilities;

constexpr std::size_t kHeaderLength = 12;

// One pass over the sections of a datagram, from the first byte after the header. Every record
// and question decoded shares the datagram itself as its message reference.
class SectionWalk {
 public:
  explicit SectionWalk(const TextRef& datagram) : datagram_(datagram), message_(*datagram) {}

  void StepOverQuestion() {
    const std::string_view entry = Next("Question");
    NS_Question question;
    question.Reference(Value(datagram_));
    question.Raw(Value(entry));
  }

  // The next record, decoded; the reference to none when its type has no record class. The type
  // is read from the wire before the record decodes it, since the record refuses such types.
  std::shared_ptr<NS_ResourceRecord> NextRecord() {
    const std::string_view bytes = Next("ResourceRecord");
    const auto name_length = static_cast<std::size_t>(mb::MeasureEntity(bytes, "Label"));
    const std::int32_t type = mb::BytesToNumber(wire::Take(bytes, name_length + 1, 2), false);
    if (type < codec::kFirstRecordType || type > codec::kLastRecordType) return nullptr;
    auto record = std::make_shared<NS_ResourceRecord>();
    record->Reference(Value(datagram_));
    record->Raw(Value(bytes));
    return record;
  }

 private:
  // The entity of this kind at the read position, which moves past it. An entity that runs past
  // the end of the datagram means the message was cut short.
  std::string_view Next(std::string_view kind) {
    const std::string_view rest = wire::From(message_, position_);
    if (rest.empty()) errors::Raise(errors::kMessageTooShort);
    const auto length = static_cast<std::size_t>(mb::MeasureEntity(rest, kind));
    if (length > rest.size()) errors::Raise(errors::kMessageTooShort);
    // The read position is a 16-bit position, as in every other field of the codec.
    if (position_ + length > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
      errors::RaiseOverflow();
    }
    position_ += length;
    return rest.substr(0, length);
  }

  const TextRef& datagram_;
  std::string_view message_;
  std::size_t position_ = kHeaderLength + 1;
};

// The record-data field that simple mode lists for a record, or none for other types.
std::string_view ListedField(std::int16_t type) {
  if (type == codec::kTypeA) return "ADDRESS";
  if (type == codec::kTypePTR) return "PTRDNAME";
  return {};
}

Value SimpleText(SectionWalk& walk, const NS_MessageHeader& header) {
  std::string text;
  for (std::int32_t i = 0; i < header.ANCOUNT(); ++i) {
    const std::shared_ptr<NS_ResourceRecord> record = walk.NextRecord();
    if (!record) continue;
    const std::string_view field = ListedField(record->R_TYPE());
    if (field.empty()) continue;
    if (const ObjectRef data = record->RDATA().ToObject()) {
      text += data->Get(field).ToText();
      text += ',';
    }
  }
  while (!text.empty() && text.back() == ',') text.pop_back();
  if (text.empty()) text = kNonExistentDomain;
  return Value(std::move(text));
}

Value RecordCollection(SectionWalk& walk, const NS_MessageHeader& header) {
  auto records = std::make_shared<Collection>();
  for (std::int16_t count : {header.ANCOUNT(), header.NSCOUNT(), header.ARCOUNT()}) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (std::shared_ptr<NS_ResourceRecord> record = walk.NextRecord()) {
        records->Add(Value(std::move(record)));
      }
    }
  }
  return Value(std::move(records));
}

}  // namespace

Value DecodeResponse(const TextRef& datagram, bool simple_results) {
  if (!datagram) errors::Raise(errors::kMessageTooShort);
  NS_MessageHeader header;
  header.Raw(Value(datagram));
  return DecodeResponse(datagram, header, simple_results);
}

Value DecodeResponse(const TextRef& datagram, const NS_MessageHeader& header, bool simple_results) {
  if (!datagram || datagram->size() < kHeaderLength) errors::Raise(errors::kMessageTooShort);
  SectionWalk walk(datagram);
  for (std::int32_t i = 0; i < header.QDCOUNT(); ++i) walk.StepOverQuestion();
  return simple_results ? SimpleText(walk, header) : RecordCollection(walk, header);
}

}  // namespace corvane::resolver
