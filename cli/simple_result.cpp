#include "simple_result.h"

#include <memory>
#include <optional>
#include <vector>

#include "corvane/codec/ns_rdata_a.h"
#include "corvane/codec/record_types.h"
#include "corvane/codec/single_name_rdata.h"
#include "corvane/resolver/message_decoder.h"
#include "name_text.h"
#include "record_text.h"
#include "wire_labels.h"

namespace corvane::cli {

namespace {

std::string HostName(const NS_ResourceRecord& record, const TextRef& datagram) {
  const std::optional<std::vector<std::string>> labels =
      WireLabels(DataBytes(record), 0, *datagram);
  if (labels) return NameFromLabels(*labels, kListedName);
  // The decoder took the name, so its labels are there; should they not be, the decoded text
  // is still escaped.
  const auto ptr = std::dynamic_pointer_cast<NS_RDATA_PTR>(record.RDATA().ToObject());
  return NameFromDottedText(ptr ? ptr->PTRDNAME() : std::string(), kListedName);
}

}  // namespace

std::string SimpleResultLine(const MessageView& message, const TextRef& datagram) {
  std::string line;
  for (const RecordRef& record : message.answer) {
    std::string item;
    if (record->R_TYPE() == codec::kTypeA) {
      const auto a = std::dynamic_pointer_cast<NS_RDATA_A>(record->RDATA().ToObject());
      if (a) item = a->ADDRESS();
    } else if (record->R_TYPE() == codec::kTypePTR) {
      item = HostName(*record, datagram);
    }
    if (item.empty()) continue;
    if (!line.empty()) line += ',';
    line += item;
  }
  return line.empty() ? std::string(kNonExistentDomain) : line;
}

}  // namespace corvane::cli
