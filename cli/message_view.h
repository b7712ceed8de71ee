#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/automation/value.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/resolver/message_facts.h"

// One DNS message as the command shows it: its header, its first question and the records of
// each section.
namespace corvane::cli {

using RecordRef = std::shared_ptr<NS_ResourceRecord>;

struct QuestionView {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t klass = 0;
};

struct MessageView {
  TextRef datagram;    // the whole message, which the names' compression pointers point into
  MessageFacts facts;  // its status (the full RCODE), flags and EDNS, as every front tells them
  std::shared_ptr<NS_MessageHeader> header;
  std::optional<QuestionView> question;
  std::vector<RecordRef> answer, authority, additional;
};

// Decodes `datagram` with the library's public decoder; its errors pass out. The command speaks
// today's DNS, so it decodes with every type kept (DecodeOptions::all_types).
MessageView ViewMessage(const TextRef& datagram, DecodeOptions options);

}  // namespace corvane::cli
