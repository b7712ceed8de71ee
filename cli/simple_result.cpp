#include "simple_result.h"

#include <optional>

#include "corvane/codec/record_types.h"
#include "corvane/codec/wire_name.h"
#include "corvane/resolver/message_decoder.h"

namespace corvane::cli {

std::vector<std::string> SimpleAnswers(const MessageView& message, NameStyle style) {
  std::vector<std::string> answers;
  if (!message.datagram) return answers;
  const std::string_view bytes = *message.datagram;
  for (SimpleAnswer& answer : DecodeSimpleAnswers(message.datagram, {.all_types = true})) {
    if (answer.type == codec::kTypePTR) {
      const std::optional<std::vector<std::string>> labels =
          WireNameLabels(bytes, answer.name_at, bytes);
      answer.text =
          labels ? NameFromLabels(*labels, style) : NameFromDottedText(answer.text, style);
    }
    if (!answer.text.empty()) answers.push_back(std::move(answer.text));
  }
  return answers;
}

}  // namespace corvane::cli
