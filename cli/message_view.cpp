/*
 * Builds the view of one message from two readings of the same datagram: the decoder gives the
 * header, question and records, and ReadMessageFacts the facts. Decoding runs first, so its errors
 * leave before a view exists.
 */
#include "message_view.h"

#include "corvane/resolver/message_decoder.h"

namespace corvane::cli {

MessageView ViewMessage(const TextRef& datagram, DecodeOptions options) {
  DecodedMessage decoded = DecodeMessage(datagram, options);
  MessageView view;
  view.datagram = datagram;
  view.facts = ReadMessageFacts(*datagram);
  view.header = std::move(decoded.header);
  // A message without a question leaves `question` empty.
  if (!decoded.questions.empty()) {
    const NS_Question& question = *decoded.questions.front();
    view.question = QuestionView{question.QNAME(), static_cast<std::uint16_t>(question.QTYPE()),
                                 static_cast<std::uint16_t>(question.QCLASS())};
  }
  view.answer = std::move(decoded.answer);
  view.authority = std::move(decoded.authority);
  view.additional = std::move(decoded.additional);
  return view;
}

}  // namespace corvane::cli
