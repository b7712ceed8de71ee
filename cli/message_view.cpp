#include "message_view.h"

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/internal/response_decoder.h"

namespace corvane::cli {

namespace {

constexpr std::size_t kHeaderLength = 12;
constexpr std::size_t kNscountOffset = 8;  // NSCOUNT and ARCOUNT: the last four header bytes

std::shared_ptr<Collection> Decode(const TextRef& datagram) {
  return std::dynamic_pointer_cast<Collection>(
      resolver::DecodeResponse(datagram, false).ToObject());
}

// How many records the decoder keeps from the answer section alone, or from the answer and
// authority sections, when the counts of the sections after them are cleared.
std::int32_t KeptBefore(const std::string& datagram, bool keep_authority) {
  std::string copy = datagram;
  const std::size_t from = kNscountOffset + (keep_authority ? 2 : 0);
  for (std::size_t i = from; i < kHeaderLength; ++i) copy[i] = '\0';
  return Decode(std::make_shared<const std::string>(std::move(copy)))->Count();
}

}  // namespace

MessageView ViewMessage(const TextRef& datagram, const Value& records) {
  // The decoder first: it tells a short message in its own words.
  std::shared_ptr<Collection> all;
  if (records.IsObject()) all = std::dynamic_pointer_cast<Collection>(records.ToObject());
  if (!all) all = Decode(datagram);
  MessageView view;
  view.header = std::make_shared<NS_MessageHeader>();
  view.header->Raw(Value(datagram));

  if (view.header->QDCOUNT() != 0) {
    NS_Question question;
    question.Reference(Value(datagram));
    question.Raw(Value(datagram->substr(kHeaderLength)));
    view.question = QuestionView{question.QNAME(), static_cast<std::uint16_t>(question.QTYPE()),
                                 static_cast<std::uint16_t>(question.QCLASS())};
  }

  const std::int32_t answers = view.header->NSCOUNT() == 0 && view.header->ARCOUNT() == 0
                                   ? all->Count()
                                   : KeptBefore(*datagram, false);
  const std::int32_t before_additional =
      view.header->ARCOUNT() == 0 ? all->Count() : KeptBefore(*datagram, true);
  std::int32_t position = 0;
  for (const Value& item : *all) {
    auto record = std::dynamic_pointer_cast<NS_ResourceRecord>(item.ToObject());
    if (!record) continue;
    auto& section = position < answers             ? view.answer
                    : position < before_additional ? view.authority
                                                   : view.additional;
    section.push_back(std::move(record));
    ++position;
  }
  return view;
}

}  // namespace corvane::cli
