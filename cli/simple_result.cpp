/*
 * Reduces the answer section to a list of strings, an address for an A record and a name for a PTR
 * record, passing over other types.
 */
#include "simple_result.h"

#include <memory>
#include <optional>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/record_types.h"
#include "record_names.h"

namespace corvane::cli {

std::vector<std::string> SimpleAnswers(const MessageView& message, NameStyle style) {
  const std::string_view bytes = message.datagram ? std::string_view(*message.datagram) : "";
  std::vector<std::string> answers;
  for (const RecordRef& record : message.answer) {
    std::string item;
    if (record->R_TYPE() == codec::kTypeA) {
      const auto a = std::dynamic_pointer_cast<NS_RDATA_A>(record->RDATA().ToObject());
      // The cast gives null when the data is not an address object; item then stays empty and the
      // record is left out below.
      if (a) item = a->ADDRESS();
    } else if (record->R_TYPE() == codec::kTypePTR) {
      const std::vector<std::optional<std::string>> names = DataNames(*record, bytes, style);
      // A PTR record's data is a single name, so the first entry is the one wanted.
      if (!names.empty() && names.front()) item = *names.front();
    }
    if (!item.empty()) answers.push_back(std::move(item));
  }
  return answers;
}

}  // namespace corvane::cli
