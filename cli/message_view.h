#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_resource_record.h"

// One DNS message as the command shows it: its header, its first question and the records of
// each section, decoded by the library's socket-free decoder.
namespace corvane::cli {

using RecordRef = std::shared_ptr<NS_ResourceRecord>;

struct QuestionView {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t klass = 0;
};

struct MessageView {
  std::shared_ptr<NS_MessageHeader> header;
  std::optional<QuestionView> question;
  std::vector<RecordRef> answer, authority, additional;
};

// Decodes `datagram`. `records`, when given, is the object-mode result already decoded from it
// (a resolver's Result); otherwise the datagram is decoded here. The decoder steps over records of
// types it has no class for, so the section of each record it keeps is found by decoding the
// message again with the later sections' counts set to zero. Errors of the decoder pass out.
MessageView ViewMessage(const TextRef& datagram, const Value& records = Value());

}  // namespace corvane::cli
