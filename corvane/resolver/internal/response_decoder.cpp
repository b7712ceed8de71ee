#include "corvane/resolver/internal/response_decoder.h"

#include "corvane/codec/table_rdata.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "corvane/automation/collection.h"
#include "corvane/codec/internal/name_reader.h"
#include "corvane/codec/internal/rdata_factory.h"
#include "corvane/codec/internal/record_arena.h"
#include "corvane/codec/internal/record_types.h"
#include "corvane/codec/internal/wire_cursor.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/codec/table_rdata.h"
#include "corvane/resolver/errors.h"

namespace corvane::resolver {

namespace {

using rdata::Fault;
using Kind = DecodeStatus::Kind;

constexpr std::size_t kHeaderLength = 12;
using wire::kMeasureLimit;                     // an entity's measure is a signed 16-bit length
constexpr std::size_t kQuestionFixedPart = 4;  // type and class
constexpr std::size_t kRecordFixedPart = 10;   // type, class, TTL and record-data length
constexpr std::size_t kSmallestRecord = 1 + kRecordFixedPart;  // the root name, no record data

constexpr DecodeStatus Codec(Fault f) { return {Kind::kCodec, {f}}; }
constexpr DecodeStatus Codec(rdata::Outcome o) { return {Kind::kCodec, o}; }
constexpr DecodeStatus TooShort() { return {Kind::kMessageTooShort, {}}; }

struct Counts {
  std::int16_t questions = 0, answers = 0, authority = 0, additional = 0;
};

// The length of the entity at `position` of `message`: its name as it stands, the fixed part
// and, for a record, its record data. An entity that runs past the end of the datagram means
// the message was cut short.
[[gnu::always_inline]] inline DecodeStatus MeasureEntity(std::string_view message,
                                                         std::size_t position,
                                                         std::size_t fixed_part, bool with_rdata,
                                                         std::size_t& length,
                                                         std::size_t* name_length = nullptr) {
  if (position >= message.size()) return TooShort();
  const wire::NameRead name = wire::MeasureName(message, position);
  if (name.measure_fault != Fault::kNone) return Codec(name.measure_fault);
  if (name_length != nullptr) *name_length = name.wire_length;
  length = name.wire_length + fixed_part;
  if (length > kMeasureLimit) return Codec(Fault::kOverflow);
  if (with_rdata) {
    const std::uint32_t rdlength =
        wire::Cursor(message, position + name.wire_length + 8).ReadField(2);
    if (rdlength > kMeasureLimit) return Codec(Fault::kOverflow);
    length += rdlength;
    if (length > kMeasureLimit) return Codec(Fault::kOverflow);
  }
  if (length > message.size() - position) return TooShort();
  return {};
}

// The steps of the walk are small and run for every entity; kept inline, a step's status stays
// in registers instead of being put together in memory and loaded back whole (a stall each time).
#define CORVANE_STEP [[gnu::always_inline]] inline

// One pass over the sections of a datagram, from the first byte after the header, with a
// full-width read position. Every record decoded shares the datagram itself as its bytes and its
// message reference.
class SectionWalk {
 public:
  explicit SectionWalk(const TextRef& datagram)
      : datagram_(datagram), message_(*datagram), memo_(message_) {}

  // Steps over one question, checking it as a question object decoding it would, without one.
  CORVANE_STEP DecodeStatus StepOverQuestion(DecodeOptions options) {
    std::size_t length = 0;
    if (DecodeStatus s = Measure(kQuestionFixedPart, false, length); !s.ok()) return s;
    const std::string_view entry = message_.substr(position_, length);
    const wire::NameRead name = wire::ReadName(entry, 0, message_, nullptr, &memo_);
    if (name.fault != Fault::kNone) return Codec(name.fault);
    wire::Cursor cursor(entry, name.wire_length);
    std::int16_t field = 0;
    for (int i = 0; i < 2 && !options.all_types; ++i) {
      if (Fault f = wire::ToInt16(cursor.ReadField(2), field); f != Fault::kNone) return Codec(f);
    }
    position_ += length;
    return {};
  }

  // Decodes the next question into `question`, in place: the same checks as StepOverQuestion.
  CORVANE_STEP DecodeStatus DecodeQuestion(NS_Question& question, DecodeOptions options) {
    std::size_t length = 0;
    if (DecodeStatus s = Measure(kQuestionFixedPart, false, length); !s.ok()) return s;
    if (rdata::Outcome o = question.Decode(datagram_, position_, &memo_, options); !o.ok()) {
      return Codec(o);
    }
    position_ += length;
    return {};
  }

  // The bytes of the next record, measured; `type` is read from the wire before anything decodes
  // the record, since records of types without a class are left out.
  CORVANE_STEP DecodeStatus NextRecord(rdata::SharedBytes& bytes, std::uint32_t& type) {
    std::size_t length = 0, name_length = 0;
    if (DecodeStatus s = Measure(kRecordFixedPart, true, length, &name_length); !s.ok()) return s;
    type = wire::Cursor(message_, position_ + name_length).ReadField(2);
    bytes = rdata::SharedBytes(datagram_, position_, length);
    position_ += length;
    return {};
  }

  const TextRef& datagram() const noexcept { return datagram_; }
  std::size_t Remaining() const noexcept {
    return position_ < message_.size() ? message_.size() - position_ : 0;
  }
  rdata::NameMemo* memo() noexcept { return &memo_; }

 private:
  // The length of the entity at the read position: its name as it stands, the fixed part and,
  // for a record, its record data. An entity that runs past the end of the datagram means the
  // message was cut short.
  CORVANE_STEP DecodeStatus Measure(std::size_t fixed_part, bool with_rdata, std::size_t& length,
                                    std::size_t* name_length = nullptr) const {
    return MeasureEntity(message_, position_, fixed_part, with_rdata, length, name_length);
  }

  const TextRef& datagram_;
  std::string_view message_;
  rdata::NameMemo memo_;
  std::size_t position_ = kHeaderLength;
};

#undef CORVANE_STEP

bool HasRecordClass(std::uint32_t type) {
  return type >= static_cast<std::uint32_t>(codec::kFirstRecordType) &&
         type <= static_cast<std::uint32_t>(codec::kLastRecordType);
}

// The one walk of simple mode's answers, straight from the wire: each answer record is decoded
// into objects on the stack (its fixed part, then its record data), so it is checked exactly as
// the object path checks it; each A record's data goes to on_address(NS_RDATA_A&), each PTR
// record's to on_name(NS_RDATA_PTR&, where its name starts in the message), in wire order.
template <class OnAddress, class OnName>
DecodeStatus WalkSimpleAnswers(SectionWalk& walk, const Counts& counts, DecodeOptions options,
                               OnAddress&& on_address, OnName&& on_name) {
  for (std::int32_t i = 0; i < counts.answers; ++i) {
    rdata::SharedBytes bytes;
    std::uint32_t type = 0;
    if (DecodeStatus s = walk.NextRecord(bytes, type); !s.ok()) return s;
    if (!HasRecordClass(type)) continue;
    NS_ResourceRecord record;
    std::size_t rdata_at = 0;
    if (rdata::Outcome o =
            record.DecodeFixedPart(walk.datagram(), bytes, rdata_at, walk.memo(), options);
        !o.ok()) {
      return Codec(o);
    }
    const rdata::SharedBytes rdata = bytes.From(rdata_at);
    if (type == static_cast<std::uint32_t>(codec::kTypeA)) {
      NS_RDATA_A a;
      if (rdata::Outcome o = a.Decode(walk.datagram(), rdata, walk.memo()); !o.ok()) {
        return Codec(o);
      }
      on_address(a);
    } else if (type == static_cast<std::uint32_t>(codec::kTypePTR)) {
      NS_RDATA_PTR ptr;
      if (rdata::Outcome o = ptr.Decode(walk.datagram(), rdata, walk.memo()); !o.ok()) {
        return Codec(o);
      }
      on_name(ptr, rdata.offset());
    } else if (options.all_types) {
      // Decoding the message with every type checks such data by its row, not by the specified
      // class's rules (an MX preference past 32767 is no fault there): left to that decoding.
    } else if (rdata::Outcome o =
                   rdata::CheckForType(record.R_TYPE(), walk.datagram(), rdata, walk.memo());
               !o.ok()) {
      return Codec(o);
    }
  }
  return {};
}

// Simple mode's text: the text of A and PTR records appended to the result without a copy in
// between. NSLookup's simple mode checks records by the specified classes' rules whatever its
// options, so none are passed.
DecodeStatus SimpleText(SectionWalk& walk, const Counts& counts, Value& result) {
  std::string text;
  if (DecodeStatus s = WalkSimpleAnswers(
          walk, counts, DecodeOptions(),
          [&](const NS_RDATA_A& a) {
            a.AppendAddress(text);
            text += ',';
          },
          [&](const NS_RDATA_PTR& ptr, std::size_t) {
            ptr.AppendName(text);
            text += ',';
          });
      !s.ok()) {
    return s;
  }
  while (!text.empty() && text.back() == ',') text.pop_back();
  if (text.empty()) text = kNonExistentDomain;
  result = Value(std::move(text));
  return {};
}

// Decodes the records of the three sections in wire order, each made in `arena`, handing each to
// `keep(section, record)` (0 answer, 1 authority, 2 additional). Records of types without a
// record class are stepped over.
template <class Keep>
DecodeStatus WalkRecords(SectionWalk& walk, const Counts& counts, DecodeOptions options,
                         const std::shared_ptr<rdata::RecordArena>& arena, Keep&& keep) {
  const std::int16_t in_section[] = {counts.answers, counts.authority, counts.additional};
  std::size_t left = 0;
  for (std::int16_t count : in_section) left += static_cast<std::size_t>(count);
  constexpr std::uint32_t kTypeOpt = 41;
  int opt_seen = 0;
  for (int section = 0; section < 3; ++section) {
    for (std::int32_t i = 0; i < in_section[section]; ++i) {
      rdata::SharedBytes bytes;
      std::uint32_t type = 0;
      if (DecodeStatus s = walk.NextRecord(bytes, type); !s.ok()) return s;
      // Should the arena's room run out (larger records than ordinary), its next block is made
      // for the records still to come.
      arena->ExpectMore(left-- * rdata::OrdinaryRecordSize());
      if (!options.all_types && !HasRecordClass(type)) continue;
      NS_ResourceRecord* record =
          rdata::CreateRecordIn(*arena, static_cast<std::uint16_t>(type), options);
      if (rdata::Outcome o =
              record->Decode(walk.datagram(), std::move(bytes), walk.memo(), options);
          !o.ok()) {
        return Codec(o);
      }
      // A message holds one OPT record at most (RFC 6891 6.1.1): the others are flagged.
      if (type == kTypeOpt && section == 2 && options.all_types && opt_seen++ > 0) {
        const ObjectRef data = record->RDATA().ToObject();
        if (auto* opt = dynamic_cast<rdata::TableRecordData*>(data.get())) {
          opt->FlagMalformed("a second OPT record in the message");
        }
      }
      keep(section, std::shared_ptr<NS_ResourceRecord>(arena, record));
    }
  }
  return {};
}

// Room for every record the counts announce, but never for more than the datagram can hold:
// counts are the sender's word, and a short datagram announcing thousands must not reserve for
// them.
std::size_t RecordRoom(const SectionWalk& walk, std::int16_t announced_count) {
  const std::size_t announced = announced_count > 0 ? static_cast<std::size_t>(announced_count) : 0;
  const std::size_t room = walk.Remaining() / kSmallestRecord;
  return announced < room ? announced : room;
}

// The arena for the objects of a message: room for the records the datagram can hold of those
// announced, each of an ordinary record's size, and `extra` bytes more. Records of other sizes
// are evened out as they come (see WalkRecords); measuring every record first to size it
// exactly would cost more than the bytes it saves.
std::shared_ptr<rdata::RecordArena> ArenaFor(const SectionWalk& walk, const Counts& counts,
                                             std::size_t extra = 0) {
  std::size_t records = 0;
  for (std::int16_t count : {counts.answers, counts.authority, counts.additional}) {
    records += RecordRoom(walk, count);
  }
  const std::size_t room = walk.Remaining() / kSmallestRecord;
  return rdata::RecordArena::Create(
      (records < room ? records : room) * rdata::OrdinaryRecordSize() + extra);
}

DecodeStatus RecordCollection(SectionWalk& walk, const Counts& counts, DecodeOptions options,
                              Value& result) {
  auto records = std::make_shared<Collection>();
  std::size_t announced = 0;
  for (std::int16_t count : {counts.answers, counts.authority, counts.additional}) {
    announced += RecordRoom(walk, count);
  }
  const std::size_t room = walk.Remaining() / kSmallestRecord;
  records->Reserve(announced < room ? announced : room);
  const std::shared_ptr<rdata::RecordArena> arena = ArenaFor(walk, counts);
  if (DecodeStatus s = WalkRecords(walk, counts, options, arena,
                                   [&](int, std::shared_ptr<NS_ResourceRecord> record) {
                                     records->Add(Value(std::move(record)));
                                   });
      !s.ok()) {
    return s;
  }
  result = Value(std::move(records));
  return {};
}

// Steps over the questions of a datagram whose counts were read, then lets `records(walk)`
// decode what follows.
template <class Records>
DecodeStatus AfterQuestions(const TextRef& datagram, const Counts& counts, DecodeOptions options,
                            Records&& records) {
  if (!datagram || datagram->size() < kHeaderLength) return TooShort();
  SectionWalk walk(datagram);
  for (std::int32_t i = 0; i < counts.questions; ++i) {
    if (DecodeStatus s = walk.StepOverQuestion(options); !s.ok()) return s;
  }
  return records(walk);
}

// The section counts as a header object decoding the datagram would find them: a datagram of
// fewer than 4 bytes has no flag bytes, and a count of 32768 or more does not fit its field.
DecodeStatus ReadCounts(const TextRef& datagram, Counts& counts) {
  if (!datagram) return TooShort();
  wire::Cursor cursor(*datagram, 4);
  if (datagram->size() < 4) return Codec(Fault::kInvalidArgument);
  for (std::int16_t* count :
       {&counts.questions, &counts.answers, &counts.authority, &counts.additional}) {
    if (Fault f = wire::ToInt16(cursor.ReadField(2), *count); f != Fault::kNone) return Codec(f);
  }
  return {};
}

}  // namespace

Error DecodeStatus::ToError() const {
  if (kind == Kind::kMessageTooShort) return Error(errors::kMessageTooShort);
  return rdata::ErrorOf(codec);
}

DecodeStatus TryDecodeResponse(const TextRef& datagram, bool simple_results, Value& result,
                               DecodeOptions options) {
  Counts counts;
  if (DecodeStatus s = ReadCounts(datagram, counts); !s.ok()) return s;
  return AfterQuestions(datagram, counts, options, [&](SectionWalk& walk) {
    return simple_results ? SimpleText(walk, counts, result)
                          : RecordCollection(walk, counts, options, result);
  });
}

Value DecodeResponse(const TextRef& datagram, bool simple_results, DecodeOptions options) {
  Value result;
  if (DecodeStatus s = TryDecodeResponse(datagram, simple_results, result, options); !s.ok()) {
    throw s.ToError();
  }
  return result;
}

DecodeStatus TryDecodeSimpleAnswers(const TextRef& datagram, std::vector<SimpleAnswer>& answers,
                                    DecodeOptions options) {
  Counts counts;
  if (DecodeStatus s = ReadCounts(datagram, counts); !s.ok()) return s;
  std::vector<SimpleAnswer> found;
  const auto walk_answers = [&](SectionWalk& walk) {
    return WalkSimpleAnswers(
        walk, counts, options,
        [&](const NS_RDATA_A& a) {
          SimpleAnswer answer{static_cast<std::uint16_t>(codec::kTypeA), {}, 0};
          a.AppendAddress(answer.text);
          found.push_back(std::move(answer));
        },
        [&](const NS_RDATA_PTR& ptr, std::size_t name_at) {
          SimpleAnswer answer{static_cast<std::uint16_t>(codec::kTypePTR), {}, name_at};
          ptr.AppendName(answer.text);
          found.push_back(std::move(answer));
        });
  };
  if (DecodeStatus s = AfterQuestions(datagram, counts, options, walk_answers); !s.ok()) return s;
  answers = std::move(found);
  return {};
}

DecodeStatus TryDecodeSections(const TextRef& datagram, MessageSections& sections,
                               DecodeOptions options) {
  Counts counts;
  if (DecodeStatus s = ReadCounts(datagram, counts); !s.ok()) return s;
  if (datagram->size() < kHeaderLength) return TooShort();
  SectionWalk walk(datagram);
  MessageSections found;
  const std::size_t questions = RecordRoom(walk, counts.questions);
  found.questions.reserve(questions);
  // The header, the questions and the records all in one arena.
  found.arena = ArenaFor(walk, counts,
                         rdata::RecordArena::SizeOf<NS_MessageHeader>() +
                             questions * rdata::RecordArena::SizeOf<NS_Question>());
  for (std::int32_t i = 0; i < counts.questions; ++i) {
    NS_Question* question = found.arena->Make<NS_Question>();
    if (DecodeStatus s = walk.DecodeQuestion(*question, options); !s.ok()) return s;
    found.questions.push_back(std::shared_ptr<NS_Question>(found.arena, question));
  }
  std::vector<std::shared_ptr<NS_ResourceRecord>>* const in_section[] = {
      &found.answer, &found.authority, &found.additional};
  const std::int16_t announced[] = {counts.answers, counts.authority, counts.additional};
  for (int i = 0; i < 3; ++i) in_section[i]->reserve(RecordRoom(walk, announced[i]));
  if (DecodeStatus s = WalkRecords(walk, counts, options, found.arena,
                                   [&](int section, std::shared_ptr<NS_ResourceRecord> record) {
                                     in_section[section]->push_back(std::move(record));
                                   });
      !s.ok()) {
    return s;
  }
  sections = std::move(found);
  return {};
}

}  // namespace corvane::resolver
