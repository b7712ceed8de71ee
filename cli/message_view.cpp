#include "message_view.h"

#include "corvane/automation/collection.h"
#include "corvane/codec/ns_question.h"
#include "corvane/resolver/internal/response_decoder.h"

namespace corvane::cli {

namespace {

constexpr std::size_t kHeaderLength = 12;

}  // namespace

MessageView ViewMessage(const TextRef& datagram) {
  // The decoder first: it tells a short message in its own words.
  resolver::KeptRecords kept;
  const auto all =
      std::dynamic_pointer_cast<Collection>(resolver::DecodeResponse(datagram, kept).ToObject());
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

  const std::int32_t before_additional = kept.answer + kept.authority;
  std::int32_t position = 0;
  for (const Value& item : *all) {
    auto record = std::dynamic_pointer_cast<NS_ResourceRecord>(item.ToObject());
    if (!record) continue;
    auto& section = position < kept.answer         ? view.answer
                    : position < before_additional ? view.authority
                                                   : view.additional;
    section.push_back(std::move(record));
    ++position;
  }
  return view;
}

}  // namespace corvane::cli
