// Feeds arbitrary bytes to the DNS codec the way an arriving datagram reaches it: the header, the
// question section and every record walked by measured length, each decoded against the whole
// message as its reference. Any corvane::Error is an expected outcome; anything else (a crash, a
// sanitizer report, a hang) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/automation/error.h"
#include "corvane/codec/internal/binary_utilities.h"
#include "corvane/codec/ns_message_header.h"
#include "corvane/codec/ns_question.h"
#include "corvane/codec/ns_resource_record.h"
#include "corvane/codec/record_layout.h"
#include "corvane/codec/table_rdata.h"

namespace mb = corvane::modBinaryUtilities;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const corvane::Value message(std::string(reinterpret_cast<const char*>(data), size));
  const std::string_view bytes = *message.ToTextRef();
  try {
    corvane::NS_MessageHeader header;
    header.Raw(message);
    std::size_t position = 12;
    int remaining_questions = header.QDCOUNT();
    for (int i = 0; i < remaining_questions && position < bytes.size(); ++i) {
      std::string_view rest = bytes.substr(position);
      std::size_t n = static_cast<std::size_t>(mb::MeasureEntity(rest, "Question"));
      corvane::NS_Question q;
      q.Reference(message);
      q.Raw(std::string(rest.substr(0, n)));
      position += n;
    }
    int records = header.ANCOUNT() + header.NSCOUNT() + header.ARCOUNT();
    for (int i = 0; i < records && position < bytes.size(); ++i) {
      std::string_view rest = bytes.substr(position);
      std::size_t n = static_cast<std::size_t>(mb::MeasureEntity(rest, "ResourceRecord"));
      auto record = std::make_shared<corvane::NS_ResourceRecord>();
      record->Reference(message);
      try {
        record->Raw(std::string(rest.substr(0, n)));
      } catch (const corvane::Error&) {
        // A record we cannot decode: go on with the next one, by its measured length.
      }
      position += n;
    }
  } catch (const corvane::Error&) {
  }
  // The input as the record data of every row, and as its reference: each field kind's codec
  // on arbitrary bytes. What a row decodes, its Raw decodes again to the same text.
  for (const corvane::rdata::RecordLayout* row : corvane::rdata::AllLayouts()) {
    corvane::rdata::TableRecordData data(*row);
    if (!data.Decode(message.ToTextRef(), corvane::rdata::SharedBytes(message.ToTextRef())).ok()) {
      continue;
    }
    const std::string text = data.Text();
    for (std::size_t i = 0; i < data.FieldCount(); ++i) data.Field(i);
    // Data that breaks its type's rules is shown as its bytes, while Raw writes the fields read
    // before the break (names uncompressed): the two need not agree.
    if (!data.Malformed().empty()) continue;
    corvane::rdata::TableRecordData again(*row);
    const auto raw = std::make_shared<const std::string>(data.Raw());
    if (again.Decode(message.ToTextRef(), corvane::rdata::SharedBytes(raw)).ok() &&
        data.Bytes().size() == data.FieldOffset(data.FieldCount()) && again.Text() != text) {
      std::fprintf(stderr, "%s: %s decodes again as %s\n", std::string(row->mnemonic).c_str(),
                   text.c_str(), again.Text().c_str());
      std::abort();
    }
  }
  // The name utilities on their own, the input as both the name and its reference.
  try {
    mb::LabelsToName(bytes, bytes);
  } catch (const corvane::Error&) {
  }
  return 0;
}
