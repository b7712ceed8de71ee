#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/automation/value.h"
#include "corvane/codec/ns_resource_record.h"
#include "message_view.h"

// Records and messages in zone-file presentation form, as dig prints them.
namespace corvane::cli {

// One field of a record's data: its member name and value, in the class's slot order.
struct DataField {
  std::string_view name;
  Value value;
};

// The fields of the record's data object, in wire order (nothing for a record without one).
std::vector<DataField> DataFields(const NS_ResourceRecord& record);
// What rule of its type the record's data breaks (record_data.h); empty when none.
std::string_view MalformedReason(const NS_ResourceRecord& record);
// The record's data bytes as they stood in the message.
std::string DataBytes(const NS_ResourceRecord& record);
// A wire field read as the unsigned number it is on the wire.
std::uint32_t Unsigned(const Value& v);
// The record's TTL as the wire carries it, all 32 bits: the object's TTL drops the top bit, as
// the record class always has, and dig prints the value as it came.
std::uint32_t WireTtl(const NS_ResourceRecord& record);

// "owner TTL CLASS TYPE data", tab-separated in dig's columns; the data is the library's
// RecordDataText, dig's own.
std::string RecordLine(const NS_ResourceRecord& record, std::string_view message);

// Which parts PrintMessage prints, as dig's display options (+nocomments, +noquestion ...) pick
// them. The comments are the header lines, the OPT pseudosection and the section titles with
// the blank lines before them.
struct MessageParts {
  bool comments = true;
  bool question = true;
  bool answer = true;
  bool authority = true;
  bool additional = true;
};

// The header lines, the question and the three sections, as dig lays them out.
void PrintMessage(std::ostream& out, const MessageView& message, const MessageParts& parts = {});

}  // namespace corvane::cli
