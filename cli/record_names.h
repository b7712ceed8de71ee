#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/codec/ns_resource_record.h"
#include "message_view.h"
#include "name_text.h"

// The domain names of a decoded message written from their labels on the wire. The library's
// dotted text cannot tell a dot inside a label from the dot between two labels; the labels can,
// so "\." shows where dig shows it. Should the labels not be readable, the dotted text is
// written instead, escaped all the same.
namespace corvane::cli {

// Whether the record's data holds domain names: the text fields of the specified classes but an
// address and HINFO's character-strings, and the name fields of a row.
bool DataHoldsNames(const NS_ResourceRecord& record);

// The record's owner name; `message` is the whole message it was decoded from.
std::string OwnerName(const NS_ResourceRecord& record, std::string_view message, NameStyle style);

// One entry for each of DataFields(record): the name a field holds, nothing for a field that
// holds no name. The fields are read from the data bytes in their slot order, which is their
// order on the wire.
std::vector<std::optional<std::string>> DataNames(const NS_ResourceRecord& record,
                                                  std::string_view message, NameStyle style);

// The name of the message's first question (it has one).
std::string QuestionName(const MessageView& message, NameStyle style);

}  // namespace corvane::cli
